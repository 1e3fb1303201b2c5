// Fuzz target: PNG decoding into a surface (truncated, corrupted and oversized
// images must fail cleanly without unbounded allocations).
#include "display/Png.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quorvel::CPng png;
    quorvel::CSurface surface;
    if (png.decode(&surface, data, size).Succeeded()) {
        // A decoded image must be fully addressable.
        for (int32_t y = 0; y < surface.getHeight(); ++y)
            if (!surface.getRow(y))
                __builtin_trap();
    }
    png.decode(nullptr, data, size).Ignore(); // the metadata-only path
    return 0;
}
