// Fuzz target: a motion-JPEG stream opened looping and not, then played through
// on a clock that moves in uneven steps, as drawing it would.
#include "display/Mja.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {
// A file over the input bytes, with no disk in between.
class CMemoryFile : public quorvel::CFile {
public:
    using CFile::OpenStream;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // fmemopen wants a buffer it may call its own.
    std::vector<uint8_t> bytes(data, data + size);
    for (bool loop : {false, true}) {
        FILE* stream = bytes.empty() ? nullptr : ::fmemopen(bytes.data(), bytes.size(), "rb");
        auto file = std::make_shared<CMemoryFile>();
        if (file->OpenStream("fuzz.mja", stream).Failed())
            return 0;
        uint32_t now = 1000;
        quorvel::CMja mja([&now] { return now; });
        auto surface = std::make_shared<quorvel::CSurface>();
        if (mja.open(surface, file, loop))
            continue; // refusing is an expected outcome
        for (int step = 0; step < 24; ++step) {
            now += 7 + 31 * (step % 5);
            mja.update();
        }
    }
    return 0;
}
