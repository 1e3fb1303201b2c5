#include "script/QelVariables.h"

#include "resources/Serializer.h"

#include <algorithm>
#include <set>
#include <string_view>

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
    auto scope = std::make_shared<CQelVariables>(GetCharset());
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

// One entry of the saved scope stack: written as a whole store, read back as
// quote characters and variables only.
class CQelVariables::CScopeRecord : public ISerializable {
public:
    void Serialize(CSerializer& s) const override
    {
        if (scope)
            scope->Serialize(s);
    }
    void Deserialize(CSerializer& s) override
    {
        scope = std::make_shared<CQelVariables>();
        scope->RestoreValues(s);
    }

    std::shared_ptr<CQelVariables> scope;
};

void CQelVariables::Serialize(CSerializer& s) const
{
    const std::string& quotes = GetQuotes();
    s.Write(std::set<char>(quotes.begin(), quotes.end()), 1);
    WriteValues(s, 2);
    std::vector<CScopeRecord> scopes(m_scopes.size());
    for (size_t i = 0; i < m_scopes.size(); ++i)
        scopes[i].scope = m_scopes[i];
    s.Write(scopes, 3);
}

void CQelVariables::RestoreValues(CSerializer& s)
{
    std::set<char> quotes;
    if (s.Read(quotes, 1))
        SetQuotes(std::string(quotes.begin(), quotes.end()));
    // Read pair by pair (a map's encoding) straight into the store; of equal
    // names the first stays, as a map would keep it. Room is made ahead only for
    // as many pairs as the bytes can hold (eight bytes each at least), and never
    // for more than a game plausibly has; past that the store grows as it fills.
    constexpr size_t kMostReserved = size_t(1) << 20;
    uint32_t count = 0;
    (void)s.ReadCount(count, 2); // an absent field leaves the store empty
    Clear();
    Reserve(std::min<size_t>({count, s.GetRemaining() / 8, kMostReserved}));
    std::string name, value;
    for (uint32_t i = 0; i < count; ++i) {
        if (s.ReadElement(name).Failed() || s.ReadElement(value).Failed())
            break;
        MarkChanged(name);
        CVariant* variant = nullptr;
        if (AddOwn(std::move(name), variant))
            variant->SetString(value);
        name.clear();
    }
}

void CQelVariables::WriteValues(CSerializer& s, int32_t field) const
{
    // Written as a map of strings in name order, without building one: each
    // variable is visited once, its name and text written where they are. The
    // prefixes left out stand together in name order, so their ranges give the count.
    const std::vector<const Entry*>& order = Ordered();
    size_t unsaved = 0;
    for (const char* prefix : {"g.", "s.", "t."}) {
        auto from = std::lower_bound(order.begin(), order.end(), prefix,
                                     [](const Entry* entry, const char* key) { return entry->first < key; });
        while (from != order.end() && IsUnsaved((*from)->first) && (*from)->first[0] == prefix[0]) {
            ++unsaved;
            ++from;
        }
    }
    s.WriteCount(order.size() - unsaved, field);
    char digits[CVariant::kDigitsRoom];
    // The entries lie wherever the hash map put them; fetching a few ahead hides
    // most of the wait for memory.
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i + kAhead < order.size()) {
            const char* next = reinterpret_cast<const char*>(order[i + kAhead]);
            __builtin_prefetch(next);
            __builtin_prefetch(next + 64);
        }
        const Entry* entry = order[i];
        if (IsUnsaved(entry->first))
            continue;
        s.WriteStringPair(entry->first, entry->second.View(digits));
    }
}

bool CQelVariables::IsUnsaved(const std::string& name)
{
    return name.size() >= 2 && name[1] == '.' && (name[0] == 'g' || name[0] == 's' || name[0] == 't');
}

void CQelVariables::CCheck::Deserialize(CSerializer& s)
{
    std::set<char> quotes;
    s.Read(quotes, 1);
    uint32_t count = 0;
    (void)s.ReadCount(count, 2);
    std::string text;
    for (uint64_t i = 0; i < uint64_t(count) * 2; ++i)
        if (s.ReadElement(text).Failed())
            break;
    if (!m_withScopes)
        return;
    // A saved scope is read back as quote characters and variables only.
    uint32_t scopes = 0;
    (void)s.ReadCount(scopes, 3);
    CCheck scope(false);
    for (uint32_t i = 0; i < scopes; ++i)
        if (s.ReadElement(scope).Failed())
            break;
}

void CQelVariables::Deserialize(CSerializer& s)
{
    RestoreValues(s);
    std::vector<CScopeRecord> records;
    s.Read(records, 3);
    m_scopes.clear();
    for (CScopeRecord& record : records) {
        if (!record.scope)
            record.scope = std::make_shared<CQelVariables>();
        record.scope->SetCharset(GetCharset());
        m_scopes.push_back(std::move(record.scope));
    }
}

} // namespace quorvel
