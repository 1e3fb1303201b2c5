/*
 * Implements the display-free platform: window calls only record sizes and positions, events come
 * from a queue filled by the input script or by tests, and presenting copies pixels into one kept
 * frame. Time lives in m_clock and moves only through Advance, which PrepareFrame, Sleep,
 * AdvanceClock and scripted stalls call. While an audio source is open, each advance mixes the
 * sound that time covers and hands it to WriteAudio for the WAV file. PrepareFrame must be called
 * once per frame with rising frame numbers so that script events apply in order. Scripted answers
 * wait in a queue that MessageBox drains, one per box.
 */
#include "platform/headless/HeadlessPlatform.h"

#include "base/Charset.h"
#include "base/LittleEndian.h"
#include "base/ScriptLog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace quorvel {

CHeadlessPlatform::CHeadlessPlatform() = default;

// Finishes the WAV file, if one is open, so its header holds the final size even when the device
// was never closed.
CHeadlessPlatform::~CHeadlessPlatform()
{
    CloseAudio();
}

CStatus CHeadlessPlatform::CreateWindow(const SWindowDesc& desc)
{
    // A zero or negative size fails before any state changes, so a rejected call leaves the
    // previous window as it was.
    if (desc.width <= 0 || desc.height <= 0)
        return CStatus::Fail();
    m_style = desc.style;
    // There is no screen to centre on, so a centred position becomes 0; creating a window also
    // leaves full screen.
    m_x = desc.x == SWindowDesc::kCentered ? 0 : desc.x;
    m_y = desc.y == SWindowDesc::kCentered ? 0 : desc.y;
    m_width = desc.width;
    m_height = desc.height;
    m_title = desc.title;
    m_hasWindow = true;
    m_fullscreen = false;
    return CStatus::Ok();
}

void CHeadlessPlatform::DestroyWindow()
{
    m_hasWindow = false;
}

void CHeadlessPlatform::GetDesktopSize(int32_t& width, int32_t& height)
{
    width = m_desktopWidth;
    height = m_desktopHeight;
}

void CHeadlessPlatform::SetFrameSize(int style, int32_t width, int32_t height)
{
    // Only styles 0 to 2 have a slot; other values are ignored here.
    if (style < 0 || style > 2)
        return;
    m_frameWidth[static_cast<size_t>(style)] = width;
    m_frameHeight[static_cast<size_t>(style)] = height;
}

void CHeadlessPlatform::GetFrameSize(int style, int32_t& width, int32_t& height)
{
    // An unknown style reads slot 0 rather than failing.
    size_t s = style >= 0 && style <= 2 ? static_cast<size_t>(style) : 0;
    width = m_frameWidth[s];
    height = m_frameHeight[s];
}

void CHeadlessPlatform::GetClientSize(int32_t& width, int32_t& height)
{
    // In full screen the client area is the whole desktop and the window sits at 0, 0; the stored
    // size and position stay untouched for when full screen ends.
    if (m_fullscreen) {
        width = m_desktopWidth;
        height = m_desktopHeight;
        return;
    }
    width = m_width;
    height = m_height;
}

void CHeadlessPlatform::GetWindowPosition(int32_t& x, int32_t& y)
{
    x = m_fullscreen ? 0 : m_x;
    y = m_fullscreen ? 0 : m_y;
}

void CHeadlessPlatform::SetWindowStyle(int style)
{
    m_style = style;
}

void CHeadlessPlatform::SetWindowBounds(int32_t x, int32_t y, int32_t clientWidth, int32_t clientHeight)
{
    m_x = x;
    m_y = y;
    // A zero or negative client size moves the window without resizing it.
    if (clientWidth > 0 && clientHeight > 0) {
        m_width = clientWidth;
        m_height = clientHeight;
    }
}

void CHeadlessPlatform::SetFullscreen(bool fullscreen)
{
    m_fullscreen = fullscreen;
}

bool CHeadlessPlatform::PollEvent(SPlatformEvent& event)
{
    // Events come out first in, first out, whether Apply queued them from the script or a test
    // pushed them.
    if (m_events.empty())
        return false;
    event = std::move(m_events.front());
    m_events.pop_front();
    return true;
}

bool CHeadlessPlatform::IsKeyDown(int key)
{
    // Keys outside 0 to 255 are never down, and SetKeyDown ignores them.
    return key >= 0 && key < 256 && m_keys[static_cast<size_t>(key)];
}

void CHeadlessPlatform::SetKeyDown(int key, bool down)
{
    if (key >= 0 && key < 256)
        m_keys[static_cast<size_t>(key)] = down;
}

void CHeadlessPlatform::GetMousePosition(int32_t& x, int32_t& y)
{
    x = m_mouseX;
    y = m_mouseY;
}

// Without a real pointer, whether it is over the window is told by its
// coordinates alone, which the input state compares with the client size.
bool CHeadlessPlatform::HasMouseFocus()
{
    return m_hasWindow;
}

void CHeadlessPlatform::SetInputScript(const CInputScript& script)
{
    // Replaces any earlier script and restarts from its first event; the events arrive sorted by
    // frame, which PrepareFrame's loop relies on.
    m_script = script.GetEvents();
    m_scriptPos = 0;
    // Answers for message boxes shown during start-up, before the first frame.
    PrepareFrame(0);
}

void CHeadlessPlatform::Apply(const SInputEvent& e)
{
    // Turns one script event into the state change and queued platform event a real backend would
    // give; answers and stalls change state only and queue nothing.
    SPlatformEvent ev;
    switch (e.action) {
    case INPUT_MOVE:
        m_mouseX = e.x;
        m_mouseY = e.y;
        ev.type = PLATFORM_EVENT_MOUSE_MOVE;
        ev.x = e.x;
        ev.y = e.y;
        break;
    case INPUT_DOWN:
    case INPUT_UP: {
        bool down = e.action == INPUT_DOWN;
        // Key state is set before the event is built, so an alt press sets m_keys[18] and the flag
        // below reads it.
        SetKeyDown(e.key, down);
        // 1 and 2 are the keys the script's click and rclick send, so those arrive as button
        // events.
        bool button = e.key == 1 || e.key == 2 || e.key == 4;
        if (button)
            ev.type = down ? PLATFORM_EVENT_BUTTON_DOWN : PLATFORM_EVENT_BUTTON_UP;
        else
            ev.type = down ? PLATFORM_EVENT_KEY_DOWN : PLATFORM_EVENT_KEY_UP;
        ev.key = e.key;
        // Alt is reported only for another key while alt is held; the alt key's own events carry
        // false.
        ev.alt = m_keys[18] && e.key != 18;
        ev.x = m_mouseX;
        ev.y = m_mouseY;
        break;
    }
    case INPUT_WHEEL:
        ev.type = PLATFORM_EVENT_WHEEL;
        ev.delta = e.delta;
        break;
    case INPUT_TEXT:
        ev.type = PLATFORM_EVENT_TEXT;
        ev.text = e.text;
        break;
    case INPUT_CLOSE:
        ev.type = PLATFORM_EVENT_CLOSE;
        break;
    case INPUT_ANSWER:
        // Kept for MessageBox, which takes answers in the order the script gave them.
        m_answers.push_back(e.yes);
        return;
    case INPUT_FOCUS:
        m_focus = e.yes;
        ev.type = e.yes ? PLATFORM_EVENT_FOCUS_GAINED : PLATFORM_EVENT_FOCUS_LOST;
        break;
    case INPUT_STALL:
        // The stall's length is carried in x; the clock and audio move on at once, in the middle
        // of the frame.
        Advance(static_cast<uint32_t>(e.x));
        return;
    default:
        return;
    }
    m_events.push_back(ev);
}

void CHeadlessPlatform::PrepareFrame(uint32_t frame)
{
    // Frame 0 costs no time, so the call from SetInputScript does not move the clock.
    if (frame > 0)
        Advance(1); // the frame's own work
    // Events with frame up to the given one apply, so events of frames never prepared arrive with
    // the next call: with events at 5 and 6, PrepareFrame(4) then PrepareFrame(6) applies both on
    // the second call.
    while (m_scriptPos < m_script.size() && m_script[m_scriptPos].frame <= frame)
        Apply(m_script[m_scriptPos++]);
}

void CHeadlessPlatform::Present(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch)
{
    // Bad input is ignored, so the kept frame and the count stay as they were.
    if (!pixels || width <= 0 || height <= 0 || pitch < width * 4)
        return;
    // The copy is packed at width * 4 bytes a row, dropping any pitch padding: with width 640 and
    // pitch 2600, each source row gives 2560 bytes.
    size_t row = static_cast<size_t>(width) * 4;
    m_frame.resize(row * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(m_frame.data() + row * static_cast<size_t>(y),
                    pixels + static_cast<size_t>(pitch) * static_cast<size_t>(y), row);
    m_frameW = width;
    m_frameH = height;
    ++m_presentCount;
}

void CHeadlessPlatform::PresentAreas(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                                     const std::vector<CRect>& areas)
{
    if (!pixels || width <= 0 || height <= 0 || pitch < width * 4)
        return;
    // Areas can only patch a frame of the same size, so the first present or a size change takes
    // the full copy instead.
    if (m_presentCount == 0 || width != m_frameW || height != m_frameH) {
        Present(pixels, width, height, pitch);
        return;
    }
    // The kept frame is the whole picture: the areas are copied into it.
    const size_t row = static_cast<size_t>(width) * 4;
    for (const CRect& r : areas) {
        // Each rectangle is clipped to the frame: x = -10 with width 30 copies columns 0 to 19,
        // and a rectangle wholly outside gives x0 >= x1 or y0 >= y1 and copies nothing.
        const int32_t x0 = std::max(r.getX(), 0), y0 = std::max(r.getY(), 0);
        const int32_t x1 = std::min(r.getX() + r.getWidth(), width);
        const int32_t y1 = std::min(r.getY() + r.getHeight(), height);
        for (int32_t y = y0; y < y1 && x0 < x1; ++y)
            std::memcpy(m_frame.data() + row * static_cast<size_t>(y) + static_cast<size_t>(x0) * 4,
                        pixels + static_cast<size_t>(pitch) * static_cast<size_t>(y) + static_cast<size_t>(x0) * 4,
                        static_cast<size_t>(x1 - x0) * 4);
    }
    // A partial update counts as a present too.
    ++m_presentCount;
}

CStatus CHeadlessPlatform::GetPresentedFrame(std::vector<uint8_t>& pixels, int32_t& width, int32_t& height)
{
    if (m_presentCount == 0)
        return CStatus::Fail();
    // The caller gets a copy, so later presents do not change it.
    pixels = m_frame;
    width = m_frameW;
    height = m_frameH;
    return CStatus::Ok();
}

namespace {

// A WAV file's data size field is 32 bits; the file stops growing below that.
constexpr uint64_t kMaxWavDataBytes = 0xFFFFFFD0u;
// Frames mixed at once while the clock catches up.
constexpr size_t kPullFrames = 4096;

// The 44-byte header of 16-bit stereo PCM with dataBytes of samples.
void MakeWavHeader(uint8_t (&h)[44], int sampleRate, uint32_t dataBytes)
{
    // Bytes 4 to 7 are zero here and get the RIFF size just after; then come format 1, 2 channels,
    // the rate, the byte rate, a block of 4 bytes for two 16-bit samples, and 16 bits.
    std::memcpy(h, "RIFF\0\0\0\0WAVEfmt ", 16);
    // The RIFF size counts everything after its own field: the 36 remaining header bytes plus the
    // data.
    WriteLe32(h + 4, 36 + dataBytes);
    WriteLe32(h + 16, 16);
    WriteLe16(h + 20, 1);
    WriteLe16(h + 22, 2);
    WriteLe32(h + 24, static_cast<uint32_t>(sampleRate));
    WriteLe32(h + 28, static_cast<uint32_t>(sampleRate) * 4);
    WriteLe16(h + 32, 4);
    WriteLe16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    WriteLe32(h + 40, dataBytes);
}

} // namespace

void CHeadlessPlatform::Advance(uint32_t ms)
{
    // The clock always moves, but sound is mixed only while a source is open, so time before
    // OpenAudio is never mixed later.
    m_clock += ms;
    if (!m_audioSource)
        return;
    m_audioMs += ms;
    PullAudio();
}

void CHeadlessPlatform::PullAudio()
{
    // The frames due are counted from the device's start, so no rounding drifts.
    const uint64_t due = m_audioMs * static_cast<uint64_t>(m_sampleRate) / 1000u;
    int16_t block[kPullFrames * 2];
    // At 44100 Hz, 1 ms gives due 44 and 2 ms gives 88, so the second step mixes 44 frames and no
    // fraction is lost. Large steps are mixed in blocks of at most kPullFrames, which is also the
    // most WriteAudio's buffer holds.
    while (m_audioFrames < due) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(due - m_audioFrames, kPullFrames));
        m_audioSource->Mix(block, n);
        m_audioFrames += n;
        if (m_keepAudio)
            m_audio.insert(m_audio.end(), block, block + n * 2);
        WriteAudio(block, n);
    }
}

void CHeadlessPlatform::WriteAudio(const int16_t* samples, size_t frames)
{
    // Once full or failed, the file takes nothing more, though mixing goes on.
    if (!m_audioFile || m_audioFileFull)
        return;
    size_t bytes = frames * 4;
    if (m_audioFileBytes + bytes > kMaxWavDataBytes) {
        // Only the whole frames that still fit are written: with 10 bytes left, 8 are written and
        // the file is marked full.
        bytes = static_cast<size_t>(kMaxWavDataBytes - m_audioFileBytes) / 4 * 4;
        m_audioFileFull = true;
        CScriptLog::Instance().Write(1, "sound output " + m_audioOutPath + " is full; later sound is not written");
    }
    // Samples are written little-endian whatever the host order.
    uint8_t out[kPullFrames * 4];
    // The bytes / 2 samples fit in out because frames never exceeds kPullFrames, as PullAudio
    // keeps it.
    for (size_t i = 0; i < bytes / 2; ++i)
        WriteLe16(out + i * 2, static_cast<uint16_t>(samples[i]));
    if (std::fwrite(out, 1, bytes, m_audioFile) != bytes) {
        CScriptLog::Instance().Write(1, "sound output " + m_audioOutPath + " cannot be written");
        m_audioFileFull = true;
    }
    m_audioFileBytes += bytes;
}

CStatus CHeadlessPlatform::OpenAudio(int sampleRate, IAudioSource* source)
{
    // Closing first finishes the WAV file of an earlier device before its sizes are lost.
    CloseAudio();
    if (sampleRate <= 0 || !source)
        return CStatus::Fail();
    m_audioSource = source;
    m_sampleRate = sampleRate;
    m_audioMs = 0;
    m_audioFrames = 0;
    m_audio.clear();
    // The source learns the rate before any mixing, which starts only with the next Advance.
    source->SetOutputRate(sampleRate);
    if (!m_audioOutPath.empty()) {
        // The header's sizes are filled in when the device closes.
        uint8_t h[44];
        MakeWavHeader(h, sampleRate, 0);
        m_audioFile = std::fopen(m_audioOutPath.c_str(), "wb");
        // A file that cannot be created or given its header is dropped with a log line; the device
        // still opens and mixes, without a file.
        if (!m_audioFile || std::fwrite(h, 1, sizeof h, m_audioFile) != sizeof h) {
            CScriptLog::Instance().Write(1, "sound output " + m_audioOutPath + " cannot be written");
            if (m_audioFile)
                std::fclose(m_audioFile);
            m_audioFile = nullptr;
        }
        m_audioFileBytes = 0;
        m_audioFileFull = false;
    }
    return CStatus::Ok();
}

void CHeadlessPlatform::CloseAudio()
{
    // The source is dropped even when no file is open, so later advances mix nothing.
    m_audioSource = nullptr;
    if (!m_audioFile)
        return;
    uint8_t h[44];
    // The cast holds because WriteAudio never lets the byte count pass kMaxWavDataBytes.
    MakeWavHeader(h, m_sampleRate, static_cast<uint32_t>(m_audioFileBytes));
    bool failed = std::fseek(m_audioFile, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, m_audioFile) != sizeof h;
    if (std::fclose(m_audioFile) != 0)
        failed = true;
    m_audioFile = nullptr;
    if (failed)
        CScriptLog::Instance().Write(1, "sound output " + m_audioOutPath + " cannot be written");
}

bool CHeadlessPlatform::MessageBox(const std::string& captionUtf8, const std::string& textUtf8, int kind)
{
    // Without a scripted answer every box is taken as OK or Yes; each box uses up at most one
    // answer.
    bool answer = true;
    if (!m_answers.empty()) {
        answer = m_answers.front();
        m_answers.pop_front();
    }
    m_messageBoxes.push_back(captionUtf8 + ": " + textUtf8);
    const char* kinds[] = {"OK", "OK (error)", "Yes/No"};
    // Kinds outside 0 to 2 are reported as OK.
    const char* k = kind >= 0 && kind <= 2 ? kinds[kind] : "OK";
    // "yes" is only for Yes/No boxes; a false answer is "no" whatever the kind.
    const char* given = answer ? (kind == MESSAGE_BOX_YES_NO ? "yes" : "ok") : "no";
    std::fprintf(stderr, "quorvel: message box [%s] \"%s\" %s -> %s\n", k, captionUtf8.c_str(), textUtf8.c_str(),
                 given);
    // The log takes text in the game's character set.
    CScriptLog& log = CScriptLog::Instance();
    std::string line = std::string("message box [") + k + "] \"" + captionUtf8 + "\" " + textUtf8 + " -> " + given;
    log.Write(3, FromUtf8(line, log.GetCharset()));
    return answer;
}

CStatus CHeadlessPlatform::OpenURL(const std::string& url)
{
    // The URL is only reported, and success is returned so callers go on as if it opened.
    std::fprintf(stderr, "quorvel: open URL %s (not opened without a display)\n", url.c_str());
    return CStatus::Ok();
}

uint64_t CHeadlessPlatform::GetPhysicalMemory()
{
    // Total memory is pages times page size; when sysconf cannot tell, 1 << 30 bytes (1 GiB) is
    // answered instead.
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long size = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || size <= 0)
        return 1ull << 30;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
}

} // namespace quorvel
