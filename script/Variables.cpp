#include "script/Variables.h"

namespace quorvel {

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
    std::map<std::string, std::string> out;
    for (const auto& [name, value] : m_values)
        if (name.compare(0, prefix.size(), prefix) == 0)
            out.emplace(name, value.ToString());
    return out;
}

std::map<std::string, std::string> CVariables::CollectExcept(std::initializer_list<const char*> prefixes) const
{
    std::map<std::string, std::string> out;
    for (const auto& [name, value] : m_values) {
        bool excluded = false;
        for (const char* prefix : prefixes)
            if (name.rfind(prefix, 0) == 0)
                excluded = true;
        if (!excluded)
            out.emplace(name, value.ToString());
    }
    return out;
}

} // namespace quorvel
