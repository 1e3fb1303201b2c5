// CBootFrame: the engine frame of a build without screen and interpreter. It
// checks that the boot script can be opened (so a game without one fails to start
// like any other), shows a black frame of the game's size every frame and never
// reaches the quit state; the window or -frames ends the run.
#pragma once

#include "app/EngineFrame.h"

#include <vector>

namespace quorvel {

class CBootFrame : public IEngineFrame {
public:
    bool Create(CQuorvel& app, IPlatform& platform) override;
    bool IsSoftwareRenderer() const override { return false; }
    bool Start() override;
    void UpdateScreen() override {}
    void UpdateInterpreter(uint32_t) override {}
    void Render() override;
    int GetState() const override { return 0; }
    void ExitHandling() override {}
    void AdaptToClientSize(int32_t, int32_t) override {}

private:
    IPlatform* m_platform = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::vector<uint8_t> m_black;
};

} // namespace quorvel
