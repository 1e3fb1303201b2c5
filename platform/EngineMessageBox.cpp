#include "platform/EngineMessageBox.h"

namespace quorvel {

namespace {
IMessageBoxDrawer* g_drawer = nullptr;
} // namespace

void SetMessageBoxDrawer(IMessageBoxDrawer* drawer)
{
    g_drawer = drawer;
}

IMessageBoxDrawer* GetMessageBoxDrawer()
{
    return g_drawer;
}

bool ShowMessageBox(IPlatform& platform, const std::string& captionUtf8, const std::string& textUtf8, int kind)
{
    bool answer = true;
    if (g_drawer && platform.HasSideWindows() && !g_drawer->Show(platform, captionUtf8, textUtf8, kind, answer))
        return answer;
    return platform.MessageBox(captionUtf8, textUtf8, kind);
}

} // namespace quorvel
