// IScreenVideo: a movie played over the whole game area. While one plays, the
// screen's update only lets it advance (the scene stands still beneath it) and
// its render draws only the movie, letterboxed inside the game area, then the bars
// and the window's own overlays: screenshots, saved frames and the scaled window
// all show the movie because the screen itself draws it. The player lives above
// the display (it needs the sound module too) and is handed to the screen.
#pragma once

#include "display/Matrix2D.h"

namespace quorvel {

class IScreenVideo {
public:
    virtual ~IScreenVideo() = default;
    // Once a frame while playing: brings the picture to the movie's clock and ends
    // playback at the end of the movie.
    virtual void update() = 0;
    // Draws the current picture in game coordinates through the screen matrix.
    virtual void draw(const CMatrix2D& screen) = 0;
    virtual bool isPlaying() const = 0;
};

} // namespace quorvel
