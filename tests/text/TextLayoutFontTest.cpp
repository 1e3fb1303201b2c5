// The text renderer on the real glyph rasteriser (installed IPA fonts): default
// face in Shift_JIS, glyph cells as advances, colours reaching the frame.
#include "display/Tween.h"
#include "display/soft/SoftRenderer.h"
#include "text/FontRenderer.h"
#include "text/TextRenderer.h"
#include "text/TextRendererFontSource.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(TextFont, JapaneseTextIsLaidOutAndDrawnWithTheRasteriser)
{
    CFontRenderer::DestroyCaches();
    CTweenRegistry::Instance().clear();
    CSoftRenderer target(320, 80);
    CLayerFactory layers(&target);
    auto source = CTextRendererFontSource::Create(
        std::make_shared<CSurfaceFactory>(), CFontRenderer::CGraphicLoaderList(), std::make_shared<CFileFactory>());
    {
        CTextRenderer r(&layers, source);
        CTextRenderer::CProperty p = r.Property();
        p.color = 0xFF0000;
        p.width = 300;
        r.SetProperty(p);
        // "Kanji" in Shift_JIS, then a ruby group over the same two characters.
        const std::string kanji = "\x8A\xBF\x8E\x9A";
        size_t rest = 0;
        r.AddText(kanji + "Ab", &rest);
        EXPECT_EQ(rest, std::string::npos);
        r.AddUnit(kanji, "\x82\xA9\x82\xF1\x82\xB6");
        auto units = r.GetUnits();
        ASSERT_EQ(units.size(), 4u);
        EXPECT_GE(units[0].width, 20); // a full-width cell of a 24-pixel font
        EXPECT_EQ(units[2].glyphs, 2); // "Ab" is one word
        EXPECT_EQ(units[3].glyphs, 5);
        EXPECT_EQ(units[3].x, units[2].x + units[2].width);
        r.draw(CMatrix2D(), 255.0f);
        int red = 0;
        for (int32_t y = 0; y < 80; ++y) {
            for (int32_t x = 0; x < 320; ++x) {
                const uint32_t v = target.getPixel(CPoint(x, y));
                if (((v >> 16) & 0xFF) > 0x80 && ((v >> 8) & 0xFF) < 0x40)
                    ++red;
            }
        }
        EXPECT_GT(red, 200);
        // Nothing above the ruby row's top or below the 32-pixel line.
        for (int32_t x = 0; x < 320; ++x)
            EXPECT_EQ(target.getPixel(CPoint(x, 40)) & 0xFFFFFF, 0u) << x;
    }
    CFontRenderer::DestroyCaches();
}

} // namespace
} // namespace quorvel
