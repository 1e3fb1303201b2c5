// CGameFiles: a game folder as the engine sees it, set up the way the engine's
// start-up does (the folder as the disk layer's current directory, the main
// archive, system.ini into the settings store), and the lint's questions about its
// files: where a name from a script leads through the file layer (a loose file,
// one found only without letter case, an archive entry, nothing), which scripts
// the game holds, and the names to show for them.
#pragma once

#include "base/Status.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorvel {

class CGameFiles {
public:
    enum EWhere {
        WHERE_NONE,          // no such file
        WHERE_REFUSED,       // the path authority refuses the name (it leaves the game folder)
        WHERE_LOOSE,         // a loose file of exactly that name
        WHERE_LOOSE_NO_CASE, // a loose file whose name differs in letter case only
        WHERE_ARCHIVE,       // an entry of a pack archive
    };

    struct SFound {
        EWhere where = WHERE_NONE;
        std::string engineName; // the admitted name ('\'-separated, game character set)
        std::string identity;   // the same for every name that leads to this file
        std::string display;    // relative to the game folder, '/'-separated, UTF-8
        bool Exists() const { return where >= WHERE_LOOSE; }
    };

    // Makes nativeFolder the engine's game folder and reads its settings. Fails
    // when it is not a folder.
    CStatus Open(const std::string& nativeFolder);

    int Charset() const { return m_charset; }
    int32_t ScreenWidth() const { return m_width; }
    int32_t ScreenHeight() const { return m_height; }
    const std::string& BootScript() const { return m_boot; }
    // The line of system.ini that sets key (in any section), or 0.
    int32_t SettingLine(const std::string& key) const;

    // Where name leads through the file layer: a loose file first, then the
    // archives, as CQelPackFile opens it.
    const SFound& Find(const std::string& name);
    // Where name leads among loose files only (video layer streams, Lua files).
    const SFound& FindLoose(const std::string& name);
    // The bytes of a file found (up to limit); fails when it cannot be read.
    CStatus Read(const SFound& found, std::string& bytes, size_t limit);

    // The engine names of every script (".iet") the game holds: loose files below
    // the game folder, entries of the main archive and of archives named after
    // folders.
    std::vector<std::string> ListScripts() const;

    // Game text (a name from a script) as UTF-8.
    std::string ToDisplay(const std::string& gameText) const;

private:
    SFound Locate(const std::string& name, bool looseOnly) const;
    std::string DisplayOfNative(const std::string& native) const;

    std::string m_folder; // native, without a trailing '/'
    std::string m_iniText;
    int m_charset = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::string m_boot;
    std::unordered_map<std::string, SFound> m_found;
    std::unordered_map<std::string, SFound> m_foundLoose;
};

} // namespace quorvel
