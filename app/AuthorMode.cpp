#include "app/AuthorMode.h"

#include "display/MainScreen.h"
#include "interpreter/MainScript.h"
#include "platform/Input.h"

#include <algorithm>

namespace quorvel {

CAuthorMode::CAuthorMode(CMainScreen& screen, CMainScript& script, CInput& input)
    : m_script(script), m_input(input), m_panel(screen)
{
}

void CAuthorMode::AddError(const std::string& line, const std::string& file, int32_t lineNumber)
{
    SScriptError error = SScriptError::FromLogLine(line, file, lineNumber);
    // The script line is read only for an error that gets an entry of its own.
    if (m_errors.WouldKeep(error))
        error.source = m_sources.Line(error.file, error.line);
    m_errors.Add(error);
    m_changed = true;
}

bool CAuthorMode::Take(int key)
{
    if (!m_input.IsDownEdge(key))
        return false;
    m_input.Swallow(key);
    return true;
}

bool CAuthorMode::TakeInput()
{
    if (m_picking) {
        StepLabels();
        return m_picking;
    }
    if (Take(kKeyF6)) {
        OpenLabels();
        return m_picking;
    }
    if (Take(kKeyF5)) {
        Reload();
        return false;
    }
    if (m_errors.Current()) {
        // Both are read, so neither reaches the game in this frame.
        const bool escape = Take(kKeyEscape);
        const bool click = Take(kKeyLeftButton);
        if (escape || click) {
            m_errors.Dismiss();
            m_changed = true;
        }
    }
    return false;
}

void CAuthorMode::Reload()
{
    // The errors shown were of the old texts; those of the new ones come anew.
    m_errors.Clear();
    m_sources.Clear();
    m_changed = true;
    m_script.Restart(true, std::string(), std::string()).Ignore(); // a failure shows as an error
}

void CAuthorMode::OpenLabels()
{
    m_pickFile = m_script.GetCaret().file;
    m_labels = m_script.GetLabels(m_pickFile);
    // The list opens on the label the script passed last, when it is of this file.
    m_selected = 0;
    if (m_script.GetLastLabelFile() == m_pickFile) {
        auto at = std::find(m_labels.begin(), m_labels.end(), m_script.GetLastLabel());
        if (at != m_labels.end())
            m_selected = static_cast<size_t>(at - m_labels.begin());
    }
    m_picking = true;
    m_changed = true;
}

void CAuthorMode::StepLabels()
{
    // Every key the list reads is taken, so that the frame that closes the list
    // does not hand it on to the game.
    const bool up = Take(kKeyUp);
    const bool down = Take(kKeyDown);
    const bool pageUp = Take(kKeyPageUp);
    const bool pageDown = Take(kKeyPageDown);
    const bool enter = Take(kKeyEnter);
    const bool escape = Take(kKeyEscape);
    const bool click = Take(kKeyLeftButton);
    const size_t last = m_labels.empty() ? 0 : m_labels.size() - 1;
    const size_t page = 10;
    if (up && m_selected > 0)
        --m_selected;
    if (down && m_selected < last)
        ++m_selected;
    if (pageUp)
        m_selected -= std::min(m_selected, page);
    if (pageDown)
        m_selected = std::min(last, m_selected + page);
    m_changed = m_changed || up || down || pageUp || pageDown;

    bool choose = enter && !m_labels.empty();
    if (click) {
        const CPoint at = m_input.GetClientPosition();
        const int32_t row = m_panel.LabelAt(at.getX(), at.getY());
        if (row >= 0) {
            m_selected = static_cast<size_t>(row);
            choose = true;
        } else if (!m_panel.Contains(at.getX(), at.getY())) {
            m_picking = false; // a click beside the list puts it away
        }
    }
    if (escape)
        m_picking = false;
    if (choose) {
        m_picking = false;
        m_script.Restart(false, m_pickFile, m_labels[m_selected]).Ignore(); // a failure shows as an error
    }
    m_changed = m_changed || !m_picking;
}

void CAuthorMode::Refresh()
{
    if (!m_changed)
        return;
    m_changed = false;
    const int charset = m_script.GetCharset();
    if (m_picking)
        m_panel.ShowLabels(m_pickFile, m_labels, m_selected, charset);
    else if (const SScriptError* error = m_errors.Current())
        m_panel.ShowError(*error, m_errors.Waiting(), charset);
    else
        m_panel.Hide();
}

} // namespace quorvel
