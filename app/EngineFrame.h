// The engine objects the application drives each frame. CQuorvel owns one
// IEngineFrame, which stands for the screen and the interpreter: it creates them
// for the window, starts the boot script, is updated and rendered once per frame,
// and runs the exit handling when the window goes away.
#pragma once

#include "base/Status.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quorvel {

class CQuorvel;
class IPlatform;

class IEngineFrame {
public:
    virtual ~IEngineFrame() = default;

    // Creates the screen and the interpreter for the application's window.
    virtual CStatus Create(CQuorvel& app, IPlatform& platform) = 0;
    // True when the screen draws with the software renderer, which composes at the
    // window's size when it is created: a window fitted to a small desktop is
    // scaled into, but the window may not be resized or made fullscreen.
    virtual bool IsSoftwareRenderer() const = 0;
    // Loads and begins the boot script ("ini.Boot").
    virtual CStatus Start() = 0;

    virtual void UpdateScreen() = 0;
    virtual void UpdateInterpreter(uint32_t timeMs) = 0;
    virtual void Render() = 0;
    // The window lost its picture or changed size: the next render presents a
    // frame even when nothing in the scene changed.
    virtual void InvalidateScreen() {}
    // The interpreter's wait state; 11 means quit.
    virtual int GetState() const = 0;
    // Runs when the window goes away before the script ended (autosave).
    virtual void ExitHandling() = 0;
    // The window's client area changed size (not called on the software renderer).
    virtual void AdaptToClientSize(int32_t width, int32_t height) = 0;
    // Every script variable as name and value, for the -vars switch.
    virtual void GetVariables(std::vector<std::pair<std::string, std::string>>& out) const { out.clear(); }
};

// Creates the engine objects of this build.
std::unique_ptr<IEngineFrame> CreateEngineFrame();

// The state number of the interpreter that ends the program.
constexpr int kStateQuit = 11;

} // namespace quorvel
