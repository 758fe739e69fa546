#include "shared/components/release_notes/changelog.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

struct ChangelogCase {
    const char* name;
    const char* text;
    const char* shown;
};

class ParseChangelog : public ::testing::TestWithParam<ChangelogCase> {};

TEST_P(ParseChangelog, KeepsFromTheFirstVersionHeadingWithoutLinkReferences) {
    EXPECT_EQ(parseChangelog(QString::fromUtf8(GetParam().text)), QString::fromUtf8(GetParam().shown))
        << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseChangelog,
    ::testing::Values(
        ChangelogCase{"no version heading", "# Changelog\n\nNothing released yet.\n## Unreleased\n", ""},
        ChangelogCase{"empty", "", ""},
        ChangelogCase{"a heading without brackets is no version", "## 1.0.0\n- a\n", ""},
        ChangelogCase{"a bracket without a digit is no version", "## [Unreleased]\n- a\n", ""},
        ChangelogCase{"a third-level heading is no version", "### [1.0.0]\n- a\n", ""},
        ChangelogCase{"the preamble goes", "# Changelog\n\nIntro.\n\n## [1.4.0] - 2026-01-02\n- Faster\n",
                      "## [1.4.0] - 2026-01-02\n- Faster"},
        ChangelogCase{"link references go, other links stay",
                      "## [1.1.0]\n- See [docs](https://example.com)\n\n[1.1.0]: https://example.com/compare\n"
                      "[1.0.0]:\thttp://example.com/tag\n## [1.0.0]\n- First\n",
                      "## [1.1.0]\n- See [docs](https://example.com)\n\n## [1.0.0]\n- First"},
        ChangelogCase{"a reference to no web address stays", "## [2.0.0]\n[x]: ftp://host\n",
                      "## [2.0.0]\n[x]: ftp://host"},
        ChangelogCase{"carriage returns of either kind", "Intro\r\n## [0.2.0]\r\n- a\r- b\r\n\r\n",
                      "## [0.2.0]\n- a\n- b"},
        ChangelogCase{"blank lines at both ends are trimmed", "\n\n## [3.0.0]\n\n- c\n\n\n", "## [3.0.0]\n\n- c"}),
    [](const auto& info) {
        QString name = QString::fromUtf8(info.param.name);
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
        return name.toStdString();
    });

} // namespace
} // namespace korvella
