// CDrawnMessageBox: the message box the engine draws itself (CMessageBoxView) in
// a side window of the platform, shown modally: the game's frame loop waits inside
// Show until the box is answered, while the platform keeps the game window's
// picture up. The start-up sequence installs it for the whole run, so every box
// goes through it and the platform's own box is only the fallback.
#pragma once

#include "base/Status.h"
#include "platform/EngineMessageBox.h"

namespace quorvel {

class CDrawnMessageBox : public IMessageBoxDrawer {
public:
    CStatus Show(IPlatform& platform, const std::string& captionUtf8, const std::string& textUtf8, int kind,
                 bool& answer) override;
};

} // namespace quorvel
