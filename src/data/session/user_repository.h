#pragma once

#include "core/json/json.h"
#include "core/network/api_client.h"
#include "data/models/user.h"

#include <memory>

namespace korvella {

// The signed-in user's account on the server.
class UserRepository {
public:
    explicit UserRepository(std::shared_ptr<ApiClient> client) : m_client(std::move(client)) {}
    virtual ~UserRepository() = default;

    // GET /users/me; throws ApiError.
    virtual QCoro::Task<User> getMe();
    // PATCH /users/me with {"timezone": name}; the updated user. Throws ApiError.
    virtual QCoro::Task<User> updateTimezone(QString timezone);
    // GET /users/me/preferences; the answer must be an object. Throws ApiError.
    virtual QCoro::Task<Json> getPreferences();
    // PUT /users/me/preferences with only the members to change; the server merges them.
    virtual QCoro::Task<Json> updatePreferences(Json members);

private:
    std::shared_ptr<ApiClient> m_client;
};

} // namespace korvella
