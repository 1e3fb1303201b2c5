#include "platform/EngineMessageBox.h"

#include "base/Engine.h"

namespace quorvel {

namespace {

// The drawer the application installed for this engine run.
struct SMessageBoxDrawer : public IEngineService {
    IMessageBoxDrawer* drawer = nullptr;
};

} // namespace

void SetMessageBoxDrawer(IMessageBoxDrawer* drawer)
{
    CEngine::Current().Service<SMessageBoxDrawer>(SERVICE_MESSAGE_BOX, [] { return new SMessageBoxDrawer(); }).drawer =
        drawer;
}

IMessageBoxDrawer* GetMessageBoxDrawer()
{
    // Found, not made: every box asks, and asking needs no service.
    const auto* installed = CEngine::Current().Find<SMessageBoxDrawer>(SERVICE_MESSAGE_BOX);
    return installed ? installed->drawer : nullptr;
}

bool ShowMessageBox(IPlatform& platform, const std::string& captionUtf8, const std::string& textUtf8, int kind)
{
    bool answer = true;
    IMessageBoxDrawer* drawer = GetMessageBoxDrawer();
    if (drawer && platform.HasSideWindows() && drawer->Show(platform, captionUtf8, textUtf8, kind, answer).Succeeded())
        return answer;
    return platform.MessageBox(captionUtf8, textUtf8, kind);
}

} // namespace quorvel
