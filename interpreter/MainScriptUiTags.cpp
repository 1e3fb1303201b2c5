// UI widget tags: slider makes a slider bound to a script variable and puts it in
// the screen's widget table, uidel takes a widget out of it.
#include "base/Saturate.h"
#include "display/MainScreen.h"
#include "display/UISlider.h"
#include "interpreter/MainScript.h"
#include "script/QelVariables.h"

namespace quorvel {

void CMainScript::RegisterUiTags()
{
    AddTag("slider", &CMainScript::TagSlider);
    AddTag("uidel", &CMainScript::TagUidel);
}

ETagFlow CMainScript::TagSlider(const CScriptBlock& block, bool)
{
    if (!m_screen || m_screen->HasFailed())
        return ETagFlow::Continue;
    auto slider = std::make_shared<CUISlider>(m_screen->getLayerFactory(), m_screen->getSurfaceFactory(),
                                              m_screen->GetLoaders(), m_input);
    // Missing numbers count as 0 and missing file names as empty names (which
    // then fail to load); only the axis depends on which attributes are there.
    IUI::Properties properties;
    for (const char* name : {"x", "y", "var_min", "var_max"})
        properties[name] = ParseInt32Saturated(block.Get(name));
    if (block.Has("width"))
        properties["width"] = ParseInt32Saturated(block.Get("width"));
    if (block.Has("height"))
        properties["height"] = ParseInt32Saturated(block.Get("height"));
    properties["background_path"] = block.Get("background_path");
    properties["controller_path"] = block.Get("controller_path");
    const std::string variable = block.Get("var_name");
    properties["var_now"] = m_variables->GetInt(variable);
    properties["onslide"] = CUISlider::SlideCallback([this, variable](int32_t v) { m_variables->SetInt(variable, v); });
    // The knob follows the variable when a script changes it.
    properties["var_source"] = CUISlider::ValueSource([this, variable] { return m_variables->GetInt(variable); });
    if (slider->configure(properties)) {
        Log(1, "%s(%d): [%s] パラメータが不足しているか、間違っています。", m_position.caret.file.c_str(), block.line,
            block.name.c_str());
        return ETagFlow::Continue;
    }
    m_screen->SetWidget(block.Get("id"), std::move(slider));
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagUidel(const CScriptBlock& block, bool)
{
    if (m_screen)
        (void)m_screen->RemoveWidget(block.Get("id"));
    return ETagFlow::Continue;
}

} // namespace quorvel
