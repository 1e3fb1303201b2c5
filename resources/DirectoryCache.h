// CDirectoryCache: folder listings kept in memory so that finding a loose file's
// name, exactly or without letter case, costs one stat of its folder instead of a
// directory scan.
// A listing is used only while the folder is the same folder (device and inode) and
// its modification and change times (nanoseconds) are those seen when it was read;
// any difference reads the folder again, so a file added, removed or renamed is seen
// on the next lookup. File systems stamp times with a coarse clock (a kernel tick, a
// second, two seconds on FAT), so a change made in the same tick as the listing can
// leave the times as they were: a listing of a folder whose times are both less
// than kRacyMargin old when it is read is not kept, and the folder is read again on
// every lookup until it has settled.
// Memory is bounded by a folder count and a byte budget (least recently used
// listings go first); a folder too large for the budget is scanned every time.
// Every member function takes the cache's mutex, so sound and network threads may
// resolve names too.
#pragma once

#include "base/Engine.h"
#include "base/Status.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <list>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <unordered_map>
#include <unordered_set>

namespace quorvel {

class CDirectoryCache : public IEngineService {
public:
    static constexpr size_t kDefaultMaxFolders = 1024;
    static constexpr size_t kDefaultMaxBytes = 8u << 20;
    static constexpr time_t kRacyMargin = 2; // seconds, the coarsest common stamp (FAT)

    explicit CDirectoryCache(size_t maxFolders = kDefaultMaxFolders, size_t maxBytes = kDefaultMaxBytes);

    // The name of the entry of the native folder that equals name without ASCII
    // letter case (the first such entry in listing order), or "" when there is
    // none or the folder cannot be read.
    std::string FindNoCase(const std::string& folder, const std::string& name);

    enum EMatch {
        MATCH_NONE,       // no such entry
        MATCH_NO_FOLDER,  // the folder is not there, or is no folder
        MATCH_EXACT,      // an entry has exactly the name
        MATCH_NO_CASE,    // no exact entry; match is the first one equal without case
        MATCH_UNREADABLE, // a folder whose entries cannot be listed (search permission only)
    };
    // Both questions of the disk layer's walk in one lookup of the folder. When
    // serial is given it receives the serial of the kept listing that answered (0
    // when the folder was read and not kept): a number that stays the same exactly
    // as long as the folder's entries do, so a caller that saw the same serial
    // twice knows that every name in the folder still names the same file.
    EMatch Find(const std::string& folder, const std::string& name, std::string& match, uint64_t* serial = nullptr);

    void Clear();

    size_t GetFolderCount() const;
    size_t GetByteCount() const;
    // How many times a folder was read from the disk (tests check that listings are
    // reused, and read again when the folder changed).
    uint64_t GetScanCount() const;

private:
    struct CListing {
        dev_t device = 0;
        ino_t inode = 0;
        timespec modified{};
        timespec changed{};
        // Entry names by their ASCII lower-case form; the first entry of each form.
        std::unordered_map<std::string, std::string> names;
        // The entries that are not the first of their form (rare: names that
        // differ only in letter case), so that every exact name can be told.
        std::unordered_set<std::string> others;
        size_t bytes = 0;
        uint64_t serial = 0;
        std::list<std::string>::iterator recent;
    };

    // Reads a folder into listing and finds name on the way (the first entry equal to
    // it without case in found, whether one equals it exactly in exact); fails when
    // the folder cannot be read. complete is false when the folder was larger than
    // the byte budget (the listing is then left empty).
    CStatus Scan(const std::string& folder, const std::string& name, const std::string& folded, CListing& listing,
                 std::string& found, bool& exact, bool& complete);
    // Find, with found set to the first entry equal to name without case whenever
    // there is one (FindNoCase's answer, exact match or not).
    EMatch LookUp(const std::string& folder, const std::string& name, std::string& found, uint64_t* serial = nullptr);
    void Forget(std::unordered_map<std::string, CListing>::iterator it);
    void Trim();

    mutable std::mutex m_mutex;
    size_t m_maxFolders;
    size_t m_maxBytes;
    size_t m_bytes = 0;
    uint64_t m_scans = 0;
    uint64_t m_serials = 0; // the last serial given to a kept listing
    std::unordered_map<std::string, CListing> m_listings;
    std::list<std::string> m_recent; // folder paths, most recently used first
};

} // namespace quorvel
