/*
 * Lists installed font faces through fontconfig and filters them for two callers. ListFaces
 * queries every face afresh on each call, recording a display name, whether it is scalable
 * TrueType or CFF, its spacing and whether it covers Japanese. Enumerate and ListJapaneseFamilies
 * filter those faces, convert each name to the game's charset through GameName, drop names that
 * cannot be converted, and append the rest to the caller's list.
 */
#include "text/FontEnumerator.h"

#include "base/Charset.h"
#include "base/Multibyte.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>

namespace quorvel {

namespace {

// spacing keeps its proportional default when a face has no FC_SPACING value, because
// FcPatternGetInteger leaves it unchanged then.
struct SFace {
    std::string name;
    bool japanese = false;
    bool trueType = false;
    int spacing = FC_PROPORTIONAL;
};

// The family name a Japanese desktop would show: the "ja" one, else the first.
std::string DisplayName(FcPattern* font)
{
    FcChar8* first = nullptr;
    FcChar8* name = nullptr;
    FcChar8* lang = nullptr;
    // Family names and their languages are parallel lists read at the same index i; the loop ends
    // at the first index without a family.
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        if (i == 0)
            first = name;
        if (FcPatternGetString(font, FC_FAMILYLANG, i, &lang) == FcResultMatch
            && std::strcmp(reinterpret_cast<const char*>(lang), "ja") == 0)
            return reinterpret_cast<const char*>(name);
    }
    // A face with no family yields an empty name, which ListFaces drops.
    return first ? reinterpret_cast<const char*>(first) : std::string();
}

// Every installed face with what the filters look at.
std::vector<SFace> ListFaces()
{
    FcInit();
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_SPACING, FC_FONTFORMAT, FC_OUTLINE, FC_LANG,
                                            static_cast<char*>(nullptr));
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    std::vector<SFace> faces;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        FcBool outline = FcFalse;
        FcPatternGetBool(font, FC_OUTLINE, 0, &outline);
        FcChar8* format = nullptr;
        SFace face;
        // Both TrueType and CFF outlines count, so OpenType faces with CFF outlines pass
        // trueTypeOnly too.
        face.trueType = outline && FcPatternGetString(font, FC_FONTFORMAT, 0, &format) == FcResultMatch
                        && (std::strcmp(reinterpret_cast<const char*>(format), "TrueType") == 0
                            || std::strcmp(reinterpret_cast<const char*>(format), "CFF") == 0);
        // fontconfig orders spacing as proportional < FC_DUAL < FC_MONO < FC_CHARCELL, so
        // Enumerate's "spacing < FC_DUAL" drops only proportional faces.
        FcPatternGetInteger(font, FC_SPACING, 0, &face.spacing);
        FcLangSet* langs = nullptr;
        face.japanese = FcPatternGetLangSet(font, FC_LANG, 0, &langs) == FcResultMatch
                        && FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
        face.name = DisplayName(font);
        if (!face.name.empty())
            faces.push_back(face);
    }
    if (set)
        FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return faces;
}

// A UTF-8 face name in the game's character set; fails when it cannot be written
// there (a name the game cannot write cannot be selected by it either).
CStatus GameName(const std::string& utf8, int charset, std::string& name)
{
    // A UTF-8 game takes the fontconfig name as it is, with no conversion.
    if (charset == CHARSET_UTF8) {
        name = utf8;
        return CStatus::Ok();
    }
    return ConvertCharset(utf8, "UTF-8", CharsetIconvName(charset), name);
}

} // namespace

void CFontEnumerator::Enumerate(std::vector<std::string>& list, int charset, bool skipVertical, bool trueTypeOnly,
                                bool fixedPitchOnly, bool shiftJisOnly)
{
    std::vector<SFace> faces;
    for (SFace& face : ListFaces())
        if (!((trueTypeOnly && !face.trueType) || (fixedPitchOnly && face.spacing < FC_DUAL)
              || (shiftJisOnly && !face.japanese)))
            faces.push_back(face);

    // fontconfig lists in no particular order; a sorted list is stable between runs.
    std::sort(faces.begin(), faces.end(), [](const SFace& a, const SFace& b) { return a.name < b.name; });
    auto add = [&](const std::string& utf8) {
        std::string name;
        if (GameName(utf8, charset, name).Failed())
            return;
        // Several faces of one family (regular, bold) give the same name, and names already in
        // list from earlier calls are also skipped.
        if (std::find(list.begin(), list.end(), name) == list.end())
            list.push_back(name);
    };
    for (const SFace& face : faces) {
        add(face.name);
        // The vertical "@" form follows its plain name directly, so the two stay next to each
        // other in the sorted output.
        if (face.japanese && !skipVertical)
            add("@" + face.name);
    }
}

void CFontEnumerator::ListJapaneseFamilies(std::vector<std::string>& list, int charset, bool monospace, bool vertical)
{
    // Scalable faces that cover Japanese are this system's fonts "with the
    // Shift_JIS character set".
    std::vector<std::string> names;
    for (const SFace& face : ListFaces()) {
        // monospace here needs exactly FC_MONO, stricter than Enumerate's fixedPitchOnly, which
        // also accepts dual-width faces.
        if (!face.trueType || !face.japanese || (monospace && face.spacing != FC_MONO))
            continue;
        std::string name;
        if (GameName(vertical ? "@" + face.name : face.name, charset, name).Succeeded())
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    // Duplicates are removed only within this call's names; entries already in list are not
    // checked.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    list.insert(list.end(), names.begin(), names.end());
}

} // namespace quorvel
