// The Add connection sheet (no matches, results, searching), the aliases editor with own and derived chips, and
// the creation-date link.
#include "core/state/provider_container.h"
#include "core/time/device_timezone.h"
#include "core/time/timezone_service.h"
#include "features/connections/add_connection_sheet.h"
#include "features/connections/alias_providers.h"
#include "features/connections/aliases_editor.h"
#include "features/connections/creation_date_link.h"
#include "features/mentions/mention_controller.h"
#include "shared/components/scope/provider_scope.h"
#include "support/fake_mention_search.h"
#include "support/manual_timers.h"
#include "ui/gallery.h"

#include <QVBoxLayout>

#include <memory>
#include <vector>

using namespace korvella;

namespace {

// Holds the containers made by the sheet and aliases pages. The widgets go on using their
// container after the page builder returns, so it can't be a local of the builder. Each one sits
// behind a unique_ptr, so a reference taken from back() stays valid when a later page makes the
// vector grow.
std::vector<std::unique_ptr<ProviderContainer>>& galleryConnectionContainers() {
    static std::vector<std::unique_ptr<ProviderContainer>> kept;
    return kept;
}

// One timer set shared by the sheet pages. The override at the container passes its bare address,
// so it has to be static rather than a local of the function that opens the sheet.
ManualTimers& galleryConnectionTimers() {
    static ManualTimers timers;
    return timers;
}

// Opens the sheet for a person over the page; `answer` none leaves the search running.
void galleryConnectionSheet(gallery::Page& page, std::optional<QList<SearchResult>> answer) {
    auto search = std::make_shared<test::FakeMentionSearch>();
    // Three cases come through here: nullopt leaves the search unanswered, an empty list is an
    // answer with no hits, and a filled list gives rows. Passing an empty list where nullopt is
    // meant would turn the searching page into the no-matches page.
    search->answerAtOnce = std::move(answer);
    // The casts give each value the type its override is written for, the service interface and
    // the timer factory, instead of the type of the fake.
    galleryConnectionContainers().push_back(std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
        mentionSearchProvider.overrideWithValue(std::static_pointer_cast<MentionSearchService>(search)),
        mentionTimersProvider.overrideWithValue(static_cast<TimerFactory*>(&galleryConnectionTimers()))}));
    ProviderContainer& container = *galleryConnectionContainers().back();
    // The scope has to be on the canvas before the sheet opens: the call below gets only the
    // canvas and the person, so the canvas is its one link to this container.
    setProviderScope(page.canvas, container);
    openAddConnectionSheet(page.canvas, {QStringLiteral("person"), QStringLiteral("p1")});
    // Each round first delivers pending provider changes and then lets 100 ms pass, 400 ms in all.
    // Alternating them lets a change that comes out of one round be delivered in the next.
    for (int turn = 0; turn < 4; ++turn) {
        container.flush();
        page.advance(std::chrono::milliseconds(100));
    }
}

// Answers alias loads from memory. The base class gets null for its argument, so a page that
// reaches for another repository operation needs its own override here first.
class GalleryAliasRepository final : public AliasRepository {
public:
    GalleryAliasRepository()
        : AliasRepository(nullptr) {}
    // A coroutine only because of co_return: it awaits nothing, so once it runs it finishes in one
    // go. It ignores the cancel token and returns the same four aliases for whichever entity is
    // asked for, echoing the requested kind and id into each of them.
    QCoro::Task<QList<EntityAlias>> loadEntityAliases(QString kind, QString id, std::shared_ptr<CancelToken>) override {
        // Capturing by reference is fine here because the lambda is used only inside this
        // coroutine body, while kind and id live in its frame.
        const auto alias = [&](const char* aliasId, const char* text, const char* source) {
            return EntityAlias({.id = QString::fromLatin1(aliasId),
                                .entityType = kind,
                                .entityId = id,
                                .alias = QString::fromUtf8(text),
                                .source = QString::fromLatin1(source)});
        };
        // User and derived aliases alternate, so the picture shows both chip kinds side by side.
        // The long one tests the width: a 480 canvas less two margins of 24 leaves 432 for the
        // editor.
        co_return QList<EntityAlias>{alias("a1", "Maggie", "user"), alias("d1", "Mags", "derived"),
                                     alias("a2", "M. Thatcher-Lindqvist of the Northern Office", "user"),
                                     alias("d2", "MT", "derived")};
    }
};

} // namespace

KORVELLA_GALLERY_PAGE(add_connection_sheet_no_matches, QSize(560, 480),
                      [](gallery::Page& page) { galleryConnectionSheet(page, QList<SearchResult>{}); });

// Five hits of five different kinds, one of them with a title too long for a short row. The first
// has the kind and id of the person the sheet is opened for, so a change in how the sheet treats
// the entity itself shows up on this page.
KORVELLA_GALLERY_PAGE(add_connection_sheet_results, QSize(560, 620), [](gallery::Page& page) {
    galleryConnectionSheet(page,
                           QList<SearchResult>{test::mentionHit("p1", "person", "Margaret Lindqvist"),
                                               test::mentionHit("n1", "note",
                                                                "Quarterly planning with the northern office team, "
                                                                "budget review and the hiring plan for spring"),
                                               test::mentionHit("pr1", "project", "Garden renovation"),
                                               test::mentionHit("o1", "organization", "Lindqvist & Partners"),
                                               test::mentionHit("t1", "task", "Send the contract")});
});

KORVELLA_GALLERY_PAGE(add_connection_sheet_searching, QSize(560, 400),
                      [](gallery::Page& page) { galleryConnectionSheet(page, std::nullopt); });

KORVELLA_GALLERY_PAGE(aliases_editor, QSize(480, 260), [](gallery::Page& page) {
    // The same list keeps this container as keeps those of the sheet pages; only the alias
    // repository is overridden.
    galleryConnectionContainers().push_back(
        std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{aliasRepositoryProvider.overrideWithValue(
            std::static_pointer_cast<AliasRepository>(std::make_shared<GalleryAliasRepository>()))}));
    ProviderContainer& container = *galleryConnectionContainers().back();
    setProviderScope(page.canvas, container);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(24, 24, 24, 24);
    column->addWidget(new AliasesEditor(container, {QStringLiteral("person"), QStringLiteral("p1")}, page.canvas));
    column->addStretch(1);
    // The aliases arrive through a coroutine, so the editor needs a few rounds of delivery and
    // time before the picture shows the chips.
    for (int turn = 0; turn < 4; ++turn) {
        container.flush();
        page.advance(std::chrono::milliseconds(100));
    }
});

KORVELLA_GALLERY_PAGE(creation_date_link, QSize(240, 80), [](gallery::Page& page) {
    // Static because the link is handed this object and is still on the page after the builder
    // returns. The fixed UTC zone keeps the shown date independent of the machine: 14:00 UTC on 5
    // March 2025 stays 5 March.
    static TimezoneService zone([] { return QStringLiteral("UTC"); });
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(24, 24, 24, 24);
    // With the left alignment the link keeps its own width instead of being stretched across the
    // column.
    column->addWidget(new CreationDateLink(DateTime::utc(2025, 3, 5, 14), zone, nullptr, page.canvas), 0,
                      Qt::AlignLeft);
    column->addStretch(1);
});
