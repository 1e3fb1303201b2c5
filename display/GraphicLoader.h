// The image-loader interface: a loader lists the file extensions it decodes and
// decodes one open file into a surface (true on failure).
#pragma once

#include "display/Surface.h"
#include "resources/File.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quorvel {

class IGraphicLoader {
public:
    // Told the size an image's header declares (and its bytes per pixel) before any
    // pixel memory is allocated; returning true refuses the image. The surface
    // cache uses it to keep decoded images inside its byte budget.
    using SizeGate = std::function<bool(int64_t width, int64_t height, int32_t bytesPerPixel)>;

    virtual ~IGraphicLoader() = default;
    virtual void getExtensions(std::vector<std::string>& out) = 0;
    // Returns true when it failed (the contract of this interface).
    [[nodiscard]] virtual bool load(ISurface* target, CFile& file) = 0;
    // Why the last load failed, in English (empty when it did not, or when the
    // loader keeps no reason).
    virtual std::string DecodeError() const { return std::string(); }
    // An empty gate lets every acceptable size through.
    virtual void SetSizeGate(SizeGate gate) { m_sizeGate = std::move(gate); }

protected:
    // True when an image of the declared size must not be decoded: the gate says
    // no (it sees every size first, so it can say why), or the size is past the
    // largest image.
    [[nodiscard]] bool RefusesSize(int64_t width, int64_t height, int32_t bytesPerPixel) const
    {
        if (m_sizeGate && m_sizeGate(width, height, bytesPerPixel))
            return true;
        return !IsImageSizeAcceptable(width, height);
    }

private:
    SizeGate m_sizeGate;
};

} // namespace quorvel
