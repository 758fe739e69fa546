/*
 * Exercises how a create attempt carries its record id and idempotency key across repeated sends,
 * and when it lets go of them. The helper createOnce runs one complete create against a scripted
 * answer: it begins a send, derives the key from the body, wraps the write steps and runs them to
 * the end. What came out is collected in Sent. The tests call it twice on one shared attempt and
 * compare the two results, or pass no attempt at all.
 */
#include "core/network/api_error.h"
#include "data/writes/create_attempt.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvella {
namespace {

// A record as the writes hand it around: only its id matters here.
struct Made {
    QString id;
    QString from; // "post" or "read back"
};

// The failures differ in what they say about the record: `unreadable` carries no status and leaves
// open whether the server stored it, `conflict` is a 409 and `refused` a 400.
enum class Send { accepted, queued, unreadable, conflict, refused };

// A null pointer stands for success, which is what postAnswer tests for before it rethrows.
std::exception_ptr sendFailureOf(Send send) {
    switch (send) {
    case Send::accepted:
        return nullptr;
    case Send::queued:
        return std::make_exception_ptr(ApiError(QStringLiteral("OFFLINE_QUEUED")));
    case Send::unreadable:
        return std::make_exception_ptr(ApiError(QStringLiteral("The server response could not be read.")));
    case Send::conflict:
        return std::make_exception_ptr(ApiError(QStringLiteral("An entity with this id already exists"), 409));
    case Send::refused:
        return std::make_exception_ptr(ApiError(QStringLiteral("Bad request"), 400));
    }
    return nullptr;
}

// What the server saw of one send, and what the user got.
struct Sent {
    QString id;
    // Stays empty when the send was begun without an attempt.
    std::optional<QString> key;
    bool readBack = false;
    std::optional<Made> made;
    bool failed = false;
};

// The id is taken by value so that it lives in the coroutine frame and does not depend on the
// lambda that made the call. A failure thrown here is held by the task and surfaces when it is
// awaited.
QCoro::Task<Made> postAnswer(Send send, QString id) {
    if (auto failure = sendFailureOf(send))
        std::rethrow_exception(failure);
    co_return Made{id, QStringLiteral("post")};
}

QCoro::Task<Made> readBackOf(QString id, bool found) {
    if (!found)
        throw ApiError(QStringLiteral("Not found"), 404);
    co_return Made{id, QStringLiteral("read back")};
}

// One create of `title` through the shared create steps, the way each kind's mutation runs it.
Sent createOnce(const std::shared_ptr<CreateAttempt>& attempt, const QString& title, Send outcome,
                bool recordExists = true) {
    CreateSend send = CreateSend::begin(attempt);
    // Must run before the key is copied into `sent`. The body holds the id as well as the title,
    // so a new id changes the body even when the title is the same.
    send.keyFor(Json{{"id", send.id.toStdString()}, {"title", title.toStdString()}});
    Sent sent{send.id, send.idempotencyKey};
    OptimisticWrite<Made> steps;
    // A queued create counts as made, not as failed, so no ApiError reaches the catch below.
    steps.onQueued = [id = send.id] { return Made{id, QStringLiteral("queued")}; };
    steps = withCreateSend<Made>(
        std::move(steps), send, [outcome, id = send.id] { return postAnswer(outcome, id); },
        [&sent, id = send.id, recordExists] {
            sent.readBack = true;
            return readBackOf(id, recordExists);
        });
    try {
        // Runs to completion here, which is why the read-back lambda may hold `sent` by reference.
        sent.made = runSync(runOptimisticWrite<Made>(std::move(steps)));
    } catch (const ApiError&) {
        // Only an ApiError is recorded as a failed send; another exception escapes and fails the
        // test.
        sent.failed = true;
    }
    return sent;
}

TEST(CreateAttempt, ASendAfterAFailedOneKeepsTheIdAndTheKeyOfAnUnchangedBody) {
    struct Case {
        const char* name;
        Send first;
        bool sameBody;
        bool sameId;  // the second send's id is the first's
        bool sameKey; // and its key
    };
    // A failed first send keeps the id, and the key then follows the body: the same title repeats
    // it, an edited one changes it. Once the first send is accepted or queued, even an unchanged
    // title gets a new id and a new key.
    const Case cases[] = {
        {"an unreadable answer, sent again unchanged", Send::unreadable, true, true, true},
        {"an unreadable answer, the form edited", Send::unreadable, false, true, false},
        {"refused, the form fixed", Send::refused, false, true, false},
        {"accepted: the next create is another record", Send::accepted, true, false, false},
        {"queued offline: the next create is another record", Send::queued, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto attempt = std::make_shared<CreateAttempt>();
        const Sent first = createOnce(attempt, QStringLiteral("one"), c.first);
        const Sent second =
            createOnce(attempt, c.sameBody ? QStringLiteral("one") : QStringLiteral("two"), Send::accepted);
        // Both keys are dereferenced below, so a missing one has to stop the test here.
        ASSERT_TRUE(first.key && second.key) << "each send carries the attempt's own key";
        EXPECT_EQ(first.id == second.id, c.sameId);
        EXPECT_EQ(*first.key == *second.key, c.sameKey);
        EXPECT_FALSE(second.failed);
    }
}

TEST(CreateAttempt, AConflictOnARetriedSendTakesTheStoredRecord) {
    struct Case {
        const char* name;
        bool retried;      // an earlier send of the attempt failed
        bool recordExists; // GET by id finds it
        // Tells whether the read was tried, not whether it succeeded: the second case reads back,
        // gets a 404 and still fails.
        bool readBack;
        bool failed;
    };
    const Case cases[] = {
        {"the earlier send landed", true, true, true, false},
        {"the id is taken by a record the user cannot read", true, false, true, true},
        {"a first send: a conflict is the server's answer", false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto attempt = std::make_shared<CreateAttempt>();
        if (c.retried)
            createOnce(attempt, QStringLiteral("one"), Send::unreadable);
        // Taken before the send, because a successful read-back ends the attempt and attempt->id()
        // then returns a different id.
        const QString id = attempt->id();
        const Sent sent = createOnce(attempt, QStringLiteral("one (edited)"), Send::conflict, c.recordExists);
        EXPECT_EQ(sent.readBack, c.readBack);
        EXPECT_EQ(sent.failed, c.failed);
        if (!c.failed) {
            ASSERT_TRUE(sent.made);
            EXPECT_EQ(sent.made->id, id);
            EXPECT_EQ(sent.made->from, QStringLiteral("read back"));
            EXPECT_NE(attempt->id(), id) << "the attempt ends once its record is there";
        } else {
            EXPECT_EQ(attempt->id(), id) << "kept for another try";
        }
    }
}

// With no attempt to remember an earlier failure, the second send counts as a first one: its
// conflict goes to the caller without a read-back.
TEST(CreateAttempt, WithoutAnAttemptEverySendIsANewRecordWithoutAKeyOfItsOwn) {
    const Sent first = createOnce(nullptr, QStringLiteral("one"), Send::unreadable);
    const Sent second = createOnce(nullptr, QStringLiteral("one"), Send::conflict);
    EXPECT_NE(first.id, second.id);
    EXPECT_FALSE(first.key) << "the client's interceptor gives the write a key";
    EXPECT_FALSE(second.readBack);
    EXPECT_TRUE(second.failed);
}

} // namespace
} // namespace korvella
