// CPackWriter: builds pack archive files in any of the three index formats, for
// the archive tool and for tests. An archive is written at the current position
// of an output stream whose offset in the file is the archive base B (0 for a
// plain archive, the program's length for one appended to a program): pf0 stores
// offsets relative to B, pf1 and pf2 absolute ones. Entries are written in name
// order, their bytes unchanged, right behind the index.
#pragma once

#include "base/Status.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace quorvel {

class CPackWriter {
public:
    enum EFormat {
        FORMAT_PF0 = 0,
        FORMAT_PF1 = 1,
        FORMAT_PF2 = 2
    };

    // One entry: its name ('\'-separated, in the game's character set) and its
    // bytes, either in data or as size bytes at sourceOffset of the native file
    // sourcePath.
    struct CItem {
        std::string name;
        std::string data;
        std::string sourcePath;
        int64_t sourceOffset = 0;
        int64_t size = 0;

        int64_t Length() const { return sourcePath.empty() ? static_cast<int64_t>(data.size()) : size; }
    };

    // Bytes of signature and index for these entries (they do not depend on the
    // offsets, which have a fixed width).
    static int64_t HeaderSize(EFormat format, const std::vector<CItem>& items, const std::string& pathField);

    // Writes the archive at the current position of out, which is file offset
    // base. pathField is the file path pf2 stores in every entry (readers replace
    // it). Items must be sorted by name without repeats. A failure's reason
    // (UTF-8) says why.
    static CStatus Write(FILE* out, int64_t base, EFormat format, const std::vector<CItem>& items,
                         const std::string& pathField);

    // Convenience for tests: a whole archive as bytes, base 0.
    static std::string Build(EFormat format, std::vector<CItem> items, const std::string& pathField = "archive.pfs");

    // Reads "pf0", "pf1" or "pf2"; fails on any other text.
    static CStatus ParseFormat(const std::string& text, EFormat& format);
    static void SortItems(std::vector<CItem>& items);
};

} // namespace quorvel
