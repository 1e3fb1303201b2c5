/*
 * Checks the file names that script tags give against the game's files, following the engine's own
 * lookup rules, and files a lint report for each name that would fail or only work by luck. Check
 * walks the parsed blocks. CheckTag picks the attributes to test by tag name, and CheckName or
 * CheckFont turns them into a name and a kind. Look answers from a per-kind cache or runs the
 * matching Look* method. Report adds each problem to the shared context's report with the script's
 * name and line. The constructor fills the sound extension list that LookSound depends on.
 */
#include "diag/AssetChecker.h"

#include "base/Limits.h"
#include "base/Saturate.h"
#include "display/GraphicLoaders.h"
#include "display/Jpg.h"
#include "display/Png.h"
#include "display/Surface.h"
#include "resources/PackFile.h"
#include "sound/SoundLoaders.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace quorvel {

namespace {

const char kNotFoundOrRefused[] = "指定されたファイルは見つからないか、非対応形式です。";
const char kNotFound[] = "指定されたファイルは見つかりません。";

// "x, nor with .png or .jpg added": the names a lookup tried.
std::string Tried(const std::string& name, const std::vector<std::string>& extensions)
{
    // Builds the tail of a "no such" message; for extensions {"png", "jpg"} the loop yields "x,
    // nor with .png or .jpg added", and for {"a", "b", "c"} it yields ".a, .b or .c".
    std::string text = name + ", nor with ";
    for (size_t i = 0; i < extensions.size(); ++i)
        text += (i == 0 ? "." : i + 1 == extensions.size() ? " or ." : ", .") + extensions[i];
    return text + " added";
}

// Why the engine's loaders refuse a file: the reason of the loader its first
// bytes belong to.
std::string RefusalReason(const CGameFiles::SFound& found, const CPng& png, const CJpg& jpg)
{
    // Zeroed so that a short read leaves no stray bytes; the PNG test needs all eight bytes read,
    // the JPEG test only two.
    char head[8] = {};
    CQelPackFile file;
    // Open returns non-zero on failure, a convention LookImage relies on too.
    if (file.Open(found.engineName))
        return "it cannot be opened";
    const size_t got = file.Read(head, sizeof head);
    if (got == sizeof head && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0)
        return "the PNG loader refuses it: " + png.GetLastError();
    if (got >= 2 && static_cast<unsigned char>(head[0]) == 0xFF && static_cast<unsigned char>(head[1]) == 0xD8)
        return "the JPEG loader refuses it: " + jpg.GetLastError();
    return "it is neither a PNG nor a JPEG image";
}

} // namespace

// Concatenates each default sound loader's extensions in loader order, which is the order
// LookSound tries them in.
CAssetChecker::CAssetChecker(SLintContext& context) : m_context(context)
{
    // The names the engine's sound loaders try, in their order.
    auto loaders = CSoundLoaders::CreateDefault(std::make_shared<CQelPackFileFactory>());
    std::vector<std::string> extensions;
    for (const auto& loader : loaders->Loaders()) {
        loader->Extensions(extensions);
        m_soundExtensions.insert(m_soundExtensions.end(), extensions.begin(), extensions.end());
    }
}

void CAssetChecker::Check(const SScript& script)
{
    // A script with no parsed blocks has nothing to check.
    if (!script.blocks)
        return;
    // Only tag blocks can name files; the index is passed on so that CheckTag can find the block's
    // start line.
    for (size_t i = 0; i < script.blocks->size(); ++i)
        if ((*script.blocks)[i].kind == CScriptBlock::KIND_TAG)
            CheckTag(script, i);
}

void CAssetChecker::CheckTag(const SScript& script, size_t index)
{
    // The tags that name files, by name, so that one look tells for every tag.
    enum EFileTag {
        FILE_TAG_IMAGE,
        FILE_TAG_SLIDER,
        FILE_TAG_TRANS,
        FILE_TAG_SOUND,
        FILE_TAG_VIDEO,
        FILE_TAG_FONT,
    };
    // Built once. A tag name missing from the table is skipped before its line is even computed.
    static const std::unordered_map<std::string, EFileTag> kTags = {
        {"lyc", FILE_TAG_IMAGE},    {"anime", FILE_TAG_IMAGE},  {"slider", FILE_TAG_SLIDER},
        {"trans", FILE_TAG_TRANS},  {"splay", FILE_TAG_SOUND},  {"sfadein", FILE_TAG_SOUND},
        {"sxfade", FILE_TAG_SOUND}, {"seplay", FILE_TAG_SOUND}, {"sefadein", FILE_TAG_SOUND},
        {"voice", FILE_TAG_SOUND},  {"video", FILE_TAG_VIDEO},  {"font", FILE_TAG_FONT},
    };
    const CScriptBlock& block = (*script.blocks)[index];
    auto tag = kTags.find(block.name);
    if (tag == kTags.end())
        return;
    const int32_t line = script.StartLine(index);
    switch (tag->second) {
    case FILE_TAG_IMAGE:
        // The last frame of an animation names no image.
        if (block.name == "anime" && block.Get("mode") == "end")
            break;
        CheckName(script, line, block, "file", KIND_IMAGE);
        CheckName(script, line, block, "mask", KIND_IMAGE);
        break;
    case FILE_TAG_SLIDER:
        CheckName(script, line, block, "background_path", KIND_IMAGE);
        CheckName(script, line, block, "controller_path", KIND_IMAGE);
        break;
    case FILE_TAG_TRANS:
        // Only a trans of type "2" has its rule attribute checked; other types ignore it here.
        if (block.Get("type") == "2")
            CheckName(script, line, block, "rule", KIND_RULE);
        break;
    case FILE_TAG_SOUND:
        CheckName(script, line, block, "file", KIND_SOUND);
        break;
    case FILE_TAG_VIDEO:
        // A video tag with an id is checked as a loose-file stream, one without as a movie.
        CheckName(script, line, block, "file", block.Has("id") ? KIND_STREAM : KIND_MOVIE);
        break;
    case FILE_TAG_FONT:
        // The main and ruby fonts are checked independently, each with its own size attribute.
        CheckFont(script, line, block, "face", "size");
        CheckFont(script, line, block, "rubyface", "rubysize");
        break;
    }
}

void CAssetChecker::CheckName(const SScript& script, int32_t line, const CScriptBlock& block, const char* attribute,
                              EKind kind)
{
    // A tag without the attribute is reported as such by the tag check.
    const std::string& name = block.Get(attribute);
    // Get is called before Has, so it must return something even when the attribute is missing;
    // both a missing attribute and a value IsLiteral rejects end the check here.
    if (!block.Has(attribute) || !IsLiteral(name))
        return;
    const Problems& problems = Look(kind, name);
    if (!problems.empty())
        Report(script, line, "[" + Show(block.name) + " " + attribute + "=" + Show(name) + "] ", problems);
}

void CAssetChecker::CheckFont(const SScript& script, int32_t line, const CScriptBlock& block, const char* faceKey,
                              const char* sizeKey)
{
    // Only a tag that says all three is known to pick a pre-rendered font: the
    // others take what earlier tags set, which depends on the way the game went.
    if (!block.Has("rendered") || !block.Has(faceKey) || !block.Has(sizeKey))
        return;
    const std::string& rendered = block.Get("rendered");
    const std::string& face = block.Get(faceKey);
    const std::string& size = block.Get(sizeKey);
    // A rendered value that parses to 0 means there is nothing to look up.
    if (!IsLiteral(rendered) || !IsLiteral(face) || !IsLiteral(size) || ParseInt32Saturated(rendered) == 0)
        return;
    // The file name CFontRenderer makes, with the size as the font tag holds it.
    const int32_t held = std::clamp<int32_t>(ParseInt32Saturated(size), 0, int32_t(kMaxFontSize));
    const std::string file = face + "_" + std::to_string(held) + ".rft";
    // LookFont tries this name and then the name with a further ".rft", for example
    // "Gothic_24.rft.rft".
    const Problems& problems = Look(KIND_FONT, file);
    if (!problems.empty())
        Report(script, line,
               "[font " + std::string(faceKey) + "=" + Show(face) + " " + sizeKey + "=" + Show(size)
                   + " rendered=" + Show(rendered) + "] ",
               problems);
}

void CAssetChecker::Report(const SScript& script, int32_t line, const std::string& text, const Problems& problems)
{
    // One report entry per problem, all sharing the same tag prefix and line.
    for (const SProblem& problem : problems)
        m_context.report.Add(script.display, line, problem.severity, text + problem.message);
}

const CAssetChecker::Problems& CAssetChecker::Look(EKind kind, const std::string& name)
{
    // The cache is split by kind, because the same name checked as an image and as a rule can give
    // different problems. A name used on many lines is looked up once but reported on each of
    // those lines.
    auto& looked = m_looked[kind];
    auto it = looked.find(name);
    if (it != looked.end())
        return it->second;
    Problems problems;
    // A name refused for leaving the game folder gets this single error whatever its kind.
    if (m_context.files.Find(name).where == CGameFiles::WHERE_REFUSED) {
        problems.push_back({LINT_ERROR, "the name leaves the game folder, and the engine refuses it"});
    } else {
        switch (kind) {
        case KIND_IMAGE:
        case KIND_RULE:
            problems = LookImage(name, kind == KIND_RULE);
            break;
        case KIND_SOUND:
            problems = LookSound(name);
            break;
        case KIND_STREAM:
            problems = LookStream(name);
            break;
        case KIND_MOVIE:
            problems = LookMovie(name);
            break;
        case KIND_FONT:
            problems = LookFont(name);
            break;
        case KIND_COUNT:
            break;
        }
    }
    return looked.emplace(name, std::move(problems)).first->second;
}

void CAssetChecker::NoteCase(const CGameFiles::SFound& found, Problems& problems) const
{
    // Only a loose file matched without regard to letter case earns a warning; exact matches and
    // archive entries add nothing.
    if (found.where == CGameFiles::WHERE_LOOSE_NO_CASE)
        problems.push_back({LINT_WARNING, "finds " + found.display
                                              + " only by ignoring letter case: that works on a case-insensitive "
                                                "disk, but breaks inside an archive and on a case-sensitive one"});
}

CAssetChecker::Problems CAssetChecker::LookImage(const std::string& name, bool rule)
{
    // The candidates of CGraphicLoaders::loadFile: the name itself (the loaders of
    // its extension first), then the name with each loader's extensions.
    CPng png;
    CJpg jpg;
    std::vector<IGraphicLoader*> loaders = {&png, &jpg};
    struct SCandidate {
        std::string name;
        std::vector<IGraphicLoader*> loaders;
    };
    std::vector<SCandidate> candidates;
    std::vector<std::string> extensions;
    const std::string ownExtension = GetImageExtension(name);
    candidates.push_back({name, {}});
    // The name as given tries the loaders that list its own extension first, then the rest. For
    // example, if only the JPEG loader lists the extension, JPEG is tried before PNG.
    for (bool matching : {true, false}) {
        for (IGraphicLoader* loader : loaders) {
            loader->getExtensions(extensions);
            const bool lists = std::find(extensions.begin(), extensions.end(), ownExtension) != extensions.end();
            if (lists == matching)
                candidates.front().loaders.push_back(loader);
        }
    }
    std::vector<std::string> added;
    // Then one candidate per extension of each loader, tried with that loader only. added gathers
    // the same extensions for the not-found message.
    for (IGraphicLoader* loader : loaders) {
        loader->getExtensions(extensions);
        for (const std::string& extension : extensions) {
            candidates.push_back({name + "." + extension, {loader}});
            added.push_back(extension);
        }
    }

    Problems problems;
    std::string refused;
    for (const SCandidate& candidate : candidates) {
        // Candidates are taken in order; the first that exists and loads decides the result, and
        // the loop returns there.
        const CGameFiles::SFound& found = m_context.files.Find(candidate.name);
        if (!found.Exists())
            continue;
        CSurface surface;
        bool loaded = false;
        for (IGraphicLoader* loader : candidate.loaders) {
            CQelPackFile file;
            // If the file cannot be opened, no further loaders are tried for this candidate.
            if (file.Open(found.engineName))
                break;
            // load returns false on success.
            if (!loader->load(&surface, file)) {
                loaded = true;
                break;
            }
        }
        if (!loaded) {
            // Only the first refusal is kept, and the search moves on to the next candidate.
            if (refused.empty())
                refused = "the image " + found.display + " cannot be loaded: " + RefusalReason(found, png, jpg);
            continue;
        }
        // The letter-case warning concerns only the file that actually loaded.
        NoteCase(found, problems);
        if (rule) {
            const int32_t width = m_context.files.ScreenWidth();
            const int32_t height = m_context.files.ScreenHeight();
            const char* engine = "エクスターナルトランジション用のルール画像のサイズがスクリーンと一致していないか、"
                                 "またはフォーマットが8bitグレースケールではありません。";
            // Both rule checks can fire for the same image, giving two errors.
            if (surface.getWidth() != width || surface.getHeight() != height)
                problems.push_back(
                    {LINT_ERROR, WithEngineMessage("the rule image is " + std::to_string(surface.getWidth()) + "x"
                                                       + std::to_string(surface.getHeight())
                                                       + ", but the screen (system.ini WIDTH and "
                                                         "HEIGHT) is "
                                                       + std::to_string(width) + "x" + std::to_string(height),
                                                   engine)});
            if (surface.getFormat() != SURFACE_FORMAT_GREY)
                problems.push_back(
                    {LINT_ERROR, WithEngineMessage("the rule image is not an 8-bit greyscale image", engine)});
        }
        return problems;
    }
    // A non-empty refused means some candidate existed but none loaded, and that reason replaces
    // the not-found text.
    problems.push_back(
        {LINT_ERROR, WithEngineMessage(refused.empty() ? "no such image: " + Tried(Show(name), added) : refused,
                                       kNotFoundOrRefused)});
    return problems;
}

CAssetChecker::Problems CAssetChecker::LookSound(const std::string& name)
{
    // CSoundLoaders::LoadByName: the name, and when it does not open the name with
    // each loader's extension.
    Problems problems;
    // i runs one past the list: i = 0 is the bare name and i = k adds extension k-1, so two
    // extensions give three candidates.
    for (size_t i = 0; i <= m_soundExtensions.size(); ++i) {
        const std::string candidate = i == 0 ? name : name + "." + m_soundExtensions[i - 1];
        const CGameFiles::SFound& found = m_context.files.Find(candidate);
        if (found.Exists()) {
            NoteCase(found, problems);
            return problems;
        }
    }
    problems.push_back(
        {LINT_ERROR, WithEngineMessage("no such sound: " + Tried(Show(name), m_soundExtensions), kNotFoundOrRefused)});
    return problems;
}

CAssetChecker::Problems CAssetChecker::LookStream(const std::string& name)
{
    // A video layer reads its stream from disk as it plays: loose files only.
    Problems problems;
    // Loose files are searched first. Finding the name only in an archive on the second pass gives
    // a specific error rather than "no such stream".
    for (const std::string& candidate : {name, name + ".mja"}) {
        const CGameFiles::SFound& found = m_context.files.FindLoose(candidate);
        if (found.Exists()) {
            NoteCase(found, problems);
            return problems;
        }
    }
    for (const std::string& candidate : {name, name + ".mja"}) {
        const CGameFiles::SFound& found = m_context.files.Find(candidate);
        if (found.Exists()) {
            problems.push_back(
                {LINT_ERROR, WithEngineMessage(found.display
                                                   + " is inside an archive, but a video layer reads its stream "
                                                     "from a loose file only",
                                               kNotFound)});
            return problems;
        }
    }
    problems.push_back(
        {LINT_ERROR,
         WithEngineMessage("no such stream among the loose files: " + Tried(Show(name), {"mja"}), kNotFound)});
    return problems;
}

CAssetChecker::Problems CAssetChecker::LookMovie(const std::string& name)
{
    Problems problems;
    // The movie name is looked up exactly as written, with no extension tried.
    const CGameFiles::SFound& found = m_context.files.Find(name);
    if (found.Exists())
        NoteCase(found, problems);
    else
        problems.push_back({LINT_ERROR, "no such movie (the name is used as it is, without an extension added)"});
    return problems;
}

CAssetChecker::Problems CAssetChecker::LookFont(const std::string& fileName)
{
    // CRenderedFontFile::Open: the name, then the name with ".rft".
    Problems problems;
    // The name as given, then with ".rft" appended; the first that exists wins.
    for (const std::string& candidate : {fileName, fileName + ".rft"}) {
        const CGameFiles::SFound& found = m_context.files.Find(candidate);
        if (found.Exists()) {
            NoteCase(found, problems);
            return problems;
        }
    }
    // The error carries the engine's own message text for the same failure.
    problems.push_back({LINT_ERROR, WithEngineMessage("no pre-rendered font " + Show(fileName),
                                                      "フォントファイル " + Show(fileName) + " が開けません")});
    return problems;
}

} // namespace quorvel
