// CAssetChecker: the files tags name by a literal name, looked up the way the tag
// looks them up. Images (lyc, anime, slider) and rule images (trans type=2) through
// the screen's loader chain: the name, then the name with each loader's
// extension, decoded by the engine's own loaders, so a PNG the loader refuses is
// reported with its reason; a rule image must also be 8-bit greyscale and the size
// of the screen. Sounds through the sound loaders' names; pre-rendered fonts
// (font rendered=1) as FACE_SIZE.rft; video-layer streams (video with an id)
// among loose files only, as the name or the name with ".mja"; movies (video
// without an id) as named. A file found only by ignoring letter case is a
// warning. Each name is looked up once and reported wherever it is named.
#pragma once

#include "diag/LintContext.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorvel {

class CAssetChecker {
public:
    explicit CAssetChecker(SLintContext& context);

    void Check(const SScript& script);

private:
    enum EKind {
        KIND_IMAGE,
        KIND_RULE,
        KIND_SOUND,
        KIND_STREAM,
        KIND_MOVIE,
        KIND_FONT,
        KIND_COUNT
    };
    struct SProblem {
        ELintSeverity severity;
        std::string message; // after the tag's text
    };
    using Problems = std::vector<SProblem>;

    void CheckTag(const SScript& script, size_t index);
    void CheckFont(const SScript& script, int32_t line, const CScriptBlock& block, const char* faceKey,
                   const char* sizeKey);
    void CheckName(const SScript& script, int32_t line, const CScriptBlock& block, const char* attribute, EKind kind);
    void Report(const SScript& script, int32_t line, const std::string& text, const Problems& problems);

    const Problems& Look(EKind kind, const std::string& name);
    Problems LookImage(const std::string& name, bool rule);
    Problems LookSound(const std::string& name);
    Problems LookStream(const std::string& name);
    Problems LookMovie(const std::string& name);
    Problems LookFont(const std::string& fileName);
    // The warning for a file found only without letter case, when it was.
    void NoteCase(const CGameFiles::SFound& found, Problems& problems) const;
    std::string Show(const std::string& gameText) const { return m_context.files.ToDisplay(gameText); }

    SLintContext& m_context;
    std::vector<std::string> m_soundExtensions;
    std::unordered_map<std::string, Problems> m_looked[KIND_COUNT]; // by name, one map per kind
};

} // namespace quorvel
