// Process-wide state the interpreter tests touch (glyph caches, FreeType faces,
// fontconfig, the archive index cache) is released once after all tests, as the
// engine does at its end.
#include "resources/PackArchive.h"
#include "text/FontRenderer.h"
#include "text/OutlineFontLibrary.h"

#include <gtest/gtest.h>

namespace {

class CInterpreterEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        quorvel::CFontRenderer::DestroyCaches();
        quorvel::COutlineFontLibrary::Destroy();
        quorvel::CPackArchive::Destroy();
    }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new CInterpreterEnvironment());

} // namespace
