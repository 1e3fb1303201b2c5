/*
 * Holds the table of system.ini keys and turns a parsed CIni into settings in CDynamicVariables.
 * StoreIniSettings makes two passes. The first reads every key from its own section and uses the
 * table default when the key is absent. The second reads the keys with a nonzero overrideOrder
 * from kSystemIniOverrideSection, and an absent key there falls back to the value the first pass
 * stored. Because the override pass reads those stored values back, the first pass must have run
 * over every key before it.
 */
#include "app/SystemIniKeys.h"

#include "app/Ini.h"
#include "base/DynamicVariables.h"
#include "base/Limits.h"

#include <algorithm>

namespace quorvel {

const char* const kSystemIniOverrideSection = "WINDOWS";

const std::vector<SSystemIniKey>& SystemIniKeys()
{
    // Built once on first call and kept for the program's life, so the pointers
    // OverriddenSystemIniKeys hands out stay valid. Each override order from 1 to 11 occurs
    // exactly once. SCREEN_SAVER, SCREEN_SAVER_TITLE, SAVE_WRITE_LIMIT_MB and AUTHOR carry 0, so
    // they are never read from the override section. The SAVE_WRITE_LIMIT_MB default is the byte
    // budget shifted right by 20, which gives whole megabytes rounded down: 67108864 bytes would
    // give "64".
    static const std::vector<SSystemIniKey> keys = {
        {"SYSTEM", "BOOT", INI_TYPE_STRING, "main.iet", "ini.Boot", 4,
         "The boot script: the file the game starts with (\".iet\" may be left out)."},
        {"SYSTEM", "SAVEPATH", INI_TYPE_STRING, "", "ini.SavePath", 5,
         "The save folder, a folder inside the game folder (created when missing); empty, or a path that leaves "
         "the game folder: the game folder itself. When that cannot be written, saves go to "
         "quorvel/<game folder name> in the player's data folder ($XDG_DATA_HOME or ~/.local/share)."},
        {"SYSTEM", "CHARSET", INI_TYPE_STRING, "Shift_JIS", "ini.Charset", 6,
         "The character set of scripts, tag.ini, file names and text: \"utf-8\" in any letter case selects UTF-8, "
         "anything else Shift_JIS."},
        {"WINDOW", "WIDTH", INI_TYPE_INTEGER, "800", "ini.Width", 1,
         "The width of the game screen in pixels (at most " + std::to_string(kMaxScreenDimension)
             + "); the window opens this wide."},
        {"WINDOW", "HEIGHT", INI_TYPE_INTEGER, "600", "ini.Height", 2,
         "The height of the game screen in pixels (at most " + std::to_string(kMaxScreenDimension)
             + "); the window opens this high."},
        {"WINDOW", "FPS", INI_TYPE_INTEGER, "60", "ini.Fps", 7,
         "Kept for games that set it; frames are always paced at 60 a second."},
        {"WINDOW", "FRAMELESS", INI_TYPE_BOOLEAN, "0", "ini.Frameless", 8,
         "A window without frame or title bar (wins over RESIZABLE)."},
        {"WINDOW", "RESIZABLE", INI_TYPE_BOOLEAN, "0", "ini.Resizable", 9,
         "A window the player can resize and maximise; the game screen is scaled to fit it."},
        {"WINDOW", "FIXED_ASPECT_RATIO", INI_TYPE_BOOLEAN, "0", "ini.FixedAspectRatio", 10,
         "While the player resizes the window, it keeps the game screen's aspect ratio."},
        {"WINDOW", "SIDECUT", INI_TYPE_BOOLEAN, "0", "ini.SideCut", 3,
         "A window of another shape is filled and the game screen cropped, instead of bars beside or above it."},
        {"WINDOW", "SCREEN_SAVER", INI_TYPE_BOOLEAN, "0", "ini.ScreenSaver", 0,
         "Screen-saver mode: the game starts only with /s (/p ends at once, no switch shows SCREEN_SAVER_TITLE), and "
         "any key, click or mouse move ends it."},
        {"WINDOW", "SCREEN_SAVER_TITLE", INI_TYPE_STRING, "", "ini.ScreenSaverTitle", 0,
         "The text of the box a screen saver shows when started without /s."},
        {"SYSTEM", "FORCE_SOFTWARE_RENDER", INI_TYPE_BOOLEAN, "0", "ini.ForceSoftwareRender", 11,
         "Asks for software drawing (as -fsr does); the engine always draws in software, so it changes nothing."},
        {"SYSTEM", "SAVE_WRITE_LIMIT_MB", INI_TYPE_INTEGER, std::to_string(kDefaultSaveWriteBudgetBytes >> 20),
         "ini.SaveWriteLimitMb", 0,
         "Megabytes by which one run may grow the save folder (saves, screenshots, files from Lua); a negative value "
         "keeps the default."},
        {"SYSTEM", "AUTHOR", INI_TYPE_BOOLEAN, "0", "ini.Author", 0,
         "Author mode, as -author: script errors are shown in the window, F5 reloads the scripts and F6 jumps to a "
         "label."},
    };
    return keys;
}

std::vector<const SSystemIniKey*> OverriddenSystemIniKeys()
{
    std::vector<const SSystemIniKey*> overridden;
    // Keys with order 0 are left out, so they keep the value read from their own section.
    for (const SSystemIniKey& key : SystemIniKeys())
        if (key.overrideOrder > 0)
            overridden.push_back(&key);
    // std::sort is not stable, but no two keys share an order, so the result is fixed: WIDTH,
    // HEIGHT, SIDECUT, BOOT, SAVEPATH, CHARSET, FPS, FRAMELESS, RESIZABLE, FIXED_ASPECT_RATIO,
    // FORCE_SOFTWARE_RENDER.
    std::sort(overridden.begin(), overridden.end(),
              [](const SSystemIniKey* a, const SSystemIniKey* b) { return a->overrideOrder < b->overrideOrder; });
    return overridden;
}

namespace {

// One key read from `section`: with the default of the table, or in the override
// pass with the value stored so far.
void StoreKey(const CIni& ini, const SSystemIniKey& key, const std::string& section, bool overriding)
{
    CDynamicVariables& v = CDynamicVariables::Instance();
    // The fallback differs by pass. The first pass parses the table's text default: "800" becomes
    // 800, and "0" becomes false because booleans are integers tested against 0. The override pass
    // uses what the store already holds, so an absent override key writes back the same value.
    switch (key.type) {
    case INI_TYPE_STRING:
        v.SetString(key.setting,
                    ini.GetString(section, key.key, overriding ? v.GetString(key.setting) : key.defaultValue));
        break;
    case INI_TYPE_INTEGER:
        v.SetInt(key.setting,
                 ini.GetInt(section, key.key, overriding ? v.GetInt(key.setting) : CIni::ToInt(key.defaultValue)));
        break;
    case INI_TYPE_BOOLEAN:
        v.SetBool(key.setting, ini.GetBool(section, key.key,
                                           overriding ? v.GetBool(key.setting) : CIni::ToInt(key.defaultValue) != 0));
        break;
    }
}

} // namespace

void StoreIniSettings(const CIni& ini)
{
    const std::vector<SSystemIniKey>& keys = SystemIniKeys();
    for (const SSystemIniKey& key : keys)
        StoreKey(ini, key, key.section, false);

    // The per-platform section overrides, with the current values as defaults.
    const std::vector<const SSystemIniKey*> overridden = OverriddenSystemIniKeys();
    // Each key reads and writes only its own setting, so the ascending order fixes the sequence of
    // writes but not the final values.
    for (const SSystemIniKey* key : overridden)
        StoreKey(ini, *key, kSystemIniOverrideSection, true);
}

} // namespace quorvel
