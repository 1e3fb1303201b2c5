// Fuzz target: JPEG decoding into a surface, alone and with an alpha image taken
// from the second half of the input.
#include "display/Jpg.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quorvel::CJpg jpg;
    quorvel::CSurface surface;
    jpg.decode(&surface, data, size).Ignore(); // failing is an expected outcome
    if (size > 4) {
        const size_t half = size / 2;
        jpg.decode(&surface, data, half, data + half, size - half).Ignore();
    }
    return 0;
}
