// The layer tree and the layer tags: sibling order, paths, the two pages and
// flips, property changes, deletion with the screen tables and the records.
#include "common/LayerTagTest.h"
#include "resources/Disk.h"

#include <gtest/gtest.h>

#include <set>

using namespace quorvel;

namespace {

// QUORVEL_SOURCE_DIR is a build definition, so the test data is found from any working directory.
const std::string kData = std::string(QUORVEL_SOURCE_DIR) + "/tests/data";

class LayerTags : public test::CLayerTagTest {
protected:
    void SetUp() override
    {
        // Relative script names such as "pngsuite\\basn2c08.png" then resolve inside the test data
        // folder.
        CDisk::SetCurrentDirectory(CDisk::FromNative(kData));
        // Each test gets its own 64x48 screen.
        MakeScreen(64, 48, nullptr, 1 << 24);
    }
    void TearDown() override { screen.reset(); }

    // Rendering first makes the frame buffer show the displayed page; the mask drops the alpha
    // byte so only colour is compared.
    uint32_t Pixel(int32_t x, int32_t y)
    {
        screen->render();
        return screen->GetFrameBuffer()->getPixel(CPoint(x, y)) & 0xFFFFFF;
    }
    // Names come back in the map's own iteration order, which the sibling test checks against name
    // order.
    std::vector<std::string> Names(const CProgressiveDisplayObjectSet::ChildMap& map)
    {
        std::vector<std::string> names;
        for (const auto& e : map)
            names.push_back(e.first);
        return names;
    }
};

} // namespace

TEST(ChildNames, Order)
{
    // Names that read as numbers sort by value and before all others; the rest, including "", "-"
    // and "1a", sort as plain strings.
    CChildNameLess less;
    const struct {
        std::vector<std::string> in, out;
    } cases[] = {
        {{"2", "10", "-1"}, {"-1", "2", "10"}},
        {{"b", "a10"}, {"a10", "b"}},
        {{"10", "2", "1a"}, {"2", "10", "1a"}}, // mixed: numbers first, one consistent order
        {{"x", "", "-", "-5"}, {"-5", "", "-", "x"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> v = c.in;
        std::sort(v.begin(), v.end(), less);
        EXPECT_EQ(v, c.out);
    }
    // "01" and "1" have one value, so neither is less and they are one name.
    EXPECT_FALSE(less("01", "1")); // equal values are one name
    EXPECT_FALSE(less("1", "01"));
    // A value past the integer range still counts as a number, so it sorts before "a".
    EXPECT_TRUE(less("99999999999999999999", "a")); // saturates, never overflows
}

TEST_F(LayerTags, SiblingsDrawInNameOrder)
{
    // The creation order 10, 2, -1 differs from name order, so the drawing order cannot come from
    // insertion.
    Run("lyc", {{"id", "10"}, {"file", "pngsuite\\basn2c08.png"}});
    Run("lyc", {{"id", "2"}, {"file", "pngsuite\\basn0g08.png"}}); // 8-bit: never drawn in software
    Run("lyc", {{"id", "-1"}, {"file", "pngsuite\\basn6a08.png"}});
    screen->flip();
    EXPECT_EQ(Names(screen->GetRoot()->displayedChildren()), (std::vector<std::string>{"-1", "2", "10"}));
    // "10" is drawn last: its opaque image covers the others.
    CSurface expected;
    ASSERT_FALSE(screen->GetLoaders()->loadFile(&expected, "pngsuite\\basn2c08.png"));
    EXPECT_EQ(Pixel(5, 5), expected.getPixel(CPoint(5, 5)) & 0xFFFFFF);
}

TEST_F(LayerTags, PagesAndFlip)
{
    // The dotted id creates the container "a" on the way down to the image layer "b".
    Run("lyc", {{"id", "a.b"}, {"file", "pngsuite\\basn2c08.png"}});
    auto a = screen->GetRoot()->FindLayer("a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->getKind(), CQelLayer::KIND_CONTAINER);
    auto b = screen->GetRoot()->FindLayer("a.b");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->getKind(), CQelLayer::KIND_LAYER);
    // The anchor starts at 16, half the 32-pixel width of this image.
    EXPECT_EQ(b->getAnchorX(), 16);

    // Not shown until the flip.
    EXPECT_EQ(Pixel(5, 5), 0u);
    EXPECT_TRUE(screen->GetRoot()->displayedChildren().empty());
    screen->flip();
    const uint32_t shown = Pixel(5, 5);
    EXPECT_NE(shown, 0u);

    // A change goes to the pending page: find sees it, the screen does not.
    Run("lyprop", {{"id", "a.b"}, {"left", "20"}});
    // find reaches the pending page, while the node returned earlier still shows the displayed
    // page.
    EXPECT_EQ(std::dynamic_pointer_cast<CQelLayer>(screen->GetRoot()->find("a.b"))->pendingContent()->getX(), 20);
    EXPECT_EQ(b->getX(), 0); // the displayed page
    EXPECT_EQ(Pixel(5, 5), shown);
    screen->flip();
    EXPECT_EQ(b->getX(), 20);
    // The image moved 20 pixels right, so the colour seen at x 5 is now at x 25.
    EXPECT_EQ(Pixel(25, 5), shown);

    // Setters reached through the node change both pages and show at once.
    Run("lyprop", {{"id", "a.b"}, {"top", "3"}});
    // A setter on the node itself changes both pages, so the render shows x 0 before any flip.
    b->setLeft(0);
    EXPECT_EQ(b->getX(), 0);
    EXPECT_EQ(Pixel(5, 5), shown);
    // The flip keeps x 0, since the pending page got it too, and brings in the top of 3 from
    // lyprop.
    screen->flip();
    EXPECT_EQ(b->getX(), 0);
    EXPECT_EQ(b->getY(), 3);

    // Below an image layer nothing is created.
    Run("lyc", {{"id", "a.b.c"}, {"file", "pngsuite\\basn2c08.png"}});
    // The lyc below an image layer is refused, so nothing exists at "a.b.c".
    EXPECT_FALSE(screen->GetRoot()->find("a.b.c"));
    // A container's own properties move its children.
    Run("lyprop", {{"id", "a"}, {"left", "30"}});
    screen->flip();
    // Image pixel (5, 5) of b at (0, 3) inside a container moved to x 30 lands at (35, 8).
    EXPECT_EQ(Pixel(35, 8), shown);
}

TEST_F(LayerTags, LypropAttributes)
{
    Run("lyc", {{"id", "x"}, {"file", "pngsuite\\basn6a08.png"}});
    Run("lyprop", {{"id", "x"},
                   {"xscale", "150"},
                   {"rotate", "370"},
                   {"reversex", "0"},
                   {"reversey", "yes"},
                   {"visible", "0"},
                   {"alpha", "12abc"},
                   {"layermode", "screen"},
                   {"clip", "1,2,3,4"}});
    auto x = std::dynamic_pointer_cast<CQelLayer>(screen->GetRoot()->find("x"));
    auto o = x->pendingContent();
    // xscale is in percent: 150 becomes 0x18000, and a rotation of 370 is reduced to 10.
    EXPECT_EQ(o->getXScale(), 0x18000);
    EXPECT_EQ(o->getRotate(), 10);
    EXPECT_FALSE(o->getReverseX());
    EXPECT_TRUE(o->getReverseY());
    EXPECT_FALSE(o->getVisible());
    // Only the leading digits of "12abc" are read.
    EXPECT_EQ(o->getAlpha(), 12);
    EXPECT_EQ(o->getLayerMode(), LAYER_MODE_SCREEN);
    // The four clip numbers are x, y, width and height.
    EXPECT_EQ(o->getClip(), CRect(1, 2, 3, 4, true));
    Run("lyprop", {{"id", "x"}, {"clip", "5,6,7"}, {"layermode", "overlay"}});
    EXPECT_EQ(o->getClip(), CRect(1, 2, 3, 4, true)); // three numbers: ignored
    // The lyprop with "overlay" leaves the mode as it was.
    EXPECT_EQ(o->getLayerMode(), LAYER_MODE_SCREEN);
    Run("lyprop", {{"id", "x"}, {"clickablethreshold", "300"}});
    // The threshold keeps only its low byte: 300 & 0xFF = 44.
    EXPECT_EQ(screen->GetClickableThresholds().at("x"), 300 & 0xFF);
    EXPECT_EQ(records.Get().at("x").size(), 4u); // lyc, then every lyprop appended
}

TEST_F(LayerTags, DeletingAContainerClearsTablesAndRecords)
{
    Run("lyc", {{"id", "ui.btn"}, {"file", "pngsuite\\basn6a08.png"}});
    Run("lyc", {{"id", "ui.panel.icon"}, {"file", "pngsuite\\basn2c08.png"}});
    Run("lyc", {{"id", "other"}, {"file", "pngsuite\\basn2c08.png"}});
    // draggable registers the layer in the screen's draggable table, and each threshold goes into
    // the threshold table under its id.
    Run("lyprop", {{"id", "ui.btn"}, {"draggable", "1"}, {"clickablethreshold", "10"}});
    Run("lyprop", {{"id", "ui.panel.icon"}, {"clickablethreshold", "20"}});
    Run("lyprop", {{"id", "other"}, {"clickablethreshold", "30"}});
    ASSERT_EQ(screen->GetDraggableLayers().count("ui.btn"), 1u);
    auto dragged = screen->GetDraggableLayers().at("ui.btn");
    // The table entry may carry the flag on either page before the flip; the rollover handler is
    // set on the pending layer.
    EXPECT_TRUE(dragged->isDraggable() || std::dynamic_pointer_cast<CQelLayer>(dragged)->PendingLayer()->isDraggable());
    EXPECT_TRUE(std::dynamic_pointer_cast<CQelLayer>(dragged)->PendingLayer()->getOnRollover());
    screen->flip();
    EXPECT_TRUE(dragged->isDraggable());
    dragged->setDraggable(false); // what the hidden-window state does: reaches the live layer
    EXPECT_FALSE(screen->GetRoot()->FindLayer("ui.btn")->isDraggable());
    dragged.reset();

    // With debug output on, lydel writes two log lines, one for active images and one for the
    // cache.
    context.debugOutput = 1;
    // Deleting "ui" takes its descendants with it: their table entries and records go, while those
    // of "other" stay.
    Run("lydel", {{"id", "ui"}});
    EXPECT_FALSE(screen->GetRoot()->find("ui"));
    EXPECT_EQ(screen->GetDraggableLayers().size(), 0u);
    EXPECT_EQ(screen->GetClickableThresholds().size(), 1u);
    EXPECT_EQ(screen->GetClickableThresholds().count("other"), 1u);
    EXPECT_EQ(records.Get().count("ui.btn") + records.Get().count("ui.panel.icon"), 0u);
    EXPECT_EQ(records.Get().count("other"), 1u);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].rfind("3 Active(", 0), 0u);
    EXPECT_NE(log[0].find("pngsuite\\basn2c08.png, "), std::string::npos);
    EXPECT_EQ(log[1].rfind("3 Cache (", 0), 0u);

    // The deleted layers still show until the flip; then their images go back.
    EXPECT_EQ(screen->GetSurfaceManager()->getCached().count("pngsuite\\basn6a08.png"), 0u);
    // Only the flip stops the deleted layers from showing, so basn6a08 reaches the cache then and
    // not at lydel.
    screen->flip();
    EXPECT_EQ(screen->GetSurfaceManager()->getCached().count("pngsuite\\basn6a08.png"), 1u);
}

TEST_F(LayerTags, ReplaceRestoreAndMessages)
{
    Run("lyc", {{"id", "bg"}, {"file", "pngsuite\\basn2c08.png"}});
    Run("lyc", {{"id", "bg.x"}, {"file", "pngsuite\\basn2c08.png"}});
    Run("lyprop", {{"id", "bg"}, {"left", "5"}});
    // Replacing an id resets its record to the one lyc and drops the earlier left of 5.
    Run("lyc", {{"id", "bg"}, {"file", "pngsuite\\basn6a08"}}); // replaces; no extension needed
    EXPECT_EQ(records.Get().at("bg").size(), 1u);
    EXPECT_EQ(screen->GetRoot()->FindLayer("bg")->pendingContent()->getX(), 0);
    // The last argument runs the tag as a restore, which writes neither records nor log lines.
    Run("lyc", {{"id", "r"}, {"file", "pngsuite\\basn2c08.png"}}, true);
    EXPECT_EQ(records.Get().count("r"), 0u); // restoring records nothing
    EXPECT_TRUE(log.empty());

    Run("lyc", {{"id", "m"}, {"file", "missing.png"}});
    Run("lyc", {{"id", "m"}, {"file", "pngsuite\\basn2c08.png"}, {"mask", "nope"}});
    Run("lyprop", {{"id", "ghost"}, {"left", "1"}});
    // A file that is there but cannot be decoded says why beside the message.
    Run("lyc", {{"id", "t"}, {"file", "png-table\\truncated-zlib.png"}});
    // Each failure logs one line: a number, the tag with the offending attribute, then the
    // message; an undecodable file adds its reason in parentheses.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], "1 [lyc file=\"missing.png\"] 指定されたファイルは見つからないか、非対応形式です。");
    EXPECT_EQ(log[1], "1 [lyc mask=\"nope\"] 指定されたファイルは見つからないか、非対応形式です。");
    EXPECT_EQ(log[2], "2 [lyprop id=\"ghost\"] 指定されたレイヤーが見つかりません。");
    EXPECT_EQ(
        log[3].rfind(
            "1 [lyc file=\"png-table\\truncated-zlib.png\"] 指定されたファイルは見つからないか、非対応形式です。 (", 0),
        0u)
        << log[3];
    EXPECT_FALSE(screen->GetRoot()->find("m"));
    // The image of the refused lyc went back to the manager.
    EXPECT_EQ(screen->GetSurfaceManager()->getActive().count("pngsuite\\basn2c08.png"), 1u);
    // One user is left after the refused lyc gave back its copy.
    EXPECT_EQ(
        screen->GetSurfaceManager()->GetUseCount(screen->GetSurfaceManager()->getActive().at("pngsuite\\basn2c08.png")),
        1);

    // A mask of another size is refused and released.
    Run("lyc", {{"id", "k"}, {"file", "pngsuite\\basn2c08.png"}, {"mask", "jpeg\\testorig.png"}});
    EXPECT_FALSE(screen->GetRoot()->FindLayer("k")->PendingLayer()->getMask());
    EXPECT_EQ(screen->GetSurfaceManager()->getActive().count("jpeg\\testorig.png"), 0u);
}

TEST(QelLayer, BusyTweensAndCollect)
{
    std::set<int32_t> live = {1, 2};
    std::vector<int32_t> stopped, completed;
    STweenHooks hooks;
    // The hooks stand in for a tween registry: a handle counts as running while it is in the live
    // set, and stop or complete removes it.
    hooks.isLive = [&](int32_t h) { return live.count(h) != 0; };
    hooks.stop = [&](int32_t h) {
        stopped.push_back(h);
        live.erase(h);
    };
    hooks.complete = [&](int32_t h) {
        completed.push_back(h);
        live.erase(h);
    };
    CQelLayer::SetTweenHooks(hooks);
    {
        CQelLayer root;
        ASSERT_FALSE(root.set("a.b", std::make_shared<CQelLayer>()).Failed());
        ASSERT_FALSE(root.set("a.c", std::make_shared<CQelLayer>()).Failed());
        ASSERT_FALSE(root.set("d", std::make_shared<CQelLayer>()).Failed());
        auto b = root.FindLayer("a.b");
        EXPECT_FALSE(root.isBusy());
        // Handle 7 is not in the live set, so it never makes anything busy.
        b->addTween(1);
        b->addTween(7);             // already finished
        EXPECT_TRUE(root.isBusy()); // through the pending children of containers
        root.FindLayer("a")->editContent()->setVisible(false);
        EXPECT_FALSE(root.isBusy()); // hidden layers never hold anything up
        root.FindLayer("a")->editContent()->setVisible(true);
        // Only handles still live are completed, so the finished 7 is not passed on.
        b->completeTweens();
        EXPECT_EQ(completed, std::vector<int32_t>{1});
        EXPECT_FALSE(root.isBusy());

        CQelLayer::LayerMap all, one;
        // An empty prefix collects all four layers; the prefix "a" collects "a" itself and its two
        // children.
        root.collect("", all);
        EXPECT_EQ(all.size(), 4u);
        EXPECT_EQ(all.count("a.b"), 1u);
        root.collect("a", one);
        EXPECT_EQ(one.size(), 3u);
        EXPECT_EQ(one.count("a.c"), 1u);
        // Handle 2 is left running on purpose, so destroying the tree has something to stop.
        root.FindLayer("d")->addTween(2);
    } // destruction stops what is still running
    EXPECT_EQ(stopped, std::vector<int32_t>{2});
}
