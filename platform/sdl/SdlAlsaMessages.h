// ALSA's library writes its complaints (no card, no default device) straight to
// standard error when SDL probes it for a sound device; on a machine without
// sound that is a screenful of lines a player cannot act on. Its messages are
// handed to the engine's log at level 3 instead.
#pragma once

namespace quorvel {

// Installs the handler in the ALSA library SDL will load (a no-op where there is
// none); safe to call more than once.
void RouteAlsaMessagesToLog();

} // namespace quorvel
