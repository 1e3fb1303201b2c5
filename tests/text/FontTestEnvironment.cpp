// The process-wide font state (glyph cache, FreeType faces, fontconfig) is
// released once after all tests, as the engine does at its end.
#include "text/FontRenderer.h"
#include "text/OutlineFontLibrary.h"

#include <gtest/gtest.h>

namespace {

class CFontEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        quorvel::CFontRenderer::DestroyCaches();
        quorvel::COutlineFontLibrary::Destroy();
    }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new CFontEnvironment());

} // namespace
