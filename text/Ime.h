// IIme / CIme: a line of text typed by the player and drawn into the current
// message layer: the text so far, the input method's composition underlined,
// the caret "_" and, while the input method offers candidates, the candidate
// list on the next line with the selected one in square brackets. Every change
// reaches the change callback; Enter reaches the finish callback once.
// Keyboard and input-method messages come from the game window through the
// host while the input is open.
#pragma once

#include "platform/Platform.h"
#include "text/TextEntryHost.h"
#include "text/TextRenderer.h"

#include <functional>
#include <string>
#include <vector>

namespace quorvel {

class IIme {
public:
    using ChangeCallback = std::function<void(const std::string& text)>;
    using FinishCallback = std::function<void()>;

    virtual ~IIme() = default;
    // Starts an input on a message layer with a default text (in the layer's
    // character set). The two numbers are the place of a native input box, which
    // this kind has none of.
    virtual void Open(CTextRenderer* layer, int32_t x, int32_t y, const std::string& text) = 0;
    virtual std::string GetText() const = 0;
    virtual void SetChangeCallback(ChangeCallback callback) = 0;
    virtual void SetFinishCallback(FinishCallback callback) = 0;
    // A message of the game window; true when it was not handled.
    virtual bool OnMessage(const SPlatformEvent& message) = 0;
    virtual void Redraw() = 0;
    virtual void Close() = 0;
};

class CIme : public IIme {
public:
    static constexpr int kKeyBackspace = 8;
    static constexpr int kKeyEnter = 13;

    explicit CIme(ITextEntryHost& host) : m_host(host) {}
    ~CIme() override { Close(); }
    CIme(const CIme&) = delete;
    CIme& operator=(const CIme&) = delete;

    void Open(CTextRenderer* layer, int32_t x, int32_t y, const std::string& text) override;
    std::string GetText() const override { return m_text; }
    void SetChangeCallback(ChangeCallback callback) override { m_change = std::move(callback); }
    void SetFinishCallback(FinishCallback callback) override { m_finish = std::move(callback); }
    bool OnMessage(const SPlatformEvent& message) override;
    void Redraw() override;
    void Close() override;

    bool IsOpen() const { return m_layer != nullptr; }
    bool IsFinished() const { return m_finished; }
    const std::string& GetComposition() const { return m_composition; }
    const std::vector<std::string>& GetCandidates() const { return m_candidates; }

private:
    int Charset() const { return m_layer ? m_layer->GetCharset() : 0; }
    void ClearComposition();

    ITextEntryHost& m_host;
    CTextRenderer* m_layer = nullptr;
    std::string m_text;
    ChangeCallback m_change;
    FinishCallback m_finish;
    bool m_finished = false;
    std::string m_composition;
    std::vector<std::string> m_candidates;
};

} // namespace quorvel
