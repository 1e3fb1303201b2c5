/*
 * Holds movie pictures as 4-byte pixels taken by swapping buffers with decoded pictures, and marks
 * a new generation and a display change whenever pixels are replaced or handed out writable.
 */
#include "video/PictureSurface.h"

#include "display/DisplayChanges.h"

#include <cstring>

namespace quorvel {

void CPictureSurface::Changed()
{
    CDisplayChanges::Note();
    m_generation = CSurface::NewGeneration();
}

void CPictureSurface::Take(CMovieDecoder::SPicture& picture)
{
    m_pixels.swap(picture.pixels);
    m_width = picture.width;
    m_height = picture.height;
    // With a buffer too short for the size, width and height become 0, so getRow, ReadRow and
    // getPixel refuse every row and point.
    if (m_pixels.size() < size_t(m_width) * size_t(m_height) * 4)
        m_width = m_height = 0; // not a whole picture: nothing is shown from it
    Changed();
}

bool CPictureSurface::create(int32_t width, int32_t height, int32_t format, bool)
{
    // Returns true on failure and false on success.
    if (format != SURFACE_FORMAT_RGB || width < 0 || height < 0)
        return true;
    m_pixels.assign(size_t(width) * size_t(height) * 4, 0);
    m_width = width;
    m_height = height;
    Changed();
    return false;
}

uint8_t* CPictureSurface::getRow(int32_t y)
{
    if (y < 0 || y >= m_height)
        return nullptr;
    // A writable row may be changed by the caller, so it counts as a change.
    Changed();
    return m_pixels.data() + size_t(y) * size_t(getPitch());
}

const uint8_t* CPictureSurface::ReadRow(int32_t y) const
{
    if (y < 0 || y >= m_height)
        return nullptr;
    return m_pixels.data() + size_t(y) * size_t(getPitch());
}

uint32_t CPictureSurface::getPixel(const IPoint& p)
{
    if (p.getX() < 0 || p.getX() >= m_width || p.getY() < 0 || p.getY() >= m_height)
        return 0xFFFFFFFFu;
    uint32_t value = 0;
    std::memcpy(&value, m_pixels.data() + (size_t(p.getY()) * size_t(m_width) + size_t(p.getX())) * 4, 4);
    return value;
}

void CPictureSurface::fill(uint32_t value)
{
    Changed();
    const size_t count = size_t(m_width) * size_t(m_height);
    for (size_t i = 0; i < count; ++i)
        std::memcpy(m_pixels.data() + i * 4, &value, 4);
}

} // namespace quorvel
