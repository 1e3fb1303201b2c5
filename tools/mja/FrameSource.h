// IFrameSource: where quorvel-mja takes its pictures from, a folder of numbered
// images or a movie. A source hands out decoded pictures in playing order, each
// with the number of stream frames it fills, so a movie can be brought to another
// frame rate by repeating or dropping pictures without the stream writer knowing.
#pragma once

#include "base/Status.h"
#include "display/Surface.h"

#include <cstdint>
#include <string>

namespace quorvel::mja {

class IFrameSource {
public:
    virtual ~IFrameSource() = default;

    // Opens the source named by a native path; the reason names what is wrong.
    virtual CStatus Open(const std::string& nativePath) = 0;
    // Whether the source carries alpha, by the rule of --alpha auto. It may read
    // pictures to find out; Next still starts at the first one.
    virtual CStatus FindAlpha(bool& alpha) = 0;
    // Frames a second the source declares itself; 0 when it has no rate of its own.
    virtual double FrameRate() const = 0;
    // The rate the stream is written at; Next fits the pictures to it.
    virtual void SetOutputRate(uint32_t framesPerSecond) = 0;
    // The next picture (a surface of any format, valid until the next call) and
    // how many stream frames show it; copies is 0 after the last picture.
    virtual CStatus Next(const ISurface*& picture, int64_t& copies) = 0;
};

} // namespace quorvel::mja
