/*
 * Keeps the settings map in the current engine's settings slot, created empty on the first
 * Instance call; after Destroy the next call makes a fresh empty store. Every typed getter
 * forwards to one template lookup.
 */
#include "base/DynamicVariables.h"

#include "base/Engine.h"

#include <cassert>
#include <memory>

namespace quorvel {

CDynamicVariables& CDynamicVariables::Instance()
{
    return CEngine::Current().Service<CDynamicVariables>(SERVICE_SETTINGS, [] { return new CDynamicVariables(); });
}

void CDynamicVariables::Destroy()
{
    CEngine::Current().Release(SERVICE_SETTINGS);
}

template <typename T> T CDynamicVariables::Get(const std::string& key) const
{
    auto it = m_values.find(key);
    if (it == m_values.end())
        return T();
    // A key stored by SetInt and read by GetBool gives null here, so release builds fall back to
    // T().
    const T* value = std::get_if<T>(&it->second);
    assert(value && "settings key read with another type than stored");
    return value ? *value : T();
}

bool CDynamicVariables::GetBool(const std::string& key) const
{
    return Get<bool>(key);
}
int32_t CDynamicVariables::GetInt(const std::string& key) const
{
    return Get<int32_t>(key);
}
std::string CDynamicVariables::GetString(const std::string& key) const
{
    return Get<std::string>(key);
}
CDynamicVariables::StringMap CDynamicVariables::GetMap(const std::string& key) const
{
    return Get<StringMap>(key);
}

} // namespace quorvel
