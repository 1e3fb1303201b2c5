// ITextField / CTextField: a one-line edit box over the game window. Our
// desktop has no native edit control a game window could own, so the engine
// draws its own: a white box with a dark border at a rectangle of window pixels
// (drawn over the scaled screen, in the presented frame), the text in a
// monospace Japanese face as tall as the box allows, the caret at the end of
// the text, and horizontal scrolling that keeps the caret in view. It reads
// typed text, Backspace and Enter from the game window through the host;
// Enter in the first second after the box opened is ignored, so the key press
// that led to the box does not close it at once.
#pragma once

#include "base/Geometry.h"
#include "base/Status.h"
#include "display/Layer.h"
#include "display/Surface.h"
#include "platform/Platform.h"
#include "text/TextEntryHost.h"
#include "text/TextRendererGlyphSource.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quorvel {

class ITextField : public IRect {
public:
    using ChangeCallback = std::function<void(const std::string& text)>;
    using FinishCallback = std::function<void()>;

    // Opens the box at a rectangle of window pixels, or moves and re-fits an
    // open one there; a non-empty text replaces the box's text. Fails when the
    // box cannot be made.
    virtual CStatus Open(int32_t x, int32_t y, int32_t width, int32_t height, const std::string& text) = 0;
    virtual std::string GetText() const = 0;
    virtual void SetChangeCallback(ChangeCallback callback) = 0;
    virtual void SetFinishCallback(FinishCallback callback) = 0;
    // A message of the game window; true when it was not handled.
    virtual bool OnMessage(const SPlatformEvent& message) = 0;
};

class CTextField : public ITextField {
public:
    static constexpr int kKeyBackspace = 8;
    static constexpr int kKeyEnter = 13;
    // Enter this soon after opening is ignored (ms).
    static constexpr uint32_t kEnterGuardMs = 1000;
    // The box holds at most this many bytes, all of which reach the variable.
    static constexpr size_t kMaxTextBytes = 1024;
    // Colours (0xAARRGGBB) of the box and its text.
    static constexpr uint32_t kBackground = 0xFFFFFFFFu;
    static constexpr uint32_t kBorder = 0xFF404040u;
    static constexpr uint32_t kInk = 0x000000u;

    // glyphs rasterises the text (the face is the game's default monospace face
    // in its character set); layers and surfaces make the box's sprite.
    CTextField(ITextEntryHost& host, ILayerFactory& layers, ISurfaceFactory& surfaces,
               std::shared_ptr<ITextGlyphSource> glyphs, int charset);
    ~CTextField() override;
    CTextField(const CTextField&) = delete;
    CTextField& operator=(const CTextField&) = delete;

    int32_t getX() const override { return m_x; }
    int32_t getY() const override { return m_y; }
    int32_t getWidth() const override { return m_width; }
    int32_t getHeight() const override { return m_height; }
    int32_t getRight() const override { return m_x + m_width - 1; }
    int32_t getBottom() const override { return m_y + m_height - 1; }

    CStatus Open(int32_t x, int32_t y, int32_t width, int32_t height, const std::string& text) override;
    std::string GetText() const override { return m_text; }
    void SetChangeCallback(ChangeCallback callback) override { m_change = std::move(callback); }
    void SetFinishCallback(FinishCallback callback) override { m_finish = std::move(callback); }
    bool OnMessage(const SPlatformEvent& message) override;

    // The box as a sprite in window pixels (null before Open succeeded).
    const std::shared_ptr<ILayer>& GetSprite() const { return m_sprite; }
    // The text's horizontal scroll in pixels (0 while it fits).
    int32_t GetScroll() const { return m_scroll; }

private:
    void Changed();
    void Paint();
    // Draws the glyphs of text from pen x (box pixels) at the text row; returns the pen after them.
    int32_t DrawRun(const std::string& text, int32_t x, int32_t top, bool measureOnly, bool underline);
    void Blend(const STextGlyphImage& glyph, int32_t x, int32_t y);
    void FillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t color);

    ITextEntryHost& m_host;
    ILayerFactory& m_layers;
    ISurfaceFactory& m_surfaces;
    std::shared_ptr<ITextGlyphSource> m_glyphs;
    int m_charset;
    int32_t m_x = 0, m_y = 0, m_width = 0, m_height = 0;
    ChangeCallback m_change;
    FinishCallback m_finish;
    uint32_t m_created = 0;
    bool m_opened = false;
    bool m_finished = false;
    std::string m_text;
    std::string m_composition;
    int32_t m_scroll = 0;
    std::shared_ptr<ISurface> m_surface;
    std::shared_ptr<ILayer> m_sprite;
};

} // namespace quorvel
