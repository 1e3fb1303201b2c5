/*
 * Manages SDL game controllers. Init starts the controller subsystem. HandleEvent opens a pad when
 * a device is added, closes it when the device is removed, and turns button events into
 * virtual-key presses through the pad table. Each open pad sits in m_pads with its SDL instance id
 * and one held flag per pad button. Those flags stop repeated reports and let IsKeyHeld answer for
 * the key latch. Stick positions are not taken from events; GetPointerStep reads the left stick of
 * every open pad when asked. Shutdown, also run by the destructor, closes all pads and stops the
 * subsystem only if Init started it.
 */
#include "platform/sdl/SdlGamepads.h"

#include "base/ScriptLog.h"

#include <SDL2/SDL.h>

#include <string>

namespace quorvel {

// Any SDL button not listed here gives -1, which HandleEvent drops without reporting a key.
int PadButtonFromSdlButton(int sdlButton)
{
    switch (sdlButton) {
    case SDL_CONTROLLER_BUTTON_A:
        return PAD_A;
    case SDL_CONTROLLER_BUTTON_B:
        return PAD_B;
    case SDL_CONTROLLER_BUTTON_X:
        return PAD_X;
    case SDL_CONTROLLER_BUTTON_Y:
        return PAD_Y;
    case SDL_CONTROLLER_BUTTON_START:
        return PAD_START;
    case SDL_CONTROLLER_BUTTON_BACK:
        return PAD_BACK;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        return PAD_LB;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        return PAD_RB;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return PAD_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return PAD_DOWN;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return PAD_LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return PAD_RIGHT;
    default:
        return -1;
    }
}

// Only the left stick's two axes drive the pointer; every other axis gives -1 and GetPointerStep
// skips it.
int PointerAxisFromSdlAxis(int sdlAxis)
{
    if (sdlAxis == SDL_CONTROLLER_AXIS_LEFTX)
        return 0;
    if (sdlAxis == SDL_CONTROLLER_AXIS_LEFTY)
        return 1;
    return -1;
}

CSdlGamepads::~CSdlGamepads()
{
    Shutdown();
}

CStatus CSdlGamepads::Init()
{
    // Repeated calls succeed without starting the subsystem again, so the single SDL_QuitSubSystem
    // in Shutdown balances it.
    if (m_started)
        return CStatus::Ok();
    // On failure m_started stays false, so Shutdown will not quit a subsystem that never started.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        CScriptLog::Instance().Write(2, std::string("game controllers are not available (keyboard and mouse only): ")
                                            + SDL_GetError());
        return CStatus::Fail();
    }
    m_started = true;
    return CStatus::Ok();
}

void CSdlGamepads::Shutdown()
{
    for (SPad& pad : m_pads)
        SDL_GameControllerClose(pad.controller);
    m_pads.clear();
    // The quit runs only after a successful Init. A second Shutdown, such as the destructor's
    // after an explicit call, finds no pads and m_started false and does nothing.
    if (m_started)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    m_started = false;
}

CSdlGamepads::SPad* CSdlGamepads::Find(int32_t instance)
{
    for (SPad& pad : m_pads)
        if (pad.instance == instance)
            return &pad;
    return nullptr;
}

void CSdlGamepads::Open(int deviceIndex)
{
    // A controller present at start can be reported twice (at start-up and by
    // the first event pump); it is opened once.
    const int32_t instance = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    // A negative instance id means SDL could not resolve the device index.
    if (instance < 0 || Find(instance))
        return;
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller) {
        CScriptLog::Instance().Write(2, std::string("a game controller cannot be opened: ") + SDL_GetError());
        return;
    }
    SPad pad;
    pad.controller = controller;
    pad.instance = instance;
    m_pads.push_back(pad);
    const char* name = SDL_GameControllerName(controller);
    CScriptLog::Instance().Write(3, std::string("game controller connected: ") + (name ? name : "(unnamed)"));
}

void CSdlGamepads::Close(int32_t instance, const KeyHandler& onKey)
{
    for (size_t i = 0; i < m_pads.size(); ++i) {
        if (m_pads[i].instance != instance)
            continue;
        // The pad is copied before the erase, since erase invalidates references into m_pads and
        // its held flags are still needed below.
        SPad pad = m_pads[i];
        m_pads.erase(m_pads.begin() + static_cast<std::ptrdiff_t>(i));
        SDL_GameControllerClose(pad.controller);
        // A button held while the cable came out must not stay pressed.
        for (int b = 0; b < PAD_BUTTON_COUNT; ++b)
            if (pad.held[static_cast<size_t>(b)] && VirtualKeyFromPadButton(b) != 0 && onKey)
                onKey(VirtualKeyFromPadButton(b), false);
        CScriptLog::Instance().Write(3, "game controller disconnected");
        return;
    }
}

bool CSdlGamepads::HandleEvent(const SDL_Event& event, const KeyHandler& onKey)
{
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
        Open(event.cdevice.which);
        return true;
    case SDL_CONTROLLERDEVICEREMOVED:
        Close(event.cdevice.which, onKey);
        return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        // Events from a pad that is not open, or for buttons without a pad mapping, are still
        // consumed, so the caller does not translate them.
        SPad* pad = Find(event.cbutton.which);
        const int button = PadButtonFromSdlButton(event.cbutton.button);
        if (!pad || button < 0)
            return true;
        const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
        bool& held = pad->held[static_cast<size_t>(button)];
        // Comparing with held keeps onKey to one call per real change: two downs and then one up
        // give exactly one down and one up.
        if (held == down)
            return true;
        held = down;
        const int key = VirtualKeyFromPadButton(button);
        // A pad button whose key is 0 still updates held but reports nothing.
        if (key != 0 && onKey)
            onKey(key, down);
        return true;
    }
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERDEVICEREMAPPED:
        return true; // sticks are read once a frame
    default:
        // Non-controller events return false so the caller passes them on to its own translation.
        return false;
    }
}

bool CSdlGamepads::IsKeyHeld(int key) const
{
    // Key 0 is what unmapped pad buttons yield, so it is refused up front; otherwise any held
    // unmapped button would match it.
    if (key == 0)
        return false;
    for (const SPad& pad : m_pads)
        for (int b = 0; b < PAD_BUTTON_COUNT; ++b)
            if (pad.held[static_cast<size_t>(b)] && VirtualKeyFromPadButton(b) == key)
                return true;
    return false;
}

void CSdlGamepads::GetPointerStep(float& dx, float& dy) const
{
    dx = 0.0f;
    dy = 0.0f;
    // The steps of all open pads add up, so two pads pushed the same way move the pointer twice as
    // far; with no pad open both outputs stay 0.
    for (const SPad& pad : m_pads)
        for (int axis = 0; axis < SDL_CONTROLLER_AXIS_MAX; ++axis) {
            const int pointerAxis = PointerAxisFromSdlAxis(axis);
            if (pointerAxis < 0)
                continue;
            const float step =
                PadStickStep(SDL_GameControllerGetAxis(pad.controller, static_cast<SDL_GameControllerAxis>(axis)));
            (pointerAxis == 0 ? dx : dy) += step;
        }
}

} // namespace quorvel
