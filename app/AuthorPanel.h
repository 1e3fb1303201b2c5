// CAuthorPanel: what author mode draws over the game window, one thing at a
// time: a script error (its place, its message, the script line it names and
// how many more wait) or the labels of a script to begin at, one of them
// selected. The panel is a sprite of window pixels across the top of the window
// among the screen's window overlays, drawn last, over the scaled game and its
// bars: it shows in every presented frame (-shot frames too) and is never one
// of the game's layers, so no save holds it. Text is drawn with the engine's
// glyph rasteriser in the game's default Japanese face and character set.
#pragma once

#include "app/AuthorErrors.h"
#include "display/Layer.h"
#include "display/Surface.h"
#include "text/TextRendererGlyphSource.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorvel {

class CMainScreen;

class CAuthorPanel {
public:
    static constexpr uint8_t kFontSize = 16;
    static constexpr int32_t kLineHeight = 22;
    static constexpr int32_t kPadding = 8;
    static constexpr int32_t kEdge = 2; // the coloured line under the panel
    static constexpr size_t kMaxMessageLines = 4;

    // Colours, 0xRRGGBB.
    static constexpr uint32_t kErrorBackground = 0x400C0C;
    static constexpr uint32_t kErrorEdge = 0xE04848;
    static constexpr uint32_t kListBackground = 0x101C38;
    static constexpr uint32_t kListEdge = 0x5080E0;
    static constexpr uint32_t kSourceBackground = 0x240606;
    static constexpr uint32_t kSelection = 0x2C58B0;
    static constexpr uint32_t kTitleInk = 0xFFC8C8;
    static constexpr uint32_t kInk = 0xFFFFFF;
    static constexpr uint32_t kSourceInk = 0xFFE080;
    static constexpr uint32_t kHintInk = 0xB8B0B0;

    explicit CAuthorPanel(CMainScreen& screen);
    ~CAuthorPanel();
    CAuthorPanel(const CAuthorPanel&) = delete;
    CAuthorPanel& operator=(const CAuthorPanel&) = delete;

    // Texts are in the game's character set (charset: 0 Shift_JIS, 2 UTF-8).
    void ShowError(const SScriptError& error, size_t waiting, int charset);
    // The labels of a script, `selected` highlighted; the rows scroll to keep
    // it in view.
    void ShowLabels(const std::string& file, const std::vector<std::string>& labels, size_t selected, int charset);
    void Hide();
    bool IsShown() const { return m_shown; }

    // The label under a point of the window (an index into the labels shown
    // last), or -1 when the point is on no label.
    int32_t LabelAt(int32_t x, int32_t y) const;
    // Whether a point of the window is on the panel.
    bool Contains(int32_t x, int32_t y) const { return m_shown && x >= 0 && y >= 0 && x < m_width && y < m_height; }

private:
    // Texts are measured and drawn in this character set from now on.
    void UseCharset(int charset);
    // Makes the pixels for a panel of this height over the window's width;
    // false when there is no room for one.
    bool Begin(int32_t height, uint32_t background, uint32_t edge);
    void Finish();
    void Fill(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rgb);
    void Blend(const STextGlyphImage& glyph, int32_t x, int32_t y);
    // Draws a text from pen x on the row whose top is given, never past
    // `right`; returns the pen after it. measureOnly draws nothing.
    int32_t DrawText(const std::string& text, int32_t x, int32_t top, uint32_t ink, int32_t right,
                     bool measureOnly = false);
    // The text cut to a width, with "..." where it was cut.
    std::string Fit(const std::string& text, int32_t width);
    // The text broken into lines of a width, at most maxLines (the last one cut).
    std::vector<std::string> Wrap(const std::string& text, int32_t width, size_t maxLines);
    int32_t WindowWidth() const;
    int32_t WindowHeight() const;

    CMainScreen& m_screen;
    int m_charset = 0;
    std::shared_ptr<ITextGlyphSource> m_glyphs;
    std::shared_ptr<ISurface> m_surface;
    std::shared_ptr<ILayer> m_sprite;
    bool m_shown = false;
    int32_t m_width = 0;
    int32_t m_height = 0;
    // The label rows shown last: the first label, how many, and the top of the
    // first row.
    size_t m_firstRow = 0;
    size_t m_rowCount = 0;
    int32_t m_rowsTop = 0;
};

} // namespace quorvel
