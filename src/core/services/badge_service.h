#pragma once

#include "core/platform/badge_backend.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace korvella {

// The count on the application's launcher entry: Today's tasks while signed in, 0 otherwise. An unchanged count
// is not sent again; resetLastCount() lets the next one through (resume, sign-in, back from the tray).
class BadgeService {
public:
    explicit BadgeService(std::shared_ptr<BadgeBackend> backend);

    // Clamped to 0..9999; never fails (a failure is logged and the count still counts as sent).
    QCoro::Task<> setBadge(int count);
    void resetLastCount() { m_lastCount = -1; }
    int lastCount() const { return m_lastCount; }

private:
    std::shared_ptr<BadgeBackend> m_backend;
    int m_lastCount = -1;
};

} // namespace korvella
