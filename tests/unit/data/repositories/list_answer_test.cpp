/*
 * Holds the reader that takes list records straight from the raw body to the behaviour of the
 * slower way, which decodes the whole body into a tree first. Both ways turn their result or their
 * error into the same outcome struct, and a parameterised test compares the two for a table of
 * well-formed, odd and broken bodies. Every body runs under both rules for a missing list member.
 * The tree's result is the expected value, so a case states no result of its own. A separate test
 * pins how an item's index is reported when the list is read from an offset.
 */
#include "core/network/api_error.h"
#include "core/network/http_response.h"
#include "core/network/response_readers.h"
#include "data/repositories/repository_calls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvella {
namespace {

// What a list read gives: the records as (id, text), or the unreadable answer's detail.
struct ListAnswerOutcome {
    std::vector<std::pair<std::string, std::string>> records;
    // The JSON type's name when the answer holds something other than a list; empty when it was a
    // list.
    QString notAList;
    QString error;
    bool hasMore = false;

    // Defaulted, so a field added to the struct takes part in the comparison without further work.
    friend bool operator==(const ListAnswerOutcome&, const ListAnswerOutcome&) = default;
};

// Used by GoogleTest to print a mismatch. Texts are cut to 80 characters because one case has a
// record of over three million.
std::ostream& operator<<(std::ostream& out, const ListAnswerOutcome& outcome) {
    out << "{records:";
    for (const auto& [id, text] : outcome.records)
        out << " " << id << "=" << text.substr(0, 80);
    return out << " notAList:" << outcome.notAList.toStdString() << " error:" << outcome.error.toStdString()
               << " hasMore:" << outcome.hasMore << "}";
}

// Gives an empty string when the error has no data or its data is not text, so such errors compare
// equal whatever else they hold.
QString errorDetail(const ApiError& error) {
    return QString::fromStdString(error.data() && error.data()->is_string() ? error.data()->get<std::string>() : "");
}

// The decoded answer's road, as the list readers took it before answers were read raw: the whole body decoded into a
// tree, the list found in it, its elements printed into records.
ListAnswerOutcome throughTheTree(const QByteArray& body, const QString& contentType, ListMember rule) {
    ListAnswerOutcome outcome;
    // Outside the try block, so an ApiError thrown here would end the test instead of becoming
    // part of the outcome.
    Json answer = HttpResponse::decodeBody(body, contentType);
    Json items;
    if (answer.is_object()) {
        const auto it = answer.find("items");
        // The rules differ when the member is missing or null. For {"items":null}, orAnswer keeps
        // the null, which is then reported as not a list, while orEmpty gives an empty list. For
        // {"error":"nope"}, orAnswer takes the whole object as the list and reports that, and
        // orEmpty again gives no records.
        if (rule == ListMember::orAnswer)
            items = it != answer.end() ? *it : answer;
        else
            items = it != answer.end() && !it->is_null() ? *it : Json::array();
        const auto more = answer.find("has_more");
        // Only a boolean true counts, so "has_more":"yes" reads as false.
        outcome.hasMore = more != answer.end() && more->is_boolean() && more->get<bool>();
    } else {
        items = answer;
    }
    if (!items.is_array()) {
        outcome.notAList = detail::jsonTypeName(items);
        // The flag may have been set above, but it means nothing without a list.
        outcome.hasMore = false;
        return outcome;
    }
    try {
        for (const EntityCache::Record& record : cacheRecordsOfList(items, QStringLiteral("List"), 0))
            outcome.records.emplace_back(record.id, record.text);
    } catch (const ApiError& error) {
        // Starts over so that a has_more read before the failure does not stay beside the error.
        // The direct way sets its flag only after success, and the two must match.
        outcome = ListAnswerOutcome();
        outcome.error = errorDetail(error);
    }
    return outcome;
}

ListAnswerOutcome straightFromTheBody(const QByteArray& body, const QString& contentType, ListMember rule) {
    ListAnswerOutcome outcome;
    try {
        // The call returns everything or throws, so a body that breaks in its second item must not
        // leave the first one in the outcome.
        ListAnswer answer = listAnswerRecords(body, contentType, "items", rule, QStringLiteral("List"));
        for (const EntityCache::Record& record : answer.records)
            outcome.records.emplace_back(record.id, record.text);
        outcome.notAList = answer.notAList;
        outcome.hasMore = answer.hasMore;
    } catch (const ApiError& error) {
        outcome.error = errorDetail(error);
    }
    return outcome;
}

struct ListAnswerCase {
    const char* name;
    std::string body;
    const char* contentType = "application/json";
};

// One item with 3 * 1024 * 1024 characters of text and a small one after it, to show that reading
// goes on correctly past a very large record.
std::string hugeItem() {
    return R"({"items":[{"id":"big","text":")" + std::string(3 * 1024 * 1024, 'x') + R"("},{"id":"small"}]})";
}

// Built once on first use and then shared, which keeps the huge body from being assembled again
// for every caller.
const std::vector<ListAnswerCase>& listAnswerCases() {
    static const std::vector<ListAnswerCase> cases = {
        {"a list member", R"({"items":[{"id":"a","title":"A","n":1},{"id":"b","due":null,"r":2.5}],"total":2})"},
        {"a bare list", R"([{"id":"a"},{"id":"b","tags":["x","y"],"o":{"k":[1,{"z":true}]}}])"},
        {"an empty list member", R"({"items":[]})"},
        {"an empty bare list", "[]"},
        {"white space everywhere",
         " \n{ \"items\" : [ { \"id\" : \"a\" , \"v\" : 1.0 , \"w\" : [ ] } ] , \"x\" : 1 }\n"},
        {"numbers, escapes and a number id", R"([{"id":7,"e":1E3,"s":"a\u00e9\/\n","big":18446744073709551615}])"},
        {"escapes and reals as the tree prints them",
         R"([{"id":"a","c":"\u0001\u001f\t\b\f\r\"\\\u007f","d":[0.1,-0.0,1e300,5e-324,2.5e-7,123456789012345678901234567890],"n":-5}])"},
        {"ids of every kind", R"([{"id":1.5},{"id":true},{"id":{"b":1,"a":[2]}},{"id":"\u00e9"}])"},
        {"repeated keys", R"({"items":[{"id":"a"}],"items":[{"id":"b","x":1,"x":2}]})"},
        {"a repeated key inside an item", R"([{"id":"a","o":{"k":1,"j":[],"k":{"z":2}}},{"id":"a2"}])"},
        {"an item without an id", R"([{"title":"none"},{"id":null}])"},
        {"has_more beside the list", R"({"items":[{"id":"a"}],"has_more":true})"},
        {"has_more that is not true", R"({"items":[{"id":"a"}],"has_more":"yes"})"},
        {"a body cut off in an item", R"({"items":[{"id":"a"},{"id":"b","t":"x)"},
        {"a body cut off after the list", R"({"items":[{"id":"a"}])"},
        {"an item that is not an object", R"({"items":[{"id":"a"},5,"s"]})"},
        {"an item that is not an object before one that is not JSON", R"([{"id":"a"},5,{"id" "b"}])"},
        {"an item that is not JSON", R"({"items":[{"id":"a"},{"id":"b",}]})"},
        {"another member that is not JSON", R"({"items":[{"id":"a"}],"total":12x})"},
        {"trailing content", R"([{"id":"a"}] x)"},
        {"invalid UTF-8 in an item", "[{\"id\":\"a\",\"t\":\"\xff\xfe\"}]"},
        {"the list member null", R"({"items":null})"},
        {"the list member text", R"({"items":"none"})"},
        {"the list member an object", R"({"items":{"id":"a"}})"},
        {"an object without the list member", R"({"error":"nope"})"},
        {"a number", "42"},
        {"text", R"("just text")"},
        {"an empty body", ""},
        {"not JSON at all", "<html>busy</html>"},
        {"a type that is not JSON", R"([{"id":"a"}])", "text/html"},
        {"a huge item", hugeItem()},
    };
    return cases;
}

class ListAnswerRead : public ::testing::TestWithParam<std::pair<ListAnswerCase, ListMember>> {};

TEST_P(ListAnswerRead, GivesTheRecordsOrTheErrorTheDecodedTreeGave) {
    const auto& [c, rule] = GetParam();
    const QByteArray body = QByteArray::fromStdString(c.body);
    const QString type = QString::fromLatin1(c.contentType);
    const ListAnswerOutcome expected = throughTheTree(body, type, rule);
    // The arguments are the same for both ways, so a difference can come only from how the body is
    // read.
    EXPECT_EQ(straightFromTheBody(body, type, rule), expected) << c.name;
}

// Pairs every body with both rules, including bare lists, where the rule should make no
// difference.
std::vector<std::pair<ListAnswerCase, ListMember>> listAnswerReadCases() {
    std::vector<std::pair<ListAnswerCase, ListMember>> all;
    for (const ListAnswerCase& c : listAnswerCases())
        for (ListMember rule : {ListMember::orAnswer, ListMember::orEmpty})
            all.emplace_back(c, rule);
    return all;
}

INSTANTIATE_TEST_SUITE_P(Answers, ListAnswerRead, ::testing::ValuesIn(listAnswerReadCases()));

// The last argument is the number of items that precede this body in the whole list. The bad item
// has index 1 here, so the message must say 10000 + 1 = 10001.
TEST(ListAnswerRead, NamesAnItemThatIsNotAnObjectByItsPlaceInTheWholeList) {
    try {
        listAnswerRecords(QByteArrayLiteral(R"([{"id":"a"},[]])"), {}, "items", ListMember::orAnswer,
                          QStringLiteral("List"), 10000);
        ADD_FAILURE() << "expected an error";
    } catch (const ApiError& error) {
        EXPECT_TRUE(error.isParseError());
        EXPECT_EQ(errorDetail(error), QStringLiteral("List[10001]: expected an object, got a list"));
    }
}

} // namespace
} // namespace korvella
