#include "display/MainScreen.h"

#include "display/DisplayChanges.h"
#include "display/soft/SoftRenderer.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quorvel {

CMainScreen::CMainScreen(IPlatform* platform, const SScreenSettings& settings)
{
    m_renderer = std::make_unique<CGraphicRenderer>();
    auto soft = std::make_unique<CSoftRenderer>();
    IGraphicRenderer* softPtr = soft.get();
    // None of the three is null, so add cannot fail.
    m_renderer->add(std::move(soft), std::make_unique<CLayerFactory>(softPtr), std::make_unique<CSurfaceFactory>())
        .Ignore();
    Construct(platform, settings);
}

CMainScreen::CMainScreen(std::unique_ptr<CGraphicRenderer> renderer, IPlatform* platform,
                         const SScreenSettings& settings)
    : m_renderer(std::move(renderer))
{
    Construct(platform, settings);
}

void CMainScreen::Construct(IPlatform* platform, const SScreenSettings& settings)
{
    m_platform = platform;
    if (m_renderer->getActiveIndex() < 0 && m_renderer->init(platform)) {
        m_failed = true;
        return;
    }
    m_software = dynamic_cast<CSoftRenderer*>(m_renderer->getActive()) != nullptr;
    m_layerFactory = m_renderer->getLayerFactory();
    m_surfaceFactory = m_renderer->getSurfaceFactory();
    m_gameWidth = settings.gameWidth > 0 ? settings.gameWidth : m_renderer->getWidth();
    m_gameHeight = settings.gameHeight > 0 ? settings.gameHeight : m_renderer->getHeight();
    m_sideCut = settings.sideCut;

    m_barSurface = m_surfaceFactory->create();
    for (auto& bar : m_bars) {
        bar = m_layerFactory->create();
        bar->setSurface(m_barSurface);
    }
    fitToWindow();

    m_fileFactory = std::make_unique<CQelPackFileFactory>();
    m_loaders = std::make_unique<CGraphicLoaders>(m_fileFactory.get());
    for (auto& loader : CreateImageLoaders())
        m_loaders->add(std::move(loader));
    int64_t budget = settings.cacheBudget;
    if (budget < 0)
        budget = platform ? CSurfaceManager::BudgetFromPhysicalMemory(platform->GetPhysicalMemory()) : 0;
    // Released images are kept only inside the budget of all images held.
    budget = std::min(budget, kImageSurfaceBudgetBytes);
    m_surfaceManager = std::make_unique<CSurfaceManager>(m_surfaceFactory, m_loaders.get(), budget);
    m_root = std::make_shared<CQelLayer>(m_surfaceManager.get());
    m_focusRing = std::make_unique<CFocusRing>(m_layerFactory, m_surfaceFactory);
    m_transition = std::make_unique<CScreenTransition>(m_renderer.get(), m_layerFactory, m_surfaceFactory, m_gameWidth,
                                                       m_gameHeight);
}

void CMainScreen::flip()
{
    if (m_transition)
        m_transition->end();
    if (m_root)
        m_root->flip();
}

CMainScreen::~CMainScreen()
{
    // The tree first (its images go back to the manager), the renderer last so no
    // surface of it outlives it.
    m_draggableLayers.clear();
    m_root.reset();
    m_surfaceManager.reset();
    m_loaders.reset();
    m_fileFactory.reset();
    m_overlays.clear();
    m_widgets.clear();
    m_windowOverlays.clear();
    m_focusRing.reset();
    m_bars[0].reset();
    m_bars[1].reset();
    m_barSurface.reset();
    m_renderer.reset();
}

ISurface* CMainScreen::GetFrameBuffer()
{
    auto* soft = dynamic_cast<CSoftRenderer*>(m_renderer ? m_renderer->getActive() : nullptr);
    return soft ? soft->GetFrameBuffer() : nullptr;
}

void CMainScreen::fitToWindow()
{
    if (m_failed || !m_barSurface)
        return;
    const float bw = static_cast<float>(m_renderer->getWidth());
    const float bh = static_cast<float>(m_renderer->getHeight());
    const float gw = static_cast<float>(m_gameWidth);
    const float gh = static_cast<float>(m_gameHeight);
    CDisplayChanges::Note();
    m_screenMatrix.Identity();
    m_scale = 1.0f;
    m_offsetX = 0.0f;
    m_offsetY = 0.0f;
    m_barsVisible = false;
    if (gw <= 0 || gh <= 0 || bw <= 0 || bh <= 0) {
        m_inputScale = 1.0f;
        if (m_inputListener)
            m_inputListener(m_inputScale, 0.0f, 0.0f);
        return;
    }
    const float sx = bw / gw;
    const float sy = bh / gh;
    if (sx == 1.0f && sy == 1.0f) {
        m_inputScale = 1.0f;
        if (m_inputListener)
            m_inputListener(1.0f, 0.0f, 0.0f);
        return;
    }
    if ((!m_sideCut && sx < sy) || (m_sideCut && sx > sy)) {
        // The width decides; free space above and below.
        m_scale = sx;
        const float g = (bh - sx * gh) / 2.0f;
        m_offsetY = g;
        m_screenMatrix.translate(0.0f, g);
        if (!m_sideCut) {
            const int32_t barHeight = static_cast<int32_t>(std::floor(g + 0.5f));
            // A bar that cannot be made stays empty and draws nothing: the game shows anyway.
            (void)m_barSurface->create(static_cast<int32_t>(bw), std::max(barHeight, 0), SURFACE_FORMAT_RGB, false);
            m_barSurface->fill(0xFF000000u);
            m_bars[0]->setLeft(0);
            m_bars[0]->setTop(0);
            m_bars[1]->setLeft(0);
            m_bars[1]->setTop(static_cast<int32_t>(bh) - barHeight);
            m_barsVisible = true;
        }
        m_inputScale = gw / bw;
    } else if ((!m_sideCut && sy < sx) || (m_sideCut && sx < sy)) {
        // The height decides; free space left and right.
        m_scale = sy;
        const float g = (bw - sy * gw) / 2.0f;
        m_offsetX = g;
        m_screenMatrix.translate(g, 0.0f);
        if (!m_sideCut) {
            const int32_t barWidth = static_cast<int32_t>(std::floor(g + 0.5f));
            // As above: an empty bar draws nothing.
            (void)m_barSurface->create(std::max(barWidth, 0), static_cast<int32_t>(bh), SURFACE_FORMAT_RGB, false);
            m_barSurface->fill(0xFF000000u);
            m_bars[0]->setLeft(0);
            m_bars[0]->setTop(0);
            m_bars[1]->setLeft(static_cast<int32_t>(bw) - barWidth);
            m_bars[1]->setTop(0);
            m_barsVisible = true;
        }
        m_inputScale = gh / bh;
    } else {
        m_scale = sy;
        m_inputScale = gh / bh;
    }
    m_screenMatrix.scale(m_scale, m_scale);
    for (auto& bar : m_bars) {
        bar->setVisible(m_barsVisible);
        bar->setSurface(m_barSurface); // the bar surface changed size: renderings are stale
    }
    if (m_inputListener)
        m_inputListener(m_inputScale, m_offsetX, m_offsetY);
}

void CMainScreen::onWindowChanged()
{
    if (m_failed)
        return;
    m_invalid = true;
    if (auto* soft = dynamic_cast<CSoftRenderer*>(m_renderer->getActive()); soft && m_platform) {
        int32_t width = 0, height = 0;
        m_platform->GetClientSize(width, height);
        soft->Resize(width, height);
    }
    m_framesToClear = 2;
    if (m_transition)
        m_transition->Invalidate();
    fitToWindow();
}

void CMainScreen::AddOverlay(const std::shared_ptr<IDisplayObject>& object)
{
    CDisplayChanges::Note();
    if (object && std::find(m_overlays.begin(), m_overlays.end(), object) == m_overlays.end())
        m_overlays.push_back(object);
}

void CMainScreen::RemoveOverlay(const std::shared_ptr<IDisplayObject>& object)
{
    CDisplayChanges::Note();
    m_overlays.erase(std::remove(m_overlays.begin(), m_overlays.end(), object), m_overlays.end());
}

void CMainScreen::SetWidget(const std::string& id, std::shared_ptr<IUI> widget)
{
    CDisplayChanges::Note();
    if (widget)
        m_widgets[id] = std::move(widget);
    else
        m_widgets.erase(id);
}

bool CMainScreen::RemoveWidget(const std::string& id)
{
    if (m_widgets.erase(id) == 0)
        return false;
    CDisplayChanges::Note();
    return true;
}

void CMainScreen::ClearWidgets()
{
    if (!m_widgets.empty())
        CDisplayChanges::Note();
    m_widgets.clear();
}

void CMainScreen::AddWindowOverlay(const std::shared_ptr<IDisplayObject>& object)
{
    CDisplayChanges::Note();
    if (object && std::find(m_windowOverlays.begin(), m_windowOverlays.end(), object) == m_windowOverlays.end())
        m_windowOverlays.push_back(object);
}

void CMainScreen::RemoveWindowOverlay(const std::shared_ptr<IDisplayObject>& object)
{
    CDisplayChanges::Note();
    m_windowOverlays.erase(std::remove(m_windowOverlays.begin(), m_windowOverlays.end(), object),
                           m_windowOverlays.end());
}

void CMainScreen::ShowFocusRing(const CRect& box)
{
    if (!m_focusRing)
        return;
    // Only what can show in the window is kept: a box reaching far out of it
    // (a huge or far-moved layer) keeps its sides out there, and the strips stay
    // within the sizes a surface may have.
    const int32_t margin = CFocusRing::kWidth + 1;
    const int32_t left = std::max(box.getX(), -margin);
    const int32_t top = std::max(box.getY(), -margin);
    const int32_t right = std::min(box.getRight(), m_renderer->getWidth() - 1 + margin);
    const int32_t bottom = std::min(box.getBottom(), m_renderer->getHeight() - 1 + margin);
    if (left > right || top > bottom) {
        m_focusRing->Hide();
        return;
    }
    m_focusRing->Show(CRect(left, top, right, bottom, false));
}

void CMainScreen::HideFocusRing()
{
    if (m_focusRing)
        m_focusRing->Hide();
}

void CMainScreen::SetVideo(std::shared_ptr<IScreenVideo> video)
{
    m_video = std::move(video);
    m_invalid = true;
}

void CMainScreen::update()
{
    if (m_failed)
        return;
    if (IsVideoPlaying()) {
        HideFocusRing();
        m_video->update();
        return;
    }
    // While a transition runs the scene is frozen; what the focus was on may be
    // somewhere else, or gone, when it ends.
    if (m_transition && m_transition->IsActive()) {
        HideFocusRing();
        return;
    }
    // The image layers handle the pointer while they update, top-most first.
    if (m_beforePointer)
        m_beforePointer();
    m_pointerEvents.SetThresholds(&m_clickableThresholds);
    m_pointerEvents.Sample(m_input);
    CPointerEvents::CScope scope(&m_pointerEvents);
    m_root->update(m_screenMatrix, 255.0f);
    for (auto& entry : m_widgets)
        entry.second->update(m_screenMatrix, 255.0f);
    for (auto& overlay : m_overlays)
        overlay->update(m_screenMatrix, 255.0f);
    if (m_afterUpdate)
        m_afterUpdate();
}

bool CMainScreen::render()
{
    if (m_failed)
        return false;
    // Leaving a movie shows the scene again, all of it.
    const bool video = IsVideoPlaying();
    if (video != m_videoShown)
        m_invalid = true;
    m_videoShown = video;
    // A running transition changes the picture every frame through its own state.
    const bool transition = !video && m_transition && m_transition->IsActive();
    if (!m_redrawAlways && !m_invalid && !transition && m_framesToClear == 0
        && CDisplayChanges::Count() == m_composedChanges)
        return false;
    m_renderer->beginFrame();
    ISurface* frame = GetFrameBuffer();
    // Whatever cannot be bounded by the draws of two frames composes everything:
    // the window (new size, fit, exposed), the first frames, a running transition.
    const bool everything = m_redrawAlways || m_invalid || transition || m_framesToClear > 0 || !frame
                            || frame->getWidth() != m_listWidth || frame->getHeight() != m_listHeight;
    if (m_framesToClear > 0)
        --m_framesToClear;
    if (frame) {
        // The draws are recorded, then composed only where they differ from the
        // last frame's (see CFrameList).
        m_frames.begin();
        m_renderer->SetFrameList(&m_frames);
    } else {
        m_renderer->clear();
    }
    if (video) {
        m_video->draw(m_screenMatrix);
    } else {
        m_root->draw(m_screenMatrix, 255.0f);
        if (m_transition)
            m_transition->render(*m_root, m_screenMatrix);
        for (auto& entry : m_widgets)
            entry.second->draw(m_screenMatrix, 255.0f);
        for (auto& overlay : m_overlays)
            overlay->draw(m_screenMatrix, 255.0f);
    }
    if (m_barsVisible)
        for (auto& bar : m_bars)
            bar->draw(m_identity, 255.0f);
    // The ring's draws are told apart by their place in the frame's list.
    size_t ringFirst = 0, ringEnd = 0;
    if (!video && !transition && m_focusRing) {
        ringFirst = m_frames.Current().size();
        m_focusRing->Draw(m_identity);
        ringEnd = m_frames.Current().size();
    }
    for (auto& overlay : m_windowOverlays)
        overlay->draw(m_identity, 255.0f);
    bool presented = true;
    if (frame) {
        m_renderer->SetFrameList(nullptr);
        const int32_t width = frame->getWidth(), height = frame->getHeight();
        // Every frame is composed on black, so that it depends on the scene alone.
        // Blending rounds by the destination (an opaque pixel of an image with
        // alpha lands one level below the source over a darker pixel), so the
        // same scene drawn over other pixels could come out one level apart from
        // itself; an area is therefore cleared and composed whole.
        std::vector<CRect> areas;
        if (everything || m_frames.ChangedAreas(width, height, kMaxAreaShare, areas)) {
            areas.assign(1, CRect(0, 0, width, height, true));
            m_frames.Compose(*frame, areas);
            KeepBeneathRing(*frame, ringFirst, ringEnd);
            m_renderer->endFrame();
        } else if (!areas.empty()) {
            m_frames.Compose(*frame, areas);
            KeepBeneathRing(*frame, ringFirst, ringEnd);
            m_renderer->EndFrameAreas(areas);
        } else {
            presented = false; // the same draws as the frame on screen
        }
        m_lastAreas = areas;
        m_frames.Commit();
        m_listWidth = width;
        m_listHeight = height;
    } else {
        m_renderer->endFrame();
    }
    // Composing itself writes surfaces (the frame buffer, cached renderings); the
    // count after it is the one the next frame is compared with.
    m_composedChanges = CDisplayChanges::Count();
    m_invalid = false;
    return presented;
}

uint32_t CMainScreen::Now() const
{
    return m_platform ? m_platform->GetTicks() : 0;
}

void CMainScreen::KeepBeneathRing(ISurface& frame, size_t first, size_t end)
{
    m_beneathRingAreas.clear();
    m_beneathRing.clear();
    if (first >= end || !m_focusRing)
        return;
    const int32_t width = frame.getWidth(), height = frame.getHeight();
    for (const CRect& strip : m_focusRing->Strips()) {
        const int32_t x0 = std::max(strip.getX(), 0), y0 = std::max(strip.getY(), 0);
        const int32_t x1 = std::min(strip.getRight() + 1, width), y1 = std::min(strip.getBottom() + 1, height);
        if (x0 < x1 && y0 < y1)
            m_beneathRingAreas.emplace_back(x0, y0, x1 - x0, y1 - y0, true);
    }
    // The frame's draws without the ring's, composed over the strips and read
    // back, then the whole frame's there again: the strips are a few pixels wide.
    CFrameList without;
    const std::vector<SFrameDraw>& draws = m_frames.Current();
    for (size_t k = 0; k < draws.size(); ++k)
        if (k < first || k >= end)
            without.add(SFrameDraw(draws[k]));
    without.Compose(frame, m_beneathRingAreas);
    for (const CRect& r : m_beneathRingAreas)
        for (int32_t y = r.getY(); y <= r.getBottom(); ++y) {
            const uint8_t* row = frame.ReadRow(y);
            const size_t at = m_beneathRing.size();
            m_beneathRing.resize(at + static_cast<size_t>(r.getWidth()));
            if (row)
                std::memcpy(&m_beneathRing[at], row + size_t(r.getX()) * 4, size_t(r.getWidth()) * 4);
        }
    m_frames.Compose(frame, m_beneathRingAreas);
}

void CMainScreen::capture(ISurface* surface)
{
    if (!m_renderer)
        return;
    m_renderer->capture(surface);
    // The ring is the player's, not the game's: a screenshot (a save's picture)
    // shows what lies beneath it.
    ISurface* frame = GetFrameBuffer();
    if (!surface || !frame || m_beneathRingAreas.empty() || surface->getWidth() != frame->getWidth()
        || surface->getHeight() != frame->getHeight())
        return;
    surface->lock();
    size_t at = 0;
    for (const CRect& r : m_beneathRingAreas)
        for (int32_t y = r.getY(); y <= r.getBottom(); ++y, at += static_cast<size_t>(r.getWidth()))
            if (uint8_t* row = surface->getRow(y))
                std::memcpy(row + size_t(r.getX()) * 4, &m_beneathRing[at], size_t(r.getWidth()) * 4);
    surface->unlock();
}

void CMainScreen::deleteLayer(const std::string& id, CQelLayer::LayerMap& collected)
{
    collected.clear();
    if (!m_root)
        return;
    m_root->collect(id, collected);
    for (const auto& entry : collected) {
        m_clickableThresholds.erase(entry.first);
        m_draggableLayers.erase(entry.first);
    }
    m_root->set(id, nullptr).Ignore(); // refused only when nothing is there to remove
}

} // namespace quorvel
