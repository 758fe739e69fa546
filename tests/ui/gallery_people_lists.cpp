// Gallery pages of the people lists: the people page grouped and flat, empty, loading and with a search that finds
// nobody; person rows on their own (one hovered, with and without a subtitle, a long name); the archived people.
#include "core/state/provider_container.h"
#include "features/people/archived_people_screen.h"
#include "features/people/people_providers.h"
#include "features/people/people_screen.h"
#include "features/people/person_row.h"
#include "shared/components/scope/provider_scope.h"
#include "ui/gallery.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCoroSignal>
#include <QEnterEvent>
#include <QTimer>
#include <QVBoxLayout>

using namespace korvella;

namespace {

// Draws the real people screens and rows from made-up people held in memory. Each page first gets
// a container from peopleGalleryContainer, which replaces the people and sort providers and ties
// the container to the canvas; the widgets built afterwards take that container. The screen pages
// then settle, so that the asynchronous load reaches the widgets, and advance the page's time
// until the animations are where the picture needs them. Hovering is a synthetic enter event, sent
// once the rows exist and followed by more time.
PersonWithOrg peopleGalleryPerson(const char* id, const char* name, const char* organization = nullptr,
                                  const char* role = nullptr, const char* email = nullptr, int day = 1,
                                  bool archived = false) {
    PersonWithOrg::Fields f;
    f.id = QString::fromLatin1(id);
    f.name = QString::fromUtf8(name);
    if (organization) {
        // The id is derived from the name, so two people given "Acme" both get "org-Acme" and
        // belong to one organization. A null organization leaves id and name unset together.
        f.organizationId = QStringLiteral("org-") + QString::fromUtf8(organization);
        f.organizationName = QString::fromUtf8(organization);
    }
    if (role)
        f.role = QString::fromUtf8(role);
    if (email)
        f.email = QString::fromUtf8(email);
    f.createdAt = DateTime::utc(2026, 1, day);
    f.updatedAt = f.createdAt;
    // Archiving falls on the same day one month after creation: day 3 gives 3 January and 3
    // February, so archivedAt is later than createdAt.
    if (archived)
        f.archivedAt = DateTime::utc(2026, 2, day);
    return PersonWithOrg(std::move(f));
}

QList<PersonWithOrg> peopleGalleryList() {
    // Two organizations have two people each, Globex has one, and three people have none. Across
    // them role and email are present, absent or both, and one name and one role are long enough
    // to strain the layout.
    return {
        peopleGalleryPerson("p1", "Ann Lee", "Acme", "CTO", "ann@acme.com", 3),
        peopleGalleryPerson("p2", "Marco Rossi", "Acme", nullptr, "marco@acme.com", 5),
        peopleGalleryPerson("p3", "Wen Li", "Northwind Traders", "Head of Purchasing and Supplier Relations", nullptr,
                            2),
        peopleGalleryPerson("p4", "Priya Raman", "Northwind Traders", nullptr, nullptr, 9),
        peopleGalleryPerson("p5", "Élodie Fontaine-Marchand de la Tour d'Auvergne", "Globex", "Counsel", nullptr, 4),
        peopleGalleryPerson("p6", "Tomas Berg", nullptr, "Photographer", nullptr, 7),
        peopleGalleryPerson("p7", "Yara Haddad", nullptr, nullptr, "yara@example.org", 1),
        peopleGalleryPerson("p8", "Sven", nullptr, nullptr, nullptr, 8),
    };
}

// The people a gallery page shows, loaded without a server; `hold` keeps the first load waiting.
class GalleryPeople : public PeopleNotifier {
public:
    GalleryPeople(QList<PersonWithOrg> people, bool hold)
        : m_people(std::move(people))
        , m_hold(hold) {}
    QCoro::Task<QList<PersonWithOrg>> build(Ref&) override;

private:
    QList<PersonWithOrg> m_people;
    bool m_hold;
};

// The list is taken by value because a coroutine keeps its parameters in its own frame; a
// reference could dangle during the wait. The timer lives in the same frame. Five minutes is far
// beyond the 300 ms a loading page advances, so the page is captured before the list arrives.
QCoro::Task<QList<PersonWithOrg>> galleryPeopleAfterAWhile(QList<PersonWithOrg> people) {
    QTimer wait;
    wait.setSingleShot(true);
    wait.start(std::chrono::minutes(5));
    co_await qCoro(&wait, &QTimer::timeout);
    co_return people;
}

// With m_hold set, the result depends on the long timer and the provider stays in its loading
// state. Otherwise nothing is awaited and the list is returned straight away.
QCoro::Task<QList<PersonWithOrg>> GalleryPeople::build(Ref&) {
    if (m_hold) {
        auto waiting = galleryPeopleAfterAWhile(m_people);
        co_return co_await waiting;
    }
    // Returning a copy leaves m_people intact, so another build of the same notifier yields the
    // same people.
    QList<PersonWithOrg> people = m_people;
    co_return people;
}

// Pages fill this with designated initializers, which must follow the declaration order, so moving
// a field can break their compilation.
struct PeopleGalleryOptions {
    QList<PersonWithOrg> people;
    PeopleSortOption sort = PeopleSortOption::byOrganization;
    bool loading = false;
    // Unset means the search is never opened; an empty string would still open it, with an empty
    // query.
    std::optional<QString> search;
    // Despite the name, this picks the row of the person with id "p1", so a list without that id
    // shows no hover.
    bool hoverFirstRow = false;
};

ProviderContainer* peopleGalleryContainer(gallery::Page& page, const PeopleGalleryOptions& options) {
    std::vector<ProviderOverride> overrides;
    // The factory captures copies because it can run after this function returns, and some callers
    // pass a temporary options object that is gone by then.
    overrides.push_back(peopleProvider.overrideWith(
        [people = options.people, hold = options.loading] { return std::make_shared<GalleryPeople>(people, hold); }));
    overrides.push_back(peopleSortProvider.overrideWithValue(options.sort));
    auto* container = new ProviderContainer(std::move(overrides), page.canvas);
    setProviderScope(page.canvas, *container);
    return container;
}

// Events and flushes alternate because handling an event may change a provider, and flushing one
// may post new events. The fixed six rounds also end when the load is held, where waiting for
// completion would not.
void peopleGallerySettle(ProviderContainer* container) {
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::processEvents();
        container->flush();
    }
}

// Delivers the event synchronously, so it can live on the stack. No leave event follows, so the
// row keeps its hovered state for the capture.
void peopleGalleryHover(QWidget* row) {
    QEnterEvent enter(QPointF(40, 20), QPointF(40, 20), QPointF(40, 20));
    QApplication::sendEvent(row, &enter);
}

void peopleListGalleryPage(gallery::Page& page, PeopleGalleryOptions options) {
    ProviderContainer* container = peopleGalleryContainer(page, options);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    auto* screen = new PeopleScreen(*container, nullptr);
    column->addWidget(screen);
    peopleGallerySettle(container);
    if (options.search) {
        // The search is opened and settled before the query is set, so the query meets a search
        // field that is already in place.
        screen->toggleSearch();
        peopleGallerySettle(container);
        screen->setQuery(*options.search);
        peopleGallerySettle(container);
    }
    // The entrances end; a loading page is caught where its shimmer shows.
    page.advance(std::chrono::milliseconds(options.loading ? 300 : 1200));
    // The search covers all descendants, and the visibility test skips rows that are hidden
    // themselves or sit under a hidden parent. It has to come after the settling and the first
    // advance, when the rows are there.
    if (options.hoverFirstRow)
        for (auto* row : screen->findChildren<PersonRow*>())
            if (row->isVisible() && row->person().id() == QStringLiteral("p1"))
                peopleGalleryHover(row);
    // Gives the hover effect time to finish. A loaded page advances 1200 + 400 = 1600 ms in all, a
    // loading page only its 300 ms.
    if (!options.loading)
        page.advance(std::chrono::milliseconds(400));
}

} // namespace

KORVELLA_GALLERY_PAGE(people_list_grouped, QSize(720, 900), [](gallery::Page& page) {
    peopleListGalleryPage(page, {.people = peopleGalleryList(), .hoverFirstRow = true});
});
KORVELLA_GALLERY_PAGE(people_list_flat, QSize(720, 760), [](gallery::Page& page) {
    peopleListGalleryPage(page, {.people = peopleGalleryList(), .sort = PeopleSortOption::alphabetical});
});
// The default options hold no people and no wait, so the load completes with an empty list, which
// is a different state from loading.
KORVELLA_GALLERY_PAGE(people_list_empty, QSize(720, 560), [](gallery::Page& page) { peopleListGalleryPage(page, {}); });
KORVELLA_GALLERY_PAGE(people_list_loading, QSize(720, 560), [](gallery::Page& page) {
    peopleListGalleryPage(page, {.people = peopleGalleryList(), .loading = true});
});
// The query begins with two spaces, so the page also covers untrimmed input.
KORVELLA_GALLERY_PAGE(people_list_no_match, QSize(720, 520), [](gallery::Page& page) {
    peopleListGalleryPage(page, {.people = peopleGalleryList(), .search = QStringLiteral("  zebra")});
});

KORVELLA_GALLERY_PAGE(people_rows, QSize(560, 360), [](gallery::Page& page) {
    // The rows are bound by hand below, so the empty people list here does not affect what they
    // show.
    ProviderContainer* container = peopleGalleryContainer(page, {});
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(0);
    // The subtitle sources vary: Ann has organization and role, Marco only an organization, Yara
    // only an email, Sven nothing, and the last has long text in both name and role.
    const QList<PersonWithOrg> people{
        peopleGalleryPerson("p1", "Ann Lee", "Acme", "CTO"),
        peopleGalleryPerson("p2", "Marco Rossi", "Acme"),
        peopleGalleryPerson("p7", "Yara Haddad", nullptr, nullptr, "yara@example.org"),
        peopleGalleryPerson("p8", "Sven"),
        peopleGalleryPerson("p5", "Élodie Fontaine-Marchand de la Tour d'Auvergne et de Bourbon", "Globex",
                            "General Counsel for Europe, the Middle East and Africa"),
    };
    QList<PersonRow*> rows;
    for (const PersonWithOrg& person : people) {
        auto* row = new PersonRow(*container, nullptr, page.canvas);
        row->bind(person);
        column->addWidget(row);
        rows << row;
    }
    column->addStretch(1);
    // The rows get a moment at rest before Marco's, at index 1, is hovered; the later 400 ms let
    // the hover play out.
    page.advance(std::chrono::milliseconds(50));
    peopleGalleryHover(rows[1]);
    page.advance(std::chrono::milliseconds(400));
});

KORVELLA_GALLERY_PAGE(people_archived, QSize(720, 420), [](gallery::Page& page) {
    // The last person has no archive date and is there to be filtered out. The lower-case "bo
    // chen" exposes case handling: a case-sensitive sort would put it after "Wen Li". Archive days
    // 3, 5 and 1 keep the input out of date order.
    ProviderContainer* container = peopleGalleryContainer(
        page, {.people = {peopleGalleryPerson("a1", "Ann Lee", "Acme", nullptr, nullptr, 3, true),
                          peopleGalleryPerson("a2", "bo chen", nullptr, nullptr, nullptr, 5, true),
                          peopleGalleryPerson("a3", "Wen Li", "Northwind Traders", nullptr, nullptr, 1, true),
                          peopleGalleryPerson("p1", "Still Active")}});
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new ArchivedPeopleScreen(*container, nullptr));
    peopleGallerySettle(container);
    page.advance(std::chrono::milliseconds(400));
});
