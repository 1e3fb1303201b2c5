// The one way the engine shows a message box. The application installs a drawer,
// its own box drawn with the engine's text renderer in a side window, so that
// Japanese text shows on every desktop; when no drawer is installed or it cannot
// open (no side windows, no font), the platform's own box answers, which is also
// how a run without a display answers boxes from its input script.
#pragma once

#include "base/Status.h"
#include "platform/Platform.h"

#include <string>

namespace quorvel {

class IMessageBoxDrawer {
public:
    virtual ~IMessageBoxDrawer() = default;
    // Shows the box modally and stores the answer (true for OK / Yes). Fails when
    // the box cannot be shown; the answer is then untouched.
    virtual CStatus Show(IPlatform& platform, const std::string& captionUtf8, const std::string& textUtf8, int kind,
                         bool& answer) = 0;
};

// Installs the drawer in the current engine run (null removes it; a fresh engine
// has none). Main thread only; the drawer must outlive its installation.
void SetMessageBoxDrawer(IMessageBoxDrawer* drawer);
IMessageBoxDrawer* GetMessageBoxDrawer();

// Installs a drawer for the lifetime of the object, then puts the one before back.
class CMessageBoxDrawerScope {
public:
    explicit CMessageBoxDrawerScope(IMessageBoxDrawer* drawer) : m_previous(GetMessageBoxDrawer())
    {
        SetMessageBoxDrawer(drawer);
    }
    ~CMessageBoxDrawerScope() { SetMessageBoxDrawer(m_previous); }
    CMessageBoxDrawerScope(const CMessageBoxDrawerScope&) = delete;
    CMessageBoxDrawerScope& operator=(const CMessageBoxDrawerScope&) = delete;

private:
    IMessageBoxDrawer* m_previous;
};

// Shows a modal box of a kind (EMessageBoxKind); true for OK / Yes.
bool ShowMessageBox(IPlatform& platform, const std::string& captionUtf8, const std::string& textUtf8, int kind);

} // namespace quorvel
