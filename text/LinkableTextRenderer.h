// CLinkableTextRenderer: a text renderer with clickable ranges of text. A link
// covers a range of glyph indices; after layout its hit areas are built from
// the glyph rectangles, one per row of text. Hovering a link pulses an additive
// white highlight over it; a click runs the link's handler block through a
// callback and disables the links until the script enables them again.
#pragma once

#include "display/Layer.h"
#include "display/Tween.h"
#include "text/TextRenderer.h"

#include <functional>
#include <memory>
#include <vector>

namespace quorvel {

// Pointer state the links read every frame.
class ILinkInput {
public:
    virtual ~ILinkInput() = default;
    // The pointer position in the renderer's parent coordinates; false when there
    // is no pointer (outside the window).
    virtual bool GetPointer(int32_t& x, int32_t& y) const = 0;
    // True in the frame the given input (1 = left button) was pushed.
    virtual bool IsPushed(int32_t code) const = 0;
};

class CLinkableTextRenderer : public CTextRenderer {
public:
    using HandlerRunner = std::function<void(const LayerHandler&)>;

    // Hover highlight: alpha 0 -> 128 and back, 500 ms each way.
    static constexpr int32_t kHighlightAlpha = 128;
    static constexpr int32_t kHighlightMsec = 500;

    struct SHitArea {
        CRect rect;
        std::shared_ptr<ILayer> highlight;
        int32_t tween = -1;                     // registry handle of the highlight tween, -1 for none
        TTween<int32_t>* tweenObject = nullptr; // valid only while the handle is live
    };
    struct SLink {
        int32_t first = 0;
        int32_t last = -1;
        bool ended = false;
        LayerHandler handler;
        std::vector<SHitArea> areas;
        bool hovering = false;
    };

    // surfaceFactory makes the highlight surfaces (software surfaces when null).
    CLinkableTextRenderer(ILayerFactory* layerFactory, std::shared_ptr<ITextGlyphSource> glyphs,
                          ISurfaceFactory* surfaceFactory = nullptr);
    CLinkableTextRenderer(const CLinkableTextRenderer& other);
    ~CLinkableTextRenderer() override;

    std::shared_ptr<IDisplayObject> clone(bool copyState) const override;
    void onDraw(const CMatrix2D& world, float opacity, int32_t dirtyFlags) override;
    void ClearPage(const CTweenSet& outSet) override;
    void Finalise() override;

    // Once per frame: hover effects and clicks for the given input code.
    virtual void UpdateLinks(int32_t inputCode);
    virtual bool GetHoverEffect() const { return m_hoverEffect; }
    virtual void SetHoverEffect(bool on) { m_hoverEffect = on; }
    virtual void BeginLink(const LayerHandler& handler);
    virtual void EndLink();
    virtual void EnableLinks() { m_linksDisabled = false; }
    virtual void DisableLinks() { m_linksDisabled = true; }

    void SetInput(const ILinkInput* input) { m_input = input; }
    // Runs a clicked link's handler block (the interpreter's jump or call).
    void SetHandlerRunner(HandlerRunner runner) { m_runner = std::move(runner); }
    const HandlerRunner& GetHandlerRunner() const { return m_runner; }

    const std::vector<SLink>& GetLinks() const { return m_links; }
    bool IsLinkOpen() const { return m_linkOpen; }
    bool AreLinksDisabled() const { return m_linksDisabled; }

private:
    void BuildAreas(SLink& link);
    void StartHover(SLink& link);
    void WindDown(SLink& link);
    static void StopTweens(SLink& link);

    ISurfaceFactory* m_surfaceFactory;
    const ILinkInput* m_input = nullptr;
    HandlerRunner m_runner;
    std::vector<SLink> m_links;
    bool m_linkOpen = false;
    bool m_linksDisabled = false;
    bool m_hoverEffect = true;
};

} // namespace quorvel
