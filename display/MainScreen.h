// CMainScreen: owns everything that is drawn — the renderer with its factories,
// the image loaders and surface manager, the layer tree and the per-id tables the
// layer tags keep — and composes one frame per render call: the displayed page of
// the tree, the overlays (message layers, widgets), the letterbox bars and the
// keyboard's focus ring, fitted into the window by one screen matrix. A frame in which nothing visible changed
// since the last one presented (see CDisplayChanges) is neither composed nor
// presented; otherwise only the areas where its draws differ from the last
// frame's are composed and presented (see CFrameList).
#pragma once

#include "display/FocusRing.h"
#include "display/FrameList.h"
#include "display/GraphicLoaders.h"
#include "display/GraphicRenderer.h"
#include "display/Layer.h"
#include "display/PointerEvents.h"
#include "display/QelLayer.h"
#include "display/ScreenTransition.h"
#include "display/ScreenVideo.h"
#include "display/SurfaceManager.h"
#include "display/UI.h"
#include "resources/PackFile.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quorvel {

class CInput;
class IPlatform;

struct SScreenSettings {
    int32_t gameWidth = 0;  // 0: the renderer's width
    int32_t gameHeight = 0; // 0: the renderer's height
    bool sideCut = false;   // fill the window and crop instead of letterboxing
    bool forceSoftware = false;
    int64_t cacheBudget = -1; // bytes of released images kept; -1: half of the physical memory (at most
                              // kImageSurfaceBudgetBytes, the limit of all images held)
};

class CMainScreen {
public:
    using InputMappingListener = std::function<void(float scale, float offsetX, float offsetY)>;

    // With the renderers the platform offers (only the software one on Linux so far).
    CMainScreen(IPlatform* platform, const SScreenSettings& settings);
    // With a given renderer set (tests, off-screen use); it is initialised with platform.
    CMainScreen(std::unique_ptr<CGraphicRenderer> renderer, IPlatform* platform, const SScreenSettings& settings);
    ~CMainScreen();
    CMainScreen(const CMainScreen&) = delete;
    CMainScreen& operator=(const CMainScreen&) = delete;

    // True when no renderer started; the application cannot run then.
    bool HasFailed() const { return m_failed; }

    void update();
    // Composes and presents a frame unless it would look like the last one;
    // true when it did.
    bool render();
    // The window needs the picture again (exposed, resized, fullscreen toggled):
    // the next render composes and presents even when nothing else changed.
    void Invalidate() { m_invalid = true; }
    // The areas the last composed frame was composed and presented in (the
    // whole frame as one rectangle when it was composed whole).
    const std::vector<CRect>& GetLastAreas() const { return m_lastAreas; }
    // Past this share of the frame (per mille) changed areas compose the whole frame.
    static constexpr int32_t kMaxAreaShare = 500;
    // Composes every frame whole, changed or not (checking, measuring).
    void SetRedrawAlways(bool always) { m_redrawAlways = always; }
    bool IsRedrawAlways() const { return m_redrawAlways; }
    // Shows the pending page; ends a running transition.
    void flip();
    // The transition machinery (null when the screen failed).
    CScreenTransition* GetTransition() { return m_transition.get(); }
    // Copies the last frame into the surface (format 1), without the focus ring.
    void capture(ISurface* surface);
    // Deletes the layer at id with everything below it, and their table entries;
    // collected receives the ids that went away.
    void deleteLayer(const std::string& id, CQelLayer::LayerMap& collected);
    void onWindowChanged();
    void fitToWindow();

    // Display objects drawn over the tree and the widgets with the screen matrix
    // (the message layers).
    void AddOverlay(const std::shared_ptr<IDisplayObject>& object);
    void RemoveOverlay(const std::shared_ptr<IDisplayObject>& object);
    // Display objects placed in window pixels, drawn last (over the bars): the
    // engine's own controls over the scaled screen.
    void AddWindowOverlay(const std::shared_ptr<IDisplayObject>& object);
    void RemoveWindowOverlay(const std::shared_ptr<IDisplayObject>& object);

    // UI widgets by id: updated after the tree (not while a transition runs) and
    // drawn above it, below the overlays, in id order. Setting an id replaces the
    // widget there; removing answers whether one was there.
    using WidgetMap = std::map<std::string, std::shared_ptr<IUI>>;
    void SetWidget(const std::string& id, std::shared_ptr<IUI> widget);
    bool RemoveWidget(const std::string& id);
    void ClearWidgets();
    const WidgetMap& GetWidgets() const { return m_widgets; }

    CGraphicRenderer* GetRenderer() { return m_renderer.get(); }
    ILayerFactory* getLayerFactory() const { return m_layerFactory; }
    ISurfaceFactory* getSurfaceFactory() const { return m_surfaceFactory; }
    CFileFactory* GetFileFactory() const { return m_fileFactory.get(); }
    CGraphicLoaders* GetLoaders() const { return m_loaders.get(); }
    CSurfaceManager* GetSurfaceManager() const { return m_surfaceManager.get(); }
    const std::shared_ptr<CQelLayer>& GetRoot() const { return m_root; }
    std::map<std::string, uint8_t>& GetClickableThresholds() { return m_clickableThresholds; }
    std::map<std::string, std::shared_ptr<ILayer>>& GetDraggableLayers() { return m_draggableLayers; }
    // The pointer the image layers react to in the update pass (none without an input).
    void SetInput(CInput* input) { m_input = input; }
    CPointerEvents& GetPointerEvents() { return m_pointerEvents; }
    // Runs at the start of every update pass that is not frozen, before the pointer
    // is read (the keyboard places its pointer there).
    void SetBeforePointer(std::function<void()> work) { m_beforePointer = std::move(work); }
    // Runs at the end of every update pass that is not frozen, once everything on
    // screen has its place for the frame (the keyboard places its focus ring there).
    void SetAfterUpdate(std::function<void()> work) { m_afterUpdate = std::move(work); }

    // The ring around what the keyboard focus is on (see CFocusRing), around a
    // box of window pixels. It is drawn over the game and its bars and below the
    // window overlays, never while a movie or a transition shows, and a frozen
    // update pass takes it away: whoever shows it places it again in the next
    // pass, where its target is then. Screenshots (capture) leave it out.
    void ShowFocusRing(const CRect& box);
    void HideFocusRing();
    const CFocusRing* GetFocusRing() const { return m_focusRing.get(); }

    // The movie played over the whole game area (null: none). While it plays, the
    // scene is neither updated nor drawn; when it has ended, the next frame draws
    // the scene whole again.
    void SetVideo(std::shared_ptr<IScreenVideo> video);
    const std::shared_ptr<IScreenVideo>& GetVideo() const { return m_video; }
    bool IsVideoPlaying() const { return m_video && m_video->isPlaying(); }
    IPlatform* GetPlatform() const { return m_platform; }

    // The composed frame when the software renderer is active, else null.
    ISurface* GetFrameBuffer();
    // The system millisecond clock (virtual on the headless platform). Frame
    // animations run on it rather than on the frame clock, so fast mode does not
    // speed them up.
    uint32_t Now() const;

    int32_t GetGameWidth() const { return m_gameWidth; }
    int32_t GetGameHeight() const { return m_gameHeight; }
    const CMatrix2D& GetScreenMatrix() const { return m_screenMatrix; }
    float GetScreenScale() const { return m_scale; }
    float GetOffsetX() const { return m_offsetX; }
    float GetOffsetY() const { return m_offsetY; }
    // The mapping from window pixels to game pixels the pointer uses.
    float GetInputScale() const { return m_inputScale; }
    void SetInputMappingListener(InputMappingListener listener) { m_inputListener = std::move(listener); }
    bool IsSoftware() const { return m_software; }
    bool AreBarsVisible() const { return m_barsVisible; }
    const std::shared_ptr<ILayer>& GetBar(int i) const { return m_bars[i]; }
    int32_t GetFramesLeftToClear() const { return m_framesToClear; }

private:
    void Construct(IPlatform* platform, const SScreenSettings& settings);
    // Keeps what the composed frame shows beneath the focus ring, whose draws are
    // those from first to end (exclusive) of the frame's list, for capture.
    void KeepBeneathRing(ISurface& frame, size_t first, size_t end);

    IPlatform* m_platform = nullptr;
    std::unique_ptr<CGraphicRenderer> m_renderer;
    ILayerFactory* m_layerFactory = nullptr;
    ISurfaceFactory* m_surfaceFactory = nullptr;
    std::unique_ptr<CFileFactory> m_fileFactory;
    std::unique_ptr<CGraphicLoaders> m_loaders;
    std::unique_ptr<CSurfaceManager> m_surfaceManager;
    std::shared_ptr<CQelLayer> m_root;
    std::unique_ptr<CScreenTransition> m_transition;
    std::map<std::string, uint8_t> m_clickableThresholds;
    std::map<std::string, std::shared_ptr<ILayer>> m_draggableLayers;
    CInput* m_input = nullptr;
    CPointerEvents m_pointerEvents;
    std::function<void()> m_beforePointer;
    std::function<void()> m_afterUpdate;
    std::unique_ptr<CFocusRing> m_focusRing;
    // The strips of the focus ring in the last composed frame (clipped to it) and
    // the pixels that frame has beneath them, strip after strip, row after row.
    std::vector<CRect> m_beneathRingAreas;
    std::vector<uint32_t> m_beneathRing;
    std::vector<std::shared_ptr<IDisplayObject>> m_overlays;
    WidgetMap m_widgets;
    std::vector<std::shared_ptr<IDisplayObject>> m_windowOverlays;
    std::shared_ptr<IScreenVideo> m_video;
    bool m_videoShown = false; // the last composed frame showed the movie
    float m_scale = 1.0f;
    float m_offsetX = 0.0f;
    float m_offsetY = 0.0f;
    float m_inputScale = 1.0f;
    InputMappingListener m_inputListener;
    bool m_software = false;
    bool m_failed = false;
    CMatrix2D m_identity;
    CMatrix2D m_screenMatrix;
    bool m_sideCut = false;
    std::shared_ptr<ILayer> m_bars[2];
    std::shared_ptr<ISurface> m_barSurface;
    bool m_barsVisible = false;
    int32_t m_gameWidth = 0;
    int32_t m_gameHeight = 0;
    // Frames composed and presented whether or not anything changed (after start
    // and window changes, while the window may still show nothing of ours).
    int32_t m_framesToClear = 2;
    bool m_redrawAlways = false;
    bool m_invalid = true;
    // The display change count when the last frame was composed.
    uint64_t m_composedChanges = 0;
    // The draws of the last composed frame, and the frame size they were for.
    CFrameList m_frames;
    int32_t m_listWidth = 0;
    int32_t m_listHeight = 0;
    std::vector<CRect> m_lastAreas;
};

} // namespace quorvel
