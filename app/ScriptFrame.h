// CScriptFrame: the engine objects of a game run — the screen with its renderer
// and layer tree, the input state and the interpreter, and in author mode the
// author's tools — driven by the application once per frame. It also connects
// the process-wide tween registry to the main loop and to the layers that
// remember their tweens, and begins the game where -start says.
#pragma once

#include "app/EngineFrame.h"
#include "base/Status.h"

#include <memory>

namespace quorvel {

class CAuthorMode;
class CInput;
class CMainScreen;
class CMainScript;
class ISoundPlayerFactory;

class CScriptFrame : public IEngineFrame {
public:
    CScriptFrame();
    ~CScriptFrame() override;

    CStatus Create(CQuorvel& app, IPlatform& platform) override;
    bool IsSoftwareRenderer() const override;
    CStatus Start() override;
    void UpdateScreen() override;
    void UpdateInterpreter(uint32_t timeMs) override;
    void Render() override;
    void InvalidateScreen() override;
    int GetState() const override;
    void ExitHandling() override;
    void AdaptToClientSize(int32_t width, int32_t height) override;
    void GetVariables(std::vector<std::pair<std::string, std::string>>& out) const override;

    CMainScript* GetScript() { return m_script.get(); }
    CMainScreen* GetScreen() { return m_screen.get(); }
    // The channels the interpreter's sound plays on (the application's mixer).
    const std::shared_ptr<ISoundPlayerFactory>& GetSoundPlayerFactory() const { return m_soundFactory; }

private:
    // The interpreter's step of a frame, inside the frame's one catch boundary.
    void StepInterpreter(uint32_t timeMs);

    CQuorvel* m_app = nullptr;
    std::shared_ptr<ISoundPlayerFactory> m_soundFactory;
    std::unique_ptr<CMainScreen> m_screen;
    std::unique_ptr<CMainScript> m_script;
    // Author mode's tools; null in a player's run.
    std::unique_ptr<CAuthorMode> m_author;
};

} // namespace quorvel
