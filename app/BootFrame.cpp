/*
 * Provides the engine frame for a build with no screen or interpreter, and the hook set for the
 * tween registry. CBootFrame checks the size and the boot script, then presents one black buffer,
 * made once, every frame.
 */
#include "app/BootFrame.h"

#include "app/DynamicVariables.h"
#include "app/EngineLog.h"
#include "platform/Platform.h"
#include "resources/PackFile.h"

namespace quorvel {

std::unique_ptr<IEngineFrame> CreateEngineFrame()
{
    return std::make_unique<CBootFrame>();
}

STweenRegistryHooks& TweenRegistryHooks()
{
    // One hook set per process, made on first call.
    static STweenRegistryHooks hooks;
    return hooks;
}

bool CBootFrame::Create(CQuorvel&, IPlatform& platform)
{
    m_platform = &platform;
    const CDynamicVariables& vars = CDynamicVariables::Instance();
    m_width = vars.GetInt("ini.Width");
    m_height = vars.GetInt("ini.Height");
    // A size outside 1 to 16384 returns true, the failure result; the buffer stays empty and
    // Render presents nothing.
    if (m_width <= 0 || m_height <= 0 || m_width > 16384 || m_height > 16384) {
        LogEngine(1, "screen size " + std::to_string(m_width) + "x" + std::to_string(m_height) + " is not usable");
        return true;
    }
    m_black.assign(static_cast<size_t>(m_width) * static_cast<size_t>(m_height) * 4, 0);
    // Four bytes per pixel, all zero except the fourth byte of each, which is 0xFF.
    for (size_t i = 3; i < m_black.size(); i += 4)
        m_black[i] = 0xFF;
    return false;
}

bool CBootFrame::Start()
{
    std::string boot = CDynamicVariables::Instance().GetString("ini.Boot");
    CQelPackFile file;
    // An empty name or a nonzero Open counts as failure; the file is only opened to check it.
    if (boot.empty() || file.Open(boot)) {
        LogEngineGame(1, "boot script \"", boot, "\" cannot be opened");
        return true;
    }
    file.Close();
    return false;
}

void CBootFrame::Render()
{
    if (m_platform && !m_black.empty())
        m_platform->Present(m_black.data(), m_width, m_height, m_width * 4);
}

} // namespace quorvel
