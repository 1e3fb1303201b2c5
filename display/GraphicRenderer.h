// The renderer interface every drawing path is written against, and
// CGraphicRenderer, which holds the available renderers with their layer and
// surface factories and forwards to the first one that starts.
#pragma once

#include "base/Status.h"
#include "display/Surface.h"

#include <memory>
#include <vector>

namespace quorvel {

class IPlatform;
class ILayerFactory;
class CFrameList;

class IGraphicRenderer {
public:
    virtual ~IGraphicRenderer() = default;
    // Binds the renderer to the platform's window. Returns true when it failed
    // (the contract of this interface).
    [[nodiscard]] virtual bool init(IPlatform* window) = 0;
    virtual void beginFrame() = 0;
    // Presents the frame.
    virtual void endFrame() = 0;
    // Clears the frame buffer to black.
    virtual void clear() = 0;
    virtual int32_t getWidth() const = 0;
    virtual int32_t getHeight() const = 0;
    // The surface drawing goes into.
    virtual ISurface* getRenderTarget() = 0;
    // Null selects the frame buffer.
    virtual void setRenderTarget(ISurface* surface) = 0;
    // Copies the last frame drawn into the surface as format 1.
    virtual void capture(ISurface* surface) = 0;
    // While a list is set, image draws into the frame buffer are recorded in it
    // instead of blended (the screen composes them afterwards); null draws at once.
    virtual void SetFrameList(CFrameList* list) { (void)list; }
    // The list draws into the current render target go to, or null.
    virtual CFrameList* GetFrameList() { return nullptr; }
    // Presents only these areas of the frame; the rest is as last presented.
    virtual void EndFrameAreas(const std::vector<CRect>& areas)
    {
        (void)areas;
        endFrame();
    }
};

class CGraphicRenderer : public IGraphicRenderer {
public:
    CGraphicRenderer() = default;
    ~CGraphicRenderer() override;

    [[nodiscard]] bool init(IPlatform* window) override;
    void beginFrame() override;
    void endFrame() override;
    void clear() override;
    int32_t getWidth() const override;
    int32_t getHeight() const override;
    ISurface* getRenderTarget() override;
    void setRenderTarget(ISurface* surface) override;
    void capture(ISurface* surface) override;
    void SetFrameList(CFrameList* list) override;
    CFrameList* GetFrameList() override;
    void EndFrameAreas(const std::vector<CRect>& areas) override;

    // Takes ownership of all three; fails when one is null. A renderer already
    // present is ignored (and the factories passed with it are dropped).
    CStatus add(std::unique_ptr<IGraphicRenderer> renderer, std::unique_ptr<ILayerFactory> layerFactory,
                std::unique_ptr<ISurfaceFactory> surfaceFactory);
    int32_t getActiveIndex() const { return m_active; }
    IGraphicRenderer* getActive() const;
    ILayerFactory* getLayerFactory() const;
    ISurfaceFactory* getSurfaceFactory() const;

private:
    std::vector<std::unique_ptr<IGraphicRenderer>> m_renderers;
    std::vector<std::unique_ptr<ILayerFactory>> m_layerFactories;
    std::vector<std::unique_ptr<ISurfaceFactory>> m_surfaceFactories;
    int32_t m_active = -1;
};

} // namespace quorvel
