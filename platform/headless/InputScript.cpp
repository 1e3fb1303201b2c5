/*
 * Reads an input script, one event per line as a frame number, an event word and its arguments,
 * into SInputEvent records sorted by frame, which CHeadlessPlatform::SetInputScript takes.
 * Compound events expand into several records: click gives a move and a press at its frame and a
 * release one frame later. Lines that cannot be read are logged with their line number and
 * skipped, and Parse then reports failure; Load reads the file and returns success even so.
 */
#include "platform/headless/InputScript.h"

#include "base/ScriptLog.h"
#include "base/Text.h"
#include "platform/PadMap.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace quorvel {

namespace {

// Accepts an optional sign and decimal digits only; at most 12 characters keeps the value below
// 10^12, far inside int64, so the loop cannot overflow. For example "-5" with lo 0 fails, and "+7"
// gives 7.
CStatus ParseNumber(const std::string& s, int64_t lo, int64_t hi, int64_t& out)
{
    if (s.empty() || s.size() > 12)
        return CStatus::Fail();
    size_t i = 0;
    bool negative = false;
    if (s[0] == '-' || s[0] == '+') {
        negative = s[0] == '-';
        i = 1;
    }
    // A lone sign has no digits and fails.
    if (i == s.size())
        return CStatus::Fail();
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return CStatus::Fail();
        v = v * 10 + (s[i] - '0');
    }
    if (negative)
        v = -v;
    if (v < lo || v > hi)
        return CStatus::Fail();
    out = v;
    return CStatus::Ok();
}

} // namespace

// Named keys match case-insensitively, and a single letter becomes its uppercase character, so "a"
// and "A" both give 'A'. A single digit is taken as its character, so "5" gives the code of '5',
// while "05" is read by ParseNumber as the number 5, limited to 0 to 255.
int CInputScript::KeyFromName(const std::string& name)
{
    static const struct {
        const char* name;
        int key;
    } kNamed[] = {
        {"enter", 13}, {"esc", 27},  {"space", 32}, {"ctrl", 17},  {"shift", 16},    {"alt", 18},
        {"up", 38},    {"down", 40}, {"left", 37},  {"right", 39}, {"backspace", 8}, {"tab", 9},
    };
    std::string lower = AsciiLower(name);
    for (const auto& n : kNamed)
        if (lower == n.name)
            return n.key;
    if (name.size() == 1) {
        char c = name[0];
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 'A';
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            return c;
        return -1;
    }
    int64_t v = 0;
    if (ParseNumber(name, 0, 255, v).Failed())
        return -1;
    return static_cast<int>(v);
}

CStatus CInputScript::Parse(const std::string& text, const std::string& sourceName)
{
    // Earlier events are dropped, so a failed parse holds only the lines that could be read.
    m_events.clear();
    bool bad = false;
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    auto complain = [&](const std::string& why) {
        bad = true;
        std::string message = sourceName + "(" + std::to_string(lineNo) + "): input script: " + why + ", line ignored";
        // The log's error echo also puts it on the terminal, where the author of
        // the input script looks.
        CScriptLog::Instance().Write(1, message);
    };
    while (std::getline(lines, line)) {
        ++lineNo;
        // Drops the carriage return of a CRLF file so it does not stick to the last word.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string frameWord, event;
        // Blank lines and lines whose first word starts with '#' are comments.
        if (!(words >> frameWord) || frameWord[0] == '#')
            continue;
        if (!(words >> event) || event[0] == '#') {
            complain("missing event");
            continue;
        }
        int64_t frame = 0;
        // The upper bound leaves room for the one frame that click and key add, so frame + 1
        // cannot wrap in uint32.
        if (ParseNumber(frameWord, 0, 0xFFFFFFF0LL, frame).Failed()) {
            complain("bad frame number '" + frameWord + "'");
            continue;
        }
        event = AsciiLower(event);
        // Typed text keeps everything after its keyword, '#' included; other events
        // end at a comment.
        std::string rest;
        std::getline(words, rest);
        std::vector<std::string> args;
        if (event == "text") {
            size_t b = rest.find_first_not_of(" \t");
            rest = b == std::string::npos ? std::string() : rest.substr(b);
        } else {
            // Other events drop everything from the first '#' before splitting into words.
            std::istringstream argWords(rest.substr(0, rest.find('#')));
            for (std::string w; argWords >> w;)
                args.push_back(w);
        }

        SInputEvent e;
        e.frame = static_cast<uint32_t>(frame);
        // e is shared by all pushes of one line, so each record keeps the fields set for the ones
        // before it: a click's press and release carry its coordinates.
        auto push = [&](int action) {
            e.action = action;
            m_events.push_back(e);
        };
        // Returns true when the count is wrong, after complaining, so callers write needArgs(n) ||
        // ... and skip the line.
        auto needArgs = [&](size_t n) {
            if (args.size() != n) {
                complain("'" + event + "' takes " + std::to_string(n) + " argument(s)");
                return true;
            }
            return false;
        };
        auto readPoint = [&]() {
            int64_t x = 0, y = 0;
            // Coordinates are limited to plus or minus 100000; either bad value rejects the whole
            // line.
            if (ParseNumber(args[0], -100000, 100000, x).Failed()
                || ParseNumber(args[1], -100000, 100000, y).Failed()) {
                complain("bad coordinates");
                return true;
            }
            e.x = static_cast<int32_t>(x);
            e.y = static_cast<int32_t>(y);
            return false;
        };

        if (event == "move") {
            if (needArgs(2) || readPoint())
                continue;
            push(INPUT_MOVE);
        } else if (event == "click" || event == "rclick") {
            if (needArgs(2) || readPoint())
                continue;
            // The move comes first so the press happens at the clicked point; the release follows
            // one frame later.
            push(INPUT_MOVE);
            e.key = event == "click" ? 1 : 2;
            push(INPUT_DOWN);
            e.frame += 1;
            push(INPUT_UP);
        } else if (event == "down" || event == "up" || event == "key") {
            if (needArgs(1))
                continue;
            int key = KeyFromName(args[0]);
            if (key < 0) {
                complain("unknown key '" + args[0] + "'");
                continue;
            }
            e.key = key;
            if (event == "up") {
                push(INPUT_UP);
            } else {
                push(INPUT_DOWN);
                if (event == "key") {
                    e.frame += 1;
                    push(INPUT_UP);
                }
            }
        } else if (event == "pad") {
            if (needArgs(2))
                continue;
            const int button = PadButtonFromName(args[0]);
            const std::string dir = AsciiLower(args[1]);
            if (button < 0) {
                complain("unknown pad button '" + args[0] + "'");
                continue;
            }
            if (dir != "down" && dir != "up") {
                complain("'pad' takes down or up");
                continue;
            }
            // A button arrives as the key it stands for, as from a real
            // controller; one that stands for none changes nothing.
            e.key = VirtualKeyFromPadButton(button);
            // A button with no key is accepted without complaint and adds nothing.
            if (e.key != 0)
                push(dir == "down" ? INPUT_DOWN : INPUT_UP);
        } else if (event == "wheel") {
            if (needArgs(1))
                continue;
            std::string dir = AsciiLower(args[0]);
            if (dir != "up" && dir != "down") {
                complain("wheel takes up or down");
                continue;
            }
            // Each wheel step is 120 up or -120 down.
            e.delta = dir == "up" ? 120 : -120;
            push(INPUT_WHEEL);
        } else if (event == "text") {
            // Text keeps the rest of the line with leading blanks removed, so an empty text event
            // is allowed.
            e.text = rest;
            push(INPUT_TEXT);
        } else if (event == "close") {
            if (needArgs(0))
                continue;
            push(INPUT_CLOSE);
        } else if (event == "answer" || event == "focus") {
            if (needArgs(1))
                continue;
            std::string a = AsciiLower(args[0]);
            // answer and focus share parsing: yes and in set e.yes, no and out clear it.
            const char* on = event == "answer" ? "yes" : "in";
            const char* off = event == "answer" ? "no" : "out";
            if (a != on && a != off) {
                complain("'" + event + "' takes " + on + " or " + off);
                continue;
            }
            e.yes = a == on;
            push(event == "answer" ? INPUT_ANSWER : INPUT_FOCUS);
        } else if (event == "stall") {
            int64_t ms = 0;
            if (needArgs(1) || ParseNumber(args[0], 0, 3600000, ms).Failed()) {
                // needArgs already complained about a wrong count, so only a bad number given as
                // the single argument is reported here.
                if (args.size() == 1)
                    complain("bad stall time");
                continue;
            }
            e.x = static_cast<int32_t>(ms);
            push(INPUT_STALL);
        } else {
            complain("unknown event '" + event + "'");
        }
    }
    // The sort is stable, so the events of one frame keep line order: a click's move stays before
    // its press, and its release at frame + 1 sits among that frame's events by the line it came
    // from.
    std::stable_sort(m_events.begin(), m_events.end(),
                     [](const SInputEvent& a, const SInputEvent& b) { return a.frame < b.frame; });
    return CStatus::FromFailed(bad);
}

CStatus CInputScript::Load(const std::string& nativePath)
{
    FILE* f = std::fopen(nativePath.c_str(), "rb");
    if (!f) {
        m_events.clear();
        // A missing file leaves no events, so a platform given this script replays nothing.
        return CStatus::Fail("the input script " + nativePath + " cannot be read");
    }
    std::string text;
    char buffer[4096];
    size_t n;
    // Reading stops once 64 MiB have been gathered; the check comes before each append, so the
    // text can pass that by up to one buffer.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() < (64u << 20))
        text.append(buffer, n);
    std::fclose(f);
    // Bad lines are reported and skipped; the file itself was read.
    Parse(text, nativePath).Ignore();
    return CStatus::Ok();
}

} // namespace quorvel
