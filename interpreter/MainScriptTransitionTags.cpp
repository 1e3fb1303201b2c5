// Transition and screenshot tags of the interpreter: trans (flip, cross-fade,
// rule wipe) with its wait, takess and savess, and the cross-fade of reset.
#include "base/DynamicVariables.h"
#include "base/Saturate.h"
#include "display/LayerTags.h"
#include "display/MainScreen.h"
#include "display/Png.h"
#include "display/ScreenTransition.h"
#include "display/Tween.h"
#include "interpreter/MainScript.h"
#include "resources/Disk.h"
#include "resources/FileName.h"
#include "resources/PathAuthority.h"
#include "resources/WriteBudget.h"

namespace quorvel {

void CMainScript::RegisterTransitionTags()
{
    AddTag("trans", &CMainScript::TagTrans);
    AddTag("takess", &CMainScript::TagTakess);
    AddTag("savess", &CMainScript::TagSavess);
}

// A click or skipping completes the running transition tween at once.
void CMainScript::FinishTransition()
{
    // A handle of -1 means no transition tween is running.
    if (m_scene.transitionTween >= 0)
        CTweenRegistry::Instance().completeHandle(m_scene.transitionTween);
}

void CMainScript::EndTransition()
{
    // The handle is cleared first so FinishTransition no longer reaches a finished tween. flip
    // then shows the new screen, and the wait resumes.
    m_scene.transitionTween = -1;
    if (m_screen)
        m_screen->flip();
    ResumeFromWait();
}

bool CMainScript::StartCrossFade(int32_t msec)
{
    // Returns false when there is no screen transition. TagTrans ignores this result.
    CScreenTransition* transition = m_screen ? m_screen->GetTransition() : nullptr;
    if (!transition)
        return false;
    transition->BeginCrossFade();
    // Alpha runs from 0 to 255 over msec, and the tween's completion ends the transition.
    auto tween = std::make_unique<TTween<int32_t>>([transition](int32_t a) { transition->setAlpha(a); }, 0, 255, msec);
    tween->SetCompletion([this] { EndTransition(); });
    m_scene.transitionTween = CTweenRegistry::Instance().RegisterTween(std::move(tween));
    return true;
}

ETagFlow CMainScript::TagTrans(const CScriptBlock& block, bool)
{
    // Without a transition object the tag does nothing and starts no wait.
    if (!m_screen || !m_screen->GetTransition())
        return ETagFlow::Continue;
    const std::string& type = block.Get("type");
    int32_t time = AttributeInt(block.Get("time"));
    // Type 0 flips at once and waits for nothing; a type other than 0, 1 or 2 only ends the frame.
    if (type == "0") {
        m_screen->flip();
        return ETagFlow::StopFrame;
    }
    if (type == "1") {
        StartCrossFade(time);
    } else if (type == "2") {
        const std::string& ruleName = block.Get("rule");
        auto rule = std::make_shared<CSurface>();
        // A true result from loadFile is treated as failure.
        if (m_screen->GetLoaders()->loadFile(rule.get(), ruleName)) {
            // Nothing starts, and no wait begins that nothing would end.
            Log(1, "%s(%d): [%s rule=\"%s\"] 指定されたファイルは見つからないか、非対応形式です。",
                m_position.caret.file.c_str(), block.line, block.name.c_str(), ruleName.c_str());
            return ETagFlow::Continue;
        }
        // The rule image must match the game size exactly and be an 8-bit grey surface.
        if (rule->getWidth() != m_screen->GetGameWidth() || rule->getHeight() != m_screen->GetGameHeight()
            || rule->getFormat() != SURFACE_FORMAT_GREY) {
            Log(1,
                "%s(%d): "
                "エクスターナルトランジション用のルール画像のサイズがスクリーンと一致していないか、またはフォーマットが"
                "8bitグレースケールではありません。",
                m_position.caret.file.c_str(), block.line);
            return ETagFlow::Continue;
        }
        int32_t vague = AttributeInt(block.Get("vague"));
        CScreenTransition* transition = m_screen->GetTransition();
        transition->BeginRuleWipe(rule, vague);
        // The threshold runs from -vague to 255 + vague, with saturation. For example, vague 64
        // gives -64 to 319, so the whole soft band passes across the 0..255 range.
        auto tween = std::make_unique<TTween<int32_t>>([transition](int32_t t) { transition->SetThreshold(t); },
                                                       SaturatingNegate(vague), SaturatingAdd(255, vague), time);
        tween->SetCompletion([this] { EndTransition(); });
        m_scene.transitionTween = CTweenRegistry::Instance().RegisterTween(std::move(tween));
    } else {
        return ETagFlow::StopFrame;
    }
    const std::string& input = block.Get("input");
    // input "0" always uses the timed wait, "2" uses the transition state only while skipping, and
    // any other value uses the transition state.
    if (input == "0")
        SetState(STATE_TIMED_WAIT);
    else if (input == "2")
        SetState(IsSkipping() ? STATE_TRANSITION : STATE_TIMED_WAIT);
    else
        SetState(STATE_TRANSITION);
    return ETagFlow::StopFrame;
}

ETagFlow CMainScript::TagTakess(const CScriptBlock&, bool)
{
    if (!m_screen)
        return ETagFlow::Continue;
    // The surface is created on first use and reused by later takess tags.
    if (!m_scene.screenshot)
        m_scene.screenshot = std::make_shared<CSurface>();
    m_screen->capture(m_scene.screenshot.get());
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagSavess(const CScriptBlock& block, bool)
{
    if (!m_screen)
        return ETagFlow::Continue;
    std::string file = block.Get("file");
    // A name without an extension gets ".png" appended.
    if (CFileName(file).GetExtension().empty())
        file += ".png";
    int32_t width = block.Has("width") ? AttributeInt(block.Get("width")) : m_screen->GetGameWidth();
    int32_t height = block.Has("height") ? AttributeInt(block.Get("height")) : m_screen->GetGameHeight();
    if (m_scene.screenshot && m_scene.screenshot->getWidth() >= 1 && m_scene.screenshot->getHeight() >= 1 && width >= 1
        && height >= 1) {
        std::shared_ptr<ILayer> layer = m_screen->getLayerFactory()->create();
        layer->setSurface(m_scene.screenshot);
        // The scales are 16.16 fixed point. For example, a width of 320 from a 1280-wide shot
        // gives 320 × 65536 / 1280 = 16384, a quarter.
        layer->setXScale(static_cast<int32_t>(static_cast<int64_t>(width) * 65536 / m_scene.screenshot->getWidth()));
        layer->setYScale(static_cast<int32_t>(static_cast<int64_t>(height) * 65536 / m_scene.screenshot->getHeight()));
        std::string png;
        // Only a CLayer can render here. Otherwise png stays empty and nothing is written or
        // logged.
        if (auto* image = dynamic_cast<CLayer*>(layer.get())) {
            CMatrix2D world;
            image->applyTransform(world);
            image->prepareRendered(world, DIRTY_TRANSFORM | DIRTY_GEOMETRY, true);
            std::shared_ptr<ISurface> rendered = image->getRendered();
            png.reserve(102400);
            // An encoding failure empties png, so nothing is written.
            if (!rendered || CPng().Encode(rendered.get(), -1, CPng::TextMap(), png).Failed())
                png.clear();
        }
        if (!png.empty()) {
            // The picture goes only into the save folder; folders the name holds are
            // created there. The path authority refuses (with a log line) a name
            // that leaves it, and then nothing is written.
            std::string relative;
            bool failed = false;
            if (CPathAuthority::Admit(file, CPathAuthority::ACCESS_WRITE, CPathAuthority::ROOT_SAVE, relative)
                    .Succeeded()) {
                std::string dir = CFileName(relative).GetDirectory();
                // A failure to create the folders skips the write and is logged like a write
                // failure.
                failed = !dir.empty()
                         && CDisk::CreateDirectories(CPathAuthority::Place(CPathAuthority::ROOT_SAVE, dir)).Failed();
                const std::string path = CPathAuthority::Place(CPathAuthority::ROOT_SAVE, relative);
                // The write budget is charged for the growth caused by replacing the file, and the
                // file is written atomically only if the budget allows it.
                if (!failed)
                    failed =
                        CWriteBudget::Instance().Take(CWriteBudget::GrowthOfReplacing(path, png.size()), file).Failed()
                        || CDisk::WriteFileAtomic(path, png.data(), png.size()).Failed();
            }
            if (failed)
                Log(1, "%s(%d): [%s file=\"%s\"] ファイルを書き込めませんでした。", m_position.caret.file.c_str(),
                    block.line, block.name.c_str(), file.c_str());
        }
    }
    // The purge runs even when nothing was written and drops any surface cached under this file
    // name.
    m_screen->GetSurfaceManager()->purge(file);
    return ETagFlow::Continue;
}

} // namespace quorvel
