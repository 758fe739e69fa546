#pragma once

#include "core/json/json.h"
#include "data/writes/optimistic_write.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace korvella {

// One create the user may send more than once, held by the dialog that sends it while the dialog is open. Every
// send carries the same client id and, while the body stays the same, the same Idempotency-Key, so a create whose
// answer was lost is recognised by the server when the user tries again instead of stored twice. A send that went
// through (accepted, or queued offline) ends the attempt: the next create from the same dialog is a new record.
class CreateAttempt {
public:
    CreateAttempt();

    // The id the record is created under.
    const QString& id() const { return m_id; }
    // The key for a send of `body`: the earlier one while the body is unchanged; a changed body (the user edited
    // the form) gets a new key, since the server refuses a key used again for another body.
    QString keyFor(const Json& body);
    // Whether a send of this attempt went out before (its outcome unknown to the server's side of things).
    bool retried() const { return m_sends > 1; }

    // A send went through: the next one is another record, with a new id and key.
    void finish();

private:
    QString m_id;
    QString m_key;
    std::optional<Json> m_body;
    int m_sends = 0;
};

// The id and key of one send of a create: the attempt's when the caller holds one, a fresh id and no key of its own
// otherwise (the client then gives the write a new key, as for any write).
struct CreateSend {
    QString id;
    std::optional<QString> idempotencyKey;
    bool retried = false;
    std::shared_ptr<CreateAttempt> attempt;

    static CreateSend begin(const std::shared_ptr<CreateAttempt>& attempt);
    // Takes the key for `body`, the request as it will be sent (with `id` in it).
    void keyFor(const Json& body);
    // The send went through (accepted or queued offline): the attempt ends.
    void finish() const;
};

// Sends one create. A 409 after an earlier send of the same attempt means that send landed although its answer
// was lost: the record is read back by its id and taken as the answer (when it cannot be read, the 409 goes on).
template <class T>
QCoro::Task<T> sendCreate(std::function<QCoro::Task<T>()> post, std::function<QCoro::Task<T>()> readBack,
                          bool retried) {
    std::exception_ptr failure;
    try {
        auto posting = post();
        T created = co_await posting;
        co_return created;
    } catch (...) {
        failure = std::current_exception();
    }
    // A 409 on a retried send: an earlier send of the same id landed.
    if (!retried || !readBack || !detail::isVersionConflict(failure))
        std::rethrow_exception(failure);
    std::optional<T> existing;
    try {
        auto reading = readBack();
        existing.emplace(co_await reading);
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
    }
    if (!existing)
        std::rethrow_exception(failure);
    co_return std::move(*existing);
}

// The steps of a create write with its attempt: the send and its read-back, the attempt ended once the write went
// through. `write` already holds the list steps (apply, onSuccess, onQueued, rollback).
template <class T>
OptimisticWrite<T> withCreateSend(OptimisticWrite<T> write, CreateSend send, std::function<QCoro::Task<T>()> post,
                                  std::function<QCoro::Task<T>()> readBack) {
    write.commit = [post = std::move(post), readBack = std::move(readBack), retried = send.retried] {
        return sendCreate<T>(post, readBack, retried);
    };
    auto adopt = std::move(write.onSuccess);
    write.onSuccess = [adopt = std::move(adopt), send](const T& created) {
        send.finish();
        if (adopt)
            adopt(created);
    };
    auto queued = std::move(write.onQueued);
    write.onQueued = [queued = std::move(queued), send]() -> T {
        send.finish();
        if (queued)
            return queued();
        if constexpr (std::is_default_constructible_v<T>) {
            return T{};
        } else {
            throw std::logic_error("withCreateSend: queued offline without onQueued");
        }
    };
    return write;
}

} // namespace korvella
