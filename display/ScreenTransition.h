// CScreenTransition: the screen's transition machinery. While a transition runs
// the scene is frozen, the old scene (the displayed page) is drawn as usual, and
// the new scene (the pending page) is drawn into an off-screen render target that
// is laid over it — with its alpha for a cross-fade, or through a mask computed
// from a rule image and a moving threshold for a rule wipe. The pending page is
// re-rendered only on the first frame and while it is busy.
#pragma once

#include "display/Layer.h"
#include "display/Surface.h"

#include <cstdint>
#include <memory>

namespace quorvel {

class CQelLayer;
class IGraphicRenderer;
class ILayerFactory;
class ISurfaceFactory;

class CScreenTransition {
public:
    CScreenTransition(IGraphicRenderer* renderer, ILayerFactory* layers, ISurfaceFactory* surfaces, int32_t width,
                      int32_t height);

    bool IsActive() const { return m_active; }

    // Starts a cross-fade: the new scene shows with the transition layer's alpha.
    void BeginCrossFade();
    // Starts a rule wipe with a rule image of the game size in format 0; the
    // threshold starts at -vague.
    void BeginRuleWipe(const std::shared_ptr<ISurface>& rule, int32_t vague);
    void setAlpha(int32_t alpha);
    void SetThreshold(int32_t threshold) { m_threshold = threshold; }
    int32_t GetThreshold() const { return m_threshold; }
    int32_t GetVague() const { return m_vague; }

    // Ends the transition (the screen flips right after): the next one renders the
    // pending page again, and a rule image is dropped with the layer's mask.
    void end();
    // The pending page must be drawn again (window changes).
    void Invalidate() { m_rerender = true; }

    // Draws the new scene over the old one; call after the displayed page is drawn.
    void render(CQelLayer& root, const CMatrix2D& screenMatrix);

    // Rule wipes blend the new scene through the rule straight into the frame
    // where the screen is not scaled (the default); off, they go through a mask
    // and the masked layer like a scaled screen does (checking, measuring).
    void SetDirectRuleBlend(bool direct) { m_direct = direct; }

    const std::shared_ptr<ILayer>& GetLayer() const { return m_layer; }
    const std::shared_ptr<ISurface>& getMask() const { return m_mask; }

    // Mask of a rule wipe: 255 where the rule value g <= t - v, 0 where g >= t + v,
    // floor((t + v - g) * 256 / (2v)) between.
    static void ComputeMask(const uint8_t* rule, uint8_t* mask, size_t count, int32_t threshold, int32_t vague);

private:
    // True when it drew the rule wipe (or found nothing to draw).
    bool DrawRuleDirect(const CMatrix2D& screenMatrix);

    IGraphicRenderer* m_renderer;
    std::shared_ptr<ILayer> m_layer;
    std::shared_ptr<ISurface> m_target;
    std::shared_ptr<ISurface> m_mask;
    std::shared_ptr<ISurface> m_rule;
    bool m_active = false;
    bool m_rerender = true;
    int32_t m_threshold = 0;
    int32_t m_vague = 32;
    bool m_direct = true;
    CMatrix2D m_identity;
};

} // namespace quorvel
