// The reference reader for Ogg Vorbis tests and benchmarks: bare vorbisfile on
// bytes in memory through its own callbacks, with none of the engine's code in
// between, so the engine's decoder can be compared with the library alone.
#pragma once

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace quorvel::test {

struct SBareVorbisMemory {
    const std::string* bytes;
    size_t position;

    static size_t Read(void* ptr, size_t size, size_t count, void* source)
    {
        auto* m = static_cast<SBareVorbisMemory*>(source);
        if (size == 0)
            return 0;
        const size_t items = std::min(count, (m->bytes->size() - m->position) / size);
        std::memcpy(ptr, m->bytes->data() + m->position, items * size);
        m->position += items * size;
        return items;
    }

    static int Seek(void* source, ogg_int64_t offset, int whence)
    {
        auto* m = static_cast<SBareVorbisMemory*>(source);
        const int64_t base = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? int64_t(m->position)
                                                  : int64_t(m->bytes->size());
        if (base + offset < 0 || base + offset > int64_t(m->bytes->size()))
            return -1;
        m->position = size_t(base + offset);
        return 0;
    }

    static long Tell(void* source) { return long(static_cast<SBareVorbisMemory*>(source)->position); }

    static ov_callbacks Callbacks() { return {&Read, &Seek, nullptr, &Tell}; }
};

} // namespace quorvel::test
