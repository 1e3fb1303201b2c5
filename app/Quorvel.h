// CQuorvel: the application object. It is both the main loop (CGameApplication)
// and the game window (CGameWindow). Each frame it ticks the tween registry, the
// input state, fast mode (while Ctrl is held), the screen and the interpreter, in
// that order, and renders unless the frame is late. Closing the window, the
// interpreter's quit state or the -frames limit all end the run through the same
// destroy path, which runs the interpreter's exit handling first. In screen-saver
// mode any input ends the run. It owns the sound mixer, which the platform's
// audio device pulls from from window creation until the application ends.
#pragma once

#include "app/EngineFrame.h"
#include "app/GameApplication.h"
#include "app/LaunchOptions.h"
#include "app/Window.h"
#include "base/Geometry.h"
#include "base/Status.h"

#include <memory>

namespace quorvel {

class CInput;
class CMixer;
class ISoundPlayerFactory;

class CQuorvel : public CGameApplication, public CGameWindow {
public:
    CQuorvel(IPlatform& platform, std::unique_ptr<IEngineFrame> frame, const SLaunchOptions& options);
    ~CQuorvel() override;

    // Creates the window (fitted to the desktop when needed), the input state and
    // the engine objects, and starts the boot script. Returns true when it failed
    // (the contract of this interface).
    [[nodiscard]] bool CreateWithFitting(int32_t x, int32_t y, int32_t width, int32_t height,
                                         const std::string& className, const std::string& title, int style) override;

    void Update() override;
    void Render() override;
    bool OnMessage(const SPlatformEvent& message, int64_t& result) override;

    // Turns fullscreen on or off and adapts the screen, unless the screen draws
    // with the software renderer.
    void ToggleFullscreenAndAdapt();

    IEngineFrame* GetEngineFrame() { return m_frame.get(); }
    // Creates the channels of the mixer (they fail to open when no audio device is open).
    std::shared_ptr<ISoundPlayerFactory> GetSoundPlayerFactory() const { return m_soundFactory; }
    uint32_t GetFrameCount() const { return m_frameCount; }
    // Writes every script variable to a file (the -vars switch).
    CStatus WriteVariables(const std::string& nativePath) const;

protected:
    bool NextMessage(SPlatformEvent& message) override { return PeekMessage(message); }
    void HandleMessage(const SPlatformEvent& message) override { Dispatch(message); }
    void BeginRun() override;
    void EndFrame() override;

private:
    void EndScreenSaver();
    void WriteShots();

    IPlatform& m_platform;
    std::shared_ptr<CMixer> m_mixer;
    std::shared_ptr<ISoundPlayerFactory> m_soundFactory;
    bool m_audioOpen = false;
    std::unique_ptr<IEngineFrame> m_frame;
    SLaunchOptions m_options;
    CInput* m_input = nullptr;
    bool m_screenSaver = false;
    CPoint m_screenSaverMouse;
    uint32_t m_frameCount = 0;
    bool m_destroyed = false;
    bool m_closePosted = false;
};

// The text of a variable dump: "name=value" lines sorted byte-wise by name, with
// every '\' written "\\" and every line feed "\n".
std::string FormatVariables(std::vector<std::pair<std::string, std::string>> variables);

} // namespace quorvel
