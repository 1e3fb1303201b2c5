/*
 * Answers the lint's questions about a game folder by driving the engine's own file layer. Open
 * resolves the folder, makes it the disk layer's current directory, sets the main archive and
 * loads system.ini, keeping the character set, screen size, boot script and the raw ini text; the
 * later calls rely on that state. Find and FindLoose cache, per name, what Locate learns: whether
 * the path authority admits the name, then a loose file (exact or found without letter case), then
 * an archive entry. ListScripts walks the folder and the archives for scripts, and the display
 * helpers turn game-charset names into UTF-8 paths relative to the folder.
 */
#include "diag/GameFiles.h"

#include "diag/ScriptBytes.h"

#include "app/Startup.h"
#include "base/Charset.h"
#include "base/DynamicVariables.h"
#include "base/Limits.h"
#include "base/Multibyte.h"
#include "base/ScriptLog.h"
#include "base/Text.h"
#include "resources/Disk.h"
#include "resources/PackArchive.h"
#include "resources/PackFile.h"
#include "resources/PathAuthority.h"
#include "resources/WholeFile.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace quorvel {

namespace fs = std::filesystem;

namespace {

// Any nonzero answer from Utf8Kind counts as UTF-8; ToDisplay and DisplayOfNative use it to leave
// text that is already UTF-8 unconverted.
bool IsUtf8(const std::string& text)
{
    return Utf8Kind(text.data(), text.data() + text.size()) != 0;
}

// Only the tail is compared, ignoring ASCII case, so "start.IET" ends with ".iet"; a text shorter
// than the suffix never matches.
bool EndsWithNoCase(const std::string& text, const char* suffix)
{
    const std::string_view s(suffix);
    return text.size() >= s.size() && EqualAsciiNoCase(std::string_view(text).substr(text.size() - s.size()), s);
}

} // namespace

CStatus CGameFiles::Open(const std::string& nativeFolder)
{
    // realpath gives an absolute path with symbolic links resolved and no trailing '/', which
    // DisplayOfNative relies on when it strips the folder; the buffer realpath allocates is freed
    // right after the copy.
    char* real = ::realpath(nativeFolder.c_str(), nullptr);
    if (!real)
        return CStatus::Fail("the game folder " + nativeFolder + " does not exist");
    m_folder = real;
    std::free(real);
    struct stat st {};
    // realpath also succeeds on a plain file, so whether it is a folder takes a separate stat.
    if (::stat(m_folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return CStatus::Fail("the game folder " + nativeFolder + " is not a folder");

    // The same steps, in the same order, as the engine's start-up: the folder,
    // the main archive (the engine's program is "quorvel"), then system.ini,
    // whose character set names the game's files and scripts.
    const std::string gamePath = CDisk::FromNative(m_folder);
    CDisk::SetCurrentDirectory(gamePath);
    CPackFile::SetMainArchivePath(FindMainArchive(gamePath + "\\quorvel", gamePath));
    LoadSystemIni();
    // The settings are read only after LoadSystemIni, since they come from it.
    CDynamicVariables& settings = CDynamicVariables::Instance();
    m_charset = CharsetFromSetting(settings.GetString("ini.Charset"));
    // The character set goes to the disk layer and the script log here, before any lookup, so
    // names are converted with it.
    CDisk::SetNameCharset(m_charset);
    CScriptLog::Instance().SetCharset(m_charset);
    m_width = settings.GetInt("ini.Width");
    m_height = settings.GetInt("ini.Height");
    m_boot = settings.GetString("ini.Boot");

    // The raw text is kept only for SettingLine; Open returns nonzero on failure, so a file that
    // opens but cannot be read leaves the text empty.
    CQelPackFile ini;
    if (!ini.Open("system.ini") && ReadWholeFile(ini, m_iniText, kMaxTextFileBytes).Failed())
        m_iniText.clear();
    return CStatus::Ok();
}

int32_t CGameFiles::SettingLine(const std::string& key) const
{
    // Lines count from 1, and each is trimmed and split at its first '=': with "Width = 800" on
    // the third line, SettingLine("Width") is 3. Section headers are not tracked, so the first
    // matching line wins.
    int32_t line = 1;
    size_t start = 0;
    while (start < m_iniText.size()) {
        size_t end = m_iniText.find('\n', start);
        if (end == std::string::npos)
            end = m_iniText.size();
        const std::string text = Trim(std::string_view(m_iniText).substr(start, end - start));
        const size_t eq = text.find('=');
        if (eq != std::string::npos && Trim(std::string_view(text).substr(0, eq)) == key)
            return line;
        // When the last line has no '\n', end is the text's size, start passes it, and the loop
        // ends.
        start = end + 1;
        ++line;
    }
    return 0;
}

const CGameFiles::SFound& CGameFiles::Find(const std::string& name)
{
    // Each name is located once; an unordered_map keeps references to its elements valid as it
    // grows, so the returned reference stays usable across later calls.
    auto it = m_found.find(name);
    if (it == m_found.end())
        it = m_found.emplace(name, Locate(name, false)).first;
    return it->second;
}

const CGameFiles::SFound& CGameFiles::FindLoose(const std::string& name)
{
    // A cache of its own, since a loose-only search can come back empty for a name the full search
    // finds in an archive.
    auto it = m_foundLoose.find(name);
    if (it == m_foundLoose.end())
        it = m_foundLoose.emplace(name, Locate(name, true)).first;
    return it->second;
}

CGameFiles::SFound CGameFiles::Locate(const std::string& name, bool looseOnly) const
{
    SFound found;
    // An empty name is WHERE_NONE without asking the path authority.
    if (name.empty())
        return found;
    // A refused name is never looked up; an admitted one comes back in engineName, the form every
    // later step uses.
    if (CPathAuthority::Admit(name, CPathAuthority::ACCESS_READ, CPathAuthority::ROOT_GAME, found.engineName)
            .Failed()) {
        found.where = WHERE_REFUSED;
        return found;
    }
    const std::string& n = found.engineName;
    const std::string native = CDisk::Resolve(n);
    struct stat st {};
    if (!native.empty() && ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        // The disk layer tries the exact name, then (in a Shift_JIS game) its UTF-8
        // form, and only then each component without letter case: a result that
        // is neither exact form was found by the last step.
        bool exact = native == CDisk::ToNative(n);
        if (!exact && m_charset == CHARSET_SHIFT_JIS) {
            std::string utf8;
            exact = ConvertCharset(n, "CP932", "UTF-8", utf8).Succeeded() && native == CDisk::ToNative(utf8);
        }
        found.where = exact ? WHERE_LOOSE : WHERE_LOOSE_NO_CASE;
        // For a loose file the identity is the native path, so different names that reach the same
        // file share it.
        found.identity = native;
        found.display = DisplayOfNative(native);
        return found;
    }
    if (looseOnly)
        return found;
    if (const CPackFile::CPackedFile* entry = CPackArchive::Instance().FindEntry(n)) {
        found.where = WHERE_ARCHIVE;
        // An archive entry is told apart by its archive's path and its offset joined by '\n', such
        // as "a.pfs\n4096".
        found.identity = entry->path + '\n' + std::to_string(entry->offset);
        found.display = ToDisplay(CPathAuthority::ReplaceSeparators(n, "\\", '/'));
    }
    return found;
}

CStatus CGameFiles::Read(const SFound& found, std::string& bytes, size_t limit)
{
    CQelPackFile file;
    // CQelPackFile::Open returns nonzero on failure; a name that was not found is refused before
    // any open.
    if (!found.Exists() || file.Open(found.engineName))
        return CStatus::Fail("cannot be opened");
    // An oversized file is refused, with its size, before any byte is read, instead of being cut
    // at limit.
    if (file.Size() > static_cast<int64_t>(limit))
        return CStatus::Fail("is " + std::to_string(file.Size()) + " bytes, more than the " + std::to_string(limit)
                             + " the engine reads");
    return ReadWholeFile(file, bytes, limit);
}

std::vector<std::string> CGameFiles::ListScripts() const
{
    std::vector<std::string> names;
    std::vector<std::string> archives;
    std::error_code ec;
    // Errors end the walk through ec instead of throwing, and folders that cannot be read are
    // skipped.
    for (fs::recursive_directory_iterator it(m_folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        std::string relative = CDisk::FromNative(fs::relative(it->path(), m_folder, ec).generic_string());
        // The walk yields UTF-8 paths; in a game with another character set they are converted
        // back so they match the names scripts use.
        if (m_charset != CHARSET_UTF8)
            relative = FromUtf8(relative, m_charset);
        if (EndsWithNoCase(relative, ".iet"))
            names.push_back(relative);
        else if (EndsWithNoCase(relative, ".pfs"))
            archives.push_back(relative);
    }
    // Adds one archive's scripts with prefix before each entry name; an archive that cannot be
    // listed (nonzero result) adds nothing.
    auto listArchive = [&names](const std::string& archive, const std::string& prefix) {
        std::vector<std::pair<std::string, CPackFile::CPackedFile>> entries;
        if (CPackArchive::Instance().ListArchive(archive, entries))
            return;
        for (const auto& entry : entries)
            if (EndsWithNoCase(entry.first, ".iet"))
                names.push_back(prefix + entry.first);
    };
    const std::string& main = CPackFile::GetMainArchivePath();
    listArchive(main, "");
    // An archive beside the main one holds the files of the folder it is named
    // after; the file layer finds them under that folder's name.
    for (const std::string& archive : archives)
        if (CDisk::ToNative(archive) != CDisk::ToNative(main))
            listArchive(archive, archive.substr(0, archive.size() - 4) + "\\");
    return names;
}

std::string CGameFiles::ToDisplay(const std::string& gameText) const
{
    // Text is converted only in a game whose character set is not UTF-8 and only when it is not
    // already valid UTF-8.
    if (m_charset == CHARSET_UTF8 || IsUtf8(gameText))
        return gameText;
    return ToUtf8(gameText, m_charset);
}

std::string CGameFiles::DisplayOfNative(const std::string& native) const
{
    std::string relative = native;
    // The folder is stripped only when a '/' follows it: with folder "/games/a", "/games/a/x"
    // becomes "x" while "/games/ab/x" stays whole.
    if (native.compare(0, m_folder.size(), m_folder) == 0 && native.size() > m_folder.size()
        && native[m_folder.size()] == '/')
        relative = native.substr(m_folder.size() + 1);
    return IsUtf8(relative) ? relative : ToUtf8(relative, m_charset);
}

} // namespace quorvel
