#include "shared/components/sidebar/sidebar_selection.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

TEST(ParseSidebarSelection, ReadsTheFirstTwoSegments) {
    const Date today = Date::fromYmd(2026, 3, 8);
    const auto project = [](const char* id) { return SidebarSelection{std::nullopt, QString::fromLatin1(id), {}}; };
    const auto area = [](const char* id) {
        return SidebarSelection{std::nullopt, std::nullopt, QString::fromLatin1(id)};
    };
    const struct {
        const char* location;
        SidebarSelection expected;
    } cases[] = {
        {"/tasks/today", {today, {}, {}}},
        {"/tasks/today?view=list", {today, {}, {}}},
        {"/tasks/inbox", {}},
        {"/tasks/tomorrow", {}},
        {"/tasks/next7days", {}},
        {"/tasks/abc", {}},
        {"/projects/p1", project("p1")},
        {"/projects/p1/sections/s2", project("p1")},
        {"/projects/p%201", project("p 1")},
        {"/areas/a1", area("a1")},
        {"/projects/", {}},
        {"/areas//a1", {}},
        {"/projects", {}},
        {"/tasks", {}},
        {"/", {}},
        {"", {}},
        {"projects/p1", {}},
        {"https://example.com/projects/p1", {}},
        {"/notes/n1", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseSidebarSelection(QString::fromLatin1(c.location), today), c.expected) << c.location;
}

} // namespace
} // namespace korvella
