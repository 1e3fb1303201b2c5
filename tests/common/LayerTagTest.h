// A fixture for the layer tags on a real screen drawn off-screen by the software
// renderer: the tags run with a context of their own, and their records and
// messages are kept for checks.
#pragma once

#include "display/LayerTags.h"
#include "display/MainScreen.h"
#include "display/soft/SoftRenderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quorvel::test {

class CLayerTagTest : public ::testing::Test {
protected:
    using Attributes = std::initializer_list<std::pair<const std::string, std::string>>;

    // A w x h screen; `platform` gives it its clock (none: the clock stands at 0).
    void MakeScreen(int32_t w, int32_t h, IPlatform* platform, int64_t cacheBudget)
    {
        auto set = std::make_unique<CGraphicRenderer>();
        auto soft = std::make_unique<CSoftRenderer>(w, h);
        IGraphicRenderer* r = soft.get();
        ASSERT_FALSE(set->add(std::move(soft), std::make_unique<CLayerFactory>(r), std::make_unique<CSurfaceFactory>())
                         .Failed());
        SScreenSettings settings;
        settings.cacheBudget = cacheBudget;
        screen = std::make_unique<CMainScreen>(std::move(set), platform, settings);
        ASSERT_FALSE(screen->HasFailed());
        context.screen = screen.get();
        context.records = &records;
        context.charset = 2;
        context.log = [this](int level, const std::string& text) { log.push_back(std::to_string(level) + " " + text); };
    }

    CScriptBlock Tag(const std::string& name, Attributes attrs)
    {
        CScriptBlock b(CScriptBlock::KIND_TAG, 7, name);
        b.attributes = attrs;
        return b;
    }
    void Run(const std::string& name, Attributes attrs, bool restoring = false)
    {
        CScriptBlock b = Tag(name, attrs);
        ETagFlow flow = name == "lyc"      ? TagLyc(context, b, restoring)
                        : name == "lyprop" ? TagLyprop(context, b, restoring)
                        : name == "anime"  ? TagAnime(context, b, restoring)
                                           : TagLydel(context, b, restoring);
        EXPECT_EQ(flow, ETagFlow::Continue);
    }

    std::unique_ptr<CMainScreen> screen;
    CLayerRecords records;
    SLayerTagContext context;
    std::vector<std::string> log;
};

} // namespace quorvel::test
