/*
 * Collects lint findings and prints them in two forms. Add, Error and Warning append to one vector
 * in the order checks find faults. Finish must run before WriteText or WriteJson, because both
 * print the vector exactly as stored. Finish sorts the findings by file and line and drops repeats
 * within a line. Text output passes names and messages through PrintableText, and JSON output
 * passes them through JsonString.
 */
#include "diag/LintReport.h"

#include "base/Multibyte.h"
#include "base/Text.h"

#include <algorithm>

namespace quorvel {

std::string WithEngineMessage(const std::string& english, const std::string& engineUtf8)
{
    // An empty engine message gives the English text alone, with no empty "()".
    if (engineUtf8.empty())
        return english;
    return english + " (" + engineUtf8 + ")";
}

void CLintReport::Add(const std::string& file, int32_t line, ELintSeverity severity, const std::string& message)
{
    m_findings.push_back({file, line, severity, message});
}

void CLintReport::Finish()
{
    std::stable_sort(m_findings.begin(), m_findings.end(), [](const SLintFinding& a, const SLintFinding& b) {
        return a.file != b.file ? a.file < b.file : a.line < b.line;
    });
    // A file reached from several places may be looked at more than once; within
    // one file and line the same finding is kept once, wherever it stands.
    std::vector<SLintFinding> kept;
    kept.reserve(m_findings.size());
    // Index in kept where the current file-and-line group begins. After the sort, a repeat can
    // only sit inside that group, so the search for one scans the group alone.
    size_t lineStart = 0;
    for (SLintFinding& f : m_findings) {
        // A new file or line starts a new group. For example, if kept holds a:3 X and a:3 Y and
        // the next finding is a:4, lineStart becomes 2.
        if (!kept.empty() && (kept.back().file != f.file || kept.back().line != f.line))
            lineStart = kept.size();
        bool seen = false;
        for (size_t i = lineStart; i < kept.size() && !seen; ++i)
            seen = kept[i].severity == f.severity && kept[i].message == f.message;
        if (!seen)
            kept.push_back(std::move(f));
    }
    m_findings = std::move(kept);
}

bool CLintReport::HasErrors() const
{
    // True when any error is present. Warnings alone give false. The answer is the same before and
    // after Finish, since a repeat is dropped only when an identical one stays.
    return std::any_of(m_findings.begin(), m_findings.end(),
                       [](const SLintFinding& f) { return f.severity == LINT_ERROR; });
}

void CLintReport::WriteText(FILE* out) const
{
    // Names in messages come from the game's files: shown so the terminal takes no
    // byte of them as a command.
    for (const SLintFinding& f : m_findings)
        std::fprintf(out, "%s:%d: %s: %s\n", PrintableText(f.file).c_str(), static_cast<int>(f.line),
                     f.severity == LINT_ERROR ? "error" : "warning", PrintableText(f.message).c_str());
}

void CLintReport::WriteJson(FILE* out) const
{
    // Prints one JSON object per line with the keys in a fixed order. Severity is a fixed word;
    // file and message are escaped literals.
    for (const SLintFinding& f : m_findings)
        std::fprintf(out, "{\"file\":%s,\"line\":%d,\"severity\":\"%s\",\"message\":%s}\n", JsonString(f.file).c_str(),
                     static_cast<int>(f.line), f.severity == LINT_ERROR ? "error" : "warning",
                     JsonString(f.message).c_str());
}

std::string CLintReport::JsonString(const std::string& text)
{
    std::string out = "\"";
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // A valid UTF-8 sequence is copied whole. A byte that starts no valid sequence becomes the
        // three bytes of U+FFFD, and the scan goes on from the next byte, so each bad byte gives
        // one replacement.
        if (c >= 0x80) {
            if (size_t n = Utf8SequenceLength(p, end)) {
                out.append(p, n);
                p += n;
            } else {
                out += "\xEF\xBF\xBD";
                ++p;
            }
            continue;
        }
        ++p;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

} // namespace quorvel
