// The video tag: with an id, a video layer in the tree showing a .mja stream
// (display/LayerTags); without, a movie over the whole game area while the
// script waits (state 7), played by video/MoviePlayer through the screen.
#include "display/LayerTags.h"
#include "interpreter/MainScript.h"
#include "video/MoviePlayer.h"

namespace quorvel {

void CMainScript::RegisterVideoTags()
{
    AddTag("video", &CMainScript::TagVideo);
}

ETagFlow CMainScript::TagVideo(const CScriptBlock& block, bool restoring)
{
    if (block.Has("id"))
        return TagLayer(&TagVideoLayer, block, restoring);
    // A saved game never holds a movie (a record with no id is refused on load),
    // so a replay starts none.
    if (restoring || !m_screen || m_screen->HasFailed())
        return ETagFlow::Continue;
    if (!m_scene.movie) {
        m_scene.movie = std::make_shared<CMoviePlayer>(m_screen, m_sound.factory);
        m_screen->SetVideo(m_scene.movie);
    }
    m_scene.movie->SetVolume(m_variables->GetInt("s.bgmvol"));
    m_scene.movie->play(block.Get("file"));
    SetState(STATE_VIDEO);
    return ETagFlow::StopFrame;
}

void CMainScript::StopMovie()
{
    if (!m_scene.movie)
        return;
    m_scene.movie->stop();
    if (m_screen)
        m_screen->SetVideo(nullptr);
    m_scene.movie.reset();
}

} // namespace quorvel
