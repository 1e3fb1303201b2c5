// The process-wide settings store: one map from key to a boolean, a 32-bit integer,
// a byte string or a string map, filled from the command line and system.ini during
// start-up and read-only afterwards.
#pragma once

#include "base/Engine.h"
#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace quorvel {

class CDynamicVariables : public IEngineService {
public:
    using StringMap = std::map<std::string, std::string>;
    using Value = std::variant<bool, int32_t, std::string, StringMap>;

    static CDynamicVariables& Instance();
    static void Destroy();

    void SetBool(const std::string& key, bool value) { m_values[key] = value; }
    void SetInt(const std::string& key, int32_t value) { m_values[key] = value; }
    void SetString(const std::string& key, const std::string& value) { m_values[key] = value; }
    void SetMap(const std::string& key, const StringMap& value) { m_values[key] = value; }

    // A missing key reads as false, 0, "" or an empty map. Reading a key stored with
    // another type is a programming error: it asserts in debug builds and reads as
    // the missing value otherwise.
    bool GetBool(const std::string& key) const;
    int32_t GetInt(const std::string& key) const;
    std::string GetString(const std::string& key) const;
    StringMap GetMap(const std::string& key) const;

    bool Has(const std::string& key) const { return m_values.count(key) != 0; }
    void Clear() { m_values.clear(); }

private:
    template <typename T> T Get(const std::string& key) const;

    std::map<std::string, Value> m_values;
};

} // namespace quorvel
