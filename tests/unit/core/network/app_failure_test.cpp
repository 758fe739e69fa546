/*
 * Pins down how a failed API call becomes an AppFailure: its kind, the text for the user and
 * whether a retry is offered. A table sends ApiErrors through fromApiError, and the other tests
 * cover the body kept with a 409, errors that arrive as an exception_ptr, and the check for a
 * queued write. The tests share no state and need no network or timer.
 */
#include "core/network/app_failure.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

using Kind = AppFailure::Kind;

// One row: error goes in, the next three fields are expected, and name labels a failed
// expectation.
struct FailureCase {
    const char* name;
    ApiError error;
    Kind kind;
    const char* message;
    bool retryable;
};

TEST(AppFailure, MapsEveryApiErrorToItsUserText) {
    // The time-out and connection rows differ only in their message yet expect different texts, so
    // the mapping depends on that wording. 401, 403 and 429 replace the server's text, while 400,
    // 404, 409, 422 and the 5xx rows keep it. 599 is the top of the server range, and 418 falls
    // through to unknown but stays retryable.
    const FailureCase cases[] = {
        {"queued write", ApiError(QStringLiteral("OFFLINE_QUEUED")), Kind::offlineSaved,
         "Saved offline. Will sync when connected.", true},
        {"refused by the open breaker", ApiError(QStringLiteral("Request was cancelled.")), Kind::network,
         "Request was cancelled.", true},
        {"unreadable response", ApiError::unreadableResponse(QStringLiteral("tasks: bad")), Kind::network,
         "The server response could not be read.", true},
        {"time-out", ApiError(QStringLiteral("Connection timed out. Please try again."), {}, {}, {}, false, true),
         Kind::network, "Request timed out. Please try again.", true},
        {"connection error",
         ApiError(QStringLiteral("Unable to connect to server. Please check your connection."), {}, {}, {}, false,
                  true),
         Kind::network, "No internet connection. Please check your network.", true},
        {"400", ApiError(QStringLiteral("Title is required"), 400), Kind::validation, "Title is required", false},
        {"401", ApiError(QStringLiteral("x"), 401), Kind::auth, "Your session has expired. Please log in again.",
         false},
        {"403", ApiError(QStringLiteral("x"), 403), Kind::auth, "You don't have permission to perform this action.",
         false},
        {"404", ApiError(QStringLiteral("Not found"), 404), Kind::notFound, "Not found", false},
        {"409 is not retryable", ApiError(QStringLiteral("Version conflict"), 409), Kind::conflict, "Version conflict",
         false},
        {"422", ApiError(QStringLiteral("Bad date"), 422), Kind::validation, "Bad date", false},
        {"429", ApiError(QStringLiteral("slow down"), 429), Kind::rateLimited,
         "Too many requests. Please wait a moment.", true},
        {"500", ApiError(QStringLiteral("boom"), 500), Kind::server, "boom", true},
        {"599", ApiError(QStringLiteral("edge"), 599), Kind::server, "edge", true},
        {"418", ApiError(QStringLiteral("teapot"), 418), Kind::unknown, "teapot", true},
    };
    for (const auto& c : cases) {
        const AppFailure failure = AppFailure::fromApiError(c.error);
        EXPECT_EQ(failure.kind(), c.kind) << c.name;
        EXPECT_EQ(failure.message(), QString::fromUtf8(c.message)) << c.name;
        EXPECT_EQ(failure.retryable(), c.retryable) << c.name;
    }
}

TEST(AppFailure, AConflictCarriesTheBodyAsText) {
    // A JSON string comes out bare, without its quotes, while an object is written as compact
    // JSON.
    EXPECT_EQ(AppFailure::fromApiError(ApiError(QStringLiteral("c"), 409, Json("raw"))).details(),
              QStringLiteral("raw"));
    EXPECT_EQ(AppFailure::fromApiError(ApiError(QStringLiteral("c"), 409, Json{{"v", 2}})).details(),
              QStringLiteral("{\"v\":2}"));
    // A missing body gives no details at all, not the text "null".
    EXPECT_FALSE(AppFailure::fromApiError(ApiError(QStringLiteral("c"), 409)).details());
}

TEST(AppFailure, FromAnyErrorKeepsFailuresAndWrapsTheRest) {
    // The pointer holds a derived failure, which has to come back with its own kind and text.
    const auto kept = AppFailure::from(std::make_exception_ptr(NotFoundFailure(QStringLiteral("gone"))));
    EXPECT_EQ(kept.kind(), Kind::notFound);
    EXPECT_EQ(kept.message(), QStringLiteral("gone"));

    // An exception that is neither an AppFailure nor an ApiError gets the general text and may be
    // retried.
    const auto other = AppFailure::from(std::make_exception_ptr(std::bad_cast()));
    EXPECT_EQ(other.kind(), Kind::unknown);
    EXPECT_EQ(other.message(), QStringLiteral("An unexpected error occurred. Please try again."));
    EXPECT_TRUE(other.retryable());

    // An ApiError in a pointer goes through the same status mapping as in the table.
    EXPECT_EQ(AppFailure::from(std::make_exception_ptr(ApiError(QStringLiteral("x"), 404))).kind(), Kind::notFound);
}

TEST(AppFailure, OnlyTheRawQueuedErrorCountsAsQueued) {
    EXPECT_TRUE(isOfflineQueuedError(std::make_exception_ptr(ApiError(QStringLiteral("OFFLINE_QUEUED")))));
    // The failure already mapped for the user does not count, although its subject is the same
    // queued write.
    EXPECT_FALSE(isOfflineQueuedError(std::make_exception_ptr(OfflineSavedFailure())));
    EXPECT_FALSE(isOfflineQueuedError(std::make_exception_ptr(ApiError(QStringLiteral("x"), 500))));
    // Rethrowing a null exception_ptr is undefined, so null has to be answered before the pointer
    // is opened.
    EXPECT_FALSE(isOfflineQueuedError(nullptr));
}

} // namespace
} // namespace korvella
