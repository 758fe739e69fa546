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

private:
    std::shared_ptr<ApiClient> m_client;
};

} // namespace korvella
