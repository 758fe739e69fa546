/*
 * Reads, rewrites and removes the session kept in the secure store. loadSession looks first for
 * the single JSON entry and turns to the three older entries only when that one is absent; a
 * complete older set is saved again in the new form. A failed read comes back as a result kind,
 * while failures to write or remove are thrown to the caller. Errors from reads and session writes
 * also pass through noteNoBackend, which raises the flag that persistenceUnavailable reports.
 */
#include "data/session/secure_storage.h"

#include "core/json/json_reader.h"
#include "core/log/log.h"

namespace korvella {

namespace {
// Entry names in the store, not JSON members, although the first two are spelled like members of
// the blob. The user differs: here it is an entry holding JSON text, in the blob a nested object
// under "user".
const QString legacyAccess = QStringLiteral("access_token");
const QString legacyRefresh = QStringLiteral("refresh_token");
const QString legacyUser = QStringLiteral("user_json");

// Collects the members in whatever order they come and ignores unknown keys. It throws on unusable
// text, which loadSession answers by clearing the store.
StoredSession parseBlob(const QString& text) {
    // Must stay a named local: the view handed to the reader points into this array.
    const QByteArray bytes = text.toUtf8();
    return readJsonText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                        [](JsonValue root) {
                            const JsonObject object = root.asObject();
                            std::optional<QString> access;
                            std::optional<QString> refresh;
                            std::optional<User> user;
                            object.forEachMember([&](std::string_view key, JsonValue value) {
                                if (key == "access_token") {
                                    access = value.asString();
                                } else if (key == "refresh_token") {
                                    refresh = value.asString();
                                } else if (key == "user") {
                                    user = User::fromJson(value);
                                }
                            });
                            // All three are required: a blob with both tokens but no "user" throws
                            // here instead of giving a partial session.
                            if (!access || !refresh || !user) {
                                throw TypeError("missing required member");
                            }
                            return StoredSession{*access, *refresh, *user};
                        });
}
} // namespace

QString SessionLoadResult::kindName(Kind kind) {
    switch (kind) {
    case Kind::found:
        return QStringLiteral("found");
    case Kind::none:
        return QStringLiteral("none");
    case Kind::cleared:
        return QStringLiteral("cleared");
    case Kind::readError:
        return QStringLiteral("readError");
    }
    // Reached only by a value outside the enumerators.
    return QStringLiteral("none");
}

// Callers catch std::exception, so the cast picks out the store's own errors. Other errors leave
// the flag as it was, and nothing here lowers it again.
void SecureStorage::noteNoBackend(const std::exception& error) {
    if (const auto* storeError = dynamic_cast<const SecureStoreError*>(&error); storeError && storeError->noBackend()) {
        m_noBackend = true;
    }
}

QCoro::Task<SessionLoadResult> SecureStorage::loadSession() {
    const auto store = m_store;
    std::optional<QString> blob;
    try {
        blob = co_await store->read(QString::fromLatin1(sessionKey));
    } catch (const std::exception& error) {
        noteNoBackend(error);
        logError(QStringLiteral("[SecureStorage]"), QStringLiteral("blob read failed"), error);
        // Kept apart from "none", and nothing is cleared: the entry may still be there, and
        // updateTokens relies on the difference.
        co_return SessionLoadResult{SessionLoadResult::Kind::readError, std::nullopt};
    }
    if (!blob) {
        co_return co_await loadLegacySession();
    }
    std::optional<StoredSession> session;
    try {
        session = parseBlob(*blob);
    } catch (const std::exception& error) {
        // The reader's errors name members and types, never the stored values.
        logError(QStringLiteral("[SecureStorage]"), QStringLiteral("corrupt auth blob, clearing"), error);
    }
    // Clearing waits until after the handler because co_await is not allowed inside a catch block.
    // If clear throws, that error leaves loadSession in place of the "cleared" result.
    if (!session) {
        co_await clear();
        co_return SessionLoadResult{SessionLoadResult::Kind::cleared, std::nullopt};
    }
    co_return SessionLoadResult{SessionLoadResult::Kind::found, std::move(session)};
}

QCoro::Task<SessionLoadResult> SecureStorage::loadLegacySession() {
    const auto store = m_store;
    std::optional<QString> access;
    std::optional<QString> refresh;
    std::optional<QString> userJson;
    try {
        access = co_await store->read(legacyAccess);
        refresh = co_await store->read(legacyRefresh);
        userJson = co_await store->read(legacyUser);
    } catch (const std::exception& error) {
        noteNoBackend(error);
        logError(QStringLiteral("[SecureStorage]"), QStringLiteral("legacy read failed"), error);
        co_return SessionLoadResult{SessionLoadResult::Kind::readError, std::nullopt};
    }
    if (!access && !refresh && !userJson) {
        co_return SessionLoadResult{SessionLoadResult::Kind::none, std::nullopt};
    }
    // Some but not all entries exist, for example both tokens without a user, so no session can be
    // built and the remains are removed.
    if (!access || !refresh || !userJson) {
        co_await clear();
        co_return SessionLoadResult{SessionLoadResult::Kind::cleared, std::nullopt};
    }
    std::optional<User> user;
    try {
        const QByteArray bytes = userJson->toUtf8();
        user = User::fromJsonText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const std::exception& error) {
        logError(QStringLiteral("[SecureStorage]"), QStringLiteral("corrupt legacy user_json, clearing"), error);
    }
    if (!user) {
        co_await clear();
        co_return SessionLoadResult{SessionLoadResult::Kind::cleared, std::nullopt};
    }
    // Saved before the old entries are removed: if this write throws, they are still there for the
    // next load to migrate.
    co_await saveSession(*access, *refresh, *user);
    co_await store->remove(legacyAccess);
    co_await store->remove(legacyRefresh);
    co_await store->remove(legacyUser);
    co_return SessionLoadResult{SessionLoadResult::Kind::found, StoredSession{*access, *refresh, *user}};
}

QCoro::Task<> SecureStorage::saveSession(QString accessToken, QString refreshToken, User user) {
    Json blob = Json::object();
    blob["access_token"] = accessToken.toStdString();
    blob["refresh_token"] = refreshToken.toStdString();
    blob["user"] = user.toJson();
    const auto store = m_store;
    try {
        // Tokens and user go out in one write, so the entry never pairs new tokens with a missing
        // user.
        co_await store->write(QString::fromLatin1(sessionKey), QString::fromStdString(blob.dump()));
    } catch (const SecureStoreError& error) {
        noteNoBackend(error);
        throw;
    }
}

QCoro::Task<> SecureStorage::updateTokens(QString accessToken, QString refreshToken) {
    // Loading first supplies the user that the new blob needs; it can also migrate or clear the
    // store on the way.
    const SessionLoadResult loaded = co_await loadSession();
    if (loaded.kind == SessionLoadResult::Kind::readError) {
        // Not "nothing stored": the store kept the old pair, which the caller must still replace.
        throw SecureStoreError("the stored session could not be read", m_noBackend);
    }
    if (loaded.kind != SessionLoadResult::Kind::found) {
        logLine(QStringLiteral("[SecureStorage] updateTokens without a stored session"));
        co_return;
    }
    co_await saveSession(std::move(accessToken), std::move(refreshToken), loaded.session->user);
}

QCoro::Task<> SecureStorage::clear() {
    const auto store = m_store;
    // Every entry is tried even when one fails, so no secret survives a partial failure.
    std::exception_ptr first;
    // A named list: a braced temporary in a range-for does not survive a suspension under GCC 12.
    const QStringList keys{QString::fromLatin1(sessionKey), legacyAccess, legacyRefresh, legacyUser};
    for (const QString& key : keys) {
        try {
            co_await store->remove(key);
        } catch (...) {
            // Only the first error is kept. If the second and fourth removals fail, the third is
            // still tried and the second's error is the one thrown.
            if (!first) {
                first = std::current_exception();
            }
        }
    }
    if (first) {
        std::rethrow_exception(first);
    }
}

} // namespace korvella
