#include "script/QelVariables.h"

namespace quorvel {

CVariant* CQelVariables::Find(const std::string& name)
{
    if (!m_scopes.empty()) {
        if (CVariant* local = m_scopes.back()->FindOwn(name))
            return local;
    }
    return FindOwn(name);
}

int32_t CQelVariables::GetInt(const std::string& name)
{
    CVariant* v = Find(name);
    return v ? v->GetInt() : 0;
}

std::string CQelVariables::GetString(const std::string& name)
{
    CVariant* v = Find(name);
    return v ? v->GetString() : std::string();
}

void CQelVariables::MarkChanged(const std::string& name)
{
    if (name.size() >= 2 && name[1] == '.') {
        if (name[0] == 'g')
            m_globalChanged = true;
        else if (name[0] == 's')
            m_systemChanged = true;
    }
}

void CQelVariables::SetInt(const std::string& name, int32_t n)
{
    CVariant* current = FindOwn(name);
    if (current && current->GetInt() == n)
        return;
    MarkChanged(name);
    if (current)
        current->SetInt(n);
    else
        CVariables::SetInt(name, n);
}

void CQelVariables::SetString(const std::string& name, const std::string& text)
{
    CVariant* current = FindOwn(name);
    if (current && current->GetString() == text)
        return;
    MarkChanged(name);
    if (current)
        current->SetString(text);
    else
        CVariables::SetString(name, text);
}

bool CQelVariables::TakeGlobalChanged()
{
    bool changed = m_globalChanged;
    m_globalChanged = false;
    return changed;
}

bool CQelVariables::TakeSystemChanged()
{
    bool changed = m_systemChanged;
    m_systemChanged = false;
    return changed;
}

void CQelVariables::PushScope()
{
    auto scope = std::make_unique<CQelVariables>(GetCharset());
    scope->SetQuotes(GetQuotes());
    m_scopes.push_back(std::move(scope));
}

void CQelVariables::PopScope()
{
    if (!m_scopes.empty())
        m_scopes.pop_back();
}

CQelVariables* CQelVariables::TopScope()
{
    return m_scopes.empty() ? nullptr : m_scopes.back().get();
}

} // namespace quorvel
