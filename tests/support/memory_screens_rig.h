/*
 * Drives the memory history screens against a scripted repository inside a shown window. Each
 * repository call passes through one step that records its text, waits if holding is on, and
 * throws a matching failure; only then is the answer built from the lists the test filled. The rig
 * puts the repository into a provider container, attaches the container to the window and pumps
 * events until the screen has settled. Tests script the repository, open a screen, act on it, and
 * settle again before checking.
 */
#pragma once

#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "data/repositories/memory_repository.h"
#include "features/memories/memory_providers.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/scope/provider_scope.h"
#include "support/pending_result.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QHash>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include <map>
#include <memory>

namespace korvella::test {

// A memory of the history screens' tests: a note from a year before `localDate`, with `more` further items.
inline Memory screenMemory(const QString& id, const QString& localDate, int more = 0,
                           std::optional<MemoryFeedback> feedback = std::nullopt) {
    const auto item = [](const QString& id, const QString& title) {
        return MemorySourceItem({.entityType = QStringLiteral("note"),
                                 .entityId = id,
                                 .title = title,
                                 .snippet = QStringLiteral("What the note said back then."),
                                 .occurredAt = DateTime::utc(2025, 3, 5, 9, 30)});
    };
    QList<MemorySourceItem> further;
    // Ids count from 0 and titles from 1: for "m1" with `more` 2, the items are "m1-more0", titled
    // "Another moment 1", and "m1-more1", titled "Another moment 2".
    for (int i = 0; i < more; ++i)
        further << item(id + QStringLiteral("-more") + QString::number(i),
                        QStringLiteral("Another moment ") + QString::number(i + 1));
    return Memory({.id = id,
                   .localDate = localDate,
                   .tier = MemoryTier::onThisDay,
                   .yearsAgo = 1,
                   .headline = QStringLiteral("A year ago you wrote ") + id,
                   .body = QStringLiteral("You were planning the spring garden."),
                   .tone = QStringLiteral("warm"),
                   .hero = item(id + QStringLiteral("-hero"), QStringLiteral("Garden plans")),
                   .more = further,
                   .feedback = std::move(feedback)});
}

// The memory calls in memory. Every call is recorded as text ("history -", "history 1", "delete m1", "unhide
// 2000-03-05", "restore note n1"); `failures` fails a call by its whole text or by its first word; while `hold`
// is set each call waits until the test releases or fails it by its text.
class FakeMemoryScreensRepository : public MemoryRepository {
public:
    FakeMemoryScreensRepository()
        : MemoryRepository(nullptr) {}

    QCoro::Task<MemoryHistoryResponse> getHistory(std::optional<QString> cursor,
                                                  std::shared_ptr<CancelToken>) override {
        co_await step(QStringLiteral("history ") + cursor.value_or(QStringLiteral("-")));
        // The cursor is an index into `pages`: none means page 0 and "1" means the second page. An
        // index past the end gives a default response, and text that is not a number parses as 0.
        const qsizetype page = cursor ? cursor->toLongLong() : 0;
        if (page >= pages.size())
            co_return MemoryHistoryResponse();
        MemoryHistoryResponse copy = pages[page]; // co_return moves from what it names
        co_return copy;
    }
    QCoro::Task<Memory> setFeedback(QString id, MemoryFeedbackValue value, std::optional<MemoryFeedbackReason> reason,
                                    std::shared_ptr<CancelToken>) override {
        co_await step(QStringLiteral("feedback ") + id);
        const Memory memory = memoryById(id);
        // The rated copy is only returned; `pages` keeps the old memory, so a history reload shows
        // the earlier feedback.
        co_return memory.copyWith({.feedback = MemoryFeedback({.value = value, .reason = reason})});
    }
    QCoro::Task<Memory> clearFeedback(QString id, std::shared_ptr<CancelToken>) override {
        co_await step(QStringLiteral("unrate ") + id);
        co_return memoryById(id).copyWith({.feedback = cleared});
    }
    // Records the call without removing anything from `pages`; a test that reloads after a delete
    // must edit the pages itself.
    QCoro::Task<> deleteMemory(QString id, std::shared_ptr<CancelToken>) override { co_await step("delete " + id); }
    QCoro::Task<qint64> clearAll(std::shared_ptr<CancelToken>) override {
        co_await step(QStringLiteral("clear"));
        co_return 0;
    }
    QCoro::Task<QList<SuppressedItem>> getSuppressions(std::shared_ptr<CancelToken>) override {
        co_await step(QStringLiteral("suppressions"));
        QList<SuppressedItem> copy = suppressions;
        co_return copy;
    }
    QCoro::Task<QList<HiddenDate>> getHiddenDates(std::shared_ptr<CancelToken>) override {
        co_await step(QStringLiteral("dates"));
        QList<HiddenDate> copy = hiddenDates;
        co_return copy;
    }
    QCoro::Task<> restoreSuppressedItem(QString type, QString id, std::shared_ptr<CancelToken>) override {
        co_await step(QStringLiteral("restore ") + type + QLatin1Char(' ') + id);
    }
    QCoro::Task<> unhideDate(QString key, std::shared_ptr<CancelToken>) override {
        co_await step(QStringLiteral("unhide ") + key);
    }

    // Ends a held call; false when no call of that text waits.
    bool release(const QString& call) { return finish(call, nullptr); }
    bool failHeld(const QString& call, int status = 500) {
        return finish(call, std::make_exception_ptr(ApiError(QStringLiteral("refused"), status)));
    }
    // Pass "delete m1" to fail that one call or "delete" to fail every deletion. The entry stays
    // in force until the test removes it from `failures`.
    void failWith(const QString& call, int status = 500) {
        failures.insert(call, std::make_exception_ptr(ApiError(QStringLiteral("refused"), status)));
    }

    QList<MemoryHistoryResponse> pages;
    QList<HiddenDate> hiddenDates;
    QList<SuppressedItem> suppressions;
    QHash<QString, std::exception_ptr> failures;
    // Read when a call starts, so switching it off does not free calls already waiting; those
    // still need release or failHeld.
    bool hold = false;
    QStringList calls;

private:
    // Searches the scripted pages first and otherwise makes up a memory with the id, so rating
    // works even when no pages are set.
    Memory memoryById(const QString& id) const {
        for (const MemoryHistoryResponse& page : pages)
            for (const Memory& memory : page.memories())
                if (memory.id() == id)
                    return memory;
        return screenMemory(id, QStringLiteral("2026-03-05"));
    }
    bool finish(const QString& call, std::exception_ptr error) {
        auto it = m_held.find(call);
        if (it == m_held.end())
            return false;
        // The entry leaves the map before the wait ends, because the resumed code may make the
        // same call again and register a new entry that a later erase would drop. The local
        // pointer keeps the result alive meanwhile.
        std::shared_ptr<PendingResult<void>> pending = it->second;
        m_held.erase(it);
        if (error)
            pending->fail(ApiError(QStringLiteral("refused"), 500));
        else
            pending->resolve();
        return true;
    }
    QCoro::Task<> step(QString call) {
        calls.append(call);
        if (hold) {
            auto pending = std::make_shared<PendingResult<void>>();
            m_held[call] = pending;
            co_await pending->wait();
        }
        // Checked after the wait, so a released call can still fail. The whole text wins over the
        // first word: with both "delete m1" and "delete" set, deleting m1 throws the first error
        // and deleting m2 the second.
        if (failures.contains(call))
            std::rethrow_exception(failures.value(call));
        const QString word = call.section(QLatin1Char(' '), 0, 0);
        if (failures.contains(word))
            std::rethrow_exception(failures.value(word));
    }

    std::map<QString, std::shared_ptr<PendingResult<void>>> m_held;
};

// A container over the fake memory calls and a shown window for one Looking Back screen.
class MemoryScreensRig {
public:
    MemoryScreensRig()
        : repository(std::make_shared<FakeMemoryScreensRepository>())
        , container({memoryRepositoryProvider.overrideWithValue(std::shared_ptr<MemoryRepository>(repository)),
                     memoryCrashReportProvider.overrideWithValue(
                         MemoryCrashReport([](std::exception_ptr, const QString&) {}))}) {
        // Keeps the toast provider listened to for the rig's lifetime, so that toast() can read it
        // between actions.
        toasts = container.listen(toastProvider, [](const auto&) {});
    }
    ~MemoryScreensRig() {
        // The window has no parent and belongs to the rig. It is deleted here, before the members
        // go, because its widgets use the container.
        delete window;
        QApplication::processEvents();
    }

    // Shows `make(window)` in a window of `size`.
    template <class Screen, class Make> Screen* open(Make make, QSize size = QSize(720, 900)) {
        // Opening again destroys the previous window along with its screen, so pointers from an
        // earlier open become invalid.
        delete window;
        window = new QWidget;
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        // `make` runs before the scope is attached to the window, so a screen cannot find the
        // container through it while being constructed; the scope is in place before the window is
        // shown.
        Screen* screen = make(window);
        layout->addWidget(screen);
        setProviderScope(window, container);
        window->resize(size);
        window->show();
        settle();
        return screen;
    }
    // Event handling and container flushes can each create work for the other, so they alternate
    // for a fixed number of turns. The bound also lets it return while a call is held.
    void settle(int turns = 10) {
        for (int i = 0; i < turns; ++i) {
            QApplication::processEvents();
            container.flush();
        }
    }
    // Returns nothing when no toast is up, which keeps that case apart from a toast with an empty
    // message.
    std::optional<QString> toast() {
        const std::optional<Toast> shown = container.read(toastProvider);
        return shown ? std::optional<QString>(shown->message()) : std::nullopt;
    }

    std::shared_ptr<FakeMemoryScreensRepository> repository;
    ProviderContainer container;
    RecordingNavigator navigator;
    QWidget* window = nullptr;
    Subscription toasts;
};

} // namespace korvella::test
