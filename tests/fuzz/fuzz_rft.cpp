// Fuzz target: a pre-rendered font file (".rft") of any content, read through the
// rasteriser's pre-rendered mode and through the entry view directly. Whatever
// the table claims, glyphs come out empty or well-formed and nothing reads
// outside the file.
#include "base/ScriptLog.h"
#include "text/FontRenderer.h"
#include "text/RenderedFontFile.h"

#include "../text/FontTestSupport.h"

#include <cstdint>
#include <cstring>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFontRenderer::DestroyCaches();
    CScriptLog::Instance().ClearRecent();
    auto files = std::make_shared<test::CMemoryFileFactory>();
    files->files["F_24.rft"] = std::string(reinterpret_cast<const char*>(data), size);
    CFontRenderer::CGraphicLoaderList loaders{std::make_shared<test::CTestPngLoader>()};
    {
        CFontRenderer renderer(std::make_shared<CSurfaceFactory>(), loaders, files);
        renderer.SetCharset(size % 2 ? 2 : 0);
        renderer.SetFont(true, "F", 24, false, false, (size & 4) != 0, (size & 8) != 0).Ignore();
        renderer.SetShadow((size & 16) != 0);
        renderer.SetOutline((size & 32) != 0);
        // Fixed codes of every range, and codes taken from the input's tail.
        uint32_t codes[12] = {0x21, 'A', 0xA1, 32, 0x8140, 0x8141, 0x3000, 0x3042, 0xE040, 0xFFFF, 0, 0};
        if (size >= 4) {
            codes[10] = static_cast<uint32_t>(data[size - 1]) << 8 | data[size - 2];
            codes[11] = static_cast<uint32_t>(data[size - 3]) << 8 | data[size - 4];
        }
        for (uint32_t code : codes) {
            CFontRenderer::CClippedSurface cell = renderer.RenderGlyph(code, 0xFFFFFF, 0x000080, 0x404040);
            if (!cell.IsEmpty()) {
                // Touch every pixel of the cell so a wrong rectangle shows up.
                uint32_t sum = 0;
                for (int32_t y = 0; y < cell.GetHeight(); ++y)
                    for (int32_t x = 0; x < cell.GetWidth(); ++x)
                        sum += cell.PixelAt(x, y)[3];
                (void)sum;
            }
        }
    }
    CRenderedFontFile file(files);
    for (uint32_t code : {0u, 0x21u, 0x41u, 0x8140u}) {
        if (file.Open("F_24.rft", code))
            continue;
        char buffer[256];
        while (file.Read(buffer, sizeof buffer) > 0) {
        }
        file.Seek(-3, 2);
        file.Seek(5, 1);
        file.Tell();
    }
    return 0;
}
