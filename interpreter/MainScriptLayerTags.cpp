// Layer tags of the interpreter: lyc, lyprop, lydel/animedel and flip. The tag
// logic lives with the layer tree (display/LayerTags); here it gets the screen,
// the interpreter's layer records and the script log with file and line.
#include "display/LayerTags.h"
#include "display/MainScreen.h"
#include "interpreter/MainScript.h"

namespace quorvel {

void CMainScript::RegisterLayerTags()
{
    using Handler = bool (*)(SLayerTagContext&, const CScriptBlock&, bool);
    auto wire = [this](const char* name, Handler handler) {
        AddTag(name, [this, handler](CScriptBlock& block, bool restoring) {
            if (!m_screen)
                return false;
            SLayerTagContext context;
            context.screen = m_screen;
            context.records = &m_layerRecords;
            context.charset = m_charset;
            context.debugOutput = m_debugMode;
            context.log = [this, &block](int level, const std::string& message) {
                Log(level, "%s(%d): %s", m_caret.file.c_str(), block.line, message.c_str());
            };
            return handler(context, block, restoring);
        });
    };
    wire("lyc", &TagLyc);
    wire("lyprop", &TagLyprop);
    wire("lydel", &TagLydel);
    wire("animedel", &TagLydel);
    AddTag("flip", [this](CScriptBlock& b, bool r) { return TagFlip(b, r); });
}

bool CMainScript::TagFlip(CScriptBlock&, bool)
{
    if (m_links.flip)
        m_links.flip();
    else if (m_screen)
        m_screen->flip();
    return false;
}

} // namespace quorvel
