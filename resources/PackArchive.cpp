#include "resources/PackArchive.h"

#include "base/Charset.h"
#include "base/Engine.h"
#include "base/Limits.h"
#include "base/ScriptLog.h"
#include "base/Text.h"
#include "resources/Disk.h"
#include "resources/PathAuthority.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

namespace quorvel {

namespace {

std::string Join(const std::vector<std::string>& parts, size_t from, size_t to)
{
    std::string out;
    for (size_t i = from; i < to; ++i) {
        if (i > from)
            out += '\\';
        out += parts[i];
    }
    return out;
}

void ReportMalformed(const std::string& path, const std::string& why)
{
    CScriptLog& log = CScriptLog::Instance();
    int charset = log.GetCharset();
    log.Write(2, FromUtf8("パックアーカイブ \"", charset) + path + FromUtf8("\" を読めません: " + why, charset));
}

// Names from an index go into the log as they are, except control bytes, which
// are written as \xNN so a forged name cannot break or fake log lines. Bytes from
// 0x20 up pass, so Shift_JIS and UTF-8 names stay readable.
std::string EscapeControlBytes(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

void ReportDropped(const std::string& path, int64_t fileSize, const std::vector<CPackIndexReader::SDropped>& dropped)
{
    CScriptLog& log = CScriptLog::Instance();
    const int charset = log.GetCharset();
    const std::string archive = EscapeControlBytes(path);
    size_t reported = 0;
    for (const CPackIndexReader::SDropped& d : dropped) {
        if (reported == kMaxDroppedEntryReports)
            break;
        ++reported;
        log.Write(1,
                  FromUtf8("パックアーカイブ \"", charset) + archive + FromUtf8("\" の項目 \"", charset)
                      + EscapeControlBytes(d.name)
                      + FromUtf8("\" はファイルの外を指すため使いません (位置 " + std::to_string(d.offset) + "、大きさ "
                                     + std::to_string(d.size) + "、ファイルの大きさ " + std::to_string(fileSize) + ")",
                                 charset));
    }
    if (dropped.size() > reported)
        log.Write(1, FromUtf8("パックアーカイブ \"", charset) + archive
                         + FromUtf8("\" では他に " + std::to_string(dropped.size() - reported)
                                        + " 個の項目がファイルの外を指すため使いません",
                                    charset));
}

} // namespace

CPackArchive& CPackArchive::Instance()
{
    return CEngine::Current().Service<CPackArchive>(SERVICE_ARCHIVES, [] { return new CPackArchive(); });
}

void CPackArchive::Destroy()
{
    CEngine::Current().Release(SERVICE_ARCHIVES);
}

const CPackArchive::CLoaded* CPackArchive::GetLoaded(const std::string& path) const
{
    auto it = m_indexes.find(path);
    return it == m_indexes.end() ? nullptr : &it->second;
}

const CPackArchive::CIndex* CPackArchive::GetIndex(const std::string& path) const
{
    const CLoaded* loaded = GetLoaded(path);
    return loaded ? &loaded->sorted : nullptr;
}

void CPackArchive::CLoaded::BuildSlots()
{
    slots.clear();
    if (sorted.empty())
        return;
    size_t size = 2;
    while (size < sorted.size() * 2)
        size *= 2;
    slots.resize(size);
    const size_t mask = size - 1;
    for (const auto& node : sorted) {
        const size_t hash = std::hash<std::string_view>{}(node.first);
        size_t i = hash & mask;
        while (slots[i].entry)
            i = (i + 1) & mask;
        slots[i] = {hash, &node};
    }
}

const CPackArchive::CPackedFile* CPackArchive::FindIn(const CLoaded& loaded, const std::string& name)
{
    if (loaded.slots.empty())
        return nullptr;
    const size_t mask = loaded.slots.size() - 1;
    const size_t hash = std::hash<std::string_view>{}(name);
    for (size_t i = hash & mask; loaded.slots[i].entry; i = (i + 1) & mask) {
        const CLoaded::CSlot& slot = loaded.slots[i];
        if (slot.hash == hash && slot.entry->first == name)
            return &slot.entry->second;
    }
    return nullptr;
}

const CPackArchive::CPackedFile* CPackArchive::Find(const std::string& path, const std::string& name) const
{
    const CLoaded* loaded = GetLoaded(path);
    return loaded ? FindIn(*loaded, name) : nullptr;
}

std::string CPackArchive::VolumePath(const std::string& path, int number)
{
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ".%03d", number);
    return path + suffix;
}

std::vector<int> CPackArchive::FindVolumes(const std::string& path)
{
    std::vector<int> numbers;
    std::vector<bool> seen(1000, false);
    // The base archive exists (it was just opened), so its native name tells the
    // folder to list and the spelling on disk that volume names extend.
    std::string native = CDisk::Resolve(path);
    size_t slash = native.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : native.substr(0, slash == 0 ? 1 : slash);
    std::string base = slash == std::string::npos ? native : native.substr(slash + 1);
    // The folder is listed beneath its root, like every listing of the disk layer.
    const std::vector<std::string> names =
        native.empty() ? std::vector<std::string>() : CDisk::ListDirectory(CDisk::FromNative(folder));
    if (names.empty()) {
        for (int k = 0; k < 1000; ++k)
            if (CDisk::Exists(VolumePath(path, k)))
                numbers.push_back(k);
        return numbers;
    }
    for (const std::string& entry : names) {
        const char* name = entry.c_str();
        size_t len = entry.size();
        if (len != base.size() + 4 || name[base.size()] != '.')
            continue;
        // Disk names are matched without letter case, as the disk layer finds them.
        if (!EqualAsciiNoCase(name, base.data(), base.size()))
            continue;
        const char* digits = name + base.size() + 1;
        if (digits[0] < '0' || digits[0] > '9' || digits[1] < '0' || digits[1] > '9' || digits[2] < '0'
            || digits[2] > '9')
            continue;
        seen[static_cast<size_t>((digits[0] - '0') * 100 + (digits[1] - '0') * 10 + (digits[2] - '0'))] = true;
    }
    for (int k = 0; k < 1000; ++k)
        if (seen[static_cast<size_t>(k)])
            numbers.push_back(k);
    return numbers;
}

bool CPackArchive::LoadIndex(const std::string& path, bool isVolume)
{
    if (m_indexes.count(path))
        return false;
    CFile file;
    if (file.Open(path))
        return true;
    // From here on the path is cached, archive or not, so it is read only once.
    CLoaded& loaded = m_indexes[path];
    CIndex& index = loaded.sorted;
    std::string why;
    std::vector<CPackIndexReader::SDropped> dropped;
    CPackIndexReader::EResult result = CPackIndexReader::Read(file, path, index, &why, nullptr, nullptr, &dropped);
    const int64_t fileSize = file.Size();
    file.Close();
    if (result != CPackIndexReader::RESULT_OK) {
        if (result == CPackIndexReader::RESULT_MALFORMED)
            ReportMalformed(path, why);
        return true;
    }
    if (!dropped.empty())
        ReportDropped(path, fileSize, dropped);
    if (!isVolume) {
        for (int k : FindVolumes(path)) {
            std::string volume = VolumePath(path, k);
            if (LoadIndex(volume, true))
                continue;
            // Map nodes stay where they are when others are added, so index is still valid.
            for (const auto& [name, entry] : m_indexes[volume].sorted)
                index.insert_or_assign(name, entry);
        }
    }
    loaded.BuildSlots();
    return false;
}

std::shared_ptr<const CSharedFile> CPackArchive::OpenArchiveFile(const std::string& path, uint64_t gameFolderSerial)
{
    // Opens name the same few archives over and over: their native names and
    // whether they lie in the game folder are remembered for the last one.
    const std::string& current = CDisk::GetCurrentDirectory();
    if (path != m_lastArchive.path || current != m_lastArchive.currentDirectory) {
        m_lastArchive.path = path;
        m_lastArchive.currentDirectory = current;
        m_lastArchive.native = CDisk::ToNative(path);
        const std::string& folder = CDisk::GetNativeCurrentDirectory();
        const size_t slash = m_lastArchive.native.rfind('/');
        m_lastArchive.inGameFolder =
            !folder.empty() && slash == folder.size() && m_lastArchive.native.compare(0, slash, folder) == 0;
    }
    // The name as it is first, which is what the disk layer's search finds first
    // too; the search (letter case, UTF-8 names) only when it is not there.
    if (auto file = m_handles.Open(m_lastArchive.native, m_lastArchive.inGameFolder ? gameFolderSerial : 0))
        return file;
    std::string found = CDisk::Resolve(path);
    return found.empty() ? nullptr : m_handles.Open(found);
}

bool CPackArchive::ListArchive(const std::string& path, std::vector<std::pair<std::string, CPackedFile>>& entries)
{
    entries.clear();
    if (LoadIndex(path))
        return true;
    const CIndex* index = GetIndex(path);
    entries.assign(index->begin(), index->end());
    return false;
}

const CPackArchive::CPackedFile* CPackArchive::FindEntry(const std::string& name)
{
    const CLoaded* main = GetLoaded(m_mainArchivePath);
    if (!main && !LoadIndex(m_mainArchivePath))
        main = GetLoaded(m_mainArchivePath);
    if (main)
        if (const CPackedFile* entry = FindIn(*main, name))
            return entry;

    const std::vector<std::string> parts = CPathAuthority::Split(name, "\\");
    const size_t n = parts.size();
    // Archives already known under a leading part of the name, or that part + ".pfs".
    for (size_t k = 1; k <= n; ++k) {
        std::string prefix = Join(parts, 0, k);
        const CLoaded* loaded = GetLoaded(prefix);
        if (!loaded)
            loaded = GetLoaded(prefix + ".pfs");
        if (!loaded)
            continue;
        if (const CPackedFile* entry = FindIn(*loaded, Join(parts, k, n)))
            return entry;
    }
    // The same walk on disk, loading what it finds.
    for (size_t k = 1; k <= n; ++k) {
        std::string prefix = Join(parts, 0, k);
        if (LoadIndex(prefix)) {
            prefix += ".pfs";
            if (LoadIndex(prefix))
                continue;
        }
        if (const CPackedFile* entry = Find(prefix, Join(parts, k, n)))
            return entry;
    }
    return nullptr;
}

} // namespace quorvel
