/*
 * Turns a run of query changes into at most one current search. schedule() restarts a timer; its
 * expiry calls startSearch(), which cancels the running request, publishes a loading state and
 * detaches search() as a coroutine. m_running holds the token of the current request, and search()
 * compares its own token with it before touching the state, so a late answer is dropped. build()
 * has to run first, since it supplies the timer factory that schedule() needs.
 */
#include "features/editor/menus/editor_mention_search.h"

#include "core/async/cancel_token.h"
#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "data/repositories/search_repository.h"
#include "features/mentions/mention_controller.h"

namespace korvella {

EditorMentionSearchState EditorMentionSearchNotifier::build(Ref& ref) {
    m_timers = ref.read(mentionTimersProvider);
    return {};
}

void EditorMentionSearchNotifier::schedule(const QString& query) {
    if (!mounted() || !m_timers)
        return;
    if (m_wait)
        m_wait->stop();
    // A new timer per query: its callback carries the query of that moment.
    m_wait = m_timers->createTimer([this, query] { startSearch(query); });
    m_wait->start(debounce);
}

void EditorMentionSearchNotifier::startSearch(const QString& query) {
    if (!mounted())
        return;
    cancelRunning();
    auto token = CancelToken::create();
    // The notifier's own scope cancels it too, when the editor's member is disposed.
    const auto scope = requestToken();
    // The token is the connection's context, so the link goes when the token does; raw pointers
    // keep the lambda from owning either token.
    QObject::connect(scope.get(), &CancelToken::cancelled, token.get(),
                     [raw = token.get(), scope = scope.get()] { raw->cancel(scope->reason()); });
    m_running = token;
    // Copied from the current state, so the older hits stay available while the new search loads.
    EditorMentionSearchState next = state();
    next.loading = true;
    ++next.searchNumber;
    setState(std::move(next));
    detach(search(query, std::move(token)), QStringLiteral("MentionTrigger:"));
}

QCoro::Task<> EditorMentionSearchNotifier::search(QString query, std::shared_ptr<CancelToken> token) {
    // Holds the notifier alive across the co_await, so mounted() and m_running can still be read
    // afterwards.
    auto self = shared_from_this();
    const auto service = ref().read(mentionSearchProvider);
    QList<SearchResult> hits;
    bool failed = false;
    try {
        hits = co_await service->search(std::move(query), token);
    } catch (const CancelledError&) {
        co_return; // superseded, reset or disposed: nothing to show
    } catch (const std::exception& error) {
        if (!mounted() || m_running != token)
            co_return;
        logLine(QStringLiteral("MentionTrigger: search failed: ") + errorText(error));
        failed = true;
    }
    if (!mounted() || m_running != token)
        co_return;
    m_running.reset();
    EditorMentionSearchState next = state();
    next.results = failed ? QList<SearchResult>{} : std::move(hits);
    next.loading = false;
    setState(std::move(next));
}

void EditorMentionSearchNotifier::cancelRunning() {
    if (m_running)
        m_running->cancel(QStringLiteral("mention search superseded"));
    m_running.reset();
}

void EditorMentionSearchNotifier::reset() {
    if (m_wait)
        m_wait->stop();
    cancelRunning();
    if (!mounted())
        return;
    EditorMentionSearchState next;
    // The number carries on: after a reset at 7 the next search is 8, which the popup sees as new.
    next.searchNumber = state().searchNumber;
    setState(std::move(next));
}

extern const ProviderFamily<NotifierProvider<EditorMentionSearchNotifier>, QString> editorMentionSearchProvider =
    NotifierProvider<EditorMentionSearchNotifier>::family<QString>(
        {.autoDispose = true, .name = "editorMentionSearchProvider"});

} // namespace korvella
