// CTextRenderer: the display object that lays out and draws scenario text. Text is
// cut into units (a character, a Latin word or a ruby group), units fill lines
// inside a box while keeping the Japanese line-break rules (with hanging
// punctuation and pull-back), lines are aligned when finished, and the whole page
// is drawn as glyph sprites, optionally turned 90 degrees for vertical writing.
// Character reveals and scene effects start per-glyph tweens in the engine's
// tween registry; the renderer keeps only their handles.
#pragma once

#include "base/Saturate.h"
#include "base/Status.h"
#include "display/DisplayObject.h"
#include "display/Layer.h"
#include "text/TextRendererGlyphSource.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorvel {

class CTextRenderer : public CDisplayObject {
public:
    enum EAlign : int32_t {
        ALIGN_LEFT = 0,
        ALIGN_CENTER = 1,
        ALIGN_RIGHT = 2,
        ALIGN_EQUALIZE = 3
    };
    enum EBreakClass : int32_t {
        BREAK_NONE = 0,
        BREAK_NOT_AT_START = 1,
        BREAK_NOT_AT_END = 2
    };
    enum ETweenParam : int32_t {
        PARAM_LEFT = 0,
        PARAM_TOP,
        PARAM_ALPHA,
        PARAM_XSCALE,
        PARAM_YSCALE,
        PARAM_ROTATE,
        PARAM_NONE
    };
    // The default face (full-width "MS Gothic") in the character sets; a renderer
    // whose faces are still the default follows its character set.
    static constexpr const char* kDefaultFaceShiftJis = "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E";
    static constexpr const char* kDefaultFaceUtf8 =
        "\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF";
    // Longest run of Latin letters kept together as one unit.
    static constexpr size_t kMaxWordBytes = 1023;

    // The whole appearance state of a renderer; units copy what they need when
    // they are created, so a change affects only text added afterwards.
    class CProperty {
    public:
        int32_t left = 0;
        int32_t top = 0;
        int32_t width = 640;
        int32_t height = 480;
        int32_t entireanchorx = 0;
        int32_t entireanchory = 0;
        bool anchorcenter = true;
        int32_t entirealpha = 255;
        int32_t entirexscale = 0x10000;
        int32_t entireyscale = 0x10000;
        int32_t entirerotate = 0;
        int32_t layermode = 0;
        bool visible = true;
        int32_t alpha = 255;
        int32_t xscale = 0x10000;
        int32_t yscale = 0x10000;
        int32_t rotate = 0;
        std::string face = kDefaultFaceShiftJis;
        std::string rubyface = kDefaultFaceShiftJis;
        uint8_t size = 24;
        uint8_t rubysize = 8;
        int32_t spacetop = 0;
        int32_t spacemiddle = 0;
        int32_t spacebottom = 0;
        uint32_t color = 0xFFFFFF;
        uint32_t shadowcolor = 0;
        uint32_t outlinecolor = 0;
        int32_t align = ALIGN_LEFT;
        int32_t style = 0;
        bool vertical = false;
        bool hung = true;
        bool rendered = false;

        // Height of a line of this property set: ruby row, spacing, base row and
        // the shadow and outline margins.
        int32_t LineHeight() const;
    };

    // One entry of a character tween set.
    class CTweenInfo {
    public:
        int32_t param = PARAM_NONE;
        bool entire = false;
        int32_t ease = 31; // not a curve number: linear
        int32_t diff = 0;
        int32_t msec = 0;
        int32_t delay = 0;
        bool randomdelay = false;
        int32_t yoyo = 0;
        uint8_t direction = 0; // 0 in, 1 out
    };
    using CTweenSet = std::vector<CTweenInfo>;

    // layerFactory makes the glyph sprites (not owned, must outlive the
    // renderer); glyphs rasterises characters and may be shared by renderers.
    CTextRenderer(ILayerFactory* layerFactory, std::shared_ptr<ITextGlyphSource> glyphs);
    CTextRenderer(const CTextRenderer& other);
    CTextRenderer& operator=(const CTextRenderer&) = delete;
    ~CTextRenderer() override;

    // --- Display object -------------------------------------------------------
    // The text box is the renderer's rectangle.
    int32_t getX() const override { return m_prop.left; }
    int32_t getY() const override { return m_prop.top; }
    int32_t getWidth() const override { return m_prop.width; }
    int32_t getHeight() const override { return m_prop.height; }
    int32_t getRight() const override { return m_prop.width ? m_prop.left + m_prop.width - 1 : 0; }
    int32_t getBottom() const override { return m_prop.height ? m_prop.top + m_prop.height - 1 : 0; }
    std::shared_ptr<IDisplayObject> clone(bool copyState) const override;
    void onDraw(const CMatrix2D& world, float opacity, int32_t dirtyFlags) override;

    // --- Page operations ------------------------------------------------------
    // Completes the running tweens; with a non-empty set the current page stays
    // drawn under the next one while the set animates it out.
    virtual void ClearPage(const CTweenSet& outSet);
    virtual void ClearPageNow();
    // Brings layout positions up to date (lazily, once per change).
    virtual void Finalise();

    void SetCharset(int charset);
    int GetCharset() const { return m_charset; }
    // Adds text; returns the glyph count. When a unit does not fit, stops there
    // and stores in *rest the byte offset in text where that unit begins; rest is
    // npos when everything fitted.
    int32_t AddText(const std::string& text, size_t* rest);
    // Adds one unit (ruby may be empty); the glyph count or -1 when it does not fit.
    int32_t AddUnit(const std::string& base, const std::string& ruby);
    void NewLine();

    void ApplyTweens(const CTweenSet& set, bool keepMark);
    void FinishReveal();
    bool IsRevealDone() const;
    bool IsOutDone() const;
    // The rectangle (in the parent's coordinates) of the unit holding glyph
    // `index`; fails when there is none.
    CStatus GetGlyphRect(int32_t index, CRect& out);

    int32_t GetGlyphCount() const { return m_glyphCount; }
    int32_t GetCurrentLineIndex() const { return m_lineIndex; }
    int32_t GetCurrentLineUnitCount() const;
    int32_t GetRevealMark() const { return m_revealMark; }
    const CProperty& Property() const { return m_prop; }
    void SetProperty(const CProperty& prop);
    bool IsPullBack() const { return m_pullBack; }

    // Layout inspection (tests, the glyph placement and the link hit areas).
    struct SUnitInfo {
        int32_t line = 0;
        int32_t x = 0; // within the box, after alignment
        int32_t y = 0; // top of the unit within the box
        int32_t width = 0;
        int32_t height = 0;
        int32_t firstGlyph = 0;
        int32_t glyphs = 0;
        int32_t breakClass = 0;
    };
    std::vector<SUnitInfo> GetUnits();
    // Positions (x, y within the box) of the glyph sprites of a unit, base glyphs
    // first; glyphs without an image report -1, -1.
    std::vector<CPoint> GetGlyphPositions(int32_t unitIndex);
    // The sprite of a glyph of the current page, or null.
    std::shared_ptr<ILayer> GetGlyphSprite(int32_t index) const;
    const std::shared_ptr<CDisplayObject>* GetUnitObject(int32_t unitIndex) const;
    int32_t GetLineCount() const { return static_cast<int32_t>(m_lines.size()); }
    int32_t GetUsedHeight() const { return m_usedHeight; }
    size_t GetInTweenCount() const { return m_inTweens.size(); }
    bool HasPreviousPage() const { return !m_prevLines.empty(); }

protected:
    struct SGlyph {
        int32_t index = 0;
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
        std::shared_ptr<ILayer> sprite;
        int32_t alpha = 255;
        int32_t xscale = 0x10000;
        int32_t yscale = 0x10000;
        int32_t rotate = 0;
        // Last layout position given to the sprite; a glyph is placed once, and
        // later finalisations touch it only when its layout position moved, so a
        // running tween on it is not disturbed.
        bool placed = false;
        int32_t placedX = 0;
        int32_t placedY = 0;
    };
    struct SUnit {
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
        int32_t height = 0;
        int32_t left = 0;
        int32_t top = 0;
        int32_t entirealpha = 255;
        int32_t entirexscale = 0x10000;
        int32_t entireyscale = 0x10000;
        int32_t entirerotate = 0;
        int32_t style = 0;
        int32_t breakClass = BREAK_NONE;
        int32_t firstGlyph = 0;
        std::shared_ptr<CDisplayObject> object;
        bool vertical = false;
        bool placed = false;
        std::vector<SGlyph> base;
        std::vector<SGlyph> ruby;

        int32_t GlyphCount() const { return static_cast<int32_t>(base.size() + ruby.size()); }
        int32_t LastGlyph() const { return firstGlyph + GlyphCount() - 1; }
    };
    struct SLine {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<SUnit> units;
    };
    using CLines = std::vector<SLine>;

    // Layout steps (TextRenderer.cpp).
    void BuildGlyphs(const std::string& text, const std::string& face, uint8_t size, std::vector<SGlyph>& out,
                     int32_t& rowWidth);
    static void SpreadRow(std::vector<SGlyph>& row, int32_t rowWidth, int32_t unitWidth);
    int32_t BreakClassOf(const std::string& base) const;
    // Places a unit by the line-breaking rules; fails on overflow, in which case
    // the unit has not been moved from and no unit already on the page is lost.
    CStatus PlaceUnit(SUnit&& unit);
    void FinishLine(SLine& line) const;
    void AdvanceLine();
    void RebuildBreakLists();
    bool EnsureFinalised();
    void ResetPage();
    // Units of both pages in drawing order, with the y of their line.
    template <class F> static void ForEachUnit(CLines& lines, F f)
    {
        int32_t top = 0;
        for (SLine& line : lines) {
            for (SUnit& unit : line.units)
                f(unit, top);
            top = SaturatingAdd(top, line.height);
        }
    }

    // Tweens (TextRendererTweens.cpp).
    void StartTweens(CLines& lines, const CTweenSet& set, int32_t fromGlyph, std::vector<int32_t>& handles);
    static int32_t GlyphRest(const SGlyph& g, int32_t param);
    static void CompleteAll(std::vector<int32_t>& handles);

    // Draws one page's units with the renderer's world matrix.
    void DrawLines(CLines& lines, const CMatrix2D& world, float opacity);

    ILayerFactory* m_layerFactory;
    std::shared_ptr<ITextGlyphSource> m_glyphs;
    CProperty m_prop;
    int m_charset = 0;
    int32_t m_glyphCount = 0;
    int32_t m_revealMark = 0;
    CLines m_lines;
    int32_t m_lineIndex = 0;
    int32_t m_usedHeight = 0;
    CLines m_prevLines;
    std::vector<int32_t> m_inTweens;
    std::vector<int32_t> m_outTweens;
    bool m_finalised = false;
    bool m_pullBack = false;
    bool m_reportedWide = false;
    CDisplayObject m_rotation;
    // The two line-break lists of the character set, as packed characters.
    std::vector<uint32_t> m_notAtStart;
    std::vector<uint32_t> m_notAtEnd;
};

} // namespace quorvel
