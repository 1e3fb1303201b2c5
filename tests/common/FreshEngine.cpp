// Every test runs with a fresh engine: the log, the settings store, the archive
// cache, the tween registry, fonts and glyph caches start empty, and the game
// folder, the pixel paths, the message box drawer, the active pointer events and
// the layers' tween hooks start unset; all are torn down, in the program's
// shutdown order, when the test ends, so no test puts them back by hand.
#include "base/Engine.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class CFreshEngine : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { m_engine = std::make_unique<quorvel::CEngine>(); }
    void OnTestEnd(const ::testing::TestInfo&) override { m_engine.reset(); }

private:
    std::unique_ptr<quorvel::CEngine> m_engine;
};

const bool g_registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CFreshEngine());
    return true;
}();

} // namespace
