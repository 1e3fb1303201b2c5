// ETagFlow: what a tag handler tells the interpreter's block loop after running.
#pragma once

namespace quorvel {

// Continue goes on with the next block in the same frame; StopFrame ends the
// frame's block loop (the tag entered a wait, or moved the script so that the
// next frame must start afresh).
enum class ETagFlow {
    Continue,
    StopFrame
};

} // namespace quorvel
