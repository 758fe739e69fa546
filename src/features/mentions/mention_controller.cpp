/*
 * Finds the trigger before the caret and, for "@", runs a delayed search whose answer becomes the
 * suggestion list. updateTrigger is the entry point: it stores the trigger, startSearch arms the
 * timer, runSearch starts the request and runMentionSearch writes the answer back. What changes
 * over time sits in a shared State, which a running search holds weakly, so an answer arriving
 * after the controller is gone finds nothing to write to. The token stored in State identifies the
 * current run.
 */
#include "features/mentions/mention_controller.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "data/repositories/search_repository.h"

namespace korvella {

struct MentionController::State {
    std::unique_ptr<Timer> debounce;
    // The current run's token; null before the first run and after a reset or dispose.
    std::shared_ptr<CancelToken> token;
    std::optional<ActiveTrigger> activeTrigger;
    QList<SearchResult> results;
    bool isLoading = false;
    int selectedIndex = 0;
    std::function<void()> onChanged;

    void changed() const {
        // A copy: the host may replace the callback while it runs.
        if (auto callback = onChanged)
            callback();
    }
    void cancelRequest() {
        if (token)
            token->cancel(QStringLiteral("mention search superseded"));
        // Dropping the token also shuts out a search that finishes despite the cancel, since its
        // own token no longer matches.
        token.reset();
    }
};

namespace {

bool isBoundary(QChar c) {
    return c == u' ' || c == u'\n' || c == u'\t';
}

// A character whose flag is off counts as ordinary text, so the scan passes over it and it can be
// part of a query.
std::optional<MentionTriggerKind> triggerKindOf(QChar c, const MentionTriggerFlags& flags) {
    if (c == u'@')
        return MentionTriggerKind::at;
    if (c == u'#' && flags.enableHash)
        return MentionTriggerKind::hash;
    if (c == u'!' && flags.enablePriority)
        return MentionTriggerKind::priority;
    if (c == u'/' && flags.enableLocation)
        return MentionTriggerKind::location;
    return std::nullopt;
}

// Awaits one search run; the answer lands only while the controller lives and this run is still its latest.
QCoro::Task<> runMentionSearch(std::weak_ptr<MentionController::State> weak,
                               std::shared_ptr<MentionSearchService> service, QString query,
                               std::shared_ptr<CancelToken> token) {
    QList<SearchResult> hits;
    bool failed = false;
    try {
        hits = co_await service->search(std::move(query), token);
    } catch (const CancelledError&) {
        // Leaves before the state is touched, so a cancelled search doesn't empty the list as a
        // failed one does.
        throw;
    } catch (const std::exception&) {
        failed = true; // shown as an empty list, by design
    }
    const auto state = weak.lock();
    // The await may have outlasted the controller, a reset or a newer run; the last two leave a
    // different token or none in the state.
    if (!state || state->token != token)
        co_return;
    state->results = failed ? QList<SearchResult>{} : std::move(hits);
    state->isLoading = false;
    state->changed();
}

} // namespace

std::optional<ActiveTrigger> detectMentionTrigger(const QString& text, int caret, MentionTriggerFlags flags) {
    if (caret <= 0 || caret > text.size())
        return std::nullopt;
    // Walks back from the caret. For "hi @an" with the caret at 6 it stops at index 3 and gives
    // the query "an" and start 3.
    for (int i = caret - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        if (const auto kind = triggerKindOf(c, flags)) {
            // The nearest trigger character decides, and the scan doesn't go on to an earlier one.
            // With location enabled, "@a/b" gives none because "/" follows "a"; with it off, the
            // same text gives the "@" query "a/b".
            if (i > 0 && !isBoundary(text.at(i - 1)))
                return std::nullopt;
            const QString query = text.mid(i + 1, caret - i - 1);
            if (query.contains(u'\n'))
                return std::nullopt;
            return ActiveTrigger{*kind, query, i};
        }
        if (isBoundary(c))
            return std::nullopt;
    }
    return std::nullopt;
}

MentionController::MentionController(ProviderContainer& container, MentionTriggerFlags flags)
    : m_container(container)
    , m_flags(flags)
    , m_state(std::make_shared<State>()) {}

MentionController::~MentionController() {
    dispose();
}

std::optional<ActiveTrigger> MentionController::updateTrigger(const QString& text, int caret) {
    std::optional<ActiveTrigger> trigger;
    if (caret > 0 && caret <= text.size())
        trigger = detectTrigger(text, caret);
    if (!trigger) {
        reset();
        return std::nullopt;
    }
    // Stored before startSearch, whose change callback may read it. Other kinds cause no callback
    // here, so the host learns of them from the return value.
    m_state->activeTrigger = trigger;
    // A bare "@" has an empty query and still starts a search.
    if (trigger->kind == MentionTriggerKind::at)
        startSearch(trigger->query);
    return trigger;
}

void MentionController::startSearch(const QString& query) {
    State& s = *m_state;
    if (s.debounce)
        s.debounce->stop();
    // Loading begins with the keystroke, not with the request, so it covers the debounce delay
    // too. The earlier results stay listed meanwhile.
    s.isLoading = true;
    s.selectedIndex = 0;
    s.changed();
    // A new timer per keystroke: its callback carries this keystroke's query.
    s.debounce = m_container.read(mentionTimersProvider)->createTimer([this, query] { runSearch(query); });
    s.debounce->start(kDebounce);
}

void MentionController::runSearch(const QString& query) {
    State& s = *m_state;
    s.cancelRequest();
    auto token = CancelToken::create();
    // Stored before the search starts, because the run compares this token with its own when the
    // answer comes, which could be at once.
    s.token = token;
    auto service = m_container.read(mentionSearchProvider);
    detach(runMentionSearch(m_state, std::move(service), query, std::move(token)), QStringLiteral("[MentionSearch]"));
}

void MentionController::reset() {
    State& s = *m_state;
    // Read before the trigger is cleared. updateTrigger resets on every call without a trigger, so
    // ordinary typing would otherwise notify the host each time.
    const bool wasActive = s.activeTrigger.has_value();
    if (s.debounce)
        s.debounce->stop();
    s.cancelRequest();
    s.activeTrigger.reset();
    s.results.clear();
    s.isLoading = false;
    s.selectedIndex = 0;
    if (wasActive)
        s.changed();
}

void MentionController::selectNext() {
    State& s = *m_state;
    if (s.results.isEmpty())
        return;
    // Stops at the last entry instead of wrapping round; the host is notified even when the index
    // stays put.
    s.selectedIndex = std::min(s.selectedIndex + 1, int(s.results.size()) - 1);
    s.changed();
}

void MentionController::selectPrevious() {
    State& s = *m_state;
    if (s.results.isEmpty())
        return;
    s.selectedIndex = std::max(s.selectedIndex - 1, 0);
    s.changed();
}

// Also run by the destructor, so a second call must stay harmless. The timer goes first because
// its callback holds a plain pointer to this controller.
void MentionController::dispose() {
    State& s = *m_state;
    s.debounce.reset();
    s.cancelRequest();
    s.onChanged = nullptr;
}

// Returns a reference into the live state, so what it shows changes with the next update or reset;
// copy it to keep a value.
const std::optional<ActiveTrigger>& MentionController::activeTrigger() const {
    return m_state->activeTrigger;
}
const QList<SearchResult>& MentionController::results() const {
    return m_state->results;
}
bool MentionController::isLoading() const {
    return m_state->isLoading;
}
int MentionController::selectedIndex() const {
    return m_state->selectedIndex;
}

void MentionController::setOnChanged(std::function<void()> onChanged) {
    m_state->onChanged = std::move(onChanged);
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<TimerFactory*> mentionTimersProvider =
    Provider<TimerFactory*>([](Ref&) { return &systemTimers(); });

} // namespace korvella
