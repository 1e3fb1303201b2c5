// CFontEnumerator: the list of installed font faces, for the scripts' font list and
// the log window. Faces come from fontconfig, one name per family (the Japanese
// name where the family has one, as a Japanese desktop shows it), converted to the
// game's character set; every Japanese face is also offered in its vertical form,
// "@" + name. The var tag's font list is the Japanese-only selection of it.
#pragma once

#include <string>
#include <vector>

namespace quorvel {

class CFontEnumerator {
public:
    // Appends, once each, the faces passing the filters: vertical "@" faces are
    // left out with skipVertical; trueTypeOnly keeps scalable TrueType/OpenType
    // faces; fixedPitchOnly keeps monospaced and dual-width (CJK) faces;
    // shiftJisOnly keeps faces covering Japanese.
    static void Enumerate(std::vector<std::string>& list, int charset, bool skipVertical, bool trueTypeOnly,
                          bool fixedPitchOnly, bool shiftJisOnly);
    // The scripts' font list: the families of scalable faces covering Japanese,
    // sorted, each once; monospaced ones only with monospace; with vertical only
    // their "@" names, otherwise only the plain names.
    static void ListJapaneseFamilies(std::vector<std::string>& list, int charset, bool monospace, bool vertical);
};

} // namespace quorvel
