// CBackLog: the pages of text the player has read, kept as the recorded text blocks
// of each page plus the font state they start from, and replayed into a message
// layer of their own when the player pages back. Voiced text becomes a link that
// plays the voice again. It is saved with game saves.
#pragma once

#include "base/Status.h"
#include "resources/Serializable.h"
#include "script/ScriptBlock.h"
#include "text/FontProperty.h"
#include "text/LinkableTextRenderer.h"
#include "text/TextRenderer.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvel {

class CInput;

class CBackLog : public ISerializable {
public:
    // Runs a recorded voice block again (the voice link of a replayed page).
    using VoiceReplay = std::function<void(const CScriptBlock& voice)>;

    // At most this many pages stay after a page is added.
    static constexpr size_t kMaxPages = 101;

    // The four character tween sets, in their saved order.
    enum ETweenSet : int {
        TWEENS_DOWN_IN = 0,
        TWEENS_DOWN_OUT,
        TWEENS_UP_IN,
        TWEENS_UP_OUT,
        TWEEN_SET_COUNT
    };
    // The set a scetween type names ("backlog_down_in" ...), or -1.
    static int TweenSetFromName(const std::string& type);

    explicit CBackLog(CInput* input = nullptr, VoiceReplay replay = {});
    ~CBackLog() override;
    CBackLog(const CBackLog&) = delete;
    CBackLog& operator=(const CBackLog&) = delete;

    // rp hands over a page: the layer's font stack and its recorded blocks. A page
    // without text is not kept; without includeFonts the page keeps no font tags
    // and shows in the backlog layer's own font.
    void AddPage(const std::deque<CFontProperty>& fontStack, const std::vector<CScriptBlock>& blocks,
                 bool includeFonts);
    // Shows the newest page in layer. Fails when it cannot open (no page, or no layer).
    CStatus Open(CLinkableTextRenderer* layer);
    // Called every frame while open: pages up and down with the wheel and the
    // arrow keys. True when the backlog closed itself (down on the newest page, or
    // not open at all).
    bool Navigate();
    void Close();

    bool IsOpen() const { return m_layer != nullptr; }
    size_t PageCount() const { return m_pages.size(); }
    size_t CurrentPage() const { return m_current; }
    const std::vector<CScriptBlock>& Page(size_t index) const { return m_pages[index]; }
    const std::deque<CFontProperty>& PageFonts(size_t index) const { return m_fontStacks[index]; }
    CTextRenderer::CTweenSet& Tweens(int which) { return m_tweens[which]; }
    const CTextRenderer::CTweenSet& Tweens(int which) const { return m_tweens[which]; }

    void Serialize(CSerializer& s) const override;
    void Deserialize(CSerializer& s) override;

private:
    void ShowPage(size_t index);
    void PushFont(const CScriptBlock& block);
    void PopFont();
    // Replaces the shown page by page `to`, with the out and in sets of the move.
    void Turn(size_t to, int outSet, int inSet);
    bool Pushed(int code);

    std::deque<std::deque<CFontProperty>> m_fontStacks;
    std::deque<std::vector<CScriptBlock>> m_pages;
    CTextRenderer::CTweenSet m_tweens[TWEEN_SET_COUNT];
    CInput* m_input;
    VoiceReplay m_replay;
    CLinkableTextRenderer* m_layer = nullptr;
    // The layer's own look and link runner while the backlog borrows it.
    CTextRenderer::CProperty m_layerProperty;
    CLinkableTextRenderer::HandlerRunner m_layerRunner;
    // Replay state of the page being shown.
    bool m_rubyOpen = false;
    std::string m_rubyBase;
    std::string m_rubyText;
    std::deque<CFontProperty> m_working;
    size_t m_current = 0;
    // Link runners given to a layer may outlive this object; they act only while it lives.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace quorvel
