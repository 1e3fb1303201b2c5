// Fuzz entry point for the pack archive index reader: any bytes, read as an
// archive file (plain, or appended to an MZ or other program), must give an index
// or a clean failure without reading outside the data, and every entry the index
// keeps must lie inside the data: a reader of the entry trusts its size.
#include "resources/MemoryFile.h"
#include "resources/PackIndexReader.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemoryFile file(data, size, "fuzz.pfs");
    CPackIndexReader::CIndex index;
    std::string why;
    int format = -1;
    int64_t base = -1;
    std::vector<CPackIndexReader::SDropped> dropped;
    auto result = CPackIndexReader::Read(file, "fuzz.pfs", index, &why, &format, &base, &dropped);
    if (result != CPackIndexReader::RESULT_OK && !index.empty())
        std::abort(); // a failed read leaves no entries behind
    if (result == CPackIndexReader::RESULT_MALFORMED && why.empty())
        std::abort();
    if (result != CPackIndexReader::RESULT_OK && !dropped.empty())
        std::abort();
    for (const auto& [name, entry] : index) {
        if (entry.offset < 0 || entry.size < 0 || entry.path != "fuzz.pfs")
            std::abort();
        if (static_cast<uint64_t>(entry.offset) + static_cast<uint64_t>(entry.size) > size)
            std::abort();
    }
    return 0;
}
