// Surfaces: rectangular pixel buffers in one of three formats (0: 8-bit value,
// 1: 32-bit colour without alpha, 2: 32-bit colour with straight alpha). A 32-bit
// pixel is stored as the bytes B, G, R, A (the little-endian value 0xAARRGGBB).
// CSurface is the software surface; factories let a renderer supply its own kind.
#pragma once

#include "base/Geometry.h"
#include "base/Limits.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quorvel {

// Whether an image of this size may be decoded (see kMaxImageDimension): a
// declared size outside it is refused before any pixel memory is allocated, so a
// forged header cannot exhaust memory.
inline bool IsImageSizeAcceptable(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= kMaxImageDimension && height <= kMaxImageDimension
           && width * height <= kMaxImagePixels;
}

enum ESurfaceFormat : int32_t {
    SURFACE_FORMAT_GREY = 0,
    SURFACE_FORMAT_RGB = 1,
    SURFACE_FORMAT_ARGB = 2,
};

class ISurface : public ISize {
public:
    // (Re)allocates. Returns true when it failed (the contract of this interface):
    // a format other than 0, 1 and 2.
    [[nodiscard]] virtual bool create(int32_t width, int32_t height, int32_t format, bool renderTarget) = 0;
    virtual int32_t getFormat() const = 0;
    virtual int32_t getBytesPerPixel() const = 0;
    virtual int32_t getPitch() const = 0;
    virtual int32_t getByteSize() const = 0;
    virtual void lock() = 0;
    virtual void unlock() = 0;
    // Address of row y, or null when the surface has no pixels. A row handed out
    // may be written, so it gives the surface a new generation.
    virtual uint8_t* getRow(int32_t y) = 0;
    // Row y for reading only: the generation stays.
    virtual const uint8_t* ReadRow(int32_t y) const = 0;
    // A value that changes whenever the pixels may have changed (unique over all
    // surfaces, so a new surface at the address of an old one never repeats it).
    virtual uint64_t GetGeneration() const = 0;
    // The pixel at p as a zero-extended 32-bit value; -1 when there is no row.
    virtual uint32_t getPixel(const IPoint& p) = 0;
    virtual void fill(uint32_t value) = 0;
    virtual void clear() = 0;
    virtual void prepare() = 0;
};

class CSurface : public ISurface {
public:
    CSurface() = default;
    CSurface(const CSurface&) = delete;
    CSurface& operator=(const CSurface&) = delete;

    int32_t getWidth() const override { return m_width; }
    int32_t getHeight() const override { return m_height; }
    [[nodiscard]] bool create(int32_t width, int32_t height, int32_t format, bool renderTarget) override;
    int32_t getFormat() const override { return m_format; }
    int32_t getBytesPerPixel() const override { return m_format == SURFACE_FORMAT_GREY ? 1 : 4; }
    int32_t getPitch() const override { return getBytesPerPixel() * m_width; }
    int32_t getByteSize() const override { return getBytesPerPixel() * m_width * m_height; }
    void lock() override {}
    void unlock() override {}
    uint8_t* getRow(int32_t y) override;
    const uint8_t* ReadRow(int32_t y) const override;
    uint64_t GetGeneration() const override { return m_generation; }
    uint32_t getPixel(const IPoint& p) override;
    void fill(uint32_t value) override;
    void clear() override;
    void prepare() override {}

    // All pixels, for writing (the generation moves on).
    uint8_t* GetPixels()
    {
        Touch();
        return m_pixels.get();
    }
    bool IsRenderTarget() const { return m_renderTarget; }

    // A generation no surface has had, for surfaces of other kinds that keep
    // their pixels elsewhere (on the main thread, as every surface is drawn).
    static uint64_t NewGeneration() { return ++s_generations; }

protected:
    void Touch() { m_generation = NewGeneration(); }

private:
    // The engine draws on its main thread only.
    static inline uint64_t s_generations = 0;

    struct SFree {
        void operator()(uint8_t* p) const;
    };
    // Zeroed memory from calloc: large buffers are mapped lazily, so a surface
    // costs memory only for the rows actually written (a forged image header that
    // fails while decoding never touches most of its buffer).
    std::unique_ptr<uint8_t[], SFree> m_pixels;
    size_t m_size = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_format = SURFACE_FORMAT_ARGB;
    bool m_renderTarget = false;
    uint64_t m_generation = ++s_generations;
};

class ISurfaceFactory {
public:
    virtual ~ISurfaceFactory() = default;
    virtual std::shared_ptr<ISurface> create() = 0;
};

class CSurfaceFactory : public ISurfaceFactory {
public:
    std::shared_ptr<ISurface> create() override { return std::make_shared<CSurface>(); }
};

} // namespace quorvel
