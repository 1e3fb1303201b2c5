// CPackIndexReader: reads the index of one pack archive file. An archive is a
// 3-byte signature ("pf0", "pf1" or "pf2") at its base offset B, the index in the
// format the signature names, and the entries' bytes stored unchanged anywhere
// in the file. B is 0 for a plain archive; for an archive appended to a program
// it is found at offset 28 of an "MZ" executable, else in the file's last 4 bytes
// (the only place for other programs such as ELF files), and it must lie inside
// the file.
//
//   pf0: count N (0 is invalid), then N records of 268 bytes: a zero-terminated,
//        zero-padded name of at most 259 bytes, offset relative to B, size.
//   pf1: index length L, then a numbered serializer stream holding a map
//        name -> (offset, size); offsets are absolute.
//   pf2: index length L, then a numbered serializer stream holding a map
//        name -> nested CPackedFile; the stored path is replaced by the archive's.
//
// Counts and lengths are checked against the bytes the file really has before
// anything is allocated for them, and an entry whose range does not lie inside
// the file is left out (and reported to the caller), so no entry can make a
// reader of it trust a size the file cannot back.
#pragma once

#include "resources/PackFile.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quorvel {

class CPackIndexReader {
public:
    using CIndex = std::map<std::string, CPackFile::CPackedFile>;

    enum EResult {
        RESULT_OK,
        RESULT_NOT_ARCHIVE, // no signature where one belongs: an ordinary file
        RESULT_MALFORMED,   // a signature, but the index cannot be read
    };

    // An entry left out of the index because its bytes do not lie inside the file
    // read: a negative or 2 GiB+ offset or size, or a range running past the end.
    // Offset is absolute in the file, as the entry would have had it.
    struct SDropped {
        std::string name;
        int64_t offset = 0;
        int64_t size = 0;
    };

    // Reads the index of file (already open) into index; every entry gets
    // archivePath as its file. On failure index is left empty and, for a
    // malformed archive, error says why (UTF-8). format receives 0, 1 or 2.
    // Every entry kept lies inside the file; the others are listed in dropped
    // and the rest of the index stays usable.
    static EResult Read(CFile& file, const std::string& archivePath, CIndex& index, std::string* error = nullptr,
                        int* format = nullptr, int64_t* base = nullptr, std::vector<SDropped>* dropped = nullptr);

    // True when [offset, offset + size) lies inside a file of fileSize bytes and
    // both fit the entry's signed 32-bit fields.
    static bool InsideFile(int64_t offset, int64_t size, int64_t fileSize);

    static constexpr size_t kRecordSize = 268;
    static constexpr size_t kNameField = 260;
};

} // namespace quorvel
