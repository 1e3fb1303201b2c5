// The process-wide destination of script-log lines. The interpreter formats its
// messages (file, line, indentation, level filter) and hands finished lines here;
// subsystems without an interpreter at hand (loaders, the file layer) report
// through the same sink. Lines arrive in the game's character set and leave as
// UTF-8 (log file, terminal); tests can read back what was written. Errors
// (level 1) can also go to standard error, so that whoever started the program
// sees them without opening the log.
#pragma once

#include "base/Limits.h"

#include "base/Engine.h"
#include "base/Status.h"
#include <cstdint>
#include <cstdio>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace quorvel {

class CScriptLog : public IEngineService {
public:
    static CScriptLog& Instance();
    static void Destroy();

    // Character set of incoming lines (0 Shift_JIS, 1 EUC-JP, 2 UTF-8).
    void SetCharset(int charset) { m_charset = charset; }
    int GetCharset() const { return m_charset; }

    // Output to a file ("-" is standard error); fails when the file cannot be created.
    CStatus OpenFile(const std::string& nativePath);
    void CloseFile();
    bool HasFile() const { return m_file != nullptr; }
    // Bytes the file may grow to (kDefaultLogFileBytes unless set, and never past
    // the process's own file-size limit); the last line, which says the log was
    // cut, fits inside, and later lines are kept out of the file only.
    void SetFileLimit(uint64_t bytes) { m_fileLimit = bytes; }
    bool IsFileCut() const { return m_fileCut; }

    // Whether level-1 lines also go to standard error (off until the program
    // turns it on: a library writes nothing to the terminal by itself). A line
    // the log file already put there ("-" as the file) is not written twice.
    void SetErrorEcho(bool on) { m_errorEcho = on; }
    // Whether a level-1 line written now reaches standard error, by the echo or
    // because the log file is standard error.
    bool ErrorsReachTerminal() const { return m_errorEcho || m_file == stderr; }

    // A listener receives every line (level, text in the game's character set),
    // for the log window, the debugger link and tests.
    void SetListener(std::function<void(int, const std::string&)> listener) { m_listener = std::move(listener); }

    // Writes one message; a line feed is added when missing.
    void Write(int level, const std::string& text);
    // Writes a message only where the terminal gets it (the error echo), not to
    // the file, the listener or the recent lines: for errors whose writer keeps
    // them out of the log (the script chose no debug output) but which an author
    // must still see.
    void Echo(int level, const std::string& text);

    // The last lines written, in the game's character set (kept for tests and diagnostics).
    const std::vector<std::string>& GetRecent() const { return m_recent; }
    void ClearRecent() { m_recent.clear(); }

private:
    CScriptLog() = default;
    ~CScriptLog() override;
    // The error echo of one terminated line; the caller holds the mutex.
    void EchoLocked(int level, const std::string& line);

    // Write may be called from the audio and network threads; everything else is
    // main-thread-only.
    std::mutex m_mutex;
    int m_charset = 0;
    FILE* m_file = nullptr;
    bool m_ownsFile = false;
    uint64_t m_fileLimit = kDefaultLogFileBytes;
    uint64_t m_fileBytes = 0;
    uint64_t m_processFileLimit = UINT64_MAX; // RLIMIT_FSIZE when the file was opened
    bool m_fileCut = false;
    bool m_errorEcho = false;
    std::function<void(int, const std::string&)> m_listener;
    std::vector<std::string> m_recent;
};

} // namespace quorvel
