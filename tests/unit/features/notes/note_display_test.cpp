/*
 * Checks the title shown for a note, which comes from its own title, else from the first line of
 * its content, else from a fixed fallback. Each case fills a Note from up to three strings and
 * compares noteDisplayTitle with the expected text.
 */
#include "features/notes/note_display.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

struct NoteTitleCase {
    const char* title;
    const char* content;      // markdown, nullptr for none
    const char* contentDelta; // rich document, nullptr for none
    const char* expected;
};
class NoteDisplayTitle : public ::testing::TestWithParam<NoteTitleCase> {};
TEST_P(NoteDisplayTitle, TakesTheTitleElseTheFirstLineElseUntitled) {
    const auto& c = GetParam();
    Note::Fields f;
    f.id = QStringLiteral("n1");
    f.title = QString::fromUtf8(c.title);
    // A nullptr leaves the field unset while "" sets an empty string; with an empty title both end
    // as "Untitled Note".
    if (c.content)
        f.content = QString::fromUtf8(c.content);
    if (c.contentDelta)
        f.contentDelta = QString::fromUtf8(c.contentDelta);
    f.createdAt = DateTime::utc(2026, 1, 1);
    f.updatedAt = f.createdAt;
    EXPECT_EQ(noteDisplayTitle(Note(std::move(f))), QString::fromUtf8(c.expected));
}
// A title made of blanks still counts as a title and comes back untrimmed, whereas a line taken
// from the content is trimmed and loses its heading mark. Sixty digits are cut to the first 50
// plus an ellipsis. When the rich document cannot be parsed, as with "{not json", the markdown
// supplies the line.
INSTANTIATE_TEST_SUITE_P(
    Notes, NoteDisplayTitle,
    ::testing::Values(
        NoteTitleCase{"Roadmap", "# Other", nullptr, "Roadmap"}, NoteTitleCase{"", "# Plans\nmore", nullptr, "Plans"},
        NoteTitleCase{"   ", "  first  \nsecond", nullptr, "   "},
        NoteTitleCase{"", "  first  \nsecond", nullptr, "first"},
        NoteTitleCase{"", "An opening line that runs on well past the fifty characters of a title", nullptr,
                      "An opening line that runs on well past the fifty c…"},
        NoteTitleCase{
            "", nullptr,
            R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"Rich first"}]}},{"type":"paragraph","data":{"delta":[{"insert":"two"}]}}]}})",
            "Rich first"},
        NoteTitleCase{"", "markdown wins when the document is unreadable", "{not json",
                      "markdown wins when the document is unreadable"},
        NoteTitleCase{"", "123456789012345678901234567890123456789012345678901234567890", nullptr,
                      "12345678901234567890123456789012345678901234567890…"},
        // The family emoji is one character of the fifty, whatever its code units.
        NoteTitleCase{
            "", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\U0001F468\u200D\U0001F469\u200D\U0001F467bcd",
            nullptr, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\U0001F468\u200D\U0001F469\u200D\U0001F467b…"},
        NoteTitleCase{"", "", nullptr, "Untitled Note"}, NoteTitleCase{"", nullptr, nullptr, "Untitled Note"}));

} // namespace
} // namespace korvella
