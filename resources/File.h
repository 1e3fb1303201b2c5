// CFile: a plain read-only disk file, opened by engine path through the disk layer.
// Every game file is read through this interface (or its archive-aware subclass
// CPackFile), so callers never know where the bytes came from. CFile takes the path
// as given (paths the engine builds itself); names from scripts, archives and
// settings are opened through CPackFile or placed by CPathAuthority first.
#pragma once

#include "base/Status.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace quorvel {

class CFile {
public:
    CFile() = default;
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Returns true when it failed (the contract of this interface). Opening an
    // open object closes it first.
    [[nodiscard]] virtual bool Open(const std::string& name);
    // Takes over a stream opened elsewhere in the file layer (see FileStream.h);
    // fails when there is none. name is what messages show.
    CStatus Adopt(const std::string& name, FILE* stream)
    {
        Close();
        return OpenStream(name, stream);
    }
    // Number of bytes read (fewer at the end, 0 when not open).
    virtual size_t Read(void* buffer, size_t count);
    // origin 0 set, 1 current, 2 end. 0 on success, -1 when not open or failing.
    virtual int Seek(int64_t offset, int origin);
    virtual int64_t Tell();
    virtual int64_t Size();
    virtual int Close();
    virtual const std::string& Name() const { return m_name; }

    virtual bool IsOpen() const { return m_stream != nullptr; }

    // Reads the whole remaining content with the general size limit. The same as ReadWholeFile (resources/WholeFile.h), which callers that
    // know a tighter limit use directly.
    CStatus ReadAll(std::string& out);

protected:
    CStatus OpenStream(const std::string& name, FILE* stream);

    FILE* m_stream = nullptr;
    std::string m_name;
};

} // namespace quorvel
