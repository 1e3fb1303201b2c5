// CMemoryFile: a read-only CFile over bytes in memory, so code written against the
// file interface (the archive index reader, loaders) can run on data that never
// touched the disk, as fuzzing and tests need.
#pragma once

#include "resources/File.h"

#include <string>

namespace quorvel {

class CMemoryFile : public CFile {
public:
    CMemoryFile() = default;
    CMemoryFile(const void* data, size_t size, std::string name = std::string());

    // Memory files are opened with Assign; a name alone opens nothing.
    [[nodiscard]] bool Open(const std::string&) override { return true; }
    void Assign(const void* data, size_t size, std::string name = std::string());
    size_t Read(void* buffer, size_t count) override;
    int Seek(int64_t offset, int origin) override;
    int64_t Tell() override;
    int64_t Size() override;
    int Close() override;
    const std::string& Name() const override { return m_memoryName; }

private:
    const unsigned char* m_data = nullptr;
    size_t m_length = 0;
    int64_t m_position = 0;
    bool m_open = false;
    std::string m_memoryName;
};

} // namespace quorvel
