#include "platform/headless/HeadlessPlatform.h"

#include "base/Charset.h"
#include "base/LittleEndian.h"
#include "base/ScriptLog.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace quorvel {

CHeadlessPlatform::CHeadlessPlatform() = default;

CHeadlessPlatform::~CHeadlessPlatform()
{
    CloseAudio();
}

bool CHeadlessPlatform::CreateWindow(const SWindowDesc& desc)
{
    if (desc.width <= 0 || desc.height <= 0)
        return true;
    m_style = desc.style;
    m_x = desc.x == SWindowDesc::kCentered ? 0 : desc.x;
    m_y = desc.y == SWindowDesc::kCentered ? 0 : desc.y;
    m_width = desc.width;
    m_height = desc.height;
    m_title = desc.title;
    m_hasWindow = true;
    m_fullscreen = false;
    return false;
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
    if (style < 0 || style > 2)
        return;
    m_frameWidth[static_cast<size_t>(style)] = width;
    m_frameHeight[static_cast<size_t>(style)] = height;
}

void CHeadlessPlatform::GetFrameSize(int style, int32_t& width, int32_t& height)
{
    size_t s = style >= 0 && style <= 2 ? static_cast<size_t>(style) : 0;
    width = m_frameWidth[s];
    height = m_frameHeight[s];
}

void CHeadlessPlatform::GetClientSize(int32_t& width, int32_t& height)
{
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
    if (m_events.empty())
        return false;
    event = std::move(m_events.front());
    m_events.pop_front();
    return true;
}

bool CHeadlessPlatform::IsKeyDown(int key)
{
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
    m_script = script.GetEvents();
    m_scriptPos = 0;
    // Answers for message boxes shown during start-up, before the first frame.
    PrepareFrame(0);
}

void CHeadlessPlatform::Apply(const SInputEvent& e)
{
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
        SetKeyDown(e.key, down);
        bool button = e.key == 1 || e.key == 2 || e.key == 4;
        if (button)
            ev.type = down ? PLATFORM_EVENT_BUTTON_DOWN : PLATFORM_EVENT_BUTTON_UP;
        else
            ev.type = down ? PLATFORM_EVENT_KEY_DOWN : PLATFORM_EVENT_KEY_UP;
        ev.key = e.key;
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
        m_answers.push_back(e.yes);
        return;
    case INPUT_FOCUS:
        m_focus = e.yes;
        ev.type = e.yes ? PLATFORM_EVENT_FOCUS_GAINED : PLATFORM_EVENT_FOCUS_LOST;
        break;
    case INPUT_STALL:
        m_clock += static_cast<uint32_t>(e.x);
        return;
    default:
        return;
    }
    m_events.push_back(ev);
}

void CHeadlessPlatform::PrepareFrame(uint32_t frame)
{
    if (frame > 0)
        m_clock += 1; // the frame's own work
    while (m_scriptPos < m_script.size() && m_script[m_scriptPos].frame <= frame)
        Apply(m_script[m_scriptPos++]);
}

void CHeadlessPlatform::Present(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch)
{
    if (!pixels || width <= 0 || height <= 0 || pitch < width * 4)
        return;
    size_t row = static_cast<size_t>(width) * 4;
    m_frame.resize(row * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(m_frame.data() + row * static_cast<size_t>(y),
                    pixels + static_cast<size_t>(pitch) * static_cast<size_t>(y), row);
    m_frameW = width;
    m_frameH = height;
    ++m_presentCount;
}

bool CHeadlessPlatform::GetPresentedFrame(std::vector<uint8_t>& pixels, int32_t& width, int32_t& height)
{
    if (m_presentCount == 0)
        return true;
    pixels = m_frame;
    width = m_frameW;
    height = m_frameH;
    return false;
}

bool CHeadlessPlatform::OpenAudio(int sampleRate, int channels)
{
    if (sampleRate <= 0 || channels < 1 || channels > 2)
        return true;
    CloseAudio();
    m_audioOpen = true;
    m_sampleRate = sampleRate;
    m_channels = channels;
    m_audio.clear();
    m_audioQueuedFrames = 0;
    m_audioStartClock = m_clock;
    return false;
}

void CHeadlessPlatform::CloseAudio()
{
    if (!m_audioOpen)
        return;
    m_audioOpen = false;
    if (!m_audioOutPath.empty() && WriteWav())
        CScriptLog::Instance().Write(1, "sound output " + m_audioOutPath + " cannot be written");
}

void CHeadlessPlatform::QueueAudio(const int16_t* samples, size_t frames)
{
    if (!m_audioOpen || !samples)
        return;
    // The device plays in real (here: virtual) time: what was queued before the
    // device ran dry starts late, so silence fills the gap.
    uint64_t played = static_cast<uint64_t>(m_clock - m_audioStartClock) * static_cast<uint64_t>(m_sampleRate) / 1000u;
    if (played > m_audioQueuedFrames) {
        m_audio.resize(m_audio.size() + static_cast<size_t>(played - m_audioQueuedFrames) * 2, 0);
        m_audioQueuedFrames = played;
    }
    for (size_t i = 0; i < frames; ++i) {
        int16_t l = samples[i * static_cast<size_t>(m_channels)];
        int16_t r = m_channels == 2 ? samples[i * 2 + 1] : l;
        m_audio.push_back(l);
        m_audio.push_back(r);
    }
    m_audioQueuedFrames += frames;
}

size_t CHeadlessPlatform::GetQueuedAudioFrames()
{
    if (!m_audioOpen)
        return 0;
    uint64_t played = static_cast<uint64_t>(m_clock - m_audioStartClock) * static_cast<uint64_t>(m_sampleRate) / 1000u;
    return played >= m_audioQueuedFrames ? 0 : static_cast<size_t>(m_audioQueuedFrames - played);
}

bool CHeadlessPlatform::WriteWav()
{
    FILE* f = std::fopen(m_audioOutPath.c_str(), "wb");
    if (!f)
        return true;
    auto le32 = WriteLe32;
    auto le16 = WriteLe16;
    uint64_t bytes64 = static_cast<uint64_t>(m_audio.size()) * 2;
    uint32_t bytes = bytes64 > 0xFFFFFFD0u ? 0xFFFFFFD0u : static_cast<uint32_t>(bytes64);
    uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    le32(h + 4, 36 + bytes);
    le32(h + 16, 16);
    le16(h + 20, 1);
    le16(h + 22, 2);
    le32(h + 24, static_cast<uint32_t>(m_sampleRate));
    le32(h + 28, static_cast<uint32_t>(m_sampleRate) * 4);
    le16(h + 32, 4);
    le16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    le32(h + 40, bytes);
    bool failed = std::fwrite(h, 1, sizeof h, f) != sizeof h;
    // Samples are written little-endian whatever the host order.
    std::vector<uint8_t> out(bytes);
    for (size_t i = 0; i < bytes / 2; ++i)
        le16(out.data() + i * 2, static_cast<uint16_t>(m_audio[i]));
    if (!failed && bytes)
        failed = std::fwrite(out.data(), 1, out.size(), f) != out.size();
    if (std::fclose(f) != 0)
        failed = true;
    return failed;
}

bool CHeadlessPlatform::MessageBox(const std::string& captionUtf8, const std::string& textUtf8, int kind)
{
    bool answer = true;
    if (!m_answers.empty()) {
        answer = m_answers.front();
        m_answers.pop_front();
    }
    m_messageBoxes.push_back(captionUtf8 + ": " + textUtf8);
    const char* kinds[] = {"OK", "OK (error)", "Yes/No"};
    const char* k = kind >= 0 && kind <= 2 ? kinds[kind] : "OK";
    const char* given = answer ? (kind == MESSAGE_BOX_YES_NO ? "yes" : "ok") : "no";
    std::fprintf(stderr, "quorvel: message box [%s] \"%s\" %s -> %s\n", k, captionUtf8.c_str(), textUtf8.c_str(),
                 given);
    // The log takes text in the game's character set.
    CScriptLog& log = CScriptLog::Instance();
    std::string line = std::string("message box [") + k + "] \"" + captionUtf8 + "\" " + textUtf8 + " -> " + given;
    log.Write(3, FromUtf8(line, log.GetCharset()));
    return answer;
}

bool CHeadlessPlatform::OpenURL(const std::string& url)
{
    std::fprintf(stderr, "quorvel: open URL %s (not opened without a display)\n", url.c_str());
    return false;
}

uint64_t CHeadlessPlatform::GetPhysicalMemory()
{
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long size = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || size <= 0)
        return 1ull << 30;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
}

} // namespace quorvel
