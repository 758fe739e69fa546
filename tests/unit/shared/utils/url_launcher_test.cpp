#include "shared/utils/url_launcher.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvella {
namespace {

struct OwnUrlCase {
    const char* url;
    bool accepted;
};

class OwnUrlCheck : public ::testing::TestWithParam<OwnUrlCase> {};

TEST_P(OwnUrlCheck, TakesOnlyWebPagesAndMailLinks) {
    const QUrl url(QString::fromLatin1(GetParam().url), QUrl::StrictMode);
    if (GetParam().accepted)
        EXPECT_NO_THROW(checkOwnUrl(url));
    else
        EXPECT_THROW(checkOwnUrl(url), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(Addresses, OwnUrlCheck,
                         ::testing::Values(OwnUrlCase{"https://korvella.app/privacy.html", true},
                                           OwnUrlCase{"http://localhost:8080/terms.html", true},
                                           OwnUrlCase{"mailto:support@korvella.app", true},
                                           OwnUrlCase{"mailto:", false}, OwnUrlCase{"https:///privacy.html", false},
                                           OwnUrlCase{"file:///etc/passwd", false},
                                           OwnUrlCase{"javascript:alert(1)", false},
                                           OwnUrlCase{"korvella://settings", false}, OwnUrlCase{"/privacy.html", false},
                                           OwnUrlCase{"", false}));

} // namespace
} // namespace korvella
