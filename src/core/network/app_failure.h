#pragma once

#include "core/network/api_error.h"

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace korvella {

// A failure as the user sees it: a text ready to show and whether "Retry" makes
// sense. The members of the family are the subclasses below; kind() tells them apart.
class AppFailure : public std::exception {
public:
    enum class Kind { offlineSaved, network, auth, validation, notFound, conflict, rateLimited, server, unknown };

    static AppFailure from(const std::exception_ptr& error);
    static AppFailure fromApiError(const ApiError& error);

    Kind kind() const { return m_kind; }
    const QString& message() const { return m_message; }
    bool retryable() const { return m_retryable; }
    // For a conflict: the response body as text, when there was one.
    const std::optional<QString>& details() const { return m_details; }

    const char* what() const noexcept override { return m_what.c_str(); }

protected:
    AppFailure(Kind kind, QString message, bool retryable, std::optional<QString> details = std::nullopt)
        : m_kind(kind)
        , m_message(std::move(message))
        , m_retryable(retryable)
        , m_details(std::move(details))
        , m_what(m_message.toStdString()) {}

private:
    Kind m_kind;
    QString m_message;
    bool m_retryable;
    std::optional<QString> m_details;
    std::string m_what;
};

// A write that went into the offline queue.
class OfflineSavedFailure final : public AppFailure {
public:
    OfflineSavedFailure()
        : AppFailure(Kind::offlineSaved, QStringLiteral("Saved offline. Will sync when connected."), true) {}
};

// No answer from the server: unreachable, timed out, cancelled or unreadable.
class NetworkFailure final : public AppFailure {
public:
    explicit NetworkFailure(QString message)
        : AppFailure(Kind::network, std::move(message), true) {}
};

// 401 and 403.
class AuthFailure final : public AppFailure {
public:
    explicit AuthFailure(QString message)
        : AppFailure(Kind::auth, std::move(message), false) {}
};

// 400 and 422.
class ValidationFailure final : public AppFailure {
public:
    explicit ValidationFailure(QString message)
        : AppFailure(Kind::validation, std::move(message), false) {}
};

// 404.
class NotFoundFailure final : public AppFailure {
public:
    explicit NotFoundFailure(QString message)
        : AppFailure(Kind::notFound, std::move(message), false) {}
};

// 409. Not retryable: repeating sends the same stale version; the way out is refresh and try again.
class ConflictFailure final : public AppFailure {
public:
    ConflictFailure(QString message, std::optional<QString> details)
        : AppFailure(Kind::conflict, std::move(message), false, std::move(details)) {}
};

// 429.
class RateLimitedFailure final : public AppFailure {
public:
    RateLimitedFailure()
        : AppFailure(Kind::rateLimited, QStringLiteral("Too many requests. Please wait a moment."), true) {}
};

// 500 to 599.
class ServerFailure final : public AppFailure {
public:
    explicit ServerFailure(QString message)
        : AppFailure(Kind::server, std::move(message), true) {}
};

// Any other status, and errors that are not ApiErrors.
class UnknownFailure final : public AppFailure {
public:
    explicit UnknownFailure(QString message = QStringLiteral("An unexpected error occurred. Please try again."))
        : AppFailure(Kind::unknown, std::move(message), true) {}
};

// True exactly for an ApiError of a write that was queued offline (test the raw error, before mapping).
bool isOfflineQueuedError(const std::exception_ptr& error);

} // namespace korvella
