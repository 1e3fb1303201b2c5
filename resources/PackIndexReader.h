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
#pragma once

#include "resources/PackFile.h"

#include <map>
#include <string>

namespace quorvel {

class CPackIndexReader {
public:
    using CIndex = std::map<std::string, CPackFile::CPackedFile>;

    enum EResult {
        RESULT_OK,
        RESULT_NOT_ARCHIVE, // no signature where one belongs: an ordinary file
        RESULT_MALFORMED,   // a signature, but the index cannot be read
    };

    // Reads the index of file (already open) into index; every entry gets
    // archivePath as its file. On failure index is left empty and, for a
    // malformed archive, error says why (UTF-8). format receives 0, 1 or 2.
    static EResult Read(CFile& file, const std::string& archivePath, CIndex& index,
        std::string* error = nullptr, int* format = nullptr, int64_t* base = nullptr);

    static constexpr size_t kRecordSize = 268;
    static constexpr size_t kNameField = 260;
};

} // namespace quorvel
