#include "script/Variables.h"

#include <algorithm>
#include <vector>

namespace quorvel {

namespace {

using Entry = std::unordered_map<std::string, CVariant>::value_type;

// The entries in name order as a map. Sorting the pointers first and building
// the map from its end costs far less than inserting from the hash order, which
// matters for the thousands of variables a save collects.
std::map<std::string, std::string> Sorted(std::vector<const Entry*>& entries)
{
    std::sort(entries.begin(), entries.end(), [](const Entry* a, const Entry* b) { return a->first < b->first; });
    std::map<std::string, std::string> out;
    for (const Entry* entry : entries)
        out.emplace_hint(out.end(), entry->first, entry->second.ToString());
    return out;
}

} // namespace

CVariant* CVariables::Find(const std::string& name)
{
    return FindOwn(name);
}

int32_t CVariables::GetInt(const std::string& name)
{
    CVariant* v = Find(name);
    return v ? v->GetInt() : 0;
}

std::string CVariables::GetString(const std::string& name)
{
    CVariant* v = Find(name);
    return v ? v->GetString() : std::string();
}

void CVariables::SetInt(const std::string& name, int32_t n)
{
    m_values[name].SetInt(n);
}

void CVariables::SetString(const std::string& name, const std::string& text)
{
    m_values[name].SetString(text);
}

std::map<std::string, std::string> CVariables::Collect(const std::string& prefix) const
{
    std::vector<const Entry*> entries;
    for (const auto& entry : m_values)
        if (entry.first.compare(0, prefix.size(), prefix) == 0)
            entries.push_back(&entry);
    return Sorted(entries);
}

std::map<std::string, std::string> CVariables::CollectExcept(std::initializer_list<const char*> prefixes) const
{
    std::vector<const Entry*> entries;
    for (const auto& entry : m_values) {
        bool excluded = false;
        for (const char* prefix : prefixes)
            if (entry.first.rfind(prefix, 0) == 0)
                excluded = true;
        if (!excluded)
            entries.push_back(&entry);
    }
    return Sorted(entries);
}

} // namespace quorvel
