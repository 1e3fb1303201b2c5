// CQelVariables: the interpreter's variable store. Names carry their persistence
// in their first two bytes: "s." system variables (system.dat), "g." global
// variables (saveg.dat), "t." temporaries (never saved), anything else game
// variables saved with each save slot. Changes to "s." and "g." names raise
// change flags that tell the interpreter which file to write at the next wait.
//
// Calls push a scope of local variables. Reads look at the top scope first, then
// the main store (never at lower scopes); writes through SetInt/SetString always
// go to the main store, locals are bound by writing into TopScope() directly.
//
// Saved with each game as numbered fields: 1 the quote characters, 2 the string
// form of every game variable (no "g.", "s." or "t." names), 3 the scope stack,
// each scope in the same form.
#pragma once

#include "resources/Serializable.h"
#include "script/Compute.h"

#include <memory>
#include <vector>

namespace quorvel {

class CQelVariables : public CCompute, public ISerializable {
public:
    explicit CQelVariables(int charset = 0) : CCompute(charset) {}

    CVariant* Find(const std::string& name) override;
    int32_t GetInt(const std::string& name) override;
    std::string GetString(const std::string& name) override;
    // Setting a variable of the main store to the value it already has changes
    // nothing: no flag is raised and its stored form stays as it was.
    void SetInt(const std::string& name, int32_t n) override;
    void SetString(const std::string& name, const std::string& text) override;

    // Each returns its flag and clears it.
    virtual bool TakeGlobalChanged();
    virtual bool TakeSystemChanged();

    void PushScope();
    void PopScope();
    // The innermost scope, or null when no call is active.
    CQelVariables* TopScope();
    size_t ScopeCount() const { return m_scopes.size(); }

    // Sets a main-store variable as a string without raising a change flag (used
    // when system.dat and saveg.dat are read back).
    void LoadString(const std::string& name, const std::string& text) { CVariables::SetString(name, text); }

    // Reads a saved store as Deserialize would and keeps nothing: checking that a
    // save's variables are whole costs no store of its own.
    class CCheck : public ISerializable {
    public:
        explicit CCheck(bool withScopes = true) : m_withScopes(withScopes) {}
        void Serialize(CSerializer&) const override {}
        void Deserialize(CSerializer& s) override;

    private:
        bool m_withScopes;
    };

    void Serialize(CSerializer& s) const override;
    // Replaces the quote characters, empties the main store and sets every saved
    // variable as a string, then rebuilds the scope stack. Saved scopes never
    // carry scopes of their own, and none are read from them, so a damaged or
    // hostile save cannot nest restores.
    void Deserialize(CSerializer& s) override;

private:
    class CScopeRecord;

    void RestoreValues(CSerializer& s);
    void WriteValues(CSerializer& s, int32_t field) const;
    // "g." and "s." variables have files of their own; "t." ones are never kept.
    static bool IsUnsaved(const std::string& name);
    void MarkChanged(const std::string& name);

    std::vector<std::shared_ptr<CQelVariables>> m_scopes;
    bool m_globalChanged = false;
    bool m_systemChanged = false;
};

} // namespace quorvel
