// quorvel-pack: the tool authors use to ship a game as pack archives. It creates
// an archive of a folder in any index format (optionally split into volumes),
// lists and extracts archives through the engine's own index reader, and appends
// an archive to a program file so the program carries its game data.
#include "base/Charset.h"
#include "base/ScriptLog.h"
#include "base/Text.h"
#include "resources/Disk.h"
#include "resources/File.h"
#include "resources/PackArchive.h"
#include "resources/PackIndexReader.h"
#include "resources/PackWriter.h"
#include "resources/PathAuthority.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

// Exit statuses: 0 done, 1 the work failed, 2 a bad command line.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Printed to standard output for --help and to standard error whenever a command gets the wrong
// number of names or is unknown.
const char* const kUsage =
    "usage: quorvel-pack create [--format pf0|pf1|pf2] [--charset sjis|utf8] [--volume-size BYTES[K|M|G]] ARCHIVE\n"
    "                           FOLDER\n"
    "       quorvel-pack list [--charset sjis|utf8] ARCHIVE\n"
    "       quorvel-pack extract [--charset sjis|utf8] ARCHIVE FOLDER\n"
    "       quorvel-pack append [--output FILE] PROGRAM ARCHIVE\n"
    "       quorvel-pack --help | --version\n"
    "Entry names use '\\'. With --charset sjis, UTF-8 file names become Shift_JIS entry\n"
    "names (create) and back (list, extract). Volumes are ARCHIVE.000 to ARCHIVE.999.\n"
    "Exit status: 0 done, 1 the work failed, 2 a bad command line.\n";

// What the command line asks for; ParseArgs fills it and each command reads only the fields it
// uses.
struct COptions {
    std::string command;
    std::vector<std::string> args;
    // Create writes pf2 unless --format says otherwise; append ignores this field and keeps the
    // format the archive already has.
    CPackWriter::EFormat format = CPackWriter::FORMAT_PF2;
    bool sjis = false;
    // 0 keeps everything in one archive file; ParseSize only ever stores a positive value here.
    int64_t volumeSize = 0;
    // Empty means append writes the result over the program itself.
    std::string output;
};

void Error(const std::string& text)
{
    // Every message goes through PrintableText, so names taken from files or archives print
    // without raw control bytes.
    std::fprintf(stderr, "quorvel-pack: %s\n", PrintableText(text).c_str());
}

// Reads a positive byte count with an optional K, M or G suffix in binary units: "650M" gives 650
// × 2^20 = 681574400. Any other suffix leaves scale at 0 and fails.
CStatus ParseSize(const std::string& text, int64_t& out)
{
    char* end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (end == text.c_str())
        return CStatus::Fail();
    std::string unit(end);
    unsigned long long scale = unit.empty()                 ? 1
                               : unit == "K" || unit == "k" ? 1ull << 10
                               : unit == "M" || unit == "m" ? 1ull << 20
                               : unit == "G" || unit == "g" ? 1ull << 30
                                                            : 0;
    // Checking v against 2^40 / scale before multiplying caps the result at 2^40 bytes and keeps v
    // * scale from overflowing; a value of 0 is refused as well.
    if (scale == 0 || v == 0 || v > (1ull << 40) / scale)
        return CStatus::Fail();
    out = static_cast<int64_t>(v * scale);
    return CStatus::Ok();
}

// Splits argv into options, the command and its names, in any order. On a bad option it prints its
// own message here, so the caller only has to return the usage status. A later option overwrites
// an earlier one.
CStatus ParseArgs(int argc, char** argv, COptions& o)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::string value;
        bool hasValue = false;
        // The short forms are the only single-dash options; other words are names.
        if (a == "-h")
            a = "--help";
        else if (a == "-o")
            a = "--output";
        // A lone "-" or a word with a single dash other than -h and -o is taken as a name, not an
        // option.
        if (a.rfind("--", 0) == 0) {
            size_t eq = a.find('=');
            if (eq != std::string::npos) {
                value = a.substr(eq + 1);
                a = a.substr(0, eq);
                hasValue = true;
            }
            // Returns true when the option has no value; the value comes from "--opt=value" or
            // from the next word. That next word is taken even when it starts with "--".
            auto take = [&]() -> bool {
                if (hasValue)
                    return false;
                // The last word on the line, with nothing after it.
                if (i + 1 >= argc)
                    return true;
                value = argv[++i];
                return false;
            };
            if (a == "--help") {
                std::fputs(kUsage, stdout);
                std::exit(0);
            } else if (a == "--version") {
                std::printf("quorvel-pack %s\n", QUORVEL_VERSION);
                std::exit(0);
            } else if (a == "--format") {
                if (take() || CPackWriter::ParseFormat(value, o.format).Failed()) {
                    Error("--format takes pf0, pf1 or pf2");
                    return CStatus::Fail();
                }
            } else if (a == "--charset") {
                if (take() || (value != "sjis" && value != "utf8")) {
                    Error("--charset takes sjis or utf8");
                    return CStatus::Fail();
                }
                // Only sjis switches to Shift_JIS handling; utf8 sets the default back.
                o.sjis = value == "sjis";
            } else if (a == "--volume-size") {
                if (take() || ParseSize(value, o.volumeSize).Failed()) {
                    Error("--volume-size takes a byte count such as 650M");
                    return CStatus::Fail();
                }
            } else if (a == "--output" || a == "-o") {
                if (take()) {
                    Error("--output takes a file name");
                    return CStatus::Fail();
                }
                // An empty value, as in "--output=", leaves the output at the program itself.
                o.output = value;
            } else {
                Error("unknown option " + a);
                return CStatus::Fail();
            }
        } else if (o.command.empty()) {
            // The first word that is not an option is the command; every later one is a name for
            // it.
            o.command = a;
        } else {
            o.args.push_back(a);
        }
    }
    return CStatus::Ok();
}

// Names given on the command line are native; the engine's file layer takes '\'.
std::string EnginePath(const std::string& native)
{
    return CDisk::FromNative(fs::absolute(native).lexically_normal().string());
}

std::string DisplayName(const std::string& entry, bool sjis)
{
    // When the conversion from Shift_JIS fails, the raw entry bytes are shown instead, so a
    // listing never loses a name.
    std::string out = entry;
    if (sjis && ConvertCharset(entry, "CP932", "UTF-8", out).Failed())
        out = entry;
    return PrintableText(out);
}

// Checks the archive file and every volume beside it with the index reader, so a
// broken file gets its reason instead of a silently shorter listing.
CStatus CheckArchive(const std::string& archive)
{
    // The archive is checked first, then each volume FindVolumes reports, in the order it reports
    // them.
    std::vector<std::string> files = {EnginePath(archive)};
    for (int k : CPackArchive::FindVolumes(files[0]))
        files.push_back(CPackArchive::VolumePath(files[0], k));
    for (const std::string& path : files) {
        CFile file;
        if (file.Open(path)) {
            Error("cannot open " + CDisk::ToNative(path));
            return CStatus::Fail();
        }
        CPackIndexReader::CIndex index;
        std::string why;
        std::vector<CPackIndexReader::SDropped> dropped;
        // Only a missing archive signature or a malformed index stops here. Entries the reader
        // drops are gathered so each one can be reported before the check fails.
        auto result = CPackIndexReader::Read(file, path, index, &why, nullptr, nullptr, &dropped);
        if (result == CPackIndexReader::RESULT_NOT_ARCHIVE) {
            Error(CDisk::ToNative(path) + ": not a pack archive");
            return CStatus::Fail();
        }
        if (result == CPackIndexReader::RESULT_MALFORMED) {
            Error(CDisk::ToNative(path) + ": broken pack archive: " + why);
            return CStatus::Fail();
        }
        // The engine skips such entries; the tool names them instead of listing less.
        for (const CPackIndexReader::SDropped& d : dropped)
            Error(CDisk::ToNative(path) + ": broken pack archive: entry " + d.name + " (offset "
                  + std::to_string(d.offset) + ", size " + std::to_string(d.size) + ") lies outside the file");
        // The check fails only after every dropped entry of this file has been reported.
        if (!dropped.empty())
            return CStatus::Fail();
    }
    return CStatus::Ok();
}

// Fills entries with the engine's merged view of the archive and its volumes, each entry carrying
// the file it lives in, its offset and its size. It runs only after CheckArchive has passed, so a
// broken part never shows up as a shorter list.
CStatus ListMerged(const std::string& archive, std::vector<std::pair<std::string, CPackFile::CPackedFile>>& entries)
{
    if (CheckArchive(archive).Failed())
        return CStatus::Fail();
    if (CPackArchive::Instance().ListArchive(EnginePath(archive), entries)) {
        Error("cannot read " + archive);
        return CStatus::Fail();
    }
    return CStatus::Ok();
}

// Has fill write the whole content into a temporary file beside target, then renames it over
// target. A failed write therefore leaves any earlier target as it was. A non-zero mode is applied
// to the file before the rename.
CStatus WriteAtomically(const fs::path& target, const std::function<CStatus(FILE*)>& fill, mode_t mode)
{
    // The process id in the name keeps two runs writing the same target from sharing a temporary
    // file.
    std::string temp = target.string() + ".tmp" + std::to_string(::getpid());
    FILE* out = std::fopen(temp.c_str(), "wb");
    if (!out) {
        Error("cannot write " + temp + ": " + std::strerror(errno));
        return CStatus::Fail();
    }
    CStatus filled = fill(out);
    bool failed = filled.Failed();
    // The data is flushed and synced before the rename, so the renamed file never points at data
    // that has not yet reached the disk.
    if (std::fflush(out) != 0 || ::fsync(::fileno(out)) != 0)
        failed = true;
    if (std::fclose(out) != 0)
        failed = true;
    // Mode 0 keeps the permissions fopen gave the new file.
    if (!failed && mode)
        ::chmod(temp.c_str(), mode);
    // Each failure path deletes the temporary file, so no partial file is left beside the target.
    if (failed || std::rename(temp.c_str(), target.string().c_str()) != 0) {
        if (!failed)
            Error("cannot rename " + temp);
        std::remove(temp.c_str());
        // The reason of a failed fill is its own; the steps here have said theirs.
        return filled.Failed() ? filled : CStatus::Fail();
    }
    return CStatus::Ok();
}

// Gathers each regular file under the folder as an entry named by its path relative to the folder,
// with '\' as the separator. It then splits the sorted entries into volumes and writes each part
// atomically, the archive first.
int Create(const COptions& o)
{
    if (o.args.size() != 2) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    const fs::path archive = fs::absolute(o.args[0]).lexically_normal();
    const fs::path folder = fs::absolute(o.args[1]).lexically_normal();
    std::error_code ec;
    // A missing folder is reported with the usage status, like a bad command line.
    if (!fs::is_directory(folder, ec)) {
        Error(o.args[1] + " is not a folder");
        return kExitUsage;
    }
    const std::string archiveName = archive.filename().string();
    std::vector<CPackWriter::CItem> items;
    bool failed = false;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        fs::path file = it->path();
        // The archive and its volumes may be written into the folder being packed.
        std::string fname = file.filename().string();
        // Skips any file in the archive's own folder whose name starts with the archive's name.
        // That covers the archive, its volumes .000 to .999 and its temporary files, so a rebuild
        // never packs its own output.
        if (file.parent_path() == archive.parent_path() && fname.rfind(archiveName, 0) == 0)
            continue;
        std::string rel = file.lexically_relative(folder).generic_string();
        std::string name = rel;
        // A name with no Shift_JIS form is reported and the walk goes on, so one run reports every
        // such name before it fails.
        if (o.sjis && ConvertCharset(rel, "UTF-8", "CP932", name).Failed()) {
            Error("no Shift_JIS form for the file name " + rel);
            failed = true;
            continue;
        }
        for (char& c : name)
            if (c == '/')
                c = '\\';
        CPackWriter::CItem item;
        item.name = name;
        item.sourcePath = file.string();
        item.size = static_cast<int64_t>(it->file_size(ec));
        items.push_back(std::move(item));
    }
    if (ec) {
        Error("cannot read the folder " + o.args[1] + ": " + ec.message());
        return kExitFailed;
    }
    if (failed)
        return kExitFailed;
    // Sorting puts equal entry names next to each other, so comparing neighbours is enough to find
    // every duplicate.
    CPackWriter::SortItems(items);
    for (size_t i = 1; i < items.size(); ++i) {
        if (items[i].name == items[i - 1].name) {
            Error("two files give the entry name " + items[i].sourcePath);
            return kExitFailed;
        }
    }

    // Split into parts: the archive itself, then volumes .000, .001, ... Each part
    // is a complete archive no larger than the volume size (a single larger file
    // gets a part of its own).
    std::vector<std::vector<CPackWriter::CItem>> parts(1);
    if (o.volumeSize > 0) {
        const std::vector<CPackWriter::CItem> none;
        const std::string longestPath = archiveName + ".000";
        // Header sizes are worked out with the name "ARCHIVE.000", the name of the first volume.
        int64_t used = CPackWriter::HeaderSize(o.format, none, longestPath);
        for (auto& item : items) {
            // What an item adds to a part: the header growth from one entry plus its data length.
            // For example, with an empty header of 20 bytes, a 100-byte limit and two items
            // costing 50 each, the first brings used to 70. The second would bring it to 120, so
            // it opens a new part with used at 70.
            int64_t cost = CPackWriter::HeaderSize(o.format, {item}, longestPath)
                           - CPackWriter::HeaderSize(o.format, none, longestPath) + item.Length();
            // The check on an empty part makes sure every part takes at least one item, even one
            // larger than the limit.
            if (!parts.back().empty() && used + cost > o.volumeSize) {
                parts.emplace_back();
                used = CPackWriter::HeaderSize(o.format, none, longestPath);
            }
            used += cost;
            parts.back().push_back(std::move(item));
        }
        // One archive plus the volumes .000 to .999 makes at most 1001 parts.
        if (parts.size() > 1001) {
            Error("more than 1000 volumes would be needed; use a larger --volume-size");
            return kExitFailed;
        }
    } else {
        parts[0] = std::move(items);
    }
    // With volumes, the first part is empty only when the folder had no files.
    if (o.format == CPackWriter::FORMAT_PF0 && parts[0].empty()) {
        Error("a pf0 archive needs at least one file");
        return kExitFailed;
    }

    // Volumes left from an earlier build would be merged into the new archive.
    for (int k : CPackArchive::FindVolumes(CDisk::FromNative(archive.string()))) {
        // VolumePath with an empty base gives just the suffix of volume k.
        fs::path stale = archive.string() + CPackArchive::VolumePath("", k);
        // Part p is written as volume p - 1, so with 3 parts the volumes .000 and .001 are written
        // and an old .002 (k + 1 = 3) is deleted. Volumes the new build overwrites are left to be
        // replaced.
        if (static_cast<size_t>(k) + 1 >= parts.size() && fs::remove(stale, ec))
            std::fprintf(stderr, "quorvel-pack: removed old volume %s\n", stale.string().c_str());
    }
    for (size_t p = 0; p < parts.size(); ++p) {
        fs::path target =
            p == 0 ? archive : fs::path(archive.string() + CPackArchive::VolumePath("", static_cast<int>(p - 1)));
        // Each part is written as a complete archive starting at offset 0 of its own file, under
        // its own file name.
        CStatus written = WriteAtomically(
            target,
            [&](FILE* out) { return CPackWriter::Write(out, 0, o.format, parts[p], target.filename().string()); }, 0);
        if (written.Failed()) {
            if (!written.Reason().empty())
                Error(target.string() + ": " + written.Reason());
            return kExitFailed;
        }
        std::printf("%s: %zu entries\n", target.string().c_str(), parts[p].size());
    }
    return 0;
}

// Prints one line per merged entry: name, offset and size separated by tabs. A fourth column names
// the file that holds the entry when it is not the archive itself, that is, when it is in a
// volume.
int List(const COptions& o)
{
    if (o.args.size() != 1) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    std::vector<std::pair<std::string, CPackFile::CPackedFile>> entries;
    if (ListMerged(o.args[0], entries).Failed())
        return kExitFailed;
    const std::string base = EnginePath(o.args[0]);
    for (const auto& [name, entry] : entries) {
        std::printf("%s\t%d\t%d", DisplayName(name, o.sjis).c_str(), entry.offset, entry.size);
        if (entry.path != base)
            std::printf("\t%s", PrintableText(CDisk::ToNative(entry.path)).c_str());
        std::printf("\n");
    }
    return 0;
}

// The native relative path for an entry name, or "" when the name is not a plain
// relative file name (one the engine's path authority takes unchanged), so nothing
// is written outside the output folder.
std::string SafeRelativePath(const std::string& entry, bool sjis)
{
    std::string normalised;
    // An entry whose normalised form differs from itself is refused, so names with parent steps or
    // other forms the path authority would change are never written.
    if (CPathAuthority::Normalize(entry, normalised).Failed() || normalised.empty() || normalised != entry)
        return std::string();
    std::string name = entry;
    if (sjis && ConvertCharset(entry, "CP932", "UTF-8", name).Failed())
        return std::string();
    // The engine's '\' separators become '/' for the native path.
    return CPathAuthority::ReplaceSeparators(name, "\\", '/');
}

// Writes each merged entry under the folder. A failed entry is reported and skipped, so the others
// are still extracted and the run ends with status 1.
int Extract(const COptions& o)
{
    if (o.args.size() != 2) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    std::vector<std::pair<std::string, CPackFile::CPackedFile>> entries;
    if (ListMerged(o.args[0], entries).Failed())
        return kExitFailed;
    const fs::path folder = fs::absolute(o.args[1]);
    int status = 0;
    // Entries are copied in 64 KiB pieces, so a large entry is never held in memory whole.
    std::vector<char> buffer(1 << 16);
    for (const auto& [name, entry] : entries) {
        std::string rel = SafeRelativePath(name, o.sjis);
        if (rel.empty()) {
            Error("skipped the entry \"" + DisplayName(name, o.sjis) + "\": not a plain relative file name");
            status = kExitFailed;
            continue;
        }
        fs::path target = folder / rel;
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        CFile in;
        // The 0 passed to Seek is the offset's origin, the start of the file, the same value as
        // SEEK_SET.
        if (in.Open(entry.path) || in.Seek(entry.offset, 0) != 0) {
            Error("cannot read " + CDisk::ToNative(entry.path));
            status = kExitFailed;
            continue;
        }
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        int64_t left = entry.size;
        // The loop stops when the output stream fails or when a read comes back short.
        while (out && left > 0) {
            size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buffer.size())));
            size_t got = in.Read(buffer.data(), n);
            out.write(buffer.data(), static_cast<std::streamsize>(got));
            left -= static_cast<int64_t>(got);
            if (got != n)
                break;
        }
        out.close();
        // A non-zero left means the source ended before the entry's size. A failed stream means
        // the write went wrong.
        if (left != 0 || !out) {
            Error("could not extract " + target.string() + (left ? ": the archive ends inside the entry" : ""));
            status = kExitFailed;
        }
    }
    return status;
}

// Copies the program, cut back to where an earlier appended archive starts, and writes the
// archive's merged entries behind it in the archive's own format. It then adds the archive's start
// offset in the last 4 bytes, and for an MZ program at offset 28 too. The program's permission
// bits are kept.
int Append(const COptions& o)
{
    if (o.args.size() != 2) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    const std::string program = o.args[0];
    const fs::path output = fs::absolute(o.output.empty() ? program : o.output);
    // Take the archive's format from its signature.
    CFile probe;
    CPackIndexReader::CIndex index;
    int format = 0;
    // Read reports the format found in the signature through its fifth argument. On failure
    // CheckArchive runs only to print the reason.
    if (probe.Open(EnginePath(o.args[1]))
        || CPackIndexReader::Read(probe, "", index, nullptr, &format) != CPackIndexReader::RESULT_OK) {
        CheckArchive(o.args[1]).Ignore(); // only for its report: the archive has already failed
        return kExitFailed;
    }
    probe.Close();
    std::vector<std::pair<std::string, CPackFile::CPackedFile>> entries;
    if (ListMerged(o.args[1], entries).Failed())
        return kExitFailed;

    struct stat st;
    if (::stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        Error("cannot read the program " + program);
        return kExitFailed;
    }
    std::ifstream in(program, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An archive appended earlier is replaced, not stacked behind.
    CFile self;
    int64_t oldBase = 0;
    if (!self.Open(EnginePath(program))) {
        CPackIndexReader::CIndex old;
        // A program that already carries an archive reports where that archive starts; the copy is
        // cut there.
        if (CPackIndexReader::Read(self, "", old, nullptr, nullptr, &oldBase) == CPackIndexReader::RESULT_OK
            && oldBase > 0)
            bytes.resize(static_cast<size_t>(oldBase));
    }
    const bool mz = bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z';
    // Offset 28 needs bytes 28 to 31 in the program, so an MZ program needs at least 32 bytes.
    if (mz && bytes.size() < 32) {
        Error("the program is too short for an MZ header");
        return kExitFailed;
    }
    const int64_t base = static_cast<int64_t>(bytes.size());
    // The start offset is stored in 4 bytes, so the program part must fit in 32 bits.
    if (base > INT32_MAX) {
        Error("the program is too large");
        return kExitFailed;
    }
    // Gives the 4 bytes of v, lowest first: 0x12345678 becomes 78 56 34 12.
    auto le = [](uint32_t v) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i)
            s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
        return s;
    };
    // The loader looks at offset 28 of an MZ program, and otherwise (or when that
    // holds 0) at the file's last 4 bytes; both are written for MZ programs.
    if (mz)
        bytes.replace(28, 4, le(static_cast<uint32_t>(base)));
    std::vector<CPackWriter::CItem> items;
    for (const auto& [name, entry] : entries) {
        CPackWriter::CItem item;
        item.name = name;
        // Entries keep the file and offset they already have, so Write copies their data straight
        // from the archive and its volumes.
        item.sourcePath = CDisk::ToNative(entry.path);
        item.sourceOffset = entry.offset;
        item.size = entry.size;
        items.push_back(std::move(item));
    }
    CStatus written = WriteAtomically(
        output,
        [&](FILE* out) {
            if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
                return CStatus::Fail();
            // Write gets base, the offset at which the archive starts in the output file.
            if (CStatus packed = CPackWriter::Write(out, base, static_cast<CPackWriter::EFormat>(format), items,
                                                    output.filename().string());
                packed.Failed())
                return packed;
            // The trailer must be the last 4 bytes of the output, after the whole archive.
            std::string trailer = le(static_cast<uint32_t>(base));
            return CStatus::FromFailed(std::fwrite(trailer.data(), 1, 4, out) != 4);
        },
        st.st_mode & 07777);
    if (written.Failed()) {
        const std::string& why = written.Reason();
        Error("could not write " + output.string() + (why.empty() ? "" : ": " + why));
        return kExitFailed;
    }
    std::printf("%s: %zu entries appended at offset %lld\n", output.string().c_str(), items.size(),
                static_cast<long long>(base));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    COptions o;
    // ParseArgs has already printed what was wrong.
    if (ParseArgs(argc, argv, o).Failed())
        return kExitUsage;
    // Archive warnings of the engine's loader go to standard error.
    CScriptLog::Instance().SetCharset(2);
    CScriptLog::Instance().OpenFile("-").Ignore(); // standard error is always there
    int status;
    if (o.command == "create")
        status = Create(o);
    else if (o.command == "list")
        status = List(o);
    else if (o.command == "extract")
        status = Extract(o);
    else if (o.command == "append")
        status = Append(o);
    else {
        std::fputs(kUsage, stderr);
        status = kExitUsage;
    }
    // The log opened above is closed on every path after the command, whatever status it returns.
    CScriptLog::Destroy();
    return status;
}
