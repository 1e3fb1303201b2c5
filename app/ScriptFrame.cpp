#include "app/ScriptFrame.h"

#include "app/AuthorMode.h"
#include "app/EngineLog.h"
#include "app/LaunchOptions.h"
#include "app/Quorvel.h"
#include "base/Charset.h"
#include "base/DynamicVariables.h"
#include "display/MainScreen.h"
#include "display/QelLayer.h"
#include "display/Tween.h"
#include "interpreter/MainScript.h"
#include "platform/Input.h"
#include "script/QelVariables.h"
#include "sound/SoundPlayer.h"

#include <exception>
#include <new>
#include <string>

namespace quorvel {

std::unique_ptr<IEngineFrame> CreateEngineFrame()
{
    return std::make_unique<CScriptFrame>();
}

namespace {

// Connects the layers to the tween registry, once.
void InstallTweenHooks()
{
    STweenHooks layerHooks;
    layerHooks.isLive = [](int32_t h) { return CTweenRegistry::Instance().isLive(h); };
    layerHooks.stop = [](int32_t h) { CTweenRegistry::Instance().stopHandle(h); };
    layerHooks.complete = [](int32_t h) { CTweenRegistry::Instance().completeHandle(h); };
    CQelLayer::SetTweenHooks(layerHooks);
}

} // namespace

CScriptFrame::CScriptFrame() = default;

CScriptFrame::~CScriptFrame()
{
    // The author's panel is on the screen and reads the interpreter; it goes
    // first. The interpreter holds the screen; it goes next, then the screen.
    m_author.reset();
    m_script.reset();
    m_screen.reset();
}

CStatus CScriptFrame::Create(CQuorvel& app, IPlatform& platform)
{
    m_app = &app;
    m_soundFactory = app.GetSoundPlayerFactory();
    InstallTweenHooks();
    const CDynamicVariables& settings = CDynamicVariables::Instance();
    SScreenSettings screenSettings;
    screenSettings.gameWidth = settings.GetInt("ini.Width");
    screenSettings.gameHeight = settings.GetInt("ini.Height");
    screenSettings.sideCut = settings.GetBool("ini.SideCut");
    screenSettings.forceSoftware =
        settings.GetBool("ini.ForceSoftwareRender") || SLaunchOptions::Current().forceSoftwareRender;
    m_screen = std::make_unique<CMainScreen>(&platform, screenSettings);
    if (m_screen->HasFailed()) {
        LogEngine(1, "the screen could not be created");
        return CStatus::Fail();
    }
    CInput& input = CInput::Instance(platform);
    m_screen->SetInputMappingListener([&input](float scale, float x, float y) {
        input.SetScale(scale);
        input.SetOffset(x, y);
    });
    m_screen->fitToWindow();
    m_screen->SetRedrawAlways(SLaunchOptions::Current().redrawAlways);
    m_script = std::make_unique<CMainScript>(m_screen.get(), &input);
    m_script->SetSoundPlayerFactory(m_soundFactory);
    if (SLaunchOptions::Current().hasSeed)
        m_script->Seed(SLaunchOptions::Current().seed);
    CMainScript::SLinks& links = m_script->Links();
    links.toggleFullscreen = [this] {
        if (m_app && !m_screen->IsSoftware())
            m_app->ToggleFullscreenAndAdapt();
    };
    links.isFullscreen = [this] { return m_app && m_app->IsFullscreen(); };
    links.addMessageHook = [this](int32_t id, std::function<bool(const SPlatformEvent&)> hook) {
        m_app->AddMessageHook(
            id, [hook = std::move(hook)](const SPlatformEvent& message, int64_t&) { return hook(message); });
    };
    links.removeMessageHook = [this](int32_t id) { m_app->RemoveMessageHook(id); };
    links.startTextInput = [&platform](int32_t x, int32_t y, int32_t w, int32_t h) {
        platform.StartTextInput(x, y, w, h);
    };
    links.stopTextInput = [&platform] { platform.StopTextInput(); };
    if (SLaunchOptions::Current().author || settings.GetBool("ini.Author")) {
        m_author = std::make_unique<CAuthorMode>(*m_screen, *m_script, input);
        links.showError = [this](const std::string& line, const std::string& file, int32_t lineNumber) {
            m_author->AddError(line, file, lineNumber);
        };
    }
    return CStatus::Ok();
}

bool CScriptFrame::IsSoftwareRenderer() const
{
    return m_screen && m_screen->IsSoftware();
}

CStatus CScriptFrame::Start()
{
    if (m_script->Initialize()) {
        LogEngineGame(1, "boot script \"", CDynamicVariables::Instance().GetString("ini.Boot"), "\" cannot be opened");
        return CStatus::Fail();
    }
    // -start FILE:LABEL, or LABEL of the boot script. The command line is UTF-8;
    // the game's names are in its own character set.
    const std::string& place = SLaunchOptions::Current().startPlace;
    if (!place.empty()) {
        const size_t colon = place.find(':');
        const int charset = m_script->GetCharset();
        const std::string file = colon == std::string::npos ? std::string() : place.substr(0, colon);
        const std::string label = colon == std::string::npos ? place : place.substr(colon + 1);
        // A place that does not exist is reported; the game runs from the boot script.
        m_script->StartAt(FromUtf8(file, charset), FromUtf8(label, charset)).Ignore();
    }
    return CStatus::Ok();
}

void CScriptFrame::UpdateScreen()
{
    // The author's keys and clicks are taken before the layers read the pointer;
    // while the author picks a label the game stands still.
    if (m_author && m_author->TakeInput())
        return;
    m_screen->update();
}

void CScriptFrame::UpdateInterpreter(uint32_t timeMs)
{
    if (!m_author || !m_author->IsPicking())
        StepInterpreter(timeMs);
    if (m_author)
        m_author->Refresh();
}

void CScriptFrame::StepInterpreter(uint32_t timeMs)
{
    // The one catch boundary of a frame: whatever a script's action throws (memory
    // running out included) ends this frame's step, not the engine. The block
    // that threw was taken off the script position before it ran, so the next
    // frame goes on after it.
    const char* what = nullptr;
    std::string detail;
    try {
        m_script->Update(timeMs);
        return;
    } catch (const std::bad_alloc&) {
        what = "out of memory";
    } catch (const std::exception& e) {
        what = "an error";
        detail = e.what();
    } catch (...) {
        what = "an unknown error";
    }
    try {
        LogEngineGame(1, "", m_script->CurrentPosition(),
                      std::string(": the script's action stopped with ") + what
                          + (detail.empty() ? "" : " (" + detail + ")")
                          + "; the block is skipped and the script goes on in the next frame.");
    } catch (...) {
        // Not even the message could be built; the next frame still runs.
    }
}

void CScriptFrame::Render()
{
    (void)m_screen->render(); // an unchanged frame is simply not presented again
}

void CScriptFrame::InvalidateScreen()
{
    if (m_screen)
        m_screen->Invalidate();
}

int CScriptFrame::GetState() const
{
    return m_script ? m_script->GetState() : 0;
}

void CScriptFrame::ExitHandling()
{
    if (m_script)
        m_script->SaveOnExit();
}

void CScriptFrame::AdaptToClientSize(int32_t, int32_t)
{
    if (m_screen && !m_screen->IsSoftware())
        m_screen->onWindowChanged();
}

void CScriptFrame::GetVariables(std::vector<std::pair<std::string, std::string>>& out) const
{
    out.clear();
    if (!m_script)
        return;
    for (auto& [name, value] : m_script->GetVariables().Collect(""))
        out.emplace_back(name, value);
}

} // namespace quorvel
