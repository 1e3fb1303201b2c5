// CPackFile: a read-only window onto a byte range of a file. Opening a name
// resolves it the way every game file is found: a loose file relative to the
// current directory first, then the pack archives. The name is one a script, an
// archive or a setting gave, so CPathAuthority normalises it first and refuses one
// that leaves the game folder. CQelPackFile is the class the engine instantiates;
// the factories let loaders create files without knowing it. Archive files are
// shared between the objects reading their entries (kept open by the archive
// layer); each object keeps its own position and reads at it.
#pragma once

#include "resources/ArchiveHandleCache.h"
#include "resources/File.h"
#include "resources/Serializable.h"

#include <memory>
#include <utility>
#include <vector>

namespace quorvel {

class CPackFile : public CFile {
public:
    [[nodiscard]] bool Open(const std::string& name) override;
    size_t Read(void* buffer, size_t count) override;
    int Seek(int64_t offset, int origin) override;
    int64_t Tell() override;
    int64_t Size() override;
    int Close() override;
    bool IsOpen() const override { return m_file != nullptr; }

    int64_t GetStart() const { return m_start; }

    // The main archive found at start-up (engine path); names that are not loose
    // files are looked up in it.
    static void SetMainArchivePath(const std::string& path);
    static const std::string& GetMainArchivePath();

protected:
    // Opens the byte range [start, start + size) of file.
    void OpenRange(const std::string& name, std::shared_ptr<const CSharedFile> file, int64_t start, int64_t size);

    std::shared_ptr<const CSharedFile> m_file;
    int64_t m_start = 0;
    int64_t m_size = 0;
    // Relative to m_start; may lie outside the entry after a seek there, as a
    // stream position can.
    int64_t m_position = 0;

public:
    // One archive entry: the file (archive or volume) holding its bytes, its
    // absolute offset there and its length. Saved as path, offset, size.
    class CPackedFile : public ISerializable {
    public:
        CPackedFile() = default;
        CPackedFile(std::string entryPath, int32_t entryOffset, int32_t entrySize)
            : path(std::move(entryPath)), offset(entryOffset), size(entrySize)
        {
        }
        void Serialize(CSerializer& s) const override;
        void Deserialize(CSerializer& s) override;

        std::string path;
        int32_t offset = 0;
        int32_t size = 0;
    };

    // Archive index access through the process-wide index cache (CPackArchive).
    // Each returns true when it failed (the contract of this interface).
    [[nodiscard]] virtual bool ListArchive(const std::string& archivePath,
                                           std::vector<std::pair<std::string, CPackedFile>>& entries);
    [[nodiscard]] virtual bool LoadArchiveIndex(const std::string& archivePath, bool isVolume);
    [[nodiscard]] virtual bool LoadArchiveIndex(const std::string& archivePath)
    {
        return LoadArchiveIndex(archivePath, false);
    }
};

class CQelPackFile : public CPackFile {};

class CFileFactory {
public:
    virtual ~CFileFactory() = default;
    virtual std::unique_ptr<CFile> Create() { return std::make_unique<CFile>(); }
};

class CQelPackFileFactory : public CFileFactory {
public:
    std::unique_ptr<CFile> Create() override { return std::make_unique<CQelPackFile>(); }
};

} // namespace quorvel
