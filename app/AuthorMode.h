// CAuthorMode: the tools author mode (-author, or AUTHOR=1 in system.ini's
// [SYSTEM]) adds to a run of the game. Every script error shows in the window
// until it is dismissed with a click or Escape, which the game then does not
// see; errors that come meanwhile wait their turn. F5 reads the scripts again
// from disk and begins again, as the reset tag does, at the last label passed;
// F6 lists the labels of the script being run, to pick one with the arrow keys
// and Enter or a click and begin there. While the list is open the game stands
// still. Without author mode none of this exists and F5 and F6 are keys like
// any other.
#pragma once

#include "app/AuthorErrors.h"
#include "app/AuthorPanel.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

class CInput;
class CMainScreen;
class CMainScript;

class CAuthorMode {
public:
    // Virtual-key codes of the keys author mode reads.
    static constexpr int kKeyLeftButton = 1;
    static constexpr int kKeyEnter = 13;
    static constexpr int kKeyEscape = 27;
    static constexpr int kKeyPageUp = 33;
    static constexpr int kKeyPageDown = 34;
    static constexpr int kKeyUp = 38;
    static constexpr int kKeyDown = 40;
    static constexpr int kKeyF5 = 116;
    static constexpr int kKeyF6 = 117;

    CAuthorMode(CMainScreen& screen, CMainScript& script, CInput& input);

    // A level-1 line of the script (game character set) and the place being run.
    void AddError(const std::string& line, const std::string& file, int32_t lineNumber);
    // Takes the author's keys and the panel's input out of this frame before the
    // screen and the script read it. True while the label list holds the game
    // still (the screen and the script then skip the frame).
    bool TakeInput();
    bool IsPicking() const { return m_picking; }
    // Brings the panel up to date with what happened in the frame.
    void Refresh();

private:
    // True when the key went down in this frame; the press is then the author's
    // alone (later readers see it held, not pressed).
    bool Take(int key);
    void OpenLabels();
    void StepLabels();
    void Reload();

    CMainScript& m_script;
    CInput& m_input;
    CScriptErrorQueue m_errors;
    CScriptSourceLines m_sources;
    CAuthorPanel m_panel;
    bool m_changed = false;
    // The label list: the script it is of, its labels and the one selected.
    bool m_picking = false;
    std::string m_pickFile;
    std::vector<std::string> m_labels;
    size_t m_selected = 0;
};

} // namespace quorvel
