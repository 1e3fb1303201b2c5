#include "text/BackLog.h"

#include "resources/Serializer.h"
#include "text/LinkableTextRenderer.h"

namespace quorvel {

CBackLog::CBackLog(CInput* input, VoiceReplay replay) : m_input(input), m_replay(std::move(replay)) {}

void CBackLog::AddPage(const std::deque<CFontProperty>& fontStack, const std::vector<CScriptBlock>& blocks,
                       bool includeFonts)
{
    (void)fontStack;
    (void)blocks;
    (void)includeFonts;
}

bool CBackLog::Open(CLinkableTextRenderer* layer)
{
    return m_pages.empty() || layer == nullptr;
}

bool CBackLog::Navigate()
{
    return true;
}

void CBackLog::Close()
{
    m_layer = nullptr;
    m_current = 0;
}

void CBackLog::Serialize(CSerializer& s) const
{
    s.Write(m_fontStacks, 1);
    s.Write(m_pages, 2);
}

void CBackLog::Deserialize(CSerializer& s)
{
    s.Read(m_fontStacks, 1);
    s.Read(m_pages, 2);
}

} // namespace quorvel
