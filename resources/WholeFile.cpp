#include "resources/WholeFile.h"

#include "base/Charset.h"
#include "base/ScriptLog.h"

#include <algorithm>

namespace quorvel {

namespace {

void ReportTooLarge(const std::string& name, size_t maxBytes)
{
    CScriptLog& log = CScriptLog::Instance();
    const int charset = log.GetCharset();
    log.Write(1, FromUtf8("ファイル \"", charset) + name
                     + FromUtf8("\" は " + std::to_string(maxBytes) + " バイトを越えるため読みません", charset));
}

} // namespace

CStatus ReadWholeFile(CFile& file, std::string& out, size_t maxBytes)
{
    out.clear();
    const int64_t position = file.Tell();
    if (position < 0)
        return CStatus::Fail();
    // The claimed size only shapes the first chunk: an honest small file is read
    // in one go into a buffer of its size (plus the byte that shows the end), and
    // a claim of gigabytes buys no more than the first chunk.
    const int64_t size = file.Size();
    size_t first = kWholeFileFirstChunk;
    if (size >= position && static_cast<uint64_t>(size - position) < first)
        first = static_cast<size_t>(size - position);
    first = std::min(first, maxBytes) + 1;

    size_t used = 0;
    out.resize(first);
    for (;;) {
        if (used == out.size()) {
            // Double what has arrived, never past one byte beyond the limit (that
            // byte is how an oversized file is told from one of exactly maxBytes).
            size_t step = std::max(kWholeFileFirstChunk, used);
            if (step > maxBytes - used)
                step = maxBytes - used + 1;
            out.resize(used + step);
        }
        const size_t got = file.Read(out.data() + used, out.size() - used);
        if (got == 0)
            break;
        used += got;
        if (used > maxBytes) {
            out.clear();
            out.shrink_to_fit();
            ReportTooLarge(file.Name(), maxBytes);
            return CStatus::Fail();
        }
    }
    out.resize(used);
    if (out.capacity() - used > kWholeFileFirstChunk)
        out.shrink_to_fit();
    return CStatus::Ok();
}

} // namespace quorvel
