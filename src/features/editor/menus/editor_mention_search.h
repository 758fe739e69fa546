#pragma once

#include "core/async/timer.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/state/provider_family.h"
#include "data/models/search_result.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <memory>

namespace korvella {

class CancelToken;

// One editor's "@" search: the hits of the latest search and whether one is running.
struct EditorMentionSearchState {
    QList<SearchResult> results;
    bool loading = false;
    // Goes up with every search that starts, so the popup knows to highlight the first row again.
    std::uint64_t searchNumber = 0;
    friend bool operator==(const EditorMentionSearchState&, const EditorMentionSearchState&) = default;
};

// The editor's debounced mention search: a query waits 150 ms for the next one; then it runs with its own token,
// which the next search or a reset cancels, and only the latest search's answer (or failure, shown as no hits)
// lands. Disposing the member (its editor is gone) cancels what runs.
class EditorMentionSearchNotifier : public Notifier<EditorMentionSearchState> {
public:
    static constexpr std::chrono::milliseconds debounce{150};

    explicit EditorMentionSearchNotifier(QString key)
        : m_key(std::move(key)) {}

    EditorMentionSearchState build(Ref& ref) override;

    // Restarts the wait for `query`.
    void schedule(const QString& query);
    // Stops the wait and the running search; no hits, not loading.
    void reset();

    const QString& key() const { return m_key; }

private:
    void startSearch(const QString& query);
    QCoro::Task<> search(QString query, std::shared_ptr<CancelToken> token);
    void cancelRunning();

    QString m_key;
    TimerFactory* m_timers = nullptr;
    std::unique_ptr<Timer> m_wait;
    std::shared_ptr<CancelToken> m_running;
};

// One member per editor view (its own key); forgotten once the view stops watching it.
extern const ProviderFamily<NotifierProvider<EditorMentionSearchNotifier>, QString> editorMentionSearchProvider;

} // namespace korvella
