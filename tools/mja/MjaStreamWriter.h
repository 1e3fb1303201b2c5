// CMjaStreamWriter: writes a .mja stream (see display/Mja.h for the layout) frame
// by frame into a temporary file beside the output, which takes the output's name
// only once the stream is complete: a failed or interrupted run never leaves a
// stream the player would stop in the middle of.
#pragma once

#include "base/Status.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace quorvel::mja {

class CMjaStreamWriter {
public:
    CMjaStreamWriter() = default;
    // Removes the temporary file of a stream that was not finished.
    ~CMjaStreamWriter();
    CMjaStreamWriter(const CMjaStreamWriter&) = delete;
    CMjaStreamWriter& operator=(const CMjaStreamWriter&) = delete;

    // Starts the stream; with alpha every frame must carry an alpha image.
    CStatus Open(const std::string& nativePath, bool alpha, uint32_t framesPerSecond);
    // Appends one frame: a colour JPEG and, in a stream with alpha, a greyscale one.
    CStatus WriteFrame(const std::vector<uint8_t>& colour, const std::vector<uint8_t>* alpha);
    // Syncs the stream and gives it the output's name.
    CStatus Finish();

private:
    CStatus WriteChunk(const std::vector<uint8_t>& bytes);
    CStatus WriteBytes(const void* data, size_t size);
    void Abandon();

    FILE* m_out = nullptr;
    std::string m_path;
    std::string m_tempPath;
    bool m_alpha = false;
};

} // namespace quorvel::mja
