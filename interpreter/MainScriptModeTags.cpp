// Reading-mode tags: automode, skip, hide, rclick and exec. The modes themselves
// are applied in the frame step's waits (MainScript.cpp).
#include "display/MainScreen.h"
#include "display/QelLayer.h"
#include "interpreter/MainScript.h"
#include "script/TextFunctions.h"

namespace quorvel {

void CMainScript::RegisterModeTags()
{
    AddTag("automode", &CMainScript::TagAutomode);
    AddTag("skip", &CMainScript::TagSkip);
    AddTag("hide", &CMainScript::TagHide);
    AddTag("rclick", &CMainScript::TagRclick);
    AddTag("exec", &CMainScript::TagExec);
}

// The auto mode indicator is found from the root of the layer tree; an id that
// names no layer changes nothing.
void CMainScript::SetLayerVisible(const std::string& id, bool visible)
{
    if (!m_screen || !m_screen->GetRoot())
        return;
    if (auto layer = m_screen->GetRoot()->FindLayer(id))
        static_cast<IDisplayObject&>(*layer).setVisible(visible);
}

ETagFlow CMainScript::TagAutomode(const CScriptBlock& block, bool)
{
    const std::string& allow = block.Get("allow");
    // Any other value, or no allow attribute, leaves the permission as it was.
    if (allow == "1")
        SetAutoAllowed(true);
    else if (allow == "0")
        SetAutoAllowed(false);
    // Each message layer keeps its own indicator; a tag without layer clears the current layer's
    // indicator.
    auto& indicator = m_modes.autoIndicators[m_text.currentMessageLayer];
    if (block.Has("layer"))
        indicator = CIconInfo(true, block.Get("layer"));
    else
        indicator = CIconInfo();
    if (block.Has("stopbyclick"))
        m_modes.anyInputEndsAuto = block.Get("stopbyclick") != "0";
    if (block.Has("stopbystop"))
        m_modes.stopEndsAuto = block.Get("stopbystop") != "0";
    // The list is split on commas with no escape character and replaces the old list whole.
    if (block.Has("syncse"))
        m_modes.voiceWaitList = SplitEscaped(block.Get("syncse"), ",", "");
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagSkip(const CScriptBlock& block, bool)
{
    const std::string& allow = block.Get("allow");
    if (allow == "0")
        SetSkipAllowed(false);
    else if (allow == "1")
        SetSkipAllowed(true);
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagHide(const CScriptBlock& block, bool)
{
    const std::string& allow = block.Get("allow");
    if (allow == "0")
        m_modes.hideEnabled = false;
    else if (allow == "1")
        m_modes.hideEnabled = true;
    // A window attribute replaces the whole hide list; without it the list stays.
    if (block.Has("window"))
        m_modes.hideList = SplitEscaped(block.Get("window"), ",", "");
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagRclick(const CScriptBlock& block, bool)
{
    const std::string& allow = block.Get("allow");
    if (allow == "0")
        m_modes.rclickEnabled = false;
    else if (allow == "1")
        m_modes.rclickEnabled = true;
    // A file attribute replaces the menu file; without one it stays.
    if (block.Has("file"))
        m_modes.menuFile = block.Get("file");
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagExec(const CScriptBlock& block, bool)
{
    const std::string& command = block.Get("command");
    if (command == "rclick")
        m_modes.rclickRequest = true;
    else if (command == "automode")
        SetAuto(true);
    else if (command == "skip")
        SetCommandSkip(!m_modes.commandSkip);
    else if (command == "hide")
        m_modes.hideRequest = true;
    else if (command == "backlog")
        m_modes.backlogRequest = true;
    else if (command == "fullscreen" && m_links.toggleFullscreen)
        m_links.toggleFullscreen();
    // Every command stops the frame, an unknown one or fullscreen without a toggle link included,
    // so the requests set above are seen by the frame step before the script goes on.
    return ETagFlow::StopFrame;
}

} // namespace quorvel
