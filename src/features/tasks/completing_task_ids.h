#pragma once

#include "core/async/timer.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>

namespace korvella {

// Ids whose completion is in flight, so a second tap does nothing. A mark lasts at least
// 1.5 seconds and until the completion has ended, so a slow request is never sent twice.
class CompletingTaskIds : public Notifier<QSet<QString>> {
public:
    QSet<QString> build(Ref& ref) override;
    bool tryBegin(const QString& id);
    void finish(const QString& id);

private:
    struct Mark {
        std::shared_ptr<Timer> timer;
        bool timerDone = false;
        bool finished = false;
    };
    void endIfDone(const QString& id);

    TimerFactory* m_timers = nullptr;
    QHash<QString, Mark> m_marks;
};

extern const NotifierProvider<CompletingTaskIds> completingTaskIdsProvider;

} // namespace korvella
