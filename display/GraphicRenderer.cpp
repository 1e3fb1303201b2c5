/*
 * CGraphicRenderer is a thin dispatcher: init picks the first renderer that starts, and every
 * other call is forwarded to it. While no renderer is active, each call does nothing or returns
 * zero or null. add fills the three vectors together, so index i names a renderer and its two
 * factories, and m_active indexes all three.
 */
#include "display/GraphicRenderer.h"

#include "display/Layer.h"

namespace quorvel {

CGraphicRenderer::~CGraphicRenderer()
{
    // Factories first: nothing they made may outlive the renderer they draw with.
    m_layerFactories.clear();
    m_surfaceFactories.clear();
    // Renderers go last, after everything the factories made is gone.
    m_renderers.clear();
}

bool CGraphicRenderer::init(IPlatform* window)
{
    // Reset so that a renderer made active by an earlier init is not kept when none starts now.
    m_active = -1;
    for (size_t i = 0; i < m_renderers.size(); ++i) {
        // Renderers are tried in the order they were added; a false return means this one started,
        // and the later ones are never initialised.
        if (!m_renderers[i]->init(window)) {
            m_active = static_cast<int32_t>(i);
            return false;
        }
    }
    // No renderer started, so m_active stays -1 and the failure is reported.
    return true;
}

IGraphicRenderer* CGraphicRenderer::getActive() const
{
    return m_active < 0 ? nullptr : m_renderers[static_cast<size_t>(m_active)].get();
}

ILayerFactory* CGraphicRenderer::getLayerFactory() const
{
    return m_active < 0 ? nullptr : m_layerFactories[static_cast<size_t>(m_active)].get();
}

ISurfaceFactory* CGraphicRenderer::getSurfaceFactory() const
{
    return m_active < 0 ? nullptr : m_surfaceFactories[static_cast<size_t>(m_active)].get();
}

void CGraphicRenderer::beginFrame()
{
    if (IGraphicRenderer* r = getActive())
        r->beginFrame();
}

void CGraphicRenderer::endFrame()
{
    if (IGraphicRenderer* r = getActive())
        r->endFrame();
}

void CGraphicRenderer::clear()
{
    if (IGraphicRenderer* r = getActive())
        r->clear();
}

int32_t CGraphicRenderer::getWidth() const
{
    IGraphicRenderer* r = getActive();
    return r ? r->getWidth() : 0;
}

int32_t CGraphicRenderer::getHeight() const
{
    IGraphicRenderer* r = getActive();
    return r ? r->getHeight() : 0;
}

ISurface* CGraphicRenderer::getRenderTarget()
{
    IGraphicRenderer* r = getActive();
    return r ? r->getRenderTarget() : nullptr;
}

void CGraphicRenderer::setRenderTarget(ISurface* surface)
{
    if (IGraphicRenderer* r = getActive())
        r->setRenderTarget(surface);
}

void CGraphicRenderer::capture(ISurface* surface)
{
    if (IGraphicRenderer* r = getActive())
        r->capture(surface);
}

void CGraphicRenderer::SetFrameList(CFrameList* list)
{
    if (IGraphicRenderer* r = getActive())
        r->SetFrameList(list);
}

CFrameList* CGraphicRenderer::GetFrameList()
{
    IGraphicRenderer* r = getActive();
    return r ? r->GetFrameList() : nullptr;
}

void CGraphicRenderer::EndFrameAreas(const std::vector<CRect>& areas)
{
    if (IGraphicRenderer* r = getActive())
        r->EndFrameAreas(areas);
}

CStatus CGraphicRenderer::add(std::unique_ptr<IGraphicRenderer> renderer, std::unique_ptr<ILayerFactory> layerFactory,
                              std::unique_ptr<ISurfaceFactory> surfaceFactory)
{
    if (!renderer || !layerFactory || !surfaceFactory)
        return CStatus::Fail();
    for (auto& r : m_renderers)
        if (r.get() == renderer.get()) {
            // Giving up the pointer without deleting it keeps the owned copy alive; the factories
            // passed with it are freed on return.
            renderer.release(); // already owned
            return CStatus::Ok();
        }
    // Pushed together so the three vectors keep the same length and stay aligned by index.
    m_renderers.push_back(std::move(renderer));
    m_layerFactories.push_back(std::move(layerFactory));
    m_surfaceFactories.push_back(std::move(surfaceFactory));
    return CStatus::Ok();
}

} // namespace quorvel
