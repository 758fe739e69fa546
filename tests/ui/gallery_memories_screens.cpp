// Gallery pages of the Looking Back history ("/memories") and the hidden memories ("/memories/manage"): with data
// (one card opened on its further items), empty, and after a failed load.
#include "features/memories/memories_history_screen.h"
#include "features/memories/memories_manage_screen.h"
#include "features/memories/memory_history_card.h"
#include "shared/components/list/virtual_list_view.h"
#include "support/memory_screens_rig.h"
#include "ui/gallery.h"

#include <QApplication>
#include <QBoxLayout>

using namespace korvella;

namespace {

// Fills in a whole memory from the few values that differ between cards. The hero's id is derived
// from the memory's, so "m1" gets the hero "m1-item". Ids, types and dates are read as Latin-1,
// while the shown texts are read as UTF-8 and may hold any character. Callers set either years or
// months and pass nullopt for the other.
Memory galleryHistoryMemory(const char* id, const char* date, MemoryTier tier, std::optional<qint64> years,
                            std::optional<qint64> months, const char* headline, const char* body, const char* type,
                            const char* title, QList<MemorySourceItem> more = {},
                            std::optional<MemoryFeedback> feedback = std::nullopt) {
    // The snippet and the time are the same for each hero. A fixed time, rather than the current
    // one, keeps the pictures comparable between runs.
    const MemorySourceItem hero({.entityType = QString::fromLatin1(type),
                                 .entityId = QString::fromLatin1(id) + QStringLiteral("-item"),
                                 .title = QString::fromUtf8(title),
                                 .snippet = QStringLiteral("Seeds ordered, beds marked out along the south fence."),
                                 .occurredAt = DateTime::utc(2025, 3, 5, 9, 30)});
    return Memory({.id = QString::fromLatin1(id),
                   .localDate = QString::fromLatin1(date),
                   .tier = tier,
                   .yearsAgo = years,
                   .monthsAgo = months,
                   .headline = QString::fromUtf8(headline),
                   .body = QString::fromUtf8(body),
                   .tone = QStringLiteral("warm"),
                   .hero = hero,
                   .more = std::move(more),
                   .feedback = std::move(feedback)});
}

// Three memories, newest first, each for a different look: "m1" has two further items, "m2"
// carries a positive rating, and "m3" counts in months instead of years. historyPage() looks up
// "m1" by its key to open it, so that id and its further items must stay together.
QList<Memory> galleryHistoryMemories() {
    const auto further = [](const char* id, const char* type, const char* title) {
        return MemorySourceItem({.entityType = QString::fromLatin1(type),
                                 .entityId = QString::fromLatin1(id),
                                 .title = QString::fromUtf8(title),
                                 .snippet = QString(),
                                 .occurredAt = DateTime::utc(2025, 3, 5, 14, 0)});
    };
    return {galleryHistoryMemory(
                "m1", "2026-03-05", MemoryTier::onThisDay, 1, std::nullopt, "A year ago you planned the spring garden",
                "You mapped out the beds and ordered the first seeds.", "note", "Garden plans",
                {further("t1", "task", "Order tomato seedlings"), further("g1", "goal", "Grow our own vegetables")}),
            galleryHistoryMemory(
                "m2", "2026-03-02", MemoryTier::aroundThisTime, 2, std::nullopt,
                "Two years ago you finished the bookshelf", "A weekend of sanding, and it still stands in the hall.",
                "task", "Build the hallway bookshelf", {}, MemoryFeedback({.value = MemoryFeedbackValue::positive})),
            galleryHistoryMemory("m3", "2026-02-14", MemoryTier::monthsAgo, std::nullopt, 6,
                                 "Six months ago you reached a goal", "Ten kilometres, without stopping once.", "goal",
                                 "Run 10 km")};
}

// Makes the container for one page, with the canvas as its parent, so it belongs to the page and
// callers must not delete it. The repository must be set up before a screen is built on this
// container, because the screen's first load already reads from it.
ProviderContainer* galleryMemoryContainer(gallery::Page& page,
                                          std::shared_ptr<test::FakeMemoryScreensRepository> repository) {
    // The fake is converted to a pointer to its base class so that the override has the provider's
    // own value type. The container then shares ownership, which keeps the repository alive after
    // the page's builder returns. The crash report is replaced by an empty function, so the failed
    // loads of the error pages are not reported anywhere.
    auto* container = new ProviderContainer(
        {memoryRepositoryProvider.overrideWithValue(std::shared_ptr<MemoryRepository>(repository)),
         memoryCrashReportProvider.overrideWithValue(MemoryCrashReport([](std::exception_ptr, const QString&) {}))},
        page.canvas);
    setProviderScope(page.canvas, *container);
    return container;
}

// Events and provider updates can set each other off: a finished load changes a provider, and the
// changed provider makes a view post new events. Each round therefore handles both, and eight
// rounds leave room for a chain of several such steps. The fixed count guarantees an end, but a
// longer chain would need a higher one.
void galleryMemorySettle(ProviderContainer* container) {
    for (int i = 0; i < 8; ++i) {
        QCoreApplication::processEvents();
        container->flush();
    }
}

// Builds the history screen, lets the load and the first animations finish, and opens the card of
// "m1" when asked. The opening has to wait until then, because the row and its widget come only
// from the loaded data. A page with openFirst gets 400 + 300 + 400 = 1100 ms of frame time here,
// one without it 800 ms.
void historyPage(gallery::Page& page, std::shared_ptr<test::FakeMemoryScreensRepository> repository, bool openFirst) {
    ProviderContainer* container = galleryMemoryContainer(page, repository);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    auto* screen = new MemoriesHistoryScreen(*container, nullptr);
    column->addWidget(screen);
    galleryMemorySettle(container);
    page.advance(std::chrono::milliseconds(400));
    galleryMemorySettle(container);
    if (openFirst) {
        // The row is looked up by key instead of assuming row 0, so rows of another kind ahead of
        // the card do no harm.
        const int row = screen->model()->indexOfKey(QStringLiteral("m1"));
        // A list can lack a widget for a row, and qobject_cast also gives null for a widget of
        // another type. In either case, or when the card has no toggle, the page is still drawn,
        // just with the card closed, so a closed card in the picture is the only sign that this
        // step failed.
        if (auto* entry = qobject_cast<HistoryTimelineEntry*>(screen->list()->widgetForRow(row)))
            if (MoreFromThisDayToggle* toggle = entry->card()->toggle())
                toggle->toggle();
        // Runs the change started by the toggle, then lets the list take in the card's new height
        // before the last advance.
        page.advance(std::chrono::milliseconds(300));
        galleryMemorySettle(container);
    }
    page.advance(std::chrono::milliseconds(400));
}

// The counterpart of historyPage() for the hidden memories. Nothing is opened after the load, so
// one settle and one advance are enough.
void managePage(gallery::Page& page, std::shared_ptr<test::FakeMemoryScreensRepository> repository) {
    ProviderContainer* container = galleryMemoryContainer(page, repository);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new MemoriesManageScreen(*container, nullptr));
    galleryMemorySettle(container);
    page.advance(std::chrono::milliseconds(600));
}

} // namespace

KORVELLA_GALLERY_PAGE(memories_history, QSize(720, 1100), [](gallery::Page& page) {
    auto repository = std::make_shared<test::FakeMemoryScreensRepository>();
    // The fake answers with one page that holds all three memories.
    repository->pages = {MemoryHistoryResponse({.memories = galleryHistoryMemories()})};
    historyPage(page, repository, true);
});

// The same data as the wide page at 380 pixels, with the first card left closed, to show how
// headlines and titles wrap in a narrow window.
KORVELLA_GALLERY_PAGE(memories_history_narrow, QSize(380, 760), [](gallery::Page& page) {
    auto repository = std::make_shared<test::FakeMemoryScreensRepository>();
    repository->pages = {MemoryHistoryResponse({.memories = galleryHistoryMemories()})};
    historyPage(page, repository, false);
});

// A repository left at its defaults gives the empty look; no other setup is needed.
KORVELLA_GALLERY_PAGE(memories_history_empty, QSize(720, 560), [](gallery::Page& page) {
    historyPage(page, std::make_shared<test::FakeMemoryScreensRepository>(), false);
});

KORVELLA_GALLERY_PAGE(memories_history_error, QSize(720, 560), [](gallery::Page& page) {
    auto repository = std::make_shared<test::FakeMemoryScreensRepository>();
    // Must come before historyPage(), which starts the load. The name selects the request that
    // fails: "history" here, "dates" on the manage page.
    repository->failWith(QStringLiteral("history"));
    historyPage(page, repository, false);
});

KORVELLA_GALLERY_PAGE(memories_manage, QSize(720, 640), [](gallery::Page& page) {
    auto repository = std::make_shared<test::FakeMemoryScreensRepository>();
    // A hidden date has a month and a day but no year.
    repository->hiddenDates = {HiddenDate({.month = 3, .day = 5}), HiddenDate({.month = 12, .day = 24})};
    // The three items cover a title too long for a narrow row, a short one, and an item with no
    // title at all, for which the screen has to find some other text.
    repository->suppressions = {
        SuppressedItem({.entityType = QStringLiteral("note"),
                        .entityId = QStringLiteral("n1"),
                        .title = QStringLiteral("Letter to my future self, written on a long train ride north")}),
        SuppressedItem({.entityType = QStringLiteral("task"),
                        .entityId = QStringLiteral("t1"),
                        .title = QStringLiteral("Call the landlord")}),
        SuppressedItem({.entityType = QStringLiteral("project"), .entityId = QStringLiteral("p1"), .title = {}})};
    managePage(page, repository);
});

KORVELLA_GALLERY_PAGE(memories_manage_empty, QSize(720, 560), [](gallery::Page& page) {
    managePage(page, std::make_shared<test::FakeMemoryScreensRepository>());
});

KORVELLA_GALLERY_PAGE(memories_manage_error, QSize(720, 560), [](gallery::Page& page) {
    auto repository = std::make_shared<test::FakeMemoryScreensRepository>();
    // Fails the load of the hidden dates; the suppressed items stay at the fake's default.
    repository->failWith(QStringLiteral("dates"));
    managePage(page, repository);
});
