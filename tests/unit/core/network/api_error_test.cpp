/*
 * Checks how failures become ApiError and how JSON bodies become records. fromTransportFailure
 * works from the kind of failure and, for a bad response, from its status, headers and body. The
 * response readers run a converter over one object or each list element, and turn a wrong shape
 * into a parse error whose data says where it happened. The failures are built by hand, so nothing
 * is sent.
 */
#include "core/network/api_error.h"
#include "core/network/offline_queue_interceptor.h"
#include "core/network/response_readers.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

HttpRequest someRequest() {
    HttpRequest request;
    request.method = QStringLiteral("GET");
    request.path = QStringLiteral("/tasks");
    return request;
}

// Builds a failure that carries an answer from the server. Its own text is "ignored", which must
// not surface: the message has to come from the body or from the fixed fallback.
TransportFailure badResponse(int status, Json body, HttpHeaders headers = {}) {
    HttpResponse response;
    response.statusCode = status;
    response.data = std::move(body);
    response.headers = std::move(headers);
    return TransportFailure(someRequest(), TransportFailureKind::badResponse, QStringLiteral("ignored"), response);
}

struct KindCase {
    TransportFailureKind kind;
    const char* message;
    bool network;
    // The expected isParseError(). Only the answerTooLarge row sets it, so the other rows also
    // show that the flag stays off.
    bool unreadable = false;
};

class ApiErrorByKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(ApiErrorByKind, TakesMessageAndNetworkFlagFromTheKindNeverFromTheFailure) {
    const auto& c = GetParam();
    // Each kind gets the same unrelated text, so an error that copied the failure's message would
    // fail in every row. There is no response either, hence no status code.
    const ApiError error = ApiError::fromTransportFailure(
        TransportFailure(someRequest(), c.kind, QStringLiteral("This feature is temporarily unavailable.")));
    EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
    EXPECT_EQ(error.isNetworkError(), c.network);
    EXPECT_FALSE(error.statusCode());
    EXPECT_EQ(error.isParseError(), c.unreadable);
}

// The connection, send and receive timeouts share one message and count as network errors.
// transformTimeout does not, despite its name, and neither does a bad certificate.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ApiErrorByKind,
    ::testing::Values(
        KindCase{TransportFailureKind::connectionTimeout, "Connection timed out. Please try again.", true},
        KindCase{TransportFailureKind::sendTimeout, "Connection timed out. Please try again.", true},
        KindCase{TransportFailureKind::receiveTimeout, "Connection timed out. Please try again.", true},
        KindCase{TransportFailureKind::badCertificate, "An unexpected error occurred.", false},
        KindCase{TransportFailureKind::cancelled, "Request was cancelled.", false},
        KindCase{TransportFailureKind::connectionError, "Unable to connect to server. Please check your connection.",
                 true},
        KindCase{TransportFailureKind::unknown, "An unexpected error occurred.", false},
        KindCase{TransportFailureKind::transformTimeout, "An unexpected error occurred.", false},
        KindCase{TransportFailureKind::answerTooLarge, "The server's answer is too large to load.", false, true}));

struct BodyCase {
    const char* name;
    Json body;
    const char* message;
};

TEST(ApiError, ReadsTheServerMessageFromABadResponseBody) {
    // The members are tried in the order message, error, detail, and the first that holds text
    // wins. With message 3 and error "e" the result is "e". An empty string is still text, so it
    // wins over a later detail. A body that is itself a string is used whole.
    const BodyCase cases[] = {
        {"message first", Json{{"error", "e"}, {"message", "m"}}, "m"},
        {"error when message is not text", Json{{"message", 3}, {"error", "e"}}, "e"},
        {"detail after a number under error", Json{{"error", 7}, {"detail", "d"}}, "d"},
        {"an empty message counts", Json{{"message", ""}, {"detail", "d"}}, ""},
        {"plain text whole", Json("Service down for maintenance"), "Service down for maintenance"},
        {"a list gives the fallback", Json::array({"x"}), "An error occurred. Please try again."},
        {"no text member gives the fallback", Json{{"code", 12}}, "An error occurred. Please try again."},
        {"no body gives the fallback", Json(), "An error occurred. Please try again."},
    };
    for (const auto& c : cases) {
        const ApiError error = ApiError::fromTransportFailure(badResponse(400, c.body));
        EXPECT_EQ(error.message(), QString::fromUtf8(c.message)) << c.name;
        EXPECT_EQ(error.statusCode(), 400) << c.name;
        EXPECT_FALSE(error.isNetworkError()) << c.name;
    }
}

TEST(ApiError, ReadsRetryAfterOnlyAsWholeSecondsOfA429) {
    struct Case {
        int status;
        const char* header;
        std::optional<std::chrono::seconds> wait;
    };
    // Spaces around the number are tolerated, so " 5 " gives 5 seconds. A fraction, a date, a
    // negative number or an empty header gives no delay, and a 503 gives none even with a valid
    // number.
    const Case cases[] = {
        {429, "60", std::chrono::seconds(60)},
        {429, " 5 ", std::chrono::seconds(5)},
        {429, "1.5", std::nullopt},
        {429, "Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
        {429, "-3", std::nullopt},
        {429, "", std::nullopt},
        {503, "60", std::nullopt},
    };
    for (const auto& c : cases) {
        const ApiError error = ApiError::fromTransportFailure(badResponse(
            c.status, Json::object(), HttpHeaders{{QStringLiteral("retry-after"), QString::fromUtf8(c.header)}}));
        EXPECT_EQ(error.retryAfter(), c.wait) << c.status << " " << c.header;
    }
}

TEST(ApiError, AQueuedWriteBecomesTheOfflineCodeWithoutStatus) {
    // The message is a code for the program to recognise, not a sentence for the user. The network
    // flag stays off, so code that tests only that flag will not notice a queued write.
    const ApiError error = ApiError::fromTransportFailure(offlineQueuedFailure(someRequest()));
    EXPECT_EQ(error.message(), QStringLiteral("OFFLINE_QUEUED"));
    EXPECT_TRUE(error.isOfflineQueued());
    EXPECT_FALSE(error.statusCode());
    EXPECT_FALSE(error.isNetworkError());
    EXPECT_FALSE(error.data());
}

TEST(ApiError, KeepsTheBodyAsData) {
    const ApiError error = ApiError::fromTransportFailure(badResponse(409, Json{{"detail", "stale"}, {"version", 4}}));
    // Ends the test if there is no data, since the next line dereferences the optional.
    ASSERT_TRUE(error.data());
    EXPECT_EQ((*error.data())["version"], 4);
}

struct Item {
    std::string id;
    // at() throws when the id is missing and get() when it is not a string. Both are exceptions of
    // the JSON library, which the readers are expected to translate.
    static Item fromJson(const Json& json) { return Item{json.at("id").get<std::string>()}; }
};

TEST(ResponseReaders, TurnWrongShapesIntoUnreadableResponses) {
    struct Case {
        const char* name;
        Json value;
        bool list;
        // Only the start is compared, because the rest can be the JSON library's own wording.
        const char* detailStart;
    };
    // Indexes count from zero, so the third element is reported as tasks[2]. One bad element fails
    // the whole list, even after two good ones. An element that is not an object is reported as
    // such, without an error from the converter.
    const Case cases[] = {
        {"object that is a list", Json::array(), false, "task: expected an object"},
        {"object missing a field", Json::object(), false, "task: [json.exception"},
        {"list that is an object", Json::object(), true, "tasks: expected a list"},
        {"third element lacks its id", Json::array({Json{{"id", "a"}}, Json{{"id", "b"}}, Json{{"title", "c"}}}), true,
         "tasks[2]: "},
        {"element that is text", Json::array({"a"}), true, "tasks[0]: expected an object"},
    };
    for (const auto& c : cases) {
        // A try block rather than EXPECT_THROW, because the caught error's message, flags and data
        // are examined afterwards.
        try {
            if (c.list) {
                readResponseList(c.value, Item::fromJson, QStringLiteral("tasks"));
            } else {
                readResponseObject(c.value, Item::fromJson, QStringLiteral("task"));
            }
            ADD_FAILURE() << c.name << ": no error";
        } catch (const ApiError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("The server response could not be read.")) << c.name;
            EXPECT_TRUE(error.isParseError()) << c.name;
            EXPECT_FALSE(error.statusCode()) << c.name;
            // Stops the test here if the data is absent or not a string, as the next check reads
            // it as one.
            ASSERT_TRUE(error.data() && error.data()->is_string()) << c.name;
            EXPECT_TRUE(
                QString::fromStdString(error.data()->get<std::string>()).startsWith(QString::fromUtf8(c.detailStart)))
                << c.name << ": " << error.data()->get<std::string>();
        }
    }
}

TEST(ResponseReaders, BuildRecordsInOrderAndLetOtherErrorsThrough) {
    const auto items =
        readResponseList(Json::array({Json{{"id", "a"}}, Json{{"id", "b"}}}), Item::fromJson, QStringLiteral("tasks"));
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1].id, "b");
    // A logic_error stands for a bug in the converter. If the readers caught every std::exception,
    // it would be reported as an unreadable response and the bug would be hidden. The lambda names
    // int as its return type because a body that only throws would otherwise be deduced as void.
    EXPECT_THROW(readResponseObject(
                     Json::object(), [](const Json&) -> int { throw std::logic_error("bug"); }, QStringLiteral("x")),
                 std::logic_error);
}

} // namespace
} // namespace korvella
