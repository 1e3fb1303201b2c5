// CBackLog: the pages of text the player has read, kept as the recorded text blocks
// of each page plus the font state they start from, and replayed into a message
// layer of their own when the player pages back. It is saved with game saves.
#pragma once

#include "resources/Serializable.h"
#include "script/ScriptBlock.h"
#include "text/FontProperty.h"
#include "text/TextRenderer.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace quorvel {

class CInput;
class CLinkableTextRenderer;

class CBackLog : public ISerializable {
public:
    // Runs a recorded voice block again (the voice link of a replayed page).
    using VoiceReplay = std::function<void(const CScriptBlock& voice)>;

    // At most this many pages stay after a page is added.
    static constexpr size_t kMaxPages = 101;

    explicit CBackLog(CInput* input = nullptr, VoiceReplay replay = {});

    // rp hands over a page: the layer's font stack and its recorded blocks.
    void AddPage(const std::deque<CFontProperty>& fontStack, const std::vector<CScriptBlock>& blocks,
                 bool includeFonts);
    // True when it cannot open (no page, or no layer).
    [[nodiscard]] bool Open(CLinkableTextRenderer* layer);
    // Called every frame while open; true when the backlog closed itself.
    bool Navigate();
    void Close();

    size_t PageCount() const { return m_pages.size(); }
    const std::vector<CScriptBlock>& Page(size_t index) const { return m_pages[index]; }
    const std::deque<CFontProperty>& PageFonts(size_t index) const { return m_fontStacks[index]; }
    // The four character tween sets: down in, down out, up in, up out.
    CTextRenderer::CTweenSet& Tweens(int which) { return m_tweens[which]; }

    void Serialize(CSerializer& s) const override;
    void Deserialize(CSerializer& s) override;

private:
    std::deque<std::deque<CFontProperty>> m_fontStacks;
    std::deque<std::vector<CScriptBlock>> m_pages;
    CTextRenderer::CTweenSet m_tweens[4];
    CInput* m_input;
    VoiceReplay m_replay;
    CLinkableTextRenderer* m_layer = nullptr;
    size_t m_current = 0;
};

} // namespace quorvel
