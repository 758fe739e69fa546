/*
 * Compares, byte for byte, the text JsonWriter builds from a sequence of calls and the text
 * realText gives for a double. The writer tests also parse their output again, and the table of
 * reals converts each finite text back to the number it came from.
 */
#include "core/json/json_writer.h"
#include "core/json/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace korvella {
namespace {

TEST(JsonWriter, KeepsOrderAndTellsIntegersFromReals) {
    JsonWriter w;
    w.beginObject();
    // Within an object each value needs a key call before it, while array elements are written
    // alone. The caller never writes commas.
    w.key("z");
    w.integer(2);
    w.key("a");
    w.real(2.0);
    w.key("list");
    w.beginArray();
    w.real(0.1);
    w.null();
    w.beginObject();
    w.endObject();
    w.boolean(false);
    w.endArray();
    w.key("nan");
    // JSON has no NaN, so the writer puts null, although realText on its own gives "NaN".
    w.real(std::nan(""));
    w.key("big");
    w.real(1e21);
    w.endObject();
    EXPECT_EQ(w.text(), R"({"z":2,"a":2.0,"list":[0.1,null,{},false],"nan":null,"big":1e+21})");
    EXPECT_EQ(Json::parse(w.text())["a"].get<double>(), 2.0);
}

TEST(JsonWriter, EscapesStringsAndEncodesUtf8) {
    JsonWriter w;
    w.beginArray();
    w.string(QStringLiteral("q\"b\\n\n\t\x01 é 😀"));
    // Half a surrogate pair has no UTF-8 form, so it is written as U+FFFD, the bytes EF BF BD.
    w.string(QString(QChar(0xD800))); // a lone surrogate
    w.string(std::string_view("plain \x1f"));
    w.endArray();
    EXPECT_EQ(w.text(), "[\"q\\\"b\\\\n\\n\\t\\u0001 \xC3\xA9 \xF0\x9F\x98\x80\",\"\xEF\xBF\xBD\",\"plain \\u001f\"]");
    EXPECT_EQ(Json::parse(w.text())[0].get<std::string>(), "q\"b\\n\n\t\x01 \xC3\xA9 \xF0\x9F\x98\x80");
}

struct RealCase {
    double value;
    const char* text;
};

class RealText : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealText, ShortestRoundTripForm) {
    EXPECT_EQ(realText(GetParam().value), GetParam().text);
    // NaN is unequal even to itself, so the round trip is checked for finite values only.
    if (std::isfinite(GetParam().value)) {
        EXPECT_EQ(std::strtod(realText(GetParam().value).c_str(), nullptr), GetParam().value);
    }
}

// The rows sit on both sides of the switch to exponent form: 1e20 is written out in full and 1e21
// is not, 0.000001 is and 1e-7 is not. Whole numbers keep ".0", which marks them as reals, and
// zero keeps its sign.
INSTANTIATE_TEST_SUITE_P(
    Reals, RealText,
    ::testing::Values(RealCase{1.0, "1.0"}, RealCase{0.25, "0.25"}, RealCase{-3.5, "-3.5"}, RealCase{0.1, "0.1"},
                      RealCase{100.0, "100.0"}, RealCase{1e20, "100000000000000000000.0"}, RealCase{1e21, "1e+21"},
                      RealCase{2.5e21, "2.5e+21"}, RealCase{123456789012345680000.0, "123456789012345680000.0"},
                      RealCase{0.000001, "0.000001"}, RealCase{1e-7, "1e-7"}, RealCase{1.5e-7, "1.5e-7"},
                      RealCase{0.1 + 0.2, "0.30000000000000004"}, RealCase{0.0, "0.0"}, RealCase{-0.0, "-0.0"},
                      RealCase{5e-324, "5e-324"}, RealCase{1.7976931348623157e308, "1.7976931348623157e+308"},
                      RealCase{std::numeric_limits<double>::quiet_NaN(), "NaN"},
                      RealCase{std::numeric_limits<double>::infinity(), "Infinity"},
                      RealCase{-std::numeric_limits<double>::infinity(), "-Infinity"}));

} // namespace
} // namespace korvella
