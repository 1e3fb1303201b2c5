// The script errors author mode shows in the window: each error read from its
// log line (file, line and message), the queue of errors waiting to be seen,
// and the text of the script line an error names, read from the game's files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>

namespace quorvel {

// One script error; texts are in the game's character set.
struct SScriptError {
    std::string file;
    int32_t line = 0; // 0: the error names no line
    std::string message;
    std::string source;   // the text of that script line, when it could be read
    uint32_t repeats = 1; // the same error in a row counts here instead of queueing again

    bool SamePlaceAndText(const SScriptError& other) const
    {
        return line == other.line && file == other.file && message == other.message;
    }

    // Reads a level-1 log line. Script errors begin with the place they concern,
    // "file(line): "; the call depth's indentation and the line feed are left
    // out. A line that names no place gets the place given (the block being run).
    static SScriptError FromLogLine(const std::string& text, const std::string& file, int32_t line);
};

// The errors waiting to be seen, the one shown first. A run of the same error
// (a script that fails in a loop) is one entry with a count; past kMaxKept
// entries errors are only counted, since the log and the terminal keep them all.
class CScriptErrorQueue {
public:
    static constexpr size_t kMaxKept = 100;

    void Add(const SScriptError& error);
    // Whether Add would keep the error as an entry of its own (not a repeat of
    // the last one, not past kMaxKept).
    bool WouldKeep(const SScriptError& error) const
    {
        return (m_errors.empty() || !m_errors.back().SamePlaceAndText(error)) && m_errors.size() < kMaxKept;
    }
    // The error shown, or null when none waits.
    const SScriptError* Current() const { return m_errors.empty() ? nullptr : &m_errors.front(); }
    // Errors after the current one, those only counted included.
    size_t Waiting() const { return m_errors.empty() ? 0 : m_errors.size() - 1 + m_notKept; }
    // The current error was seen; the next one comes up. The last one kept takes
    // the count of those not kept with it.
    void Dismiss();
    void Clear();

private:
    std::deque<SScriptError> m_errors;
    size_t m_notKept = 0;
};

// Script texts by file, read once each, for the lines errors name. The texts are
// those on disk now, which is what the author edits.
class CScriptSourceLines {
public:
    // The text of a line (1 for the first) of a game file without its line end
    // and leading blanks; "" when the file or the line is not there.
    std::string Line(const std::string& file, int32_t line);
    // Forgets every text read (the scripts were read again).
    void Clear() { m_texts.clear(); }

private:
    std::map<std::string, std::string> m_texts;
};

} // namespace quorvel
