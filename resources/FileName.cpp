#include "resources/FileName.h"

#include "base/Multibyte.h"

#include <vector>

namespace quorvel {

CFileName::CFileName(const std::string& path)
    : m_path(Normalize(path))
{
}

size_t CFileName::FindLastSeparator(const std::string& path)
{
    size_t last = std::string::npos;
    const char* begin = path.data();
    const char* end = begin + path.size();
    for (const char* p = begin; p < end;) {
        if (*p == kSeparator)
            last = static_cast<size_t>(p - begin);
        p += PathUnitLength(p, end);
    }
    return last;
}

std::string CFileName::Normalize(const std::string& path)
{
    std::vector<std::string> parts;
    std::string current;
    const char* p = path.data();
    const char* end = p + path.size();
    auto flush = [&parts](const std::string& part) {
        if (part == ".")
            return;
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            return;
        }
        parts.push_back(part);
    };
    while (p < end) {
        size_t n = PathUnitLength(p, end);
        if (n == 1 && *p == kSeparator) {
            flush(current);
            current.clear();
        } else {
            current.append(p, n);
        }
        p += n;
    }
    // The last component follows the same rule; an empty one means the path
    // ended with a separator.
    bool trailing = current.empty() && !path.empty();
    if (!trailing)
        flush(current);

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
    return sep == std::string::npos ? std::string() : m_path.substr(0, sep);
}

std::string CFileName::GetDirectoryWithSeparator() const
{
    std::string dir = GetDirectory();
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
    size_t last = std::string::npos;
    const char* begin = name.data();
    const char* end = begin + name.size();
    for (const char* p = begin; p < end;) {
        if (*p == '.')
            last = static_cast<size_t>(p - begin);
        p += PathUnitLength(p, end);
    }
    return last;
}

std::string CFileName::GetBaseName() const
{
    std::string last = LastComponent(m_path);
    size_t dot = FindLastDot(last);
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
