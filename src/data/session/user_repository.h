#pragma once

#include "core/async/cancel_token.h"
#include "core/json/json.h"
#include "core/network/api_client.h"
#include "data/models/user.h"

#include <memory>

namespace korvella {

// A privacy-settings answer: an object whose every value is a boolean; anything else is
// ApiError::unreadableResponse.
Json readPrivacySettings(const Json& body);

// The signed-in user's account on the server. Every call takes its owner's cancel token;
// cancelling it aborts the request and the call ends with a CancelledError.
class UserRepository {
public:
    explicit UserRepository(std::shared_ptr<ApiClient> client)
        : m_client(std::move(client)) {}
    virtual ~UserRepository() = default;

    // GET /users/me; throws ApiError.
    virtual QCoro::Task<User> getMe(std::shared_ptr<CancelToken> cancel = nullptr);
    // PATCH /users/me with {"timezone": name}; the updated user. Throws ApiError.
    virtual QCoro::Task<User> updateTimezone(QString timezone, std::shared_ptr<CancelToken> cancel = nullptr);
    // GET /users/me/preferences; the answer must be an object. Throws ApiError.
    virtual QCoro::Task<Json> getPreferences(std::shared_ptr<CancelToken> cancel = nullptr);
    // PUT /users/me/preferences with only the members to change; the server merges them.
    virtual QCoro::Task<Json> updatePreferences(Json members, std::shared_ptr<CancelToken> cancel = nullptr);
    // GET /users/me/privacy-settings: an object of booleans; any other value makes the whole answer unreadable.
    // Throws ApiError.
    virtual QCoro::Task<Json> getPrivacySettings(std::shared_ptr<CancelToken> cancel = nullptr);
    // PUT /users/me/privacy-settings with the switches to change. Throws ApiError.
    virtual QCoro::Task<Json> updatePrivacySettings(Json members, std::shared_ptr<CancelToken> cancel = nullptr);

    // Account calls of the profile screens (user_account_calls.cpp). Each throws ApiError.
    // PATCH /users/me with {"display_name": name}; the updated user.
    virtual QCoro::Task<User> updateDisplayName(QString name);
    // PATCH /users/me with {"avatar_url": url}; an empty url removes the photo. The updated user.
    virtual QCoro::Task<User> updateAvatarUrl(QString url);
    // POST /users/me/email; carries the password, so it is never queued offline.
    virtual QCoro::Task<> changeEmail(QString newEmail, QString password);

private:
    std::shared_ptr<ApiClient> m_client;
};

} // namespace korvella
