/*
 * Wraps one platform window for the engine. CWindow::Create adds the platform's frame to the
 * requested client size and refuses an outer size larger than the desktop. It centres the window
 * on request and appends the object to a static top-level list whose front is the main window;
 * DestroyWindow takes it out again. Posted messages are handed out before the platform is polled,
 * and Dispatch gives each message to OnMessage and then to the hooks. CGameWindow retries creation
 * with a size fitted to the desktop, toggles fullscreen, and corrects finished resizes to the
 * creation aspect ratio.
 */
#include "app/Window.h"

#include "base/Saturate.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {
// Window sizes come from system.ini and the desktop, so sums of them saturate
// and a computed size converts to 32 bits clamped: a size at the end of the range
// is refused as too large instead of wrapping around.
int32_t ClampToInt32(double v)
{
    // NaN also fails this test and, not being above 0, becomes INT32_MIN. Values in range truncate
    // toward zero, so 749.99997 gives 749 and -0.5 gives 0.
    if (!(v > -2147483648.0)) // NaN too
        return v > 0 ? INT32_MAX : INT32_MIN;
    if (v >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(v);
}

std::vector<CWindow*>& TopLevelWindows()
{
    static std::vector<CWindow*> windows;
    return windows;
}
} // namespace

CWindow::CWindow(IPlatform& platform) : m_platform(platform) {}

CWindow::~CWindow()
{
    // Qualified so the base version runs, which takes this object out of the top-level list and
    // leaves no dangling pointer there.
    CWindow::DestroyWindow();
}

CWindow* CWindow::GetMainWindow()
{
    auto& list = TopLevelWindows();
    return list.empty() ? nullptr : list.front();
}

bool CWindow::Create(int32_t x, int32_t y, int32_t width, int32_t height, const std::string& className,
                     const std::string& title, int style)
{
    DestroyWindow();
    m_className = className;
    m_style = style;
    m_platform.GetDesktopSize(m_desktopWidth, m_desktopHeight);

    int32_t outerWidth = m_desktopWidth;
    int32_t outerHeight = m_desktopHeight;
    // A zero width or height asks for the whole desktop. A negative size takes the first branch
    // and is refused below.
    if (width != 0 && height != 0) {
        m_platform.GetFrameSize(style, m_frameWidth, m_frameHeight);
        outerWidth = SaturatingAdd(width, m_frameWidth);
        outerHeight = SaturatingAdd(height, m_frameHeight);
    } else {
        // A window without a size covers the desktop; its client area is what the
        // frame leaves of it.
        m_platform.GetFrameSize(style, m_frameWidth, m_frameHeight);
        width = SaturatingSub(m_desktopWidth, m_frameWidth);
        height = SaturatingSub(m_desktopHeight, m_frameHeight);
    }
    // True means failure. With a 1920x1080 desktop and a 16x39 frame, a 1920x1080 client needs a
    // 1936x1119 outer size and fails, while an 800x600 client (outer 816x639) passes.
    if (width <= 0 || height <= 0 || outerWidth > m_desktopWidth || outerHeight > m_desktopHeight)
        return true;
    // Centring uses the outer size: (1920 - 816) / 2 = 552 in the example above.
    if (x == SWindowDesc::kCentered)
        x = SaturatingSub(m_desktopWidth, outerWidth) / 2;
    if (y == SWindowDesc::kCentered)
        y = SaturatingSub(m_desktopHeight, outerHeight) / 2;
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    m_aspectRatio = static_cast<float>(width) / static_cast<float>(height);

    SWindowDesc desc;
    desc.x = x;
    desc.y = y;
    desc.width = width;
    desc.height = height;
    desc.style = style;
    desc.title = title;
    if (m_platform.CreateWindow(desc).Failed())
        return true;
    m_created = true;
    TopLevelWindows().push_back(this);
    return false;
}

void CWindow::DestroyWindow()
{
    auto& list = TopLevelWindows();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (m_created)
        m_platform.DestroyWindow();
    m_created = false;
}

bool CWindow::OnMessage(const SPlatformEvent&, int64_t&)
{
    return true;
}

void CWindow::Dispatch(const SPlatformEvent& message)
{
    int64_t result = 0;
    if (!OnMessage(message, result))
        return;
    // A hook may remove hooks; walk a copy of the ids.
    std::vector<int32_t> ids;
    for (const auto& h : m_hooks)
        ids.push_back(h.first);
    // Hooks run in ascending id. A hook added during this dispatch is not in the copy and first
    // runs on the next message; one removed by an earlier hook is skipped by the lookup.
    for (int32_t id : ids) {
        auto it = m_hooks.find(id);
        if (it == m_hooks.end())
            continue;
        // Copied so that a hook which removes itself does not destroy the function object while it
        // is still running.
        MessageHook hook = it->second;
        if (!hook(message, result))
            return;
    }
}

void CWindow::PostMessage(int type)
{
    SPlatformEvent e;
    e.type = type;
    m_posted.push_back(e);
}

bool CWindow::PeekMessage(SPlatformEvent& message)
{
    // First in, first out; the platform is not polled while any posted message is waiting.
    if (!m_posted.empty()) {
        message = m_posted.front();
        m_posted.pop_front();
        return true;
    }
    return m_platform.PollEvent(message);
}

void KeepAspectWhileSizing(SWindowRect& p, const SWindowRect& c, int edge, int32_t frameWidth, int32_t frameHeight,
                           float aspectRatio, bool& heightDriven)
{
    // The ratio is a 32-bit float, but the arithmetic runs in double precision, as
    // the desktop's floating-point unit did: 1000 / (4/3 rounded up) is 749.99997,
    // which truncates to 749, where single precision would give 750.
    const double ratio = aspectRatio;
    // After a height-driven resize, the resize stays height-driven unless top and bottom are
    // unchanged. Otherwise any move of left or right makes it width-driven. A corner drag, which
    // changes both, therefore keeps the previous choice.
    bool widthDriven =
        heightDriven ? (p.top == c.top && p.bottom == c.bottom) : (p.left != c.left || p.right != c.right);
    if (widthDriven) {
        int32_t clientWidth = SaturatingSub(SaturatingSub(p.right, p.left), frameWidth);
        int32_t clientHeight = ClampToInt32(static_cast<double>(clientWidth) / ratio);
        // Top corners move the top edge and keep the bottom; side edges and bottom corners move
        // the bottom. SIZING_TOP and SIZING_BOTTOM leave the rectangle as proposed.
        switch (edge) {
        case SIZING_TOPLEFT:
        case SIZING_TOPRIGHT:
            p.top = SaturatingSub(SaturatingSub(p.bottom, clientHeight), frameHeight);
            break;
        case SIZING_LEFT:
        case SIZING_RIGHT:
        case SIZING_BOTTOMLEFT:
        case SIZING_BOTTOMRIGHT:
            p.bottom = SaturatingAdd(SaturatingAdd(p.top, clientHeight), frameHeight);
            break;
        default:
            break;
        }
        heightDriven = false;
    } else {
        int32_t clientHeight = SaturatingSub(SaturatingSub(p.bottom, p.top), frameHeight);
        int32_t clientWidth = ClampToInt32(static_cast<double>(clientHeight) * ratio);
        // Left-hand corners move the left edge; the other listed edges move the right. SIZING_LEFT
        // and SIZING_RIGHT leave the rectangle as proposed.
        switch (edge) {
        case SIZING_TOPLEFT:
        case SIZING_BOTTOMLEFT:
            p.left = SaturatingSub(SaturatingSub(p.right, clientWidth), frameWidth);
            break;
        case SIZING_TOP:
        case SIZING_BOTTOM:
        case SIZING_TOPRIGHT:
        case SIZING_BOTTOMRIGHT:
            p.right = SaturatingAdd(SaturatingAdd(p.left, clientWidth), frameWidth);
            break;
        default:
            break;
        }
        heightDriven = true;
    }
}

void FitToDesktop(int32_t requestedWidth, int32_t requestedHeight, int32_t desktopWidth, int32_t desktopHeight,
                  int32_t frameWidth, int32_t frameHeight, int32_t& x, int32_t& y, int32_t& width, int32_t& height)
{
    // A 32-bit float ratio, used in double-precision arithmetic (see above).
    const double r = static_cast<float>(requestedWidth) / static_cast<float>(requestedHeight);
    int32_t usableWidth = SaturatingSub(desktopWidth, frameWidth);
    int32_t usableHeight = SaturatingSub(desktopHeight, frameHeight);
    // Take a 1920x1080 request on a 1920x1080 desktop with a 16x39 frame. The usable area is
    // 1904x1041, with ratio 1.829 > 1.778, so the height fills: height 1041, width floor(1850.67 +
    // 0.5) = 1851, x = (1920 - 1851) / 2 = 34, y = 0.
    if (r < static_cast<double>(usableWidth) / static_cast<double>(usableHeight)) {
        height = usableHeight;
        width = ClampToInt32(std::floor(r * usableHeight + 0.5));
        x = SaturatingSub(desktopWidth, width) / 2;
        y = 0;
    } else {
        width = usableWidth;
        height = ClampToInt32(std::floor(usableWidth / r + 0.5));
        x = 0;
        y = SaturatingSub(desktopHeight, height) / 2;
    }
}

bool CGameWindow::CreateWithFitting(int32_t x, int32_t y, int32_t width, int32_t height, const std::string& className,
                                    const std::string& title, int style)
{
    // Create returns false on success. The client size is recorded as the baseline that OnMessage
    // compares resize reports against.
    if (!Create(x, y, width, height, className, title, style)) {
        m_lastClientWidth = m_width;
        m_lastClientHeight = m_height;
        return false;
    }
    // No fitting for a zero or negative request: there is no ratio to keep, and a zero size
    // already asked for the whole desktop.
    if (width <= 0 || height <= 0)
        return true;
    int32_t desktopWidth = 0, desktopHeight = 0, frameWidth = 0, frameHeight = 0;
    m_platform.GetDesktopSize(desktopWidth, desktopHeight);
    m_platform.GetFrameSize(style, frameWidth, frameHeight);
    // A usable desktop of zero or less leaves nothing to fit into, and FitToDesktop divides by its
    // height.
    if (SaturatingSub(desktopWidth, frameWidth) <= 0 || SaturatingSub(desktopHeight, frameHeight) <= 0)
        return true;
    int32_t fx = 0, fy = 0, fw = 0, fh = 0;
    FitToDesktop(width, height, desktopWidth, desktopHeight, frameWidth, frameHeight, fx, fy, fw, fh);
    // The fitted position replaces the caller's x and y, kCentered included, since FitToDesktop
    // already centres.
    if (Create(fx, fy, fw, fh, className, title, style))
        return true;
    m_lastClientWidth = m_width;
    m_lastClientHeight = m_height;
    return false;
}

void CGameWindow::ToggleFullscreen()
{
    if (!m_created)
        return;
    if (!m_fullscreen) {
        m_fullscreen = true;
        m_platform.SetFullscreen(true);
    } else {
        m_fullscreen = false;
        m_platform.SetFullscreen(false);
        // Back at the place and size of creation.
        m_platform.SetWindowStyle(m_style);
        // OnMessage updates only the m_lastClient fields, never m_width or m_height. A window
        // resized before going fullscreen therefore comes back at its created size, and the
        // baseline is reset to match.
        m_platform.SetWindowBounds(m_x, m_y, m_width, m_height);
        m_lastClientWidth = m_width;
        m_lastClientHeight = m_height;
    }
}

bool CGameWindow::OnMessage(const SPlatformEvent& message, int64_t&)
{
    // Only a resize with a positive size is corrected, and only while aspect keeping is on and the
    // window is not fullscreen. Every path returns true, so the hooks still run.
    if (message.type != PLATFORM_EVENT_RESIZED || !m_keepAspect || m_fullscreen || message.x <= 0 || message.y <= 0)
        return true;
    // The platform reports a finished resize rather than each step of the drag, so
    // the dragged edge is told from the dimension that changed.
    int32_t oldW = m_lastClientWidth;
    int32_t oldH = m_lastClientHeight;
    int32_t newW = message.x;
    int32_t newH = message.y;
    // A report of the size already stored ends here, such as one that follows the correction
    // below, so a correction is not corrected again.
    if (newW == oldW && newH == oldH)
        return true;
    // Examples: 800x600 to 1000x600 is SIZING_RIGHT, to 800x700 is SIZING_BOTTOM, and to 1000x700
    // is SIZING_BOTTOMRIGHT. None of these moves the left or top edge.
    int edge = newW != oldW ? (newH != oldH ? SIZING_BOTTOMRIGHT : SIZING_RIGHT) : SIZING_BOTTOM;
    int32_t wx = 0, wy = 0;
    m_platform.GetWindowPosition(wx, wy);
    auto edgeAt = [](int32_t start, int32_t client, int32_t frame) {
        return SaturatingAdd(SaturatingAdd(start, client), frame);
    };
    // Only client sizes are known, so both rectangles are rebuilt at the window's position with
    // the frame added. At (100, 100) with a 16x39 frame, 800x600 becomes {100, 100, 916, 739}, and
    // 1000x600 becomes {100, 100, 1116, 739}.
    SWindowRect current{wx, wy, edgeAt(wx, oldW, m_frameWidth), edgeAt(wy, oldH, m_frameHeight)};
    SWindowRect proposed{wx, wy, edgeAt(wx, newW, m_frameWidth), edgeAt(wy, newH, m_frameHeight)};
    // Continuing the example: the width drove the change, so at 4:3 the client height becomes 749
    // and bottom becomes 100 + 749 + 39 = 888.
    KeepAspectWhileSizing(proposed, current, edge, m_frameWidth, m_frameHeight, m_aspectRatio, m_heightDriven);
    int32_t fixedW = SaturatingSub(SaturatingSub(proposed.right, proposed.left), m_frameWidth);
    int32_t fixedH = SaturatingSub(SaturatingSub(proposed.bottom, proposed.top), m_frameHeight);
    m_lastClientWidth = fixedW;
    m_lastClientHeight = fixedH;
    // Here 1000x749 differs from the reported 1000x600, so the window is set to it. A non-positive
    // result is stored but not applied.
    if (fixedW > 0 && fixedH > 0 && (fixedW != newW || fixedH != newH))
        m_platform.SetWindowBounds(proposed.left, proposed.top, fixedW, fixedH);
    return true;
}

} // namespace quorvel
