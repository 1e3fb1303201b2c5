// Layer tags of the interpreter: lyc, anime, lyprop, lydel/animedel and flip. The tag
// logic lives with the layer tree (display/LayerTags); here it gets the screen,
// the interpreter's layer records and the script log with file and line.
#include "display/LayerTags.h"
#include "display/MainScreen.h"
#include "interpreter/MainScript.h"

namespace quorvel {

void CMainScript::RegisterLayerTags()
{
    AddTag("lyc", &CMainScript::TagLayer, &TagLyc);
    AddTag("lyprop", &CMainScript::TagLayer, &TagLyprop);
    AddTag("anime", &CMainScript::TagLayer, &TagAnime);
    AddTag("lydel", &CMainScript::TagLayer, &TagLydel);
    AddTag("animedel", &CMainScript::TagLayer, &TagLydel);
    AddTag("flip", &CMainScript::TagFlip);
}

// get_layer_info walks every layer of the tree, by full id.
void CMainScript::EnumerateLayers(const std::function<void(const std::string&, const SLayerInfo&)>& visit)
{
    if (!m_screen || !m_screen->GetRoot())
        return;
    CQelLayer::LayerMap layers;
    m_screen->GetRoot()->collect(std::string(), layers);
    for (const auto& [id, layer] : layers) {
        // The pending page: what the script has set, flipped or not.
        std::shared_ptr<IDisplayObject> content = layer->pendingContent();
        const IDisplayObject& o = content ? *content : static_cast<const IDisplayObject&>(*layer);
        SLayerInfo info;
        info.left = o.getX();
        info.top = o.getY();
        info.width = o.getWidth();
        info.height = o.getHeight();
        info.alpha = o.getAlpha();
        info.xscale = o.getXScale();
        info.yscale = o.getYScale();
        info.rotate = o.getRotate();
        info.layermode = o.getLayerMode();
        info.visible = o.getVisible() ? 1 : 0;
        visit(id, info);
    }
}

// A layer tag of display/LayerTags with the screen, the layer records and the
// script log with file and line.
ETagFlow CMainScript::TagLayer(LayerTagFunction function, const CScriptBlock& block, bool restoring)
{
    if (!m_screen)
        return ETagFlow::Continue;
    SLayerTagContext context;
    context.screen = m_screen;
    context.records = &m_layerRecords;
    context.charset = m_charset;
    context.debugOutput = m_debug.mode;
    context.log = [this, &block](int level, const std::string& message) {
        Log(level, "%s(%d): %s", m_position.caret.file.c_str(), block.line, message.c_str());
    };
    return function(context, block, restoring);
}

ETagFlow CMainScript::TagFlip(const CScriptBlock&, bool)
{
    if (m_screen)
        m_screen->flip();
    return ETagFlow::Continue;
}

} // namespace quorvel
