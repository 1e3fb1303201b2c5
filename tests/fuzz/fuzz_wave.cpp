// Fuzz target: the WAVE decoder. Any bytes must open as a PCM stream whose
// stated format and length hold, or fail cleanly; a lying chunk size must never
// make the decoder read outside the data or hand out more than the file holds.
#include "resources/MemoryFile.h"
#include "sound/Wave.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CWave wave;
    if (wave.Open(std::make_shared<CMemoryFile>(data, size, "fuzz.wav")).Failed())
        return 0;
    const uint64_t frame = uint64_t(wave.Channels()) * (wave.BitsPerSample() / 8);
    if ((wave.Channels() != 1 && wave.Channels() != 2) || (wave.BitsPerSample() != 8 && wave.BitsPerSample() != 16)
        || wave.SampleRate() == 0 || wave.TotalBytes() > size || wave.TotalBytes() % frame != 0)
        std::abort();
    // Read in uneven pieces to the end twice (with a rewind between): the same
    // count each time, and exactly the stated length.
    uint8_t buffer[1000];
    for (int pass = 0; pass < 2; ++pass) {
        uint64_t total = 0;
        size_t piece = 1;
        for (;;) {
            const int64_t got = wave.Read(buffer, piece);
            if (got < 0 || uint64_t(got) > piece)
                std::abort();
            if (got == 0)
                break;
            total += uint64_t(got);
            piece = piece * 3 % sizeof buffer + 1;
        }
        if (total != wave.TotalBytes())
            std::abort();
        wave.Rewind();
    }
    return 0;
}
