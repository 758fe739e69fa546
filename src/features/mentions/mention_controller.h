#pragma once

#include "core/async/timer.h"
#include "core/json/json.h"
#include "core/state/provider.h"
#include "data/models/search_result.h"
#include "data/text/mention_reference.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace korvella {

class ProviderContainer;

// Timers of the mention fields (the search debounce); replaced in tests.
extern const Provider<TimerFactory*> mentionTimersProvider;

// The characters that open a picker while typing, in this order: "@", "#", "!", "/".
enum class MentionTriggerKind { at, hash, priority, location };

// The trigger found before the caret: its kind, the text typed after it up to the caret, and where it stands.
struct ActiveTrigger {
    MentionTriggerKind kind = MentionTriggerKind::at;
    QString query;
    int start = 0;

    friend bool operator==(const ActiveTrigger&, const ActiveTrigger&) = default;
};

// Which triggers besides "@" (always on) a field accepts.
struct MentionTriggerFlags {
    bool enableHash = false;
    bool enablePriority = false;
    bool enableLocation = false;
};

// The trigger a caret stands after: the nearest enabled trigger character before it, at the start of the text or
// after a space, line feed or tab, with no boundary between it and the caret. A trigger character preceded by
// anything else (a mail address) gives none. Offsets are UTF-16 code units.
std::optional<ActiveTrigger> detectMentionTrigger(const QString& text, int caret, MentionTriggerFlags flags);

// The logic under a mention-aware field: finds the trigger before the caret, runs the debounced mention search
// (150 ms, the previous request cancelled) and holds the suggestions with their keyboard highlight. It draws
// nothing and never edits the text. Only the latest search run's answer or failure changes the state; a failed
// search shows as an empty list.
class MentionController {
public:
    static constexpr std::chrono::milliseconds kDebounce{150};

    // The container is read for the search service and the timers; the owner (a view) never outlives it.
    explicit MentionController(ProviderContainer& container, MentionTriggerFlags flags = {});
    ~MentionController();
    MentionController(const MentionController&) = delete;
    MentionController& operator=(const MentionController&) = delete;

    const MentionTriggerFlags& flags() const { return m_flags; }

    std::optional<ActiveTrigger> detectTrigger(const QString& text, int caret) const {
        return detectMentionTrigger(text, caret, m_flags);
    }
    // Called by the host on every change of the text or caret: an "@" trigger (re)starts the debounced search,
    // other triggers only become active (the host opens its picker), no trigger resets.
    std::optional<ActiveTrigger> updateTrigger(const QString& text, int caret);
    // Forgets the trigger and the suggestions and stops any search; tells the host only if a trigger was active.
    void reset();
    void selectNext();
    void selectPrevious();
    // Stops the timer and the request and drops the change callback.
    void dispose();

    const std::optional<ActiveTrigger>& activeTrigger() const;
    const QList<SearchResult>& results() const;
    bool isLoading() const;
    int selectedIndex() const;

    // Called after every change the host must draw.
    void setOnChanged(std::function<void()> onChanged);

    struct State;

private:
    void startSearch(const QString& query);
    void runSearch(const QString& query);

    ProviderContainer& m_container;
    MentionTriggerFlags m_flags;
    std::shared_ptr<State> m_state;
};

} // namespace korvella
