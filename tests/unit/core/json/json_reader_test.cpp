/*
 * Parses short JSON texts and checks three ways of reading them: typed access through JsonValue
 * and JsonObject, splitting an object into raw member texts, and copying into a held Json.
 * Malformed text must raise FormatError, while a well-formed value of the wrong kind raises
 * TypeError. The last suite checks that deep equality and deep hashing of held values agree.
 * Member order and repeated keys matter on each of these paths, so many inputs list keys out of
 * alphabetical order or twice.
 */
#include "core/json/json_bridge.h"
#include "core/json/json_reader.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace korvella {
namespace {

TEST(JsonReader, StrictAccessorsReportTheKindsAndNotTheValue) {
    const JsonDocument doc = JsonDocument::parse(R"({"s":"secret-token","i":-2.7,"b":true,"n":null,"a":[1],"o":{}})");
    const JsonObject o = doc.root().asObject();
    // The fraction is dropped toward zero: -2.7 gives -2, where rounding or flooring would give
    // -3.
    EXPECT_EQ(o["i"].asInteger(), -2);
    EXPECT_EQ(o["s"].asString(), QStringLiteral("secret-token"));
    EXPECT_TRUE(o["missing"].isNull());
    const struct {
        const char* key;
        // A lambda without captures converts to this plain pointer, so one table can hold calls to
        // accessors with different return types; each row casts its result to void.
        void (*access)(JsonValue);
        const char* error;
    } cases[] = {
        {"s", [](JsonValue v) { (void)v.asInteger(); }, "expected number, got string"},
        {"s", [](JsonValue v) { (void)v.asBool(); }, "expected boolean, got string"},
        {"i", [](JsonValue v) { (void)v.asString(); }, "expected string, got number"},
        {"n", [](JsonValue v) { (void)v.asReal(); }, "expected number, got null"},
        {"a", [](JsonValue v) { (void)v.asObject(); }, "expected object, got array"},
        {"o", [](JsonValue v) { (void)v.asArray(); }, "expected array, got object"},
        {"missing", [](JsonValue v) { (void)v.asString(); }, "expected string, got null"},
    };
    for (const auto& c : cases) {
        try {
            c.access(o[c.key]);
            // Reached only when the accessor returned instead of throwing. ADD_FAILURE records the
            // key and lets the remaining rows run.
            ADD_FAILURE() << c.key;
        } catch (const TypeError& e) {
            // The whole text is compared, so a message that also quoted the member's value, such
            // as secret-token, would fail.
            EXPECT_STREQ(e.what(), c.error) << c.key;
        }
    }
}

// A mark at the start of a string is text here, not an encoding signature. In the first row the
// bytes EF BB BF become one QChar, so the result has six characters, not the five of "Title".
TEST(JsonReader, StringsKeepEveryByteOrderMarkWhereverItStands) {
    const QString bom(QChar(0xFEFF));
    const struct {
        const char* json; // a JSON string literal, U+FEFF raw (EF BB BF) or escaped
        QString expected;
    } cases[] = {
        {"\"\xEF\xBB\xBFTitle\"", bom + QStringLiteral("Title")},
        {R"("\uFEFFTitle")", bom + QStringLiteral("Title")},
        {"\"Ti\xEF\xBB\xBFtle\"", QStringLiteral("Ti") + bom + QStringLiteral("tle")},
        {R"("Ti\uFEFFtle")", QStringLiteral("Ti") + bom + QStringLiteral("tle")},
        {"\"Title\xEF\xBB\xBF\"", QStringLiteral("Title") + bom},
        {R"("Title\ufeff")", QStringLiteral("Title") + bom},
        {"\"\xEF\xBB\xBF\"", bom},
        {R"("\uFEFF")", bom},
        {"\"\xEF\xBB\xBF\xEF\xBB\xBFTwo\"", bom + bom + QStringLiteral("Two")},
        {R"("\uFEFF\uFEFFTwo")", bom + bom + QStringLiteral("Two")},
        {"\"\xEF\xBB\xBF\xC3\xA9t\xC3\xA9\"", bom + QStringLiteral("\u00E9t\u00E9")},
        {R"("\u00e9t\u00e9")", QStringLiteral("\u00E9t\u00E9")},
        {R"("")", QString()},
    };
    for (const auto& c : cases) {
        // The literal brings its own quotes, so it can stand directly as the member's value and
        // the document stays well formed.
        const std::string text = std::string(R"({"title":)") + c.json + "}";
        const JsonDocument doc = JsonDocument::parse(text);
        EXPECT_EQ(doc.root().asObject()["title"].asString(), c.expected) << c.json;
        // The same text once held as Json.
        EXPECT_EQ(textMember(toJson(doc.root()), "title"), c.expected) << c.json;
    }
}

TEST(JsonReader, VisitsMembersInDocumentOrder) {
    // A walk in sorted order would give "amz" and fail.
    const JsonDocument doc = JsonDocument::parse(R"({"z":1,"a":2,"m":3})");
    std::string order;
    doc.root().asObject().forEachMember([&](std::string_view key, JsonValue) { order += key; });
    EXPECT_EQ(order, "zam");
}

TEST(JsonReader, RefusesTextThatIsNotJson) {
    // In turn: empty input, an unclosed object, a trailing comma, a misspelt literal, a byte that
    // cannot occur in UTF-8, and text after a complete value.
    for (const char* bad : {"", "{", "[1,]", "{\"a\":tru}", "\"\xff\"", "{} x"}) {
        EXPECT_THROW(JsonDocument::parse(bad), FormatError) << bad;
        EXPECT_THROW(readJsonText(bad, [](JsonValue) { return 0; }), FormatError) << bad;
    }
}

TEST(JsonReader, ThreadParserCanBeReenteredWhileBusy) {
    const int inner = readJsonText(R"({"a":1})", [](JsonValue outer) {
        // This parse runs inside the callback of the first one, and outer is read after it. The
        // nested call must therefore leave the outer document intact. The array has one element
        // and "a" is 1, which gives 2.
        const int nested = readJsonText("[2]", [](JsonValue v) { return int(v.asArray().size()); });
        return int(outer.asObject()["a"].asInteger()) + nested;
    });
    EXPECT_EQ(inner, 2);
}

// A long object of records is split into members whose values stay as their text stands.
struct RawMembersCase {
    // Used as the suffix of the generated test name, so it must be unique within the suite and
    // made of letters and digits.
    const char* name;
    std::string text;
    // A list of pairs rather than a map, so that order and repeated keys can both be compared.
    std::vector<std::pair<std::string, std::string>> members; // empty with `fails`
    bool fails = false;
};

class RawMembers : public ::testing::TestWithParam<RawMembersCase> {};

TEST_P(RawMembers, TakesEachValueAsItsTextOrRefusesTheWhole) {
    const RawMembersCase& c = GetParam();
    // The reader gets a view that ends where the text ends, inside a buffer with kRawMemberPadding
    // further bytes. Passing c.text itself would not guarantee those extra bytes.
    std::string padded = c.text + std::string(kRawMemberPadding, '\0');
    std::vector<std::pair<std::string, std::string>> seen;
    const auto read = [&] {
        // Key and value arrive as views; emplace_back copies them into strings, so the comparison
        // does not depend on how long the views stay valid.
        forEachRawMember(std::string_view(padded.data(), c.text.size()),
                         [&](std::string_view key, std::string_view value) { seen.emplace_back(key, value); });
    };
    if (c.fails) {
        // What seen holds is not compared here, so the test leaves open whether members ahead of
        // the fault were delivered before the throw.
        EXPECT_THROW(read(), FormatError);
        return;
    }
    ASSERT_NO_THROW(read());
    EXPECT_EQ(seen, c.members);
}

// Whitespace around a value is dropped but whitespace inside it stays, so the spaced row yields {
// "x" : 1 } exactly. Escapes in keys are decoded, and a repeated key is delivered once per
// occurrence instead of being merged.
INSTANTIATE_TEST_SUITE_P(
    Texts, RawMembers,
    ::testing::Values(RawMembersCase{"Records",
                                     R"({"a":{"id":"a","t":[1,2]},"b":{"id":"b"}})",
                                     {{"a", R"({"id":"a","t":[1,2]})"}, {"b", R"({"id":"b"})"}}},
                      RawMembersCase{"Empty", "{}", {}},
                      RawMembersCase{"SpacedAndScalars",
                                     " {\n \"a\" : { \"x\" : 1 } ,\n \"n\": 12 , \"s\":\"t\",\"l\":[ ] }\n",
                                     {{"a", R"({ "x" : 1 })"}, {"n", "12"}, {"s", R"("t")"}, {"l", "[ ]"}}},
                      RawMembersCase{"EscapedKeyAndRepeats",
                                     R"({"a\"b":{},"a\"b":{"v":2}})",
                                     {{"a\"b", "{}"}, {"a\"b", R"({"v":2})"}}},
                      RawMembersCase{"Cut", R"({"a":{"id":"a"},"b":{"id":)", {}, true},
                      RawMembersCase{"CutInsideAString", R"({"a":{"id":"a"},"b":{"id":"b)", {}, true},
                      RawMembersCase{"TrailingText", R"({"a":{}} {"b":{}})", {}, true},
                      RawMembersCase{"AnArray", R"([{"id":"a"}])", {}, true},
                      RawMembersCase{"NotJson", "not json", {}, true}, RawMembersCase{"Nothing", "", {}, true}),
    [](const ::testing::TestParamInfo<RawMembersCase>& info) { return std::string(info.param.name); });

TEST(JsonBridge, CopiesIntoHeldJsonKeepingOrderAndNumberKinds) {
    // The large number is 2^64 - 1, which fits only an unsigned 64-bit integer; going through a
    // double would change its digits in the dump. Likewise 2.0 has to stay a float to be written
    // with its fraction.
    const JsonDocument doc = JsonDocument::parse(R"({"b":2,"a":2.0,"big":18446744073709551615,"l":[null,"x",{}]})");
    const Json j = toJson(doc.root());
    EXPECT_EQ(j.dump(), R"({"b":2,"a":2.0,"big":18446744073709551615,"l":[null,"x",{}]})");
    EXPECT_TRUE(j["b"].is_number_integer());
    EXPECT_TRUE(j["a"].is_number_float());
}

// Small objects are built by look-up and large ones by appending: both keep the text's order and give a repeated
// key its first place with the last value, as a parse into a held object does.
TEST(JsonBridge, LargeAndSmallObjectsKeepOrderAndTakeTheLastOfARepeatedKey) {
    for (const int members : {3, 16, 17, 2000}) {
        std::string text = "{";
        // Counting down makes document order differ from ascending key order. For 3 members the
        // text holds k2, k1, k0 and then k0 again with "last", so four entries in the text become
        // three in the held object.
        for (int i = members - 1; i >= 0; --i)
            text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        text += R"("k0":"last"})";
        const JsonDocument doc = JsonDocument::parse(text);
        const Json j = toJson(doc.root());
        ASSERT_EQ(j.size(), std::size_t(members)) << members;
        EXPECT_EQ(j.begin().key(), "k" + std::to_string(members - 1)) << members;
        EXPECT_EQ(std::prev(j.end()).key(), "k0") << members;
        EXPECT_EQ(j["k0"], "last") << members;
        EXPECT_EQ(j["k1"], 1) << members;
    }
}

// Both sides are JSON texts that the test parses, and equal is the verdict expected in either
// direction.
struct DeepCase {
    const char* a;
    const char* b;
    bool equal;
};

class JsonDeepEquality : public ::testing::TestWithParam<DeepCase> {};

// Equality is tried both ways to show that it is symmetric. Hashes are compared only for equal
// pairs, because unequal values are allowed to collide.
TEST_P(JsonDeepEquality, AgreesWithItsHash) {
    const Json a = Json::parse(GetParam().a);
    const Json b = Json::parse(GetParam().b);
    EXPECT_EQ(jsonDeepEquals(a, b), GetParam().equal) << GetParam().a << " vs " << GetParam().b;
    EXPECT_EQ(jsonDeepEquals(b, a), GetParam().equal);
    if (GetParam().equal) {
        EXPECT_EQ(jsonDeepHash(a), jsonDeepHash(b));
    }
}

// Member order is ignored, array order counts, and numbers compare by value across integer and
// real, so 0 must also hash like -0.0. 9007199254740993 is 2^53 + 1, which no double can hold:
// converting it would round to 9007199254740992 and wrongly make that pair equal. A null member
// differs from an absent one, and true is not 1.
INSTANTIATE_TEST_SUITE_P(
    Values, JsonDeepEquality,
    ::testing::Values(DeepCase{R"({"a":1,"b":2})", R"({"b":2,"a":1})", true},
                      DeepCase{R"({"a":3})", R"({"a":3.0})", true},
                      DeepCase{R"({"a":{"x":[1,{"y":0}]}})", R"({"a":{"x":[1.0,{"y":-0.0}]}})", true},
                      DeepCase{R"([1,2])", R"([2,1])", false}, DeepCase{R"({"a":3})", R"({"a":3.5})", false},
                      DeepCase{R"({"a":"3"})", R"({"a":3})", false}, DeepCase{R"({"a":null})", R"({})", false},
                      DeepCase{R"([])", R"({})", false}, DeepCase{R"({"a":1})", R"({"b":1})", false},
                      DeepCase{R"(9007199254740993)", R"(9007199254740992.0)", false},
                      DeepCase{R"(true)", R"(1)", false}));

} // namespace
} // namespace korvella
