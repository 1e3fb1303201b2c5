/*
 * Implements the software renderer on its own surface. The sizing constructor, init and Resize all
 * size the frame buffer through create, and init treats a true result from create as failure and
 * returns it. endFrame and EndFrameAreas present the buffer only after a successful init has
 * stored the window and while pixels exist. capture copies the frame buffer row by row into
 * another surface.
 */
#include "display/soft/SoftRenderer.h"

#include "platform/Platform.h"

#include <cstring>

namespace quorvel {

CSoftRenderer::CSoftRenderer(int32_t width, int32_t height)
{
    // A refused size leaves no pixels, which init reports.
    (void)CSurface::create(width, height, SURFACE_FORMAT_RGB, true);
}

bool CSoftRenderer::init(IPlatform* window)
{
    // With no window the result is true only when the constructor left no pixels, the same failure
    // sense as create's true below.
    if (!window)
        return GetPixels() == nullptr; // an off-screen renderer needs no window
    int32_t width = 0, height = 0;
    window->GetClientSize(width, height);
    // A zero or negative client size is reported as failure without touching the buffer.
    if (width <= 0 || height <= 0)
        return true;
    if (CSurface::create(width, height, SURFACE_FORMAT_RGB, true))
        return true;
    // The window is recorded only after create succeeded, so presenting never starts from a failed
    // init.
    m_window = window;
    m_target = nullptr;
    return false;
}

void CSoftRenderer::Resize(int32_t width, int32_t height)
{
    // Out of memory leaves the target empty: frames are then not drawn, and the
    // next resize tries again.
    if (width > 0 && height > 0 && (width != CSurface::getWidth() || height != CSurface::getHeight()))
        (void)CSurface::create(width, height, SURFACE_FORMAT_RGB, true);
}

void CSoftRenderer::endFrame()
{
    if (m_window && GetPixels())
        m_window->Present(GetPixels(), CSurface::getWidth(), CSurface::getHeight(), getPitch());
}

void CSoftRenderer::EndFrameAreas(const std::vector<CRect>& areas)
{
    if (m_window && GetPixels())
        m_window->PresentAreas(GetPixels(), CSurface::getWidth(), CSurface::getHeight(), getPitch(), areas);
}

void CSoftRenderer::capture(ISurface* surface)
{
    // Copying into itself would re-create the very surface being read.
    if (!surface || surface == this)
        return;
    const int32_t width = CSurface::getWidth();
    const int32_t height = CSurface::getHeight();
    if (surface->create(width, height, SURFACE_FORMAT_RGB, false))
        return;
    surface->lock();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* out = surface->getRow(y);
        const uint8_t* in = getRow(y);
        // A row missing on either side is skipped; each copied row is width × 4 bytes, one 32-bit
        // pixel per column.
        if (out && in)
            std::memcpy(out, in, static_cast<size_t>(width) * 4);
    }
    surface->unlock();
}

} // namespace quorvel
