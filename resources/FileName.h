// CFileName: a '\'-separated path, normalised on construction ("." dropped, ".."
// removes a component), with directory, base name and extension accessors.
// Multibyte characters are stepped over whole with the disk layer's unit rule
// (CPathAuthority's walker), so a trail byte equal to '\' never splits a component.
// A leading ".." is dropped here; names from scripts go through CPathAuthority,
// which refuses them instead.
#pragma once

#include <string>

namespace quorvel {

class CFileName {
public:
    CFileName() = default;
    explicit CFileName(const std::string& path);

    const std::string& GetFullPath() const { return m_path; }
    std::string GetDirectory() const;
    std::string GetDirectoryWithSeparator() const;
    std::string GetBaseName() const;
    std::string GetExtension() const;
    std::string GetPathWithoutExtension() const;

    static std::string Normalize(const std::string& path);

    // Index of the last separator that is not a trail byte, or npos.
    static size_t FindLastSeparator(const std::string& path);

    static constexpr char kSeparator = '\\';

private:
    std::string m_path;
};

} // namespace quorvel
