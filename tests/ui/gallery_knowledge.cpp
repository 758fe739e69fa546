// Gallery pages of the knowledge screen: "What I Know" with entries of every confidence band, the summary card
// open, the empty, loading and error states, and the profile summary card in its forms.
#include "features/knowledge/knowledge_review.h"
#include "features/knowledge/knowledge_screen.h"
#include "features/knowledge/profile_summary_card.h"
#include "shared/components/scope/provider_scope.h"
#include "support/knowledge_view_rig.h"
#include "ui/gallery.h"

#include <QBoxLayout>

using namespace korvella;

namespace {

// Copies of this struct share one repository, so a page can fill it through its own copy while the
// providers use the same object. The container stays null until galleryKnowledgeStart creates it,
// and this struct never deletes it.
struct GalleryKnowledge {
    std::shared_ptr<test::KnowledgeViewRepository> repository = std::make_shared<test::KnowledgeViewRepository>();
    ProviderContainer* container = nullptr;
};

// The store is built once and shared by the pages that ask for it. The directory is declared first
// because statics are destroyed in reverse order, so the store goes before the directory it works
// in is removed.
PreferencesStore* galleryKnowledgeStore() {
    static QTemporaryDir dir;
    static PreferencesStore store(dir.path());
    return &store;
}

// A clock fixed at noon on 1 March 2026 keeps anything worked out from the current time the same
// on each run. The dates of the entries below are chosen against it.
const Clock* galleryKnowledgeClock() {
    static const ManualClock clock(DateTime::utc(2026, 3, 1, 12));
    return &clock;
}

// The confidences run from 0.92 down to 0.31. Two of the entries are then rebuilt, so the list
// also has a pinned entry and one last updated long ago.
QList<KnowledgeEntity> galleryKnowledgeEntries() {
    QList<KnowledgeEntity> entries{
        test::knowledgeViewEntry(QStringLiteral("k1"), "preferences", QStringLiteral("Morning meetings"),
                                 QStringLiteral("Prefers meetings before noon and keeps afternoons for focused work."),
                                 0.92, 7),
        test::knowledgeViewEntry(QStringLiteral("k2"), "work", QStringLiteral("Role"),
                                 QStringLiteral("Leads the design team at a small studio."), 0.8, 1),
        test::knowledgeViewEntry(QStringLiteral("k3"), "people", QStringLiteral("Ana"),
                                 QStringLiteral("Ana is the user's sister; they talk on Sundays."), 0.55, 2),
        test::knowledgeViewEntry(QStringLiteral("k4"), "interests", QStringLiteral("Coffee"),
                                 QStringLiteral("Drinks a flat white, no sugar."), 0.31, 4)};
    // To change an entry, its fields are copied out, edited and moved into a new entity at the
    // same index, so the id, texts and confidence carry over.
    KnowledgeEntity::Fields pinned = entries[1].fields();
    pinned.isPinned = true;
    // Two calendar days before the fixed clock, as February 2026 has 28 days.
    pinned.updatedAt = DateTime::utc(2026, 2, 27);
    entries[1] = KnowledgeEntity(std::move(pinned));
    KnowledgeEntity::Fields old = entries[3].fields();
    // Nearly fourteen months before the fixed clock, and so in an earlier year.
    old.updatedAt = DateTime::utc(2025, 1, 2);
    entries[3] = KnowledgeEntity(std::move(old));
    return entries;
}

// The core fact points at entry k2 and repeats its text, so a change to that entry in
// galleryKnowledgeEntries has to be made here too.
ProfileSummaryResponse galleryKnowledgeSummary() {
    return ProfileSummaryResponse(
        {.summary = QStringLiteral("Leads a design team, works best in the morning and keeps Sundays for family."),
         .coreFacts = {CoreFact({.category = QStringLiteral("work"),
                                 .content = QStringLiteral("Leads the design team at a small studio."),
                                 .entityId = QStringLiteral("k2")})}});
}

// This must run before the screen is built, since the screen is given the container made here. The
// overrides put test data, a fixed clock, a temporary store and a fake secure store in place of
// the usual providers. The secure store is new for each call, while the preferences store is
// shared between pages.
void galleryKnowledgeStart(gallery::Page& page, GalleryKnowledge& g) {
    g.container = new ProviderContainer(
        std::vector<ProviderOverride>{
            knowledgeRepositoryProvider.overrideWithValue(std::shared_ptr<KnowledgeRepository>(g.repository)),
            knowledgeClockProvider.overrideWithValue(galleryKnowledgeClock()),
            listPreferencesStoreProvider.overrideWithValue(galleryKnowledgeStore()),
            secureStorageProvider.overrideWithValue(std::make_shared<test::FakeSecureStore>())},
        page.canvas);
    setProviderScope(page.canvas, *g.container);
}

// Handling one event can queue provider work, and flushing that can queue further events, so the
// two steps alternate. The count is fixed at eight rather than looping until nothing is left, so
// the loop also ends when a request is held back, as on the loading page.
void galleryKnowledgeSettle(gallery::Page& page, ProviderContainer* container) {
    for (int i = 0; i < 8; ++i) {
        QCoreApplication::processEvents();
        container->flush();
    }
    // Time moves on only after the data has arrived, so the 600 ms also cover animations that the
    // arriving data starts.
    page.advance(std::chrono::milliseconds(600));
}

// Entries, failures and held calls must be in the repository before this is called, because it
// builds the screen and lets it load at once. The returned screen belongs to the canvas, so
// callers may use it but not delete it.
KnowledgeScreen* galleryKnowledgeScreen(gallery::Page& page, GalleryKnowledge& g) {
    galleryKnowledgeStart(page, g);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    auto* screen = new KnowledgeScreen(*g.container, nullptr);
    column->addWidget(screen);
    galleryKnowledgeSettle(page, g.container);
    return screen;
}

// Only the repository is filled here; the container is still null until the result goes through
// galleryKnowledgeScreen.
GalleryKnowledge galleryKnowledgeFilled() {
    GalleryKnowledge g;
    g.repository->entities = galleryKnowledgeEntries();
    g.repository->summary = galleryKnowledgeSummary();
    g.repository->patches = {test::makeKnowledgePatch(QStringLiteral("p1")),
                             test::makeKnowledgePatch(QStringLiteral("p2"), "update")};
    return g;
}

} // namespace

KORVELLA_GALLERY_PAGE(knowledge_screen, QSize(720, 900), [](gallery::Page& page) {
    GalleryKnowledge g = galleryKnowledgeFilled();
    galleryKnowledgeScreen(page, g);
});

// The page settles twice. The first time, inside galleryKnowledgeScreen, lets the data load so
// that there can be a card to open, and the second lets the opened card and the new query take
// effect.
KORVELLA_GALLERY_PAGE(knowledge_screen_summary_open, QSize(720, 900), [](gallery::Page& page) {
    GalleryKnowledge g = galleryKnowledgeFilled();
    KnowledgeScreen* screen = galleryKnowledgeScreen(page, g);
    // The card may be missing, in which case the page is still drawn, only without an open
    // summary.
    if (ProfileSummaryCard* card = screen->whatIKnow()->summary()->card())
        card->setExpanded(true);
    // Of the four entries only k2 has this word in its text, "Leads the design team at a small
    // studio."
    screen->whatIKnow()->setQuery(QStringLiteral("design"));
    galleryKnowledgeSettle(page, g.container);
});

KORVELLA_GALLERY_PAGE(knowledge_screen_compact, QSize(420, 760), [](gallery::Page& page) {
    GalleryKnowledge g = galleryKnowledgeFilled();
    galleryKnowledgeScreen(page, g);
});

KORVELLA_GALLERY_PAGE(knowledge_screen_empty, QSize(720, 640), [](gallery::Page& page) {
    GalleryKnowledge g;
    // A summary built from default fields stands for an answer that arrived with nothing in it,
    // unlike the error page, where the request itself fails.
    g.repository->summary = ProfileSummaryResponse(ProfileSummaryResponse::Fields{});
    KnowledgeScreen* screen = galleryKnowledgeScreen(page, g);
    if (ProfileSummaryCard* card = screen->whatIKnow()->summary()->card())
        card->setExpanded(true);
    galleryKnowledgeSettle(page, g.container);
});

KORVELLA_GALLERY_PAGE(knowledge_screen_loading, QSize(720, 760), [](gallery::Page& page) {
    GalleryKnowledge g;
    // Both calls are held before the screen is built and are not released on this page, so the
    // screen is drawn while it still waits for them.
    g.repository->hold(QStringLiteral("getEntities"));
    g.repository->hold(QStringLiteral("getProfileSummary"));
    galleryKnowledgeScreen(page, g);
});

KORVELLA_GALLERY_PAGE(knowledge_screen_error, QSize(720, 640), [](gallery::Page& page) {
    GalleryKnowledge g;
    // Failures are looked up by the name of the repository call, so the key has to match it
    // exactly. Both are set before the screen starts loading, and the list and the summary then
    // fail independently.
    g.repository->failures.insert(QStringLiteral("getEntities"), ApiError(QStringLiteral("Service unavailable"), 503));
    g.repository->failures.insert(QStringLiteral("getProfileSummary"),
                                  ApiError(QStringLiteral("Service unavailable"), 503));
    KnowledgeScreen* screen = galleryKnowledgeScreen(page, g);
    if (ProfileSummaryCard* card = screen->whatIKnow()->summary()->card())
        card->setExpanded(true);
    galleryKnowledgeSettle(page, g.container);
});

// The open forms with a summary are drawn in the screen's pages (knowledge_screen_summary_open and _compact):
// this page is never shown as a window, so its wrapped texts would keep the heights they had before wrapping.
KORVELLA_GALLERY_PAGE(knowledge_summary_card, QSize(560, 260), [](gallery::Page& page) {
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    const ProfileSummaryResponse summary = galleryKnowledgeSummary();
    column->addWidget(new ProfileSummaryCard(summary.summary(), summary.coreFacts(), false, {}));
    // The failed form has no text and no facts, and is opened so that what it shows inside can be
    // seen. The card above stays closed.
    auto* failed = new ProfileSummaryCard(QString(), {}, true, {});
    failed->setExpanded(true);
    column->addWidget(failed);
    column->addStretch(1);
    page.advance(std::chrono::milliseconds(300));
});

namespace {

// The four patches cover create, update, delete and merge. They go through fromJson instead of
// being built directly, and two of the kinds are written as "Update" and "DELETE", so the page
// also depends on how the parser treats upper case.
QList<KnowledgePatch> galleryKnowledgePatches() {
    Json create = test::knowledgePatchJson(QStringLiteral("p1"), "create");
    create["description"] = "You prefer meetings in the morning";
    // This is the fullest proposal, with an integer, a fractional number and a list among its
    // attributes. The later ones carry less and less: subject and content, then only an entity
    // type, and the merge keeps what the helper gave it.
    create["proposed_content"] =
        Json{{"category", "preferences"},
             {"entity_type", "meeting_time"},
             {"subject", "Meetings"},
             {"attributes", Json{{"start", 9}, {"length_hours", 2.0}, {"days", {"Mon", "Tue"}}}},
             {"content", "Prefers meetings before noon."}};
    // This is 14.5 per cent, halfway between two whole per cents, so it is a useful value for
    // seeing how the figure is rounded.
    create["confidence"] = 0.145;
    Json update = test::knowledgePatchJson(QStringLiteral("p2"), "Update");
    update["description"] = "Your sister's name is spelled differently";
    update["proposed_content"] = Json{{"subject", "Ana"}, {"content", "Sister: Anna."}};
    Json remove = test::knowledgePatchJson(QStringLiteral("p3"), "DELETE");
    remove["description"] = "You no longer drink coffee";
    remove["proposed_content"] = Json{{"entity_type", "drink"}};
    Json merge = test::knowledgePatchJson(QStringLiteral("p4"), "merge");
    merge["description"] = "Two entries about the gym say the same";
    return {KnowledgePatch::fromJson(create), KnowledgePatch::fromJson(update), KnowledgePatch::fromJson(remove),
            KnowledgePatch::fromJson(merge)};
}

} // namespace

KORVELLA_GALLERY_PAGE(knowledge_review, QSize(720, 1100), [](gallery::Page& page) {
    GalleryKnowledge g = galleryKnowledgeFilled();
    // This replaces the two patches from galleryKnowledgeFilled, and has to happen before the
    // screen is built and loads them.
    g.repository->patches = galleryKnowledgePatches();
    KnowledgeScreen* screen = galleryKnowledgeScreen(page, g);
    // The tab is changed after the screen has settled once, so a second settling is needed to draw
    // the review tab.
    screen->tabBar()->tapTab(1);
    galleryKnowledgeSettle(page, g.container);
});

KORVELLA_GALLERY_PAGE(knowledge_review_empty, QSize(720, 560), [](gallery::Page& page) {
    // Nothing is put into the repository, so the review tab shows what it draws without any
    // patches.
    GalleryKnowledge g;
    KnowledgeScreen* screen = galleryKnowledgeScreen(page, g);
    screen->tabBar()->tapTab(1);
    galleryKnowledgeSettle(page, g.container);
});

KORVELLA_GALLERY_PAGE(knowledge_review_error, QSize(720, 560), [](gallery::Page& page) {
    GalleryKnowledge g;
    // Only the patches fail here; the calls for the entries and the summary are left to succeed.
    g.repository->failures.insert(QStringLiteral("getPatches"), ApiError(QStringLiteral("Service unavailable"), 503));
    KnowledgeScreen* screen = galleryKnowledgeScreen(page, g);
    screen->tabBar()->tapTab(1);
    galleryKnowledgeSettle(page, g.container);
});

// This combines the open card with the narrow width, where its texts wrap over more lines. No
// query is set, unlike on the wide page with the open summary.
KORVELLA_GALLERY_PAGE(knowledge_screen_summary_compact, QSize(420, 760), [](gallery::Page& page) {
    GalleryKnowledge g = galleryKnowledgeFilled();
    KnowledgeScreen* screen = galleryKnowledgeScreen(page, g);
    if (ProfileSummaryCard* card = screen->whatIKnow()->summary()->card())
        card->setExpanded(true);
    galleryKnowledgeSettle(page, g.container);
});
