#include "text/BackLog.h"

#include "platform/Input.h"
#include "resources/Serializer.h"
#include "text/TweenInfoRecord.h"

namespace quorvel {

namespace {

const char* const kTweenSetNames[CBackLog::TWEEN_SET_COUNT] = {"backlog_down_in", "backlog_down_out", "backlog_up_in",
                                                               "backlog_up_out"};

bool IsTag(const CScriptBlock& block, const char* name)
{
    return block.kind == CScriptBlock::KIND_TAG && block.name == name;
}

} // namespace

int CBackLog::TweenSetFromName(const std::string& type)
{
    for (int i = 0; i < TWEEN_SET_COUNT; ++i)
        if (type == kTweenSetNames[i])
            return i;
    return -1;
}

CBackLog::CBackLog(CInput* input, VoiceReplay replay) : m_input(input), m_replay(std::move(replay)) {}

CBackLog::~CBackLog() = default;

void CBackLog::AddPage(const std::deque<CFontProperty>& fontStack, const std::vector<CScriptBlock>& blocks,
                       bool includeFonts)
{
    bool hasText = false;
    for (const CScriptBlock& b : blocks)
        hasText = hasText || b.kind == CScriptBlock::KIND_TEXT;
    if (!hasText)
        return;
    if (m_pages.size() >= kMaxPages) {
        m_pages.pop_front();
        m_fontStacks.pop_front();
        // The page being shown moved down by one with the others.
        if (m_current > 0)
            --m_current;
    }
    m_fontStacks.emplace_back();
    if (!includeFonts) {
        std::vector<CScriptBlock> page;
        for (const CScriptBlock& b : blocks)
            if (!IsTag(b, "font") && !IsTag(b, "/font"))
                page.push_back(b);
        m_pages.push_back(std::move(page));
        return;
    }
    m_pages.push_back(blocks);
    if (fontStack.empty())
        return;
    // A /font with no font before it on this page closed a font of an earlier page:
    // the page started that many entries deeper in the stack.
    size_t open = 0, closedEarlier = 0;
    for (const CScriptBlock& b : blocks) {
        if (IsTag(b, "font"))
            ++open;
        else if (IsTag(b, "/font")) {
            if (open > 0)
                --open;
            else
                ++closedEarlier;
        }
    }
    std::deque<CFontProperty>& entry = m_fontStacks.back();
    for (size_t k = 0; k <= closedEarlier && k < fontStack.size(); ++k)
        entry.push_back(fontStack[fontStack.size() - 1 - k]);
}

CStatus CBackLog::Open(CLinkableTextRenderer* layer)
{
    if (m_pages.empty() || layer == nullptr)
        return CStatus::Fail();
    if (m_layer)
        Close();
    m_layer = layer;
    m_layerProperty = layer->Property();
    m_layerRunner = layer->GetHandlerRunner();
    // A click on voiced text plays the voice again; the links stay clickable.
    std::weak_ptr<int> alive = m_alive;
    layer->SetHandlerRunner([this, alive](const LayerHandler& handler) {
        if (alive.expired() || !m_layer)
            return;
        if (handler && m_replay)
            m_replay(*handler);
        if (m_layer)
            m_layer->EnableLinks();
    });
    m_current = m_pages.size() - 1;
    m_layer->ClearPageNow();
    ShowPage(m_current);
    m_layer->ApplyTweens(m_tweens[TWEENS_DOWN_IN], true);
    return CStatus::Ok();
}

bool CBackLog::Pushed(int code)
{
    return m_input && m_input->IsDecide(code);
}

bool CBackLog::Navigate()
{
    if (!m_layer || m_pages.empty())
        return true;
    if (m_current >= m_pages.size())
        m_current = m_pages.size() - 1;
    // Both codes of a direction are asked: the wheel codes are used up by the query.
    const bool wheelUp = Pushed(CInput::kWheelUp);
    const bool up = Pushed(38) || wheelUp;
    bool down = false;
    if (!up) {
        const bool wheelDown = Pushed(CInput::kWheelDown);
        down = Pushed(40) || wheelDown;
    }
    if (up && m_current > 0)
        Turn(m_current - 1, TWEENS_DOWN_OUT, TWEENS_DOWN_IN);
    else if (down) {
        if (m_current + 1 >= m_pages.size())
            return true;
        Turn(m_current + 1, TWEENS_UP_OUT, TWEENS_UP_IN);
    }
    return false;
}

void CBackLog::Turn(size_t to, int outSet, int inSet)
{
    m_layer->ClearPage(m_tweens[outSet]);
    m_current = to;
    ShowPage(m_current);
    m_layer->ApplyTweens(m_tweens[inSet], true);
}

void CBackLog::Close()
{
    if (m_layer) {
        m_layer->ClearPage(m_tweens[TWEENS_UP_OUT]);
        m_layer->SetProperty(m_layerProperty);
        m_layer->SetHandlerRunner(m_layerRunner);
    }
    m_layerRunner = nullptr;
    m_current = 0;
    m_layer = nullptr;
}

void CBackLog::ShowPage(size_t index)
{
    CLinkableTextRenderer& layer = *m_layer;
    // A page kept without fonts starts from the layer's own look, which is also the
    // bottom of the stack its closing tags return to.
    m_working = m_fontStacks[index];
    if (m_working.empty())
        m_working.emplace_back(m_layerProperty);
    layer.SetProperty(m_working.back().property);
    m_rubyOpen = false;
    m_rubyBase.clear();
    m_rubyText.clear();
    for (const CScriptBlock& b : m_pages[index]) {
        if (b.kind == CScriptBlock::KIND_TEXT) {
            if (m_rubyOpen) {
                m_rubyBase += b.name;
            } else {
                // Text past the end of the layer's box is cut off.
                size_t rest = 0;
                layer.AddText(b.name, &rest);
            }
            continue;
        }
        if (b.kind != CScriptBlock::KIND_TAG)
            continue;
        if (b.name == "rt") {
            layer.NewLine();
        } else if (b.name == "font") {
            PushFont(b);
        } else if (b.name == "/font") {
            PopFont();
        } else if (b.name == "ruby") {
            if (!m_rubyOpen) {
                m_rubyOpen = true;
                m_rubyBase.clear();
                m_rubyText = b.Get("text");
            }
        } else if (b.name == "/ruby") {
            if (m_rubyOpen) {
                m_rubyOpen = false;
                layer.AddUnit(m_rubyBase, m_rubyText);
            }
        } else if (b.name == "voice") {
            // A voice tag may carry font properties for the voiced text.
            PushFont(b);
            layer.BeginLink(std::make_shared<CScriptBlock>(b));
        } else if (b.name == "/voice") {
            layer.EndLink();
            PopFont();
        }
    }
    layer.FinishReveal();
}

void CBackLog::PushFont(const CScriptBlock& block)
{
    CTextRenderer::CProperty p = m_layer->Property();
    CFontProperty::ReadAttributes(block.attributes, p);
    m_layer->SetProperty(p);
    m_working.emplace_back(p);
}

void CBackLog::PopFont()
{
    if (m_working.size() <= 1)
        return;
    m_working.pop_back();
    m_layer->SetProperty(m_working.back().property);
}

void CBackLog::Serialize(CSerializer& s) const
{
    s.Write(m_fontStacks, 1);
    s.Write(m_pages, 2);
    for (int i = 0; i < TWEEN_SET_COUNT; ++i)
        WriteTweenSet(s, m_tweens[i], 3 + i);
}

void CBackLog::Deserialize(CSerializer& s)
{
    s.Read(m_fontStacks, 1);
    s.Read(m_pages, 2);
    for (int i = 0; i < TWEEN_SET_COUNT; ++i)
        (void)ReadTweenSet(s, m_tweens[i], 3 + i);
    // Every page has its font entry, and a save holds no more pages than a running
    // game keeps; the oldest go first.
    m_fontStacks.resize(m_pages.size());
    while (m_pages.size() > kMaxPages) {
        m_pages.pop_front();
        m_fontStacks.pop_front();
    }
    m_current = 0;
}

} // namespace quorvel
