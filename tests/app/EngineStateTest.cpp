// What an engine run hands between its parts (the game folder and the character
// set of its names, the pixel paths, the message box drawer, the pointer events
// of the running update pass, the layers' tween hooks) belongs to that engine: a
// new engine starts with none of it, and the engine before it finds its own again
// when the new one ends. This is what lets every test start from a clean state.
#include "base/Engine.h"
#include "base/Multibyte.h"
#include "display/PointerEvents.h"
#include "display/QelLayer.h"
#include "display/soft/Blend.h"
#include "display/soft/Resample.h"
#include "platform/EngineMessageBox.h"
#include "resources/Disk.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quorvel;

namespace {

class CNoDrawer : public IMessageBoxDrawer {
public:
    CStatus Show(IPlatform&, const std::string&, const std::string&, int, bool&) override { return CStatus::Fail(); }
};

// Sets every piece of state to a value that is not the default.
void SetRunState(const std::string& folder, int32_t path, IMessageBoxDrawer* drawer, std::vector<int32_t>* stopped)
{
    CDisk::SetCurrentDirectory(folder);
    CDisk::SetNameCharset(CHARSET_UTF8);
    SetBlendPath(path);
    SetResamplePath(path);
    SetMessageBoxDrawer(drawer);
    STweenHooks hooks;
    hooks.stop = [stopped](int32_t handle) { stopped->push_back(handle); };
    CQelLayer::SetTweenHooks(hooks);
}

// Destroys a layer that has a tween, so the installed hooks (if any) stop it.
void DropLayerWithTween(int32_t handle)
{
    CQelLayer layer;
    layer.addTween(handle);
}

} // namespace

TEST(EngineState, ANewEngineStartsCleanAndTheOneBeforeKeepsItsOwn)
{
    CNoDrawer outerDrawer, innerDrawer;
    CPointerEvents outerEvents, innerEvents;
    std::vector<int32_t> outerStopped, innerStopped;
    SetRunState("\\outer\\game", BLEND_PATH_REFERENCE, &outerDrawer, &outerStopped);
    CPointerEvents::CScope outerScope(&outerEvents);
    {
        CEngine inner;
        EXPECT_EQ(CDisk::GetCurrentDirectory(), "");
        EXPECT_EQ(CDisk::GetNativeCurrentDirectory(), "");
        EXPECT_EQ(CDisk::ToNative("a\\b"), "a/b");
        EXPECT_EQ(CDisk::GetNameCharset(), CHARSET_SHIFT_JIS);
        EXPECT_EQ(GetBlendPath(), GetDefaultBlendPath());
        EXPECT_EQ(GetResamplePath(), GetDefaultBlendPath());
        EXPECT_EQ(GetMessageBoxDrawer(), nullptr);
        EXPECT_EQ(CPointerEvents::Active(), nullptr);
        DropLayerWithTween(1); // no hooks here: nothing is stopped anywhere
        EXPECT_TRUE(outerStopped.empty());

        SetRunState("\\inner", BLEND_PATH_SSE2, &innerDrawer, &innerStopped);
        CPointerEvents::CScope innerScope(&innerEvents);
        EXPECT_EQ(CDisk::ToNative("a\\b"), "/inner/a/b");
        EXPECT_EQ(CPointerEvents::Active(), &innerEvents);
        DropLayerWithTween(2);
        EXPECT_EQ(innerStopped, std::vector<int32_t>{2});
    }
    EXPECT_EQ(CDisk::GetCurrentDirectory(), "\\outer\\game");
    EXPECT_EQ(CDisk::GetNativeCurrentDirectory(), "/outer/game");
    EXPECT_EQ(CDisk::ToNative("a\\b"), "/outer/game/a/b");
    EXPECT_EQ(CDisk::GetNameCharset(), CHARSET_UTF8);
    EXPECT_EQ(GetBlendPath(), BLEND_PATH_REFERENCE);
    EXPECT_EQ(GetResamplePath(), BLEND_PATH_REFERENCE);
    EXPECT_EQ(GetMessageBoxDrawer(), &outerDrawer);
    EXPECT_EQ(CPointerEvents::Active(), &outerEvents);
    DropLayerWithTween(3);
    EXPECT_EQ(outerStopped, std::vector<int32_t>{3});
    EXPECT_EQ(innerStopped, std::vector<int32_t>{2});
}
