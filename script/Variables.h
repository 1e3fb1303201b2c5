// CVariables: the plain variable store, a hash map from name (a byte string) to
// one CVariant. Reading an undefined name gives 0 or "", setting one creates it.
#pragma once

#include "script/Variant.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

namespace quorvel {

class CVariables {
public:
    CVariables() = default;
    virtual ~CVariables() = default;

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
    // As Collect, for every name that starts with none of the given prefixes.
    std::map<std::string, std::string> CollectExcept(std::initializer_list<const char*> prefixes) const;

protected:
    // This store's own map, without any lookup rules a subclass adds.
    CVariant* FindOwn(const std::string& name)
    {
        auto it = m_values.find(name);
        return it == m_values.end() ? nullptr : &it->second;
    }
    void Clear() { m_values.clear(); }

    std::unordered_map<std::string, CVariant> m_values;
};

} // namespace quorvel
