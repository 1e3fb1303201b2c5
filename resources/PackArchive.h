// CPackArchive: the process-wide cache of loaded archive indexes and the archive
// half of name resolution. Indexes are loaded on first use and kept until exit,
// keyed by the archive path exactly as it was given: the main archive's path is
// absolute, sub-archives are recorded under the relative path they were found
// with. A file that turns out not to be an archive keeps an empty index, so it is
// never read as one again. Volumes (the archive path plus ".000" to ".999") are
// complete archives of their own, merged into their base archive in number order,
// later ones replacing equal names. Each index is kept in name order (listings)
// and hashed by name beside that (the exact-name lookup of every open).
//
// Main-thread-only: loading an index and the remembered last archive path are
// unguarded. A sound or network thread that needs a file's bytes gets them read
// on the main thread and handed over (the open archive handles themselves are
// guarded by their own cache's lock).
#pragma once

#include "base/Engine.h"
#include "resources/ArchiveHandleCache.h"
#include "resources/PackIndexReader.h"

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel {

class CPackArchive : public IEngineService {
public:
    using CPackedFile = CPackFile::CPackedFile;
    using CIndex = CPackIndexReader::CIndex;

    static CPackArchive& Instance();
    static void Destroy();

    // The main archive: "root.pfs" until the start-up code names the one it found.
    void SetMainArchivePath(const std::string& path) { m_mainArchivePath = path; }
    const std::string& GetMainArchivePath() const { return m_mainArchivePath; }

    // Loads the index of path (a no-op when cached). Returns true when it failed
    // (the contract of this interface, which CPackFile passes on). A path
    // that cannot be opened is not cached, so a later call tries again. Unless
    // isVolume is set, the archive's volumes are loaded and merged.
    [[nodiscard]] bool LoadIndex(const std::string& path, bool isVolume = false);
    // Loads path and copies its entries in name order. Returns true when it failed
    // (the contract of this interface).
    [[nodiscard]] bool ListArchive(const std::string& path, std::vector<std::pair<std::string, CPackedFile>>& entries);

    bool IsLoaded(const std::string& path) const { return m_indexes.count(path) != 0; }
    const CIndex* GetIndex(const std::string& path) const;
    // The entry of a loaded archive, or null.
    const CPackedFile* Find(const std::string& path, const std::string& name) const;

    // Archive steps of name resolution for a '\'-separated name: the main archive,
    // then archives named after leading parts of the name that are cached, then
    // such archives on disk (as the name's folder or the folder plus ".pfs").
    // Returns the entry (valid until the cache is cleared) or null.
    const CPackedFile* FindEntry(const std::string& name);

    // The archive or volume file an entry names, kept open between opens; null
    // when it is gone or cannot be opened. gameFolderSerial is the serial of the
    // game folder's listing checked during this open (0 for none): an archive in
    // that folder then needs no stat of its own to know that it is still there.
    std::shared_ptr<const CSharedFile> OpenArchiveFile(const std::string& path, uint64_t gameFolderSerial = 0);

    // Forgets every index and lets go of the kept archive files (tests, and a new
    // game folder).
    void Clear()
    {
        m_indexes.clear();
        m_handles.Clear();
    }

    // Volume numbers present beside an archive, ascending. One directory listing
    // answers for all 1000 names; when the folder cannot be listed every name is
    // probed on disk.
    static std::vector<int> FindVolumes(const std::string& path);
    static std::string VolumePath(const std::string& path, int number);

private:
    CPackArchive() = default;

    struct CLoaded {
        CIndex sorted;
        // The same entries by name: an open-addressed table (linear probing, at
        // most half full) of name hashes and pointers to the sorted index's map
        // nodes, which stay where they are. A lookup touches one slot and the
        // entry it finds, where a node-based hash map would chase more pointers.
        struct CSlot {
            size_t hash = 0;
            const CIndex::value_type* entry = nullptr;
        };
        std::vector<CSlot> slots; // a power of two in size, or empty
        void BuildSlots();
    };

    const CLoaded* GetLoaded(const std::string& path) const;
    static const CPackedFile* FindIn(const CLoaded& loaded, const std::string& name);

    std::string m_mainArchivePath = "root.pfs";
    std::map<std::string, CLoaded> m_indexes;
    struct CLastArchive {
        std::string path;
        std::string currentDirectory; // the disk layer's, which relative paths join
        std::string native;
        bool inGameFolder = false;
    } m_lastArchive;
    CArchiveHandleCache m_handles;
};

} // namespace quorvel
