// CVariables: the plain variable store, a hash map from name (a byte string) to
// one CVariant. Reading an undefined name gives 0 or "", setting one creates it.
#pragma once

#include "script/Variant.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorvel {

class CVariables {
public:
    using Entry = std::unordered_map<std::string, CVariant>::value_type;

    CVariables() = default;
    virtual ~CVariables() = default;
    // The name order refers to this store's own entries, so a copy builds its own.
    CVariables(const CVariables& other) : m_values(other.m_values) { ForgetOrder(); }
    CVariables& operator=(const CVariables& other);
    CVariables(CVariables&&) = default;
    CVariables& operator=(CVariables&&) = default;

    // The variant of a defined variable, or null. Variants keep their address
    // while the store grows.
    virtual CVariant* Find(const std::string& name);
    virtual int32_t GetInt(const std::string& name);
    virtual std::string GetString(const std::string& name);
    virtual void SetInt(const std::string& name, int32_t n);
    virtual void SetString(const std::string& name, const std::string& text);

    size_t Size() const { return m_values.size(); }
    // The string form of every variable of this store whose name starts with
    // prefix (all of them for ""), ordered by name.
    std::map<std::string, std::string> Collect(const std::string& prefix) const;
    // Every entry in name order (byte order). The order is kept between calls and
    // only names added since the last call are sorted into it, so a store whose
    // names did not change (the usual case from one save to the next) is not
    // sorted again. Valid until the next change of the store.
    const std::vector<const Entry*>& Ordered() const;

protected:
    // This store's own map, without any lookup rules a subclass adds.
    CVariant* FindOwn(const std::string& name)
    {
        auto it = m_values.find(name);
        return it == m_values.end() ? nullptr : &it->second;
    }
    void Clear()
    {
        m_values.clear();
        m_order.clear();
        m_added.clear();
    }
    // Creates a variable (or finds it) without the rules of a subclass.
    CVariant& Own(const std::string& name)
    {
        auto [it, inserted] = m_values.try_emplace(name);
        if (inserted)
            m_added.push_back(&*it);
        return it->second;
    }
    // As Own, taking the name; false when the name was already there.
    bool AddOwn(std::string&& name, CVariant*& variant)
    {
        auto [it, inserted] = m_values.try_emplace(std::move(name));
        if (inserted)
            m_added.push_back(&*it);
        variant = &it->second;
        return inserted;
    }
    void Reserve(size_t count) { m_values.reserve(count); }

private:
    void ForgetOrder();

    std::unordered_map<std::string, CVariant> m_values;
    // Entries in name order, and those created since it was last brought up to
    // date. Hash map nodes keep their address, so the pointers stay valid until
    // Clear.
    mutable std::vector<const Entry*> m_order;
    mutable std::vector<const Entry*> m_added;
};

} // namespace quorvel
