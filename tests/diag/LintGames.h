// The lint's tests write small games: these make their files (a settings file, a
// PNG of a given size and format, a short WAV, an archive) and run the real
// quorvel-lint program on a folder.
#pragma once

#include "common/EngineRunTest.h"
#include "common/Shell.h"
#include "display/Png.h"
#include "display/Surface.h"
#include "resources/PackWriter.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::test {

inline const std::string kLintProgram = std::string(QUORVEL_BINARY_DIR) + "/quorvel-lint";

// A UTF-8 game with a 64x48 screen.
inline const char kUtf8Settings[] = "[SYSTEM]\nCHARSET=utf-8\n[WINDOW]\nWIDTH=64\nHEIGHT=48\n";
// A Shift_JIS game (the default) with the same screen.
inline const char kShiftJisSettings[] = "[WINDOW]\nWIDTH=64\nHEIGHT=48\n";

using GameFiles = std::vector<std::pair<std::string, std::string>>;

inline std::string PngImage(int32_t width, int32_t height, int32_t format)
{
    CSurface surface;
    std::string png;
    if (surface.create(width, height, format, false))
        return png;
    surface.fill(0x80808080u);
    if (CPng().Encode(&surface, -1, CPng::TextMap(), png).Failed())
        png.clear();
    return png;
}

// A tenth of a second of 8 kHz mono 16-bit silence.
inline std::string WavSound()
{
    auto le = [](uint32_t v, int bytes) {
        std::string s;
        for (int i = 0; i < bytes; ++i)
            s += static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    };
    const uint32_t dataBytes = 1600;
    return "RIFF" + le(36 + dataBytes, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(8000, 4) + le(16000, 4)
           + le(2, 2) + le(16, 2) + "data" + le(dataBytes, 4) + std::string(dataBytes, '\0');
}

// An archive of the given entries ('\'-separated names).
inline std::string Archive(const GameFiles& entries)
{
    std::vector<CPackWriter::CItem> items;
    for (const auto& [name, data] : entries) {
        CPackWriter::CItem item;
        item.name = name;
        item.data = data;
        items.push_back(item);
    }
    CPackWriter::SortItems(items);
    return CPackWriter::Build(CPackWriter::FORMAT_PF2, items);
}

// The lines of a program's output.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class CLintGameTest : public CEngineRunTest {
protected:
    // Writes a game into tmp/folder: the UTF-8 settings unless the files hold
    // their own system.ini. Returns the folder.
    std::string Game(const std::string& folder, const GameFiles& files) const
    {
        bool settings = false;
        for (const auto& [name, data] : files) {
            Write(folder + "/" + name, data);
            settings = settings || name == "system.ini";
        }
        if (!settings)
            Write(folder + "/system.ini", kUtf8Settings);
        return tmp + "/" + folder;
    }

    // Runs quorvel-lint with args; its exit status, and standard output (with
    // standard error after it) in *out.
    int Lint(const std::string& args, std::string* out = nullptr) const
    {
        return RunCommand("'" + kLintProgram + "' " + args + " 2>&1", out);
    }
};

} // namespace quorvel::test
