// Fuzz target: the Ogg Vorbis decoder. Any bytes must open or fail cleanly; an
// opened stream must decode to its end (damaged pages skipped, a link of another
// format ending it) without reading outside the buffer, and a rewind must give
// the same start again. The length a stream claims is not checked: it is a claim.
#include "resources/MemoryFile.h"
#include "sound/Vorbis.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace quorvel;

namespace {

// Decoded bytes looked at per input: a tiny forged stream can decode to a lot of
// silence, and the fuzzer should spend its time on many inputs instead.
constexpr uint64_t kMaxDecodedPerInput = 4u << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CVorbis vorbis;
    if (vorbis.Open(std::make_shared<CMemoryFile>(data, size, "fuzz.ogg")).Failed())
        return 0;
    if (vorbis.Channels() < 1 || vorbis.SampleRate() == 0 || vorbis.BitsPerSample() != 16)
        std::abort();
    static uint8_t first[4096], again[4096], buffer[8192];
    const int64_t head = vorbis.Read(first, sizeof first);
    if (head < 0 || uint64_t(head) > sizeof first)
        std::abort();
    uint64_t total = uint64_t(head);
    size_t piece = 3; // uneven pieces reach the partial-frame path too
    while (total < kMaxDecodedPerInput) {
        const int64_t got = vorbis.Read(buffer, piece);
        if (got < 0 || uint64_t(got) > piece)
            std::abort();
        if (got == 0)
            break;
        total += uint64_t(got);
        piece = piece * 7 % sizeof buffer + 1;
    }
    vorbis.Rewind();
    const int64_t replay = vorbis.Read(again, sizeof again);
    if (replay != head || std::memcmp(first, again, size_t(head)) != 0)
        std::abort();
    return 0;
}
