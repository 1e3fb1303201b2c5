/*
 * Shows a message box that the engine draws itself in a platform side window, and blocks until the
 * box is answered. Show builds the view and sizes the window to it, then presents the drawn
 * pixels. It then loops: it drains the window's events into the view, returns on a yes or no
 * result, redraws only when an event asked for it, and sleeps between polls. Failing to create the
 * view or the window returns a failure.
 */
#include "app/DrawnMessageBox.h"

#include "app/EngineLog.h"
#include "app/MessageBoxView.h"

#include <vector>

namespace quorvel {

namespace {
// How long the modal loop sleeps between looks at the box's events.
constexpr uint32_t kPollMs = 10;
} // namespace

CStatus CDrawnMessageBox::Show(IPlatform& platform, const std::string& captionUtf8, const std::string& textUtf8,
                               int kind, bool& answer)
{
    CMessageBoxView view;
    if (view.Create(textUtf8, kind).Failed()) {
        LogEngine(1, "no font for the message box; the desktop's own box shows it");
        return CStatus::Fail();
    }
    std::unique_ptr<ISideWindow> window = platform.CreateSideWindow(captionUtf8, view.GetWidth(), view.GetHeight());
    if (!window)
        return CStatus::Fail();
    // These names are used only in the log line; a kind outside 0..2 is logged as OK.
    const char* kinds[] = {"OK", "OK (error)", "Yes/No"};
    LogEngine(3, std::string("message box [") + (kind >= 0 && kind <= 2 ? kinds[kind] : "OK") + "] \"" + captionUtf8
                     + "\" " + textUtf8 + " (" + std::to_string(view.GetWidth()) + "x"
                     + std::to_string(view.GetHeight()) + ")");

    std::vector<uint8_t> pixels;
    view.Draw(pixels);
    // The row pitch of width*4 bytes means Draw lays out four bytes per pixel with no padding.
    window->Present(pixels.data(), view.GetWidth(), view.GetHeight(), view.GetWidth() * 4);
    for (;;) {
        bool redraw = false;
        SPlatformEvent event;
        while (window->PollEvent(event)) {
            CMessageBoxView::EResult result = view.HandleEvent(event);
            if (result == CMessageBoxView::RESULT_YES || result == CMessageBoxView::RESULT_NO) {
                // For an OK box, answer is still set from whichever result closed it, but the log
                // reports ok.
                answer = result == CMessageBoxView::RESULT_YES;
                LogEngine(3, std::string("message box answered ")
                                 + (kind == MESSAGE_BOX_YES_NO ? (answer ? "yes" : "no") : "ok"));
                return CStatus::Ok();
            }
            redraw = redraw || result == CMessageBoxView::RESULT_REDRAW;
        }
        if (redraw) {
            view.Draw(pixels);
            window->Present(pixels.data(), view.GetWidth(), view.GetHeight(), view.GetWidth() * 4);
        }
        platform.Sleep(kPollMs);
    }
}

} // namespace quorvel
