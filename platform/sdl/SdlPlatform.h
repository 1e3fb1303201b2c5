// The SDL2 backend: the game window, its events, the real millisecond clock,
// keyboard and pointer state, frame presentation through a streaming texture,
// the audio device, message boxes and URL opening. Fullscreen is borderless
// desktop fullscreen (the display mode never changes); each wheel notch arrives
// as one +120 or -120 delta; "foreground" is keyboard focus and "inside the client
// area" is mouse focus. The X server applies swapped mouse buttons before SDL sees
// them, so the buttons reported here are already the logical ones.
#pragma once

#include "platform/Platform.h"

#include <deque>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace quorvel {

class CSdlPlatform : public IPlatform {
public:
    CSdlPlatform();
    ~CSdlPlatform() override;

    // Starts SDL's video and event subsystems; true on failure (no display).
    [[nodiscard]] bool Init();

    const char* GetName() const override { return "sdl"; }

    [[nodiscard]] bool CreateWindow(const SWindowDesc& desc) override;
    void DestroyWindow() override;
    bool HasWindow() const override { return m_window != nullptr; }
    void GetDesktopSize(int32_t& width, int32_t& height) override;
    void GetFrameSize(int style, int32_t& width, int32_t& height) override;
    void GetClientSize(int32_t& width, int32_t& height) override;
    void GetWindowPosition(int32_t& x, int32_t& y) override;
    void SetWindowStyle(int style) override;
    void SetWindowBounds(int32_t x, int32_t y, int32_t clientWidth, int32_t clientHeight) override;
    void SetFullscreen(bool fullscreen) override;
    void SetTitle(const std::string& utf8) override;

    bool PollEvent(SPlatformEvent& event) override;

    uint32_t GetTicks() override;
    void Sleep(uint32_t ms) override;

    bool IsKeyDown(int key) override;
    void GetMousePosition(int32_t& x, int32_t& y) override;
    bool HasFocus() override;
    bool HasMouseFocus() override;
    bool AreButtonsSwapped() override { return false; }

    void PrepareFrame(uint32_t frame) override;

    void Present(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch) override;
    void KeepPresentedFrame(bool keep) override { m_keepFrame = keep; }
    [[nodiscard]] bool GetPresentedFrame(std::vector<uint8_t>& pixels, int32_t& width, int32_t& height) override;

    [[nodiscard]] bool OpenAudio(int sampleRate, IAudioSource* source) override;
    void CloseAudio() override;

    bool MessageBox(const std::string& captionUtf8, const std::string& textUtf8, int kind) override;
    [[nodiscard]] bool OpenURL(const std::string& url) override;
    uint64_t GetPhysicalMemory() override;

    // Frames at which a scripted close arrives (with a real window only the input
    // script's "close" events have a meaning; the caller picks them out).
    void SetCloseFrames(std::vector<uint32_t> frames);

private:
    bool TranslateEvent(const void* sdlEvent, SPlatformEvent& out);

    bool m_initialized = false;
    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_texture = nullptr;
    int32_t m_textureW = 0, m_textureH = 0;
    int32_t m_frameW[3] = {0, 0, 0};
    int32_t m_frameH[3] = {0, 0, 0};
    int m_style = WINDOW_STYLE_FIXED;
    std::deque<SPlatformEvent> m_pending;

    bool m_keepFrame = false;
    std::vector<uint8_t> m_frame;
    int32_t m_presentedW = 0, m_presentedH = 0;

    uint32_t m_audioDevice = 0;

    std::vector<uint32_t> m_script;
    size_t m_scriptPos = 0;
};

} // namespace quorvel
