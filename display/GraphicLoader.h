// The image-loader interface: a loader lists the file extensions it decodes and
// decodes one open file into a surface (true on failure).
#pragma once

#include "display/Surface.h"
#include "resources/File.h"

#include <string>
#include <vector>

namespace quorvel {

class IGraphicLoader {
public:
    virtual ~IGraphicLoader() = default;
    virtual void getExtensions(std::vector<std::string>& out) = 0;
    [[nodiscard]] virtual bool load(ISurface* target, CFile& file) = 0;
};

} // namespace quorvel
