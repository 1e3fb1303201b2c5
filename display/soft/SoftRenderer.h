// CSoftRenderer: the software renderer. Its frame buffer is a 32-bit surface of
// the window's client size; layers blend into it in software and endFrame hands
// it to the platform to present. The composed frame stays readable (headless
// screenshots, capture).
#pragma once

#include "display/GraphicRenderer.h"
#include "display/Surface.h"

namespace quorvel {

class CSoftRenderer : public CSurface, public IGraphicRenderer {
public:
    CSoftRenderer() = default;
    // A renderer with a frame buffer of a fixed size and no window (off-screen
    // composition, tests, benchmarks); init is then not needed.
    CSoftRenderer(int32_t width, int32_t height);

    [[nodiscard]] bool init(IPlatform* window) override;
    void beginFrame() override {}
    void endFrame() override;
    void clear() override { CSurface::clear(); }
    int32_t getWidth() const override { return CSurface::getWidth(); }
    int32_t getHeight() const override { return CSurface::getHeight(); }
    ISurface* getRenderTarget() override { return m_target ? m_target : this; }
    void setRenderTarget(ISurface* surface) override { m_target = surface == this ? nullptr : surface; }
    void capture(ISurface* surface) override;
    void SetFrameList(CFrameList* list) override { m_list = list; }
    // Only draws into the frame buffer itself are recorded.
    CFrameList* GetFrameList() override { return m_target ? nullptr : m_list; }
    void EndFrameAreas(const std::vector<CRect>& areas) override;

    // The composed frame (bytes B, G, R, A, pitch = 4 × width).
    ISurface* GetFrameBuffer() { return this; }
    // Follows a window resize: the frame buffer takes the new client size.
    void Resize(int32_t width, int32_t height);

private:
    IPlatform* m_window = nullptr;
    ISurface* m_target = nullptr;
    CFrameList* m_list = nullptr;
};

} // namespace quorvel
