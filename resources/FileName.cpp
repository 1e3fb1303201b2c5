/*
 * Normalises '\'-separated paths once at construction, then slices the stored path at its last
 * separator and, within the last component, at its last dot; both searches go through
 * CPathAuthority::FindLast.
 */
#include "resources/FileName.h"

#include "resources/PathAuthority.h"

#include <vector>

namespace quorvel {

CFileName::CFileName(const std::string& path) : m_path(Normalize(path)) {}

size_t CFileName::FindLastSeparator(const std::string& path)
{
    return CPathAuthority::FindLast(path, "\\");
}

std::string CFileName::Normalize(const std::string& path)
{
    std::vector<std::string> components = CPathAuthority::Split(path, "\\");
    // An empty last component means the path ended with a separator.
    bool trailing = !path.empty() && components.back().empty();
    if (trailing)
        components.pop_back();
    // For "a\.\b\..\c\" the parts kept are a and c, and the trailing separator is put back, giving
    // "a\c\"; a ".." with nothing before it is dropped, so "..\a" becomes "a".
    std::vector<std::string> parts;
    for (std::string& part : components) {
        if (part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(std::move(part));
    }

    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += kSeparator;
        out += parts[i];
    }
    if (trailing)
        out += kSeparator;
    return out;
}

std::string CFileName::GetDirectory() const
{
    size_t sep = FindLastSeparator(m_path);
    // For "a\b\c.txt" this is "a\b"; a path without a separator has no directory.
    return sep == std::string::npos ? std::string() : m_path.substr(0, sep);
}

std::string CFileName::GetDirectoryWithSeparator() const
{
    std::string dir = GetDirectory();
    // An empty directory stays empty, so GetPathWithoutExtension gets no leading separator.
    return dir.empty() ? dir : dir + kSeparator;
}

static std::string LastComponent(const std::string& path)
{
    size_t sep = CFileName::FindLastSeparator(path);
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

// Position of the last '.' in a component, stepping over multibyte characters.
static size_t FindLastDot(const std::string& name)
{
    return CPathAuthority::FindLast(name, ".");
}

std::string CFileName::GetBaseName() const
{
    std::string last = LastComponent(m_path);
    size_t dot = FindLastDot(last);
    // Only the last dot counts: "c.tar.gz" has base name "c.tar" and extension "gz"; with no dot
    // the extension is empty.
    return dot == std::string::npos ? last : last.substr(0, dot);
}

std::string CFileName::GetExtension() const
{
    std::string last = LastComponent(m_path);
    size_t dot = FindLastDot(last);
    return dot == std::string::npos ? std::string() : last.substr(dot + 1);
}

std::string CFileName::GetPathWithoutExtension() const
{
    return GetDirectoryWithSeparator() + GetBaseName();
}

} // namespace quorvel
