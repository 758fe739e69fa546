#pragma once

#include "core/async/cancel_token.h"
#include "data/models/section.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace korvella {

class ApiClient;

// A project's sections on the server; nothing is cached. Every call takes its owner's cancel token, throws
// ApiError (an offline-queued one for a write that waits in the queue) and ends with a CancelledError once
// the token is cancelled.
class SectionRepository {
public:
    explicit SectionRepository(std::shared_ptr<ApiClient> client)
        : m_client(std::move(client)) {}
    virtual ~SectionRepository() = default;

    // GET /sections?project_id=<id>: a bare list.
    virtual QCoro::Task<QList<Section>> getSections(QString projectId, std::shared_ptr<CancelToken> cancel = nullptr);
    // POST /sections with id, name and project_id.
    virtual QCoro::Task<Section> createSection(CreateSectionRequest request,
                                               std::shared_ptr<CancelToken> cancel = nullptr,
                                               std::optional<QString> idempotencyKey = std::nullopt);
    // GET /sections/<id>.
    virtual QCoro::Task<Section> getSection(QString sectionId, std::shared_ptr<CancelToken> cancel = nullptr);
    // PUT /sections/<id> with all three keys; null leaves a field as it is.
    virtual QCoro::Task<Section> updateSection(QString sectionId, UpdateSectionRequest request,
                                               std::shared_ptr<CancelToken> cancel = nullptr);
    virtual QCoro::Task<> deleteSection(QString sectionId, std::shared_ptr<CancelToken> cancel = nullptr);
    // POST /sections/reorder with {"project_id", "section_ids"}.
    virtual QCoro::Task<> reorderSections(QString projectId, QStringList sectionIds,
                                          std::shared_ptr<CancelToken> cancel = nullptr);

private:
    std::shared_ptr<ApiClient> m_client;
};

} // namespace korvella
