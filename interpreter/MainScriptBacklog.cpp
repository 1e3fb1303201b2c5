// The backlog in the interpreter: the backlog tag and its settings, the links
// through which rp hands pages over and the backlog wait opens and closes it, the
// companion layer shown while it is open, and the var functions get_backlog_size
// and get_backlog_tags.
#include "base/Saturate.h"
#include "display/DisplayObject.h"
#include "display/MainScreen.h"
#include "display/QelLayer.h"
#include "interpreter/MainScript.h"
#include "script/QelVariables.h"
#include "script/TextFunctions.h"
#include "text/MessageLayerSet.h"

namespace quorvel {

void CMainScript::RegisterBacklogTags()
{
    AddTag("backlog", &CMainScript::TagBacklog);

    AddVarFunction("get_backlog_size", [this](CScriptBlock&, const std::string& name) {
        m_variables->SetInt(name, static_cast<int32_t>(m_backlog->PageCount()));
    });
    AddVarFunction("get_backlog_tags", [this](CScriptBlock& block, const std::string&) { VarBacklogTags(block); });
}

// rp hands the page of a message layer over.
void CMainScript::WriteBacklogPage(const std::string& messageLayer)
{
    m_backlog->AddPage(TextState(messageLayer).fontStack, m_text.pageRecords[messageLayer],
                       m_backlogSettings.includeFonts);
}

// Opening needs the backlog's message layer to exist already; looking it up makes
// none. The permission is checked by the wheel and the Up key only: a request
// from exec is served even while the player may not open it.
CStatus CMainScript::OpenBacklog()
{
    CLinkableTextRenderer* layer = m_messageLayers ? m_messageLayers->Find(m_backlogSettings.layer) : nullptr;
    return m_backlog->Open(layer);
}

ETagFlow CMainScript::TagBacklog(CScriptBlock& block, bool)
{
    const std::string& allow = block.Get("allow");
    if (allow == "1")
        m_modes.backlogEnabled = true;
    else if (allow == "0")
        m_modes.backlogEnabled = false;
    if (block.Has("includefont"))
        m_backlogSettings.includeFonts = block.Get("includefont") != "0";
    if (block.Has("messagelayer")) {
        m_backlogSettings.layer = block.Get("messagelayer");
        // Made now, so that the script can style it; the current layer stays current.
        if (m_messageLayers && !m_messageLayers->Find(m_backlogSettings.layer)) {
            m_messageLayers->SetCharset(m_charset);
            m_messageLayers->Select(m_backlogSettings.layer);
        }
    }
    auto& companion = m_backlogSettings.companions[m_text.currentMessageLayer];
    if (block.Has("layer"))
        companion = CIconInfo(true, block.Get("layer"));
    else
        companion.enabled = false;
    if (block.Has("hide")) {
        std::vector<std::string> ids = SplitEscaped(block.Get("hide"), ",", "");
        m_backlogSettings.hideList = std::set<std::string>(ids.begin(), ids.end());
    }
    return ETagFlow::Continue;
}

void CMainScript::ShowBacklogCompanion(bool visible)
{
    auto it = m_backlogSettings.companions.find(m_text.currentMessageLayer);
    if (!m_screen || it == m_backlogSettings.companions.end() || !it->second.enabled)
        return;
    if (auto layer = m_screen->GetRoot()->FindLayer(it->second.layer))
        static_cast<IDisplayObject&>(*layer).setVisible(visible);
}

// One backlog page in the block text form; with allfont the font state the page
// starts from comes first.
void CMainScript::VarBacklogTags(CScriptBlock& block)
{
    const int32_t number = ParseInt32Saturated(block.Get("page"));
    if (number < 0 || static_cast<size_t>(number) >= m_backlog->PageCount())
        return;
    const size_t page = static_cast<size_t>(number);
    std::vector<std::string> items;
    if (block.Has("allfont") && block.Get("allfont") != "0")
        for (const CFontProperty& font : m_backlog->PageFonts(page))
            items.push_back(font.ToText());
    for (const CScriptBlock& recorded : m_backlog->Page(page))
        items.push_back(recorded.ToText());
    SetArray(block.Get("name"), items);
}

} // namespace quorvel
