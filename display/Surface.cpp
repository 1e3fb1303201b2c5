/*
 * Software pixel buffer behind a surface: create sizes and allocates zeroed memory, rows are
 * handed out for writing or reading, and fill and clear overwrite every byte. Each path that may
 * change pixels notes a display change and takes a new generation, while ReadRow and getPixel
 * leave both alone. Bytes per pixel and the pitch follow from the format, so a row address is
 * always y times the pitch.
 */
#include "display/Surface.h"

#include "display/DisplayChanges.h"

#include <cstdlib>
#include <cstring>

namespace quorvel {

bool CSurface::create(int32_t width, int32_t height, int32_t format, bool renderTarget)
{
    // Rejected arguments return the failure flag before anything is touched, so the old pixels and
    // size stay.
    if (format < SURFACE_FORMAT_GREY || format > SURFACE_FORMAT_ARGB || width < 0 || height < 0)
        return true;
    CDisplayChanges::Note();
    Touch();
    m_pixels.reset();
    m_size = 0;
    m_width = width;
    m_height = height;
    m_format = format;
    m_renderTarget = renderTarget;
    // For example width 2, height 3 in format 1 gives 4 * 2 * 3 = 24 bytes; a zero width or height
    // gives 0 and succeeds with no pixels.
    size_t bytes = static_cast<size_t>(getBytesPerPixel()) * static_cast<size_t>(width) * static_cast<size_t>(height);
    if (bytes == 0)
        return false;
    m_pixels.reset(static_cast<uint8_t*>(std::calloc(bytes, 1)));
    if (!m_pixels) {
        // Out of memory is reported like any other failure; the surface stays empty.
        m_width = 0;
        m_height = 0;
        return true;
    }
    m_size = bytes;
    return false;
}

void CSurface::SFree::operator()(uint8_t* p) const
{
    std::free(p);
}

uint8_t* CSurface::getRow(int32_t y)
{
    if (!m_pixels || y < 0 || y >= m_height)
        return nullptr;
    // A row handed out may be written, so it counts as a change of the display.
    CDisplayChanges::Note();
    Touch();
    return m_pixels.get() + static_cast<size_t>(y) * static_cast<size_t>(getPitch());
}

const uint8_t* CSurface::ReadRow(int32_t y) const
{
    if (!m_pixels || y < 0 || y >= m_height)
        return nullptr;
    return m_pixels.get() + static_cast<size_t>(y) * static_cast<size_t>(getPitch());
}

uint32_t CSurface::getPixel(const IPoint& p)
{
    // Reading a pixel (hit tests) changes nothing, so it does not go through getRow.
    if (!m_pixels || p.getY() < 0 || p.getY() >= m_height || p.getX() < 0 || p.getX() >= m_width)
        return 0xFFFFFFFFu;
    const uint8_t* row = m_pixels.get() + static_cast<size_t>(p.getY()) * static_cast<size_t>(getPitch());
    uint32_t value = 0;
    // Only bytes-per-pixel bytes are copied into a value that starts at zero, which gives the
    // zero-extended pixel the interface promises.
    std::memcpy(&value, row + static_cast<size_t>(p.getX()) * getBytesPerPixel(), getBytesPerPixel());
    return value;
}

void CSurface::fill(uint32_t value)
{
    if (!m_pixels)
        return;
    CDisplayChanges::Note();
    Touch();
    if (m_format == SURFACE_FORMAT_GREY) {
        // Grey pixels are one byte each, so only the low byte of value is written.
        std::memset(m_pixels.get(), static_cast<int>(value & 0xFF), m_size);
        return;
    }
    uint32_t* p = reinterpret_cast<uint32_t*>(m_pixels.get());
    size_t n = m_size / 4;
    for (size_t i = 0; i < n; ++i)
        p[i] = value;
}

void CSurface::clear()
{
    CDisplayChanges::Note();
    Touch();
    if (m_pixels)
        std::memset(m_pixels.get(), 0, m_size);
}

} // namespace quorvel
