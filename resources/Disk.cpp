#include "resources/Disk.h"

#include "base/Charset.h"
#include "base/Engine.h"
#include "base/Multibyte.h"
#include "resources/AtomicFile.h"
#include "resources/DirectoryCache.h"
#include "resources/PathAuthority.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

// The game folder of an engine run and the character set of its loose file
// names, as start-up sets them; a fresh engine starts with none and Shift_JIS.
struct SGameFolder : public IEngineService {
    std::string currentDirectory;
    std::string baseFolder; // the current directory in native form, without a trailing '/'
    int nameCharset = CHARSET_SHIFT_JIS;
};

SGameFolder& GameFolder()
{
    return CEngine::Current().Service<SGameFolder>(SERVICE_GAME_FOLDER, [] { return new SGameFolder(); });
}

bool NativeExists(const std::string& native, struct stat* st = nullptr)
{
    struct stat local;
    return ::stat(native.c_str(), st ? st : &local) == 0;
}

std::string JoinNative(const std::string& built, const std::string& comp)
{
    return built.empty() ? comp : (built.back() == '/' ? built + comp : built + "/" + comp);
}

// Walks a native path from the root (or the process's folder) component by
// component, taking each component as it is when it exists and otherwise the one
// entry of its folder that matches without case. Native paths split where the
// kernel splits them: at every '/' byte.
std::string ResolveFromRoot(const std::string& native)
{
    if (native.empty())
        return std::string();
    std::string built = native[0] == '/' ? "/" : "";
    for (const std::string& comp : CPathAuthority::Split(native, "/", true)) {
        if (comp.empty())
            continue;
        std::string candidate = JoinNative(built, comp);
        if (comp == "." || comp == ".." || NativeExists(candidate)) {
            built = candidate;
            continue;
        }
        std::string folder = built.empty() ? std::string(".") : built;
        std::string match = CDisk::GetDirectoryCache().FindNoCase(folder, comp);
        if (match.empty())
            return std::string();
        built = JoinNative(built, match);
    }
    return built;
}

// The same walk for the part of a native path below the game folder (base), which
// is where nearly every name the engine opens lies. Each component is answered by
// its folder's listing in the directory cache: exactly when the listing holds the
// name, else its case-insensitive match. A listing kept in the cache costs one
// stat of its folder, so a name missing from the game folder costs one stat in all
// instead of one per folder from the root. The first time a component is found
// exactly, the rest of the path is tried as it is with one stat, so an exactly
// named file deep down needs no listing of the folders below; st then holds that
// stat and statted is set. walked is false when base is not a folder, for the
// caller to walk from the root (the folder may exist in another letter case).
// baseSerial receives the serial of base's listing checked on the way (see
// CDirectoryCache::Find).
std::string ResolveBelow(const std::string& native, const std::string& base, struct stat& st, bool& statted,
                         bool& walked, uint64_t& baseSerial)
{
    CDirectoryCache& cache = CDisk::GetDirectoryCache();
    std::string built = base;
    bool triedRest = false;
    walked = true;
    // Components split at every '/' byte, as the kernel splits them.
    size_t end = base.size();
    while (end < native.size()) {
        const size_t start = end + 1;
        end = native.find('/', start);
        if (end == std::string::npos)
            end = native.size();
        if (end == start)
            continue;
        const std::string comp = native.substr(start, end - start);
        if (comp == "." || comp == "..") {
            built = JoinNative(built, comp);
            continue;
        }
        std::string match;
        uint64_t serial = 0;
        const bool atBase = built.size() == base.size();
        CDirectoryCache::EMatch found = cache.Find(built, comp, match, &serial);
        if (atBase)
            baseSerial = serial;
        if (found == CDirectoryCache::MATCH_NO_FOLDER && atBase) {
            walked = false;
            return std::string();
        }
        if (found == CDirectoryCache::MATCH_UNREADABLE) {
            // A folder that may be searched but not listed: only exact names.
            std::string candidate = JoinNative(built, comp);
            if (!NativeExists(candidate))
                return std::string();
            built = std::move(candidate);
            continue;
        }
        if (found == CDirectoryCache::MATCH_NO_CASE) {
            built = JoinNative(built, match);
            continue;
        }
        if (found != CDirectoryCache::MATCH_EXACT)
            return std::string();
        built = JoinNative(built, comp);
        if (!triedRest && end < native.size()) {
            triedRest = true;
            std::string whole = built + native.substr(end);
            if (NativeExists(whole, &st)) {
                statted = true;
                return whole;
            }
        }
    }
    return built;
}

// Exact name first, then without letter case. st holds a stat of the result when
// statted is set (a caller that needs one is spared the second).
std::string ResolveNative(const std::string& native, struct stat& st, bool& statted, uint64_t& baseSerial)
{
    statted = false;
    const std::string& base = GameFolder().baseFolder;
    if (!base.empty() && native.size() > base.size() + 1 && native.compare(0, base.size(), base) == 0
        && native[base.size()] == '/') {
        bool walked = false;
        std::string found = ResolveBelow(native, base, st, statted, walked, baseSerial);
        if (walked)
            return found;
    }
    if (NativeExists(native, &st)) {
        statted = true;
        return native;
    }
    return ResolveFromRoot(native);
}

} // namespace

std::string CDisk::FromNative(const std::string& native)
{
    std::string out = native;
    for (char& c : out)
        if (c == '/')
            c = '\\';
    return out;
}

bool CDisk::IsAbsolute(const std::string& enginePath)
{
    return !enginePath.empty() && (enginePath[0] == '\\' || enginePath[0] == '/');
}

std::string CDisk::ToNative(const std::string& enginePath)
{
    std::string joined = enginePath;
    const std::string& current = GameFolder().currentDirectory;
    if (!IsAbsolute(enginePath) && !current.empty())
        joined = current + "\\" + enginePath;
    // The same unit rule as every other path walker, so a character whose last byte
    // is a backslash stays one character on disk too.
    return CPathAuthority::ReplaceSeparators(joined, "\\", '/');
}

void CDisk::SetCurrentDirectory(const std::string& enginePath)
{
    SGameFolder& folder = GameFolder();
    folder.currentDirectory = enginePath;
    folder.baseFolder = CPathAuthority::ReplaceSeparators(enginePath, "\\", '/');
    while (folder.baseFolder.size() > 1 && folder.baseFolder.back() == '/')
        folder.baseFolder.pop_back();
    // The root is no shortcut: the walk from it is the walk from the base.
    if (folder.baseFolder == "/")
        folder.baseFolder.clear();
}
const std::string& CDisk::GetCurrentDirectory()
{
    return GameFolder().currentDirectory;
}
const std::string& CDisk::GetNativeCurrentDirectory()
{
    return GameFolder().baseFolder;
}
void CDisk::SetNameCharset(int charset)
{
    GameFolder().nameCharset = charset;
}
int CDisk::GetNameCharset()
{
    return GameFolder().nameCharset;
}

// Resolve, with st holding a stat of the result when statted is set, and the
// serial of the game folder's listing when the search checked it.
static std::string ResolveStat(const std::string& enginePath, struct stat& st, bool& statted, uint64_t& baseSerial)
{
    statted = false;
    baseSerial = 0;
    if (enginePath.empty())
        return std::string();
    std::string native = CDisk::ToNative(enginePath);
    std::string found = ResolveNative(native, st, statted, baseSerial);
    if (!found.empty() || GameFolder().nameCharset != CHARSET_SHIFT_JIS)
        return found;
    // An ASCII name reads the same in both character sets; skip the converter,
    // which every archived file's open would otherwise pay for.
    bool ascii = true;
    for (char c : enginePath)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii)
        return found;
    // Only the part the game named is in Shift_JIS; the current directory is a
    // native path already, so it is converted separately.
    std::string utf8;
    if (CDisk::IsAbsolute(enginePath)) {
        if (ConvertCharset(enginePath, "CP932", "UTF-8", utf8).Failed())
            return std::string();
        return ResolveNative(CPathAuthority::ReplaceSeparators(utf8, "\\", '/'), st, statted, baseSerial);
    }
    if (ConvertCharset(enginePath, "CP932", "UTF-8", utf8).Failed() || utf8 == enginePath)
        return std::string();
    const std::string& current = GameFolder().currentDirectory;
    std::string base = current.empty() ? std::string() : CDisk::ToNative(current) + "/";
    return ResolveNative(base + CPathAuthority::ReplaceSeparators(utf8, "\\", '/'), st, statted, baseSerial);
}

std::string CDisk::Resolve(const std::string& enginePath)
{
    struct stat st;
    bool statted = false;
    uint64_t baseSerial = 0;
    return ResolveStat(enginePath, st, statted, baseSerial);
}

std::string CDisk::Resolve(const std::string& enginePath, uint64_t& folderSerial)
{
    struct stat st;
    bool statted = false;
    return ResolveStat(enginePath, st, statted, folderSerial);
}

CDirectoryCache& CDisk::GetDirectoryCache()
{
    return CEngine::Current().Service<CDirectoryCache>(SERVICE_FILES, [] { return new CDirectoryCache(); });
}

std::string CDisk::AtomicTarget(const std::string& enginePath)
{
    std::string target = Resolve(enginePath);
    if (target.empty()) {
        target = ToNative(enginePath);
        const size_t slash = target.rfind('/');
        if (slash != std::string::npos && slash > 0) {
            struct stat st;
            bool statted = false;
            uint64_t baseSerial = 0;
            std::string folder = ResolveNative(target.substr(0, slash), st, statted, baseSerial);
            if (!folder.empty())
                target = folder + target.substr(slash);
        }
    }
    return target;
}

} // namespace quorvel
