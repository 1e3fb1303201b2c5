// CLinter: the lint of a whole game folder, without running it. It sets the folder
// up as the engine's start-up does, loads every script the game holds or reaches
// (the boot script, macro.iet, every .iet file loose or archived, and whatever
// their jumps, calls, handlers, menus and macroadd tags name), then runs each
// check over each script: its text and tags (CTagChecker), the places it moves to
// (CTargetChecker), the files it names (CAssetChecker) and its Lua (CLuaChecker).
#pragma once

#include "base/Status.h"
#include "diag/LintReport.h"

#include <string>

namespace quorvel {

class CLinter {
public:
    // Lints the game in nativeFolder; the report is finished (sorted) after.
    // Fails, with the reason, when the folder is no folder.
    static CStatus Run(const std::string& nativeFolder, CLintReport& report);
};

} // namespace quorvel
