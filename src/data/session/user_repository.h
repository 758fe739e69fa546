#pragma once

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

private:
    std::shared_ptr<ApiClient> m_client;
};

} // namespace korvella
