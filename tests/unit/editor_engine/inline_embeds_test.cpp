/*
 * Checks how the attributes of a text run are turned into the decoration drawn for it, and how a
 * tag's stored colour text becomes a number. Both functions are called directly with small inputs,
 * including malformed ones, and have to fall back to a default or to no value. The first test
 * yields the colour as text, and the second covers reading such text.
 */
#include "features/editor/engine/inline_embeds.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

// The default text is the single character that stands for an embed; cases about ordinary text,
// such as links, pass their own.
TextRun embedRun(const char* attributesJson, const QString& text = QString(QChar(embedCharacter))) {
    return TextRun{text, Json::parse(attributesJson)};
}

TEST(InlineDecoration, TakesTheFirstAttributeThatApplies) {
    struct Case {
        const char* name;
        TextRun run;
        InlineDecoration decoration;
    };
    MentionChipData ada{QStringLiteral("Ada"), QStringLiteral("task"), {}};
    ada.tapToken.id = QStringLiteral("t1");
    ada.tapToken.type = QStringLiteral("task");
    ada.tapToken.name = QStringLiteral("Ada");
    // What a mention falls back to when its value has no usable members: the name "unknown", the
    // type "person" and a default tap token.
    MentionChipData bare{QStringLiteral("unknown"), QStringLiteral("person"), {}};
    // A mention is looked at before a link, so a run with both gives the mention even when that is
    // empty. A numeric tag colour is kept as its decimal text, a null one gives no colour, and a
    // null link counts as no link.
    const Case cases[] = {
        {"plain", TextRun{QStringLiteral("x"), Json::object()}, std::monostate{}},
        {"bold only", embedRun(R"({"bold":true})", QStringLiteral("x")), std::monostate{}},
        {"a mention", embedRun(R"({"mention":{"type":"task","id":"t1","name":"Ada","triggerType":"at"}})"), ada},
        {"a mention without members", embedRun(R"({"mention":{}})"), bare},
        {"a mention that is no object", embedRun(R"({"mention":"m"})"), bare},
        {"a mention wins over a link", embedRun(R"({"href":"u","mention":{}})"), bare},
        {"a tag", embedRun(R"({"tag":{"id":"g","name":"work","color":"#3E5766"}})"),
         TagChipData{QStringLiteral("work"), QStringLiteral("#3E5766")}},
        {"a tag with a numeric colour", embedRun(R"({"tag":{"name":"work","color":4282275686}})"),
         TagChipData{QStringLiteral("work"), QStringLiteral("4282275686")}},
        {"a tag without a name or colour", embedRun(R"({"tag":{"color":null}})"),
         TagChipData{QStringLiteral("unknown"), std::nullopt}},
        {"a priority", embedRun(R"({"priority":{"priority":"High"}})"), PriorityChipData{QStringLiteral("High")}},
        {"a priority without a value", embedRun(R"({"priority":{}})"), PriorityChipData{QStringLiteral("none")}},
        {"a link", embedRun(R"({"href":"https://x.org","bold":true})", QStringLiteral("x")),
         LinkSpanData{QStringLiteral("https://x.org")}},
        {"a null link", embedRun(R"({"href":null})", QStringLiteral("x")), std::monostate{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inlineDecorationFor(c.run), c.decoration);
    }
}

TEST(TagChipColour, ReadsIntegersAndTheStoredHexForm) {
    struct Case {
        std::optional<QString> color;
        std::optional<quint32> argb;
    };
    // 4282275686 is 0xFF3E5766 in decimal. The "0x" form brings its own alpha, as 0x80 shows,
    // while "#" takes exactly six digits and is made opaque with 0xFF. 4294967296 is 2^32, one
    // more than 32 bits can hold, and a leading space is refused, not trimmed.
    const Case cases[] = {
        {QStringLiteral("4282275686"), 0xFF3E5766u},
        {QStringLiteral("0xFF3E5766"), 0xFF3E5766u},
        {QStringLiteral("0x803E5766"), 0x803E5766u},
        {QStringLiteral("#3E5766"), 0xFF3E5766u},
        {QStringLiteral("#3e5766"), 0xFF3E5766u},
        {std::nullopt, std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("#3E57"), std::nullopt},
        {QStringLiteral("#FF3E5766"), std::nullopt},
        {QStringLiteral("4294967296"), std::nullopt},
        {QStringLiteral("-1"), std::nullopt},
        {QStringLiteral("blue"), std::nullopt},
        {QStringLiteral(" 12"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.color.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(tagChipArgb(c.color), c.argb);
    }
}

} // namespace
} // namespace korvella
