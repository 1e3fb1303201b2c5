/*
 * Checks and normalises file names from scripts, archives and settings, and builds the engine path
 * under one of two roots. Every path operation walks the same units through WalkUnits. A multibyte
 * character is therefore one unit and never splits at a '\' in its bytes. Normalize takes a
 * one-pass fast path for plain ASCII names, or else splits, resolves "." and "..", and refuses
 * unsafe names. Admit adds the access rule, logs refusals and waits for the shared pending writer
 * before the name is used. Locate and Place then join the result to its root.
 */
#include "resources/PathAuthority.h"

#include "base/Charset.h"
#include "base/DynamicVariables.h"
#include "base/Multibyte.h"
#include "base/ScriptLog.h"
#include "resources/Disk.h"
#include "resources/FileWriter.h"

#include <atomic>
#include <cstring>

namespace quorvel {

namespace {

// The one loop over path units: visit(position, length) for each unit in order.
template <typename F> void WalkUnits(const std::string& path, bool native, F visit)
{
    const char* begin = path.data();
    const char* end = begin + path.size();
    for (const char* p = begin; p < end;) {
        // Native mode treats each byte as a unit, as the kernel does when it splits at '/'.
        size_t n = native ? 1 : PathUnitLength(p, end);
        visit(static_cast<size_t>(p - begin), n);
        p += n;
    }
}

bool IsOneOf(char c, const char* chars)
{
    // '\0' is excluded because strchr would match the string's own terminator and make NUL look
    // like a separator.
    return c != '\0' && std::strchr(chars, c) != nullptr;
}

// "C:" and the like: a name that starts with a drive letter means another disk.
bool StartsWithDrive(const std::string& text)
{
    // Only an ASCII letter followed by ':' counts, so "C:x" is a drive and "1:x" is not.
    return text.size() >= 2 && text[1] == ':'
           && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

void Report(const std::string& name, CPathAuthority::EAccess access, const std::string& why)
{
    // kWhat is indexed by access, so its order must match EAccess. The name is logged as it came,
    // without conversion, while the UTF-8 text around it is converted to the log's charset.
    static const char* const kWhat[] = {"読み込めません", "書き込めません", "削除できません"};
    CScriptLog& log = CScriptLog::Instance();
    int charset = log.GetCharset();
    log.Write(1, FromUtf8("パス \"", charset) + name
                     + FromUtf8(std::string("\" は") + kWhat[access] + "（" + why + "）。", charset));
}

bool IsAscii(const std::string& text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// A name that Normalize would give back unchanged, told in one pass: ASCII (every
// byte is a unit of its own), '\'-separated, with no empty, "." or ".."
// component, no drive letter, no NUL and not over-long. Nearly every name a game
// opens is one, and every file open comes through here.
bool IsPlainNormal(const std::string& name)
{
    if (name.empty() || name.size() > CPathAuthority::kMaxNameLength)
        return false;
    if (StartsWithDrive(name))
        return false;
    size_t start = 0;
    // One step past the end, a virtual '\' closes the last component. A trailing '\' therefore
    // gives an empty component and falls back to the full Normalize.
    for (size_t i = 0; i <= name.size(); ++i) {
        const char c = i < name.size() ? name[i] : '\\';
        if (c == '\\') {
            const size_t len = i - start;
            // True only for "." or "..". For example, "a\..\b" is not plain and is resolved by
            // Normalize.
            const bool dots = len <= 2 && name[start] == '.' && (len == 1 || name[start + 1] == '.');
            if (len == 0 || dots)
                return false;
            start = i + 1;
        } else if (c == '/' || c == '\0' || static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

} // namespace

std::vector<std::string> CPathAuthority::Split(const std::string& path, const char* separators, bool native)
{
    // Starting with one empty component, "" gives {""}, "a\b" gives {"a","b"} and "\a" gives
    // {"","a"}.
    std::vector<std::string> parts(1);
    WalkUnits(path, native, [&](size_t pos, size_t n) {
        if (n == 1 && IsOneOf(path[pos], separators))
            parts.emplace_back();
        else
            parts.back().append(path, pos, n);
    });
    return parts;
}

std::string CPathAuthority::ReplaceSeparators(const std::string& path, const char* separators, char to)
{
    if (IsAscii(path)) {
        // One unit per byte: the same as the walk below, without it.
        std::string out = path;
        for (char& c : out)
            if (IsOneOf(c, separators))
                c = to;
        return out;
    }
    std::string out;
    out.reserve(path.size());
    WalkUnits(path, false, [&](size_t pos, size_t n) {
        if (n == 1 && IsOneOf(path[pos], separators))
            out += to;
        else
            out.append(path, pos, n);
    });
    return out;
}

size_t CPathAuthority::FindLast(const std::string& path, const char* chars)
{
    size_t last = std::string::npos;
    WalkUnits(path, false, [&](size_t pos, size_t n) {
        // Only one-byte units are matched, so a multibyte character ending in '\' is never
        // returned.
        if (n == 1 && IsOneOf(path[pos], chars))
            last = pos;
    });
    return last;
}

CStatus CPathAuthority::Normalize(const std::string& name, std::string& out)
{
    if (IsPlainNormal(name)) {
        out = name;
        return CStatus::Ok();
    }
    out.clear();
    if (name.size() > kMaxNameLength)
        return CStatus::Fail("長すぎる");
    if (name.find('\0') != std::string::npos)
        return CStatus::Fail("NUL 文字を含む");
    // A unit that swallows a '/' is no character of any set the engine reads, but the
    // kernel would still split there; such a name cannot mean a game file.
    bool hiddenSlash = false;
    WalkUnits(name, false,
              [&](size_t pos, size_t n) { hiddenSlash = hiddenSlash || (n > 1 && name.find('/', pos) < pos + n); });
    if (hiddenSlash)
        return CStatus::Fail("文字の中に区切りを含む");

    std::vector<std::string> parts = Split(name, "\\/");
    // A leading separator shows as an empty first component. A lone "" gives only {""}, which is
    // not absolute and normalises to empty.
    if (parts.size() > 1 && parts.front().empty())
        return CStatus::Fail("絶対パスである");
    if (StartsWithDrive(parts.front()))
        return CStatus::Fail("ドライブ名を含む");
    // kept points into parts, which is not changed after Split, so the pointers stay valid until
    // out is built.
    std::vector<const std::string*> kept;
    for (const std::string& part : parts) {
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            // ".." with nothing left to remove climbs above the root: "a\..\..\b" fails, while
            // "a\.\b\..\c" becomes "a\c".
            if (kept.empty())
                return CStatus::Fail("フォルダの外を指す");
            kept.pop_back();
            continue;
        }
        kept.push_back(&part);
    }
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i)
            out += '\\';
        out += *kept[i];
    }
    return CStatus::Ok();
}

CStatus CPathAuthority::Admit(const std::string& name, EAccess access, ERoot root, std::string& out)
{
    out.clear();
    if (name.empty())
        return CStatus::Fail();
    std::string why;
    // Writes outside the save root are refused before the name is even normalised.
    if (access == ACCESS_WRITE && root != ROOT_SAVE) {
        why = "セーブフォルダの外を指す";
    } else if (CStatus normalized = Normalize(name, out); normalized.Failed()) {
        why = normalized.Reason();
    } else if (out.empty()) {
        why = "フォルダそのものを指す";
    }
    if (why.empty()) {
        CFileWriter* writer = GetPendingWriter();
        // An admitted name waits for the writer's queued file at the same engine path. A read or
        // replace then sees the last write.
        if (writer && writer->HasPending())
            writer->WaitFor(Place(root, out));
        return CStatus::Ok();
    }
    // On refusal out is cleared even if Normalize filled it, so callers never get a half-checked
    // name.
    out.clear();
    Report(name, access, why);
    return CStatus::Fail();
}

namespace {
// Release on store and acquire on load let a thread that loads the writer see it fully set up.
std::atomic<CFileWriter*> g_pendingWriter{nullptr};
} // namespace

void CPathAuthority::SetPendingWriter(CFileWriter* writer)
{
    g_pendingWriter.store(writer, std::memory_order_release);
}

CFileWriter* CPathAuthority::GetPendingWriter()
{
    return g_pendingWriter.load(std::memory_order_acquire);
}

CStatus CPathAuthority::Locate(const std::string& name, EAccess access, ERoot root, std::string& enginePath)
{
    std::string normalised;
    if (Admit(name, access, root, normalised).Failed()) {
        // enginePath is emptied on refusal, so a stale path from an earlier call cannot be used.
        enginePath.clear();
        return CStatus::Fail();
    }
    enginePath = Place(root, normalised);
    return CStatus::Ok();
}

std::string CPathAuthority::GetRoot(ERoot root)
{
    if (root == ROOT_SAVE) {
        std::string save = CDynamicVariables::Instance().GetString("SaveDataPath");
        // An empty "SaveDataPath" makes the save root the same as the game root.
        if (!save.empty())
            return save;
    }
    return CDisk::GetCurrentDirectory();
}

std::string CPathAuthority::Place(ERoot root, const std::string& normalised)
{
    std::string folder = GetRoot(root);
    if (folder.empty())
        return normalised;
    // The folder's own trailing '\' is reused, so "save\" and "save" with "x" both give "save\x".
    return folder.back() == '\\' ? folder + normalised : folder + '\\' + normalised;
}

} // namespace quorvel
