// The headless backend: the whole engine without a display. Time is virtual
// (reading the clock returns virtual milliseconds, sleeping advances it, and each
// frame's work costs one virtual millisecond), input comes from an input script,
// the last presented frame stays in memory, message boxes are answered from the
// script (OK / Yes by default), and the audio device pulls its source in step
// with the virtual clock: every advance of the clock mixes exactly the frames
// that time covers, written to a WAV file and, for tests, kept in memory. The
// same game, input and seed give the same run, sound included.
// Tests create it in-process and drive it through the extra calls below.
#pragma once

#include "base/Status.h"
#include "platform/Platform.h"
#include "platform/headless/InputScript.h"

#include <array>
#include <cstdio>
#include <deque>

namespace quorvel {

class CHeadlessPlatform : public IPlatform {
public:
    CHeadlessPlatform();
    ~CHeadlessPlatform() override;

    const char* GetName() const override { return "headless"; }

    CStatus CreateWindow(const SWindowDesc& desc) override;
    void DestroyWindow() override;
    bool HasWindow() const override { return m_hasWindow; }
    void GetDesktopSize(int32_t& width, int32_t& height) override;
    void GetFrameSize(int style, int32_t& width, int32_t& height) override;
    void GetClientSize(int32_t& width, int32_t& height) override;
    void GetWindowPosition(int32_t& x, int32_t& y) override;
    void SetWindowStyle(int style) override;
    void SetWindowBounds(int32_t x, int32_t y, int32_t clientWidth, int32_t clientHeight) override;
    void SetFullscreen(bool fullscreen) override;
    void SetTitle(const std::string& utf8) override { m_title = utf8; }

    bool PollEvent(SPlatformEvent& event) override;

    uint32_t GetTicks() override { return m_clock; }
    bool HasVirtualClock() const override { return true; }
    void Sleep(uint32_t ms) override
    {
        Advance(ms);
        m_slept += ms;
    }

    bool IsKeyDown(int key) override;
    void GetMousePosition(int32_t& x, int32_t& y) override;
    bool HasFocus() override { return m_focus; }
    bool HasMouseFocus() override;
    bool AreButtonsSwapped() override { return m_swapped; }

    void PrepareFrame(uint32_t frame) override;

    void Present(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch) override;
    void PresentAreas(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                      const std::vector<CRect>& areas) override;
    CStatus GetPresentedFrame(std::vector<uint8_t>& pixels, int32_t& width, int32_t& height) override;

    CStatus OpenAudio(int sampleRate, IAudioSource* source) override;
    void CloseAudio() override;

    bool MessageBox(const std::string& captionUtf8, const std::string& textUtf8, int kind) override;
    CStatus OpenURL(const std::string& url) override;
    uint64_t GetPhysicalMemory() override;

    // --- set-up and inspection, for the entry point and tests ---
    void SetInputScript(const CInputScript& script);
    // Writes the mixed sound as a 16-bit stereo WAV file at the device's rate from
    // the next OpenAudio on; the file is complete once audio closes.
    void SetAudioOutput(const std::string& nativePath) { m_audioOutPath = nativePath; }
    // Keeps the mixed sound in memory as well (GetAudioSamples); off by default, so
    // that a long run does not hold all of its sound.
    void KeepAudioSamples(bool keep) { m_keepAudio = keep; }
    void SetDesktopSize(int32_t width, int32_t height)
    {
        m_desktopWidth = width;
        m_desktopHeight = height;
    }
    void SetFrameSize(int style, int32_t width, int32_t height);
    void SetKeyDown(int key, bool down);
    void SetMousePosition(int32_t x, int32_t y)
    {
        m_mouseX = x;
        m_mouseY = y;
    }
    void SetFocus(bool focus) { m_focus = focus; }
    void SetButtonsSwapped(bool swapped) { m_swapped = swapped; }
    void PushEvent(const SPlatformEvent& event) { m_events.push_back(event); }
    void AdvanceClock(uint32_t ms) { Advance(ms); }
    // Virtual milliseconds spent sleeping since creation.
    uint64_t GetSleptMs() const { return m_slept; }
    int64_t GetPresentCount() const override { return m_presentCount; }
    // Message boxes shown so far, as "caption: text".
    const std::vector<std::string>& GetMessageBoxes() const { return m_messageBoxes; }
    // Interleaved stereo samples mixed since the device opened (KeepAudioSamples).
    const std::vector<int16_t>& GetAudioSamples() const { return m_audio; }
    int GetAudioRate() const { return m_sampleRate; }
    int GetStyle() const { return m_style; }
    bool IsFullscreen() const { return m_fullscreen; }

private:
    void Apply(const SInputEvent& e);
    // Moves the virtual clock on and lets the audio device play that time.
    void Advance(uint32_t ms);
    void PullAudio();
    void WriteAudio(const int16_t* samples, size_t frames);

    uint32_t m_clock = 1000; // an uptime, so the first frame mark is never zero
    uint64_t m_slept = 0;
    bool m_hasWindow = false;
    int32_t m_desktopWidth = 1920;
    int32_t m_desktopHeight = 1080;
    std::array<int32_t, 3> m_frameWidth{{6, 16, 0}}; // fixed, resizable, popup
    std::array<int32_t, 3> m_frameHeight{{29, 39, 0}};
    int32_t m_x = 0, m_y = 0, m_width = 0, m_height = 0;
    int m_style = WINDOW_STYLE_FIXED;
    bool m_fullscreen = false;
    std::string m_title;

    std::array<bool, 256> m_keys{};
    int32_t m_mouseX = 0, m_mouseY = 0;
    bool m_focus = true;
    bool m_swapped = false;

    std::vector<SInputEvent> m_script;
    size_t m_scriptPos = 0;
    std::deque<SPlatformEvent> m_events;
    std::deque<bool> m_answers;
    std::vector<std::string> m_messageBoxes;

    std::vector<uint8_t> m_frame;
    int32_t m_frameW = 0, m_frameH = 0;
    int64_t m_presentCount = 0;

    IAudioSource* m_audioSource = nullptr;
    int m_sampleRate = 0;
    uint64_t m_audioMs = 0;     // virtual time since the device opened
    uint64_t m_audioFrames = 0; // frames pulled since then
    bool m_keepAudio = false;
    std::vector<int16_t> m_audio; // interleaved stereo
    std::string m_audioOutPath;
    FILE* m_audioFile = nullptr;
    uint64_t m_audioFileBytes = 0; // sample bytes written to it
    bool m_audioFileFull = false;
};

} // namespace quorvel
