#include "script/Variables.h"

#include <algorithm>
#include <cstring>

namespace quorvel {

namespace {

using Entry = CVariables::Entry;

// The first eight bytes of a name as a big-endian number, zeros past its end.
// Comparing these keys orders names as comparing the names would, except that
// names equal in their first eight bytes need the whole comparison.
uint64_t NameKey(const std::string& name)
{
    unsigned char bytes[8] = {};
    std::memcpy(bytes, name.data(), std::min<size_t>(name.size(), 8));
    uint64_t key = 0;
    for (unsigned char byte : bytes)
        key = key << 8 | byte;
    return key;
}

bool NameLess(const Entry* a, const Entry* b)
{
    const uint64_t ka = NameKey(a->first), kb = NameKey(b->first);
    return ka != kb ? ka < kb : a->first < b->first;
}

// Sorts entries by name. Thousands of names that share their first bytes ("f.",
// "g.") make a plain string sort spend its time in byte comparisons; sorting by
// a numeric key first leaves those for the few names whose keys are equal.
void SortByName(std::vector<const Entry*>& entries)
{
    if (std::is_sorted(entries.begin(), entries.end(), NameLess))
        return; // stores filled from a save come in name order
    std::vector<std::pair<uint64_t, const Entry*>> keyed;
    keyed.reserve(entries.size());
    for (const Entry* entry : entries)
        keyed.emplace_back(NameKey(entry->first), entry);
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second->first < b.second->first;
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        entries[i] = keyed[i].second;
}

} // namespace

CVariables& CVariables::operator=(const CVariables& other)
{
    if (this != &other) {
        m_values = other.m_values;
        ForgetOrder();
    }
    return *this;
}

void CVariables::ForgetOrder()
{
    m_order.clear();
    m_added.clear();
    m_added.reserve(m_values.size());
    for (const auto& entry : m_values)
        m_added.push_back(&entry);
}

const std::vector<const Entry*>& CVariables::Ordered() const
{
    if (m_added.empty())
        return m_order;
    SortByName(m_added);
    if (m_order.empty()) {
        m_order.swap(m_added);
    } else {
        const size_t middle = m_order.size();
        m_order.insert(m_order.end(), m_added.begin(), m_added.end());
        std::inplace_merge(m_order.begin(), m_order.begin() + static_cast<std::ptrdiff_t>(middle), m_order.end(),
                           NameLess);
    }
    m_added.clear();
    return m_order;
}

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
    Own(name).SetInt(n);
}

void CVariables::SetString(const std::string& name, const std::string& text)
{
    Own(name).SetString(text);
}

std::map<std::string, std::string> CVariables::Collect(const std::string& prefix) const
{
    // Names with a common prefix stand together in name order.
    const std::vector<const Entry*>& order = Ordered();
    auto it = std::lower_bound(order.begin(), order.end(), prefix,
                               [](const Entry* entry, const std::string& key) { return entry->first < key; });
    std::map<std::string, std::string> out;
    for (; it != order.end() && (*it)->first.starts_with(prefix); ++it)
        out.emplace_hint(out.end(), (*it)->first, (*it)->second.ToString());
    return out;
}

} // namespace quorvel
