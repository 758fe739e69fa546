// Every view test measures text in the bundled fonts, as the app does from its start: registered before the first
// test, so a test's figures do not depend on whether an earlier test happened to paint an icon.
#include "shared/components/theme/bundled_fonts.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

class BundledFontsEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(registerBundledFonts()); }
};

[[maybe_unused]] ::testing::Environment* const bundledFontsEnvironment =
    ::testing::AddGlobalTestEnvironment(new BundledFontsEnvironment);

} // namespace
} // namespace korvella
