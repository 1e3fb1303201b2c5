// Writes a presented frame (rows of B, G, R, A bytes) as an 8-bit RGB PNG file.
// Used for the -shot switch; the display's own screenshot code has its own writer.
#pragma once

#include "base/Status.h"
#include <cstdint>
#include <string>

namespace quorvel {

// Fails when the file cannot be created or libpng reports an error.
// A failed write removes the partial file.
CStatus WriteFramePng(const std::string& nativePath, const uint8_t* bgra, int32_t width, int32_t height, int32_t pitch);

} // namespace quorvel
