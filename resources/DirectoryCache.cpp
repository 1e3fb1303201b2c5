/*
 * Answers whether a name exists in a folder, exactly or without ASCII case, from kept listings
 * checked against one stat of the folder. LookUp stats the folder and reuses a kept listing only
 * while its device, inode and both times match; otherwise it calls Scan, which lists the folder
 * and finds the name on the way. A fresh listing is kept only when it is complete, settled and
 * within the budget; it then gets a new serial and goes to the front of m_recent. Trim then
 * forgets listings from the back while either limit is passed. Only the public functions take
 * m_mutex; Scan, Forget and Trim run under it.
 */
#include "resources/DirectoryCache.h"

#include "base/Text.h"

#include <dirent.h>
#include <sys/stat.h>

namespace quorvel {

namespace {

// Bookkeeping bytes of one name or listing besides its text (hash node, strings).
constexpr size_t kEntryOverhead = 64;
constexpr size_t kListingOverhead = 160;

// Nanoseconds are compared too, so two changes within one second are told apart where the file
// system stamps finer times.
bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

// With maxFolders at 0, no listing is ever kept and every lookup scans.
CDirectoryCache::CDirectoryCache(size_t maxFolders, size_t maxBytes) : m_maxFolders(maxFolders), m_maxBytes(maxBytes) {}

std::string CDirectoryCache::FindNoCase(const std::string& folder, const std::string& name)
{
    std::string found;
    EMatch result = LookUp(folder, name, found);
    // A name found in another case is returned as well as an exact one; no folder, an unreadable
    // folder and no entry all give an empty string.
    return result == MATCH_EXACT || result == MATCH_NO_CASE ? found : std::string();
}

CDirectoryCache::EMatch CDirectoryCache::Find(const std::string& folder, const std::string& name, std::string& match,
                                              uint64_t* serial)
{
    std::string found;
    EMatch result = LookUp(folder, name, found, serial);
    // match is written only for a case-insensitive match; on an exact match the caller already has
    // the name.
    if (result == MATCH_NO_CASE)
        match = std::move(found);
    return result;
}

CDirectoryCache::EMatch CDirectoryCache::LookUp(const std::string& folder, const std::string& name, std::string& found,
                                                uint64_t* serial)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (serial)
        *serial = 0;
    const std::string folded = AsciiLower(name);
    auto it = m_listings.find(folder);
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (it != m_listings.end())
            Forget(it);
        return MATCH_NO_FOLDER;
    }
    if (it != m_listings.end()) {
        CListing& listing = it->second;
        if (listing.device == st.st_dev && listing.inode == st.st_ino && SameTime(listing.modified, st.st_mtim)
            && SameTime(listing.changed, st.st_ctim)) {
            // Moves the listing to the front, so Trim forgets it last.
            m_recent.splice(m_recent.begin(), m_recent, listing.recent);
            if (serial)
                *serial = listing.serial;
            auto hit = listing.names.find(folded);
            if (hit == listing.names.end())
                return MATCH_NONE;
            found = hit->second;
            // Example: with entries Data and DATA, names maps data to Data and others holds DATA.
            // Looking up DATA finds Data, but others holds DATA, so the answer is exact; looking
            // up data gives Data without case.
            return found == name || listing.others.count(name) != 0 ? MATCH_EXACT : MATCH_NO_CASE;
        }
        // A changed or replaced folder loses its listing before it is read again.
        Forget(it);
    }

    // The folder was stat'ed before it is read, so a change made while reading
    // leaves newer times than the ones kept and is read again next time.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    CListing listing;
    listing.device = st.st_dev;
    listing.inode = st.st_ino;
    listing.modified = st.st_mtim;
    listing.changed = st.st_ctim;
    bool complete = false;
    bool exact = false;
    if (Scan(folder, name, folded, listing, found, exact, complete).Failed())
        return MATCH_UNREADABLE;
    // Adding, removing or renaming an entry stamps both times with the current
    // time, so a change goes unseen only when both kept times may already be that
    // time. (The modification time alone can be old: unpackers set it.)
    time_t oldest = st.st_mtim.tv_sec < st.st_ctim.tv_sec ? st.st_mtim.tv_sec : st.st_ctim.tv_sec;
    // Example: with both times at second 100 and a margin of 2, a read at second 103 keeps the
    // listing, but one at second 102 does not.
    bool settled = oldest + kRacyMargin < now.tv_sec;
    if (complete && settled && listing.bytes <= m_maxBytes && m_maxFolders > 0) {
        m_recent.push_front(folder);
        listing.recent = m_recent.begin();
        listing.serial = ++m_serials;
        if (serial)
            *serial = listing.serial;
        m_bytes += listing.bytes;
        m_listings.emplace(folder, std::move(listing));
        // The new listing sits at the front and its bytes fit the budget alone, so Trim forgets
        // older listings, never this one.
        Trim();
    }
    // Without a kept listing, the scan's own findings answer; a found name that is not exact is a
    // case-insensitive match.
    return exact ? MATCH_EXACT : found.empty() ? MATCH_NONE : MATCH_NO_CASE;
}

CStatus CDirectoryCache::Scan(const std::string& folder, const std::string& name, const std::string& folded,
                              CListing& listing, std::string& found, bool& exact, bool& complete)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return CStatus::Fail();
    // Counts only folders that could be opened.
    ++m_scans;
    complete = true;
    listing.bytes = kListingOverhead + folder.size();
    while (dirent* e = ::readdir(dir)) {
        std::string entry = e->d_name;
        if (entry == "." || entry == "..")
            continue;
        std::string key = AsciiLower(entry);
        // The search for name goes on after an over-budget cut, so large folders are still
        // answered correctly.
        if (key == folded) {
            if (found.empty())
                found = entry;
            exact = exact || entry == name;
        }
        if (!complete)
            continue;
        listing.bytes += kEntryOverhead + key.size() + entry.size();
        if (listing.bytes > m_maxBytes) {
            // Too large to keep: finish the search for this name only.
            complete = false;
            listing.names.clear();
            listing.others.clear();
            continue;
        }
        // A second entry with the same lower-case form goes to others, so the first entry in
        // listing order stays the case-insensitive answer.
        if (!listing.names.emplace(std::move(key), entry).second)
            listing.others.insert(std::move(entry));
    }
    ::closedir(dir);
    return CStatus::Ok();
}

void CDirectoryCache::Forget(std::unordered_map<std::string, CListing>::iterator it)
{
    // Reads the listing's bytes and recent position before the map entry that holds them is
    // erased.
    m_bytes -= it->second.bytes;
    m_recent.erase(it->second.recent);
    m_listings.erase(it);
}

void CDirectoryCache::Trim()
{
    // Every path in m_recent has a listing, so find does not return end here.
    while (!m_recent.empty() && (m_listings.size() > m_maxFolders || m_bytes > m_maxBytes))
        Forget(m_listings.find(m_recent.back()));
}

void CDirectoryCache::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // m_serials is kept, so a listing read after Clear gets a serial not given before.
    m_listings.clear();
    m_recent.clear();
    m_bytes = 0;
}

size_t CDirectoryCache::GetFolderCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_listings.size();
}

size_t CDirectoryCache::GetByteCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytes;
}

uint64_t CDirectoryCache::GetScanCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_scans;
}

} // namespace quorvel
