#pragma once

#include "core/json/json.h"
#include "core/state/provider.h"

#include <QByteArray>
#include <QCoroTask>

#include <memory>
#include <optional>

namespace korvella {

class ApiClient;

// The account's data as one file: the server builds the export and merges an import.
class DataPortabilityRepository {
public:
    explicit DataPortabilityRepository(std::shared_ptr<ApiClient> client)
        : m_client(std::move(client)) {}
    virtual ~DataPortabilityRepository() = default;

    // The bytes the server sends, unread (empty when it sends none). Throws ApiError.
    virtual QCoro::Task<QByteArray> exportData();
    // Posts the file's object; the answer's object, or nothing when the server sends none. Throws ApiError.
    virtual QCoro::Task<std::optional<Json>> importData(Json file);

private:
    std::shared_ptr<ApiClient> m_client;
};

extern const Provider<std::shared_ptr<DataPortabilityRepository>> dataPortabilityRepositoryProvider;

} // namespace korvella
