#include "app/Quorvel.h"

#include "app/EngineLog.h"
#include "base/DynamicVariables.h"
#include "display/Tween.h"
#include "platform/EngineMessageBox.h"
#include "platform/Input.h"
#include "platform/headless/FramePng.h"
#include "sound/Mixer.h"
#include "sound/SoundPlayer.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

namespace quorvel {

namespace {
constexpr int kKeyControl = 17;
constexpr int kKeyEnter = 13;
constexpr int kKeyF4 = 115;
// The rate the audio device is asked for; the mixer takes whatever it gets.
constexpr int kAudioRate = 48000;
} // namespace

CQuorvel::CQuorvel(IPlatform& platform, std::unique_ptr<IEngineFrame> frame, const SLaunchOptions& options)
    : CGameApplication(platform),
      CGameWindow(platform),
      m_platform(platform),
      m_mixer(std::make_shared<CMixer>()),
      m_soundFactory(m_mixer->CreatePlayerFactory()),
      m_frame(std::move(frame)),
      m_options(options)
{
}

CQuorvel::~CQuorvel()
{
    // The screen and the interpreter go first, then the window; the frame pacer
    // goes with the application base. The audio device stops pulling from the
    // mixer before the platform goes.
    m_frame.reset();
    if (m_audioOpen)
        m_platform.CloseAudio();
    DestroyWindow();
}

bool CQuorvel::CreateWithFitting(int32_t x, int32_t y, int32_t width, int32_t height, const std::string& className,
                                 const std::string& title, int style)
{
    const CDynamicVariables& vars = CDynamicVariables::Instance();
    m_screenSaver = vars.GetBool("ini.ScreenSaver");
    if (CGameWindow::CreateWithFitting(x, y, width, height, className, title, style)) {
        LogEngine(1, "the window of client size " + std::to_string(width) + "x" + std::to_string(height)
                         + " cannot be created");
        // When the game is larger than the desktop, not even a fitted window could
        // be made (a desktop no larger than the window frame, say).
        int32_t dw = 0, dh = 0, fw = 0, fh = 0;
        m_platform.GetDesktopSize(dw, dh);
        m_platform.GetFrameSize(style, fw, fh);
        if (width > 0 && height > 0 && (int64_t{width} + fw > dw || int64_t{height} + fh > dh)) {
            ShowMessageBox(m_platform, "", "デスクトップ解像度が不足しているため起動できません。", MESSAGE_BOX_OK);
            LogEngine(1, "デスクトップ解像度が不足しているため起動できません。");
        }
        return true;
    }
    int32_t cw = 0, ch = 0;
    m_platform.GetClientSize(cw, ch);
    LogEngine(3, std::string("window (") + m_platform.GetName() + "): client " + std::to_string(cw) + "x"
                     + std::to_string(ch) + " at " + std::to_string(m_x) + "," + std::to_string(m_y));
    if (width <= 0 || height <= 0)
        LogEngine(3, "the game gives no screen size (" + std::to_string(width) + "x" + std::to_string(height)
                         + "); the window covers the desktop and the screen takes its size where none is given");
    else if (m_width != width || m_height != height)
        LogEngine(3, "the game (" + std::to_string(width) + "x" + std::to_string(height)
                         + ") is larger than the desktop; the screen is scaled into the fitted window");
    SetAspectKept(vars.GetBool("ini.FixedAspectRatio"));

    m_audioOpen = m_platform.OpenAudio(kAudioRate, m_mixer.get()).Succeeded();
    if (m_audioOpen)
        LogEngine(3, "audio: " + std::to_string(m_mixer->GetOutputRate()) + " Hz stereo");
    else
        LogEngine(2, "no audio device could be opened; the game plays without sound");

    m_input = &CInput::Instance(m_platform);
    if (!m_frame || m_frame->Create(*this, m_platform).Failed())
        return true;
    if (m_frame->IsSoftwareRenderer()) {
        // The software renderer draws at the window's client size. A fitted window
        // (the game is larger than the desktop) was given to the screen, which fits
        // the game into it as into a resized window: scaled with its aspect kept,
        // and the pointer mapped back to game coordinates. Beyond that the window
        // keeps its size, since the screen does not follow later resizes.
        if (m_style == WINDOW_STYLE_RESIZABLE) {
            m_style = WINDOW_STYLE_FIXED;
            m_platform.SetWindowStyle(m_style);
        }
    }
    return m_frame->Start().Failed();
}

void CQuorvel::BeginRun()
{
    if (m_options.frameLimit && m_options.frames == 0 && !m_closePosted) {
        m_closePosted = true;
        PostMessage(PLATFORM_EVENT_CLOSE);
    }
    m_platform.PrepareFrame(1);
}

void CQuorvel::Update()
{
    ++m_frameCount;
    uint32_t t = GetFps().GetTime();
    // Every tween advances first; finished ones are dropped.
    CTweenRegistry::Instance().tick(t);
    if (m_input) {
        m_input->Update(t);
        // Fast mode lasts while Ctrl is held.
        if (m_input->IsDownEdge(kKeyControl))
            GetFps().SetFast(true);
        else if (m_input->IsUpEdge(kKeyControl))
            GetFps().SetFast(false);
    }
    if (m_frame) {
        m_frame->UpdateScreen();
        m_frame->UpdateInterpreter(t);
        if (m_frame->GetState() == kStateQuit && !m_destroyed)
            PostMessage(WINDOW_MESSAGE_DESTROY);
    }
}

void CQuorvel::Render()
{
    if (m_frame)
        m_frame->Render();
}

void CQuorvel::EndFrame()
{
    WriteShots();
    if (m_options.varsEvery != 0 && m_frameCount % m_options.varsEvery == 0 && !m_options.varsPath.empty()
        && WriteVariables(m_options.varsPath).Failed())
        LogEngine(1, "frame " + std::to_string(m_frameCount) + ": the variables cannot be written to "
                         + m_options.varsPath);
    if (m_options.frameLimit && m_frameCount >= m_options.frames && !m_closePosted) {
        // The same path as the user closing the window.
        m_closePosted = true;
        PostMessage(PLATFORM_EVENT_CLOSE);
    }
    m_platform.PrepareFrame(m_frameCount + 1);
}

void CQuorvel::WriteShots()
{
    for (const SShot& shot : m_options.shots) {
        if (shot.frame != m_frameCount)
            continue;
        std::vector<uint8_t> pixels;
        int32_t w = 0, h = 0;
        if (m_platform.GetPresentedFrame(pixels, w, h).Failed()) {
            LogEngine(1, "frame " + std::to_string(m_frameCount) + ": nothing presented yet, no shot written to "
                             + shot.path);
            continue;
        }
        if (WriteFramePng(shot.path, pixels.data(), w, h, w * 4).Failed())
            LogEngine(1, "frame " + std::to_string(m_frameCount) + ": the shot cannot be written to " + shot.path);
        else
            LogEngine(3, "frame " + std::to_string(m_frameCount) + ": shot " + std::to_string(w) + "x"
                             + std::to_string(h) + " written to " + shot.path);
    }
}

void CQuorvel::EndScreenSaver()
{
    if (!m_destroyed)
        PostMessage(WINDOW_MESSAGE_DESTROY);
}

void CQuorvel::ToggleFullscreenAndAdapt()
{
    if (!m_frame || m_frame->IsSoftwareRenderer())
        return;
    ToggleFullscreen();
    int32_t w = 0, h = 0;
    m_platform.GetClientSize(w, h);
    m_frame->AdaptToClientSize(w, h);
}

bool CQuorvel::OnMessage(const SPlatformEvent& message, int64_t& result)
{
    CGameWindow::OnMessage(message, result);
    switch (message.type) {
    case WINDOW_MESSAGE_DESTROY:
        // A second destroy (the window closed while the script was quitting) has
        // nothing left to do.
        if (m_destroyed)
            return false;
        m_destroyed = true;
        if (m_frame && m_frame->GetState() != kStateQuit)
            m_frame->ExitHandling();
        PostMessage(WINDOW_MESSAGE_QUIT);
        return false;
    case PLATFORM_EVENT_RESIZED:
        if (m_frame && !m_frame->IsSoftwareRenderer() && message.x > 0 && message.y > 0)
            m_frame->AdaptToClientSize(message.x, message.y);
        if (m_frame)
            m_frame->InvalidateScreen(); // the picture is presented again at the new size
        return false;
    case PLATFORM_EVENT_MAXIMIZED:
        if (!IsFullscreen())
            ToggleFullscreenAndAdapt();
        if (m_frame)
            m_frame->InvalidateScreen();
        return false;
    case PLATFORM_EVENT_EXPOSED:
        if (m_frame)
            m_frame->InvalidateScreen();
        return false;
    case PLATFORM_EVENT_CLOSE:
        PostMessage(WINDOW_MESSAGE_DESTROY);
        return false;
    case PLATFORM_EVENT_KEY_DOWN:
        if (m_screenSaver) {
            EndScreenSaver();
            return false;
        }
        if (message.alt) {
            // System keys: Alt+Enter toggles fullscreen, Alt+F4 closes, the rest are swallowed.
            if (message.key == kKeyEnter)
                ToggleFullscreenAndAdapt();
            else if (message.key == kKeyF4)
                PostMessage(WINDOW_MESSAGE_DESTROY);
            return false;
        }
        // Plain keys go on to the hooks: an open text entry edits with them.
        return true;
    case PLATFORM_EVENT_BUTTON_DOWN:
        if (m_screenSaver)
            EndScreenSaver();
        return false;
    case PLATFORM_EVENT_MOUSE_MOVE:
        if (m_screenSaver) {
            CPoint p(message.x, message.y);
            // The first position (often sent at start) is only remembered.
            if (m_screenSaverMouse == CPoint(0, 0))
                m_screenSaverMouse = p;
            else if (!(p == m_screenSaverMouse))
                EndScreenSaver();
        }
        return false;
    case PLATFORM_EVENT_WHEEL:
        if (m_screenSaver) {
            EndScreenSaver();
            return false;
        }
        // Only whole notches count; high-resolution wheels sending small deltas give none.
        if (m_input && message.delta == 120)
            m_input->Wheel(true);
        else if (m_input && message.delta == -120)
            m_input->Wheel(false);
        return false;
    default:
        return true;
    }
}

std::string FormatVariables(std::vector<std::pair<std::string, std::string>> variables)
{
    std::sort(variables.begin(), variables.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    auto escape = [](const std::string& s, std::string& out) {
        for (char c : s) {
            if (c == '\\')
                out += "\\\\";
            else if (c == '\n')
                out += "\\n";
            else
                out += c;
        }
    };
    std::string text;
    for (const auto& v : variables) {
        escape(v.first, text);
        text += '=';
        escape(v.second, text);
        text += '\n';
    }
    return text;
}

CStatus CQuorvel::WriteVariables(const std::string& nativePath) const
{
    std::vector<std::pair<std::string, std::string>> vars;
    if (m_frame)
        m_frame->GetVariables(vars);
    std::string text = FormatVariables(std::move(vars));
    // A file is written beside itself and renamed over the old one: a tool that
    // reads the dump while the game runs (-vars-every) finds the last whole dump,
    // never half of one. Anything else (a terminal, a pipe) is written in place.
    struct stat st {};
    const bool inPlace = ::stat(nativePath.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    const std::string written = inPlace ? nativePath : nativePath + ".part";
    FILE* f = std::fopen(written.c_str(), "wb");
    if (!f)
        return CStatus::Fail();
    bool failed = std::fwrite(text.data(), 1, text.size(), f) != text.size();
    if (std::fclose(f) != 0)
        failed = true;
    if (!inPlace && (failed || std::rename(written.c_str(), nativePath.c_str()) != 0)) {
        std::remove(written.c_str());
        return CStatus::Fail();
    }
    return CStatus::FromFailed(failed);
}

} // namespace quorvel
