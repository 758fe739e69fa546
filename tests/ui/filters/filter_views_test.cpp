/*
 * Runs the saved filters sidebar section, the editor sheet and the results page in a window over
 * the app's providers, with HTTP answered by a scripted function. Requests go from the widgets
 * through the notifiers and the repository to serve(), which logs them and echoes a written filter
 * back. Tests start the work, call settle() or pumpUntil() to let coroutines and rebuilds finish,
 * and then read widgets, provider state, the log or the top overlay. The rig owns the container
 * and the window that the widgets are given as parent.
 */
#include "app/shell/sidebar_filters_section.h"
#include "features/filters/filter_editor_sheet.h"
#include "features/filters/filter_providers.h"
#include "features/filters/filter_results_screen.h"
#include "features/notes/notes_notifier.h"
#include "features/tags/tag_providers.h"
#include "shared/components/frames/sheet_frame.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/sidebar/sidebar_filter_row.h"
#include "support/filter_repository_rig.h"
#include "support/project_overrides.h"
#include "support/project_state_rig.h"
#include "support/pump_until.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"
#include "support/tag_fixtures.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

using test::FakeTransport;
using test::pinnedFilterJson;

class FilterViewsNotes final : public NotesNotifier {
public:
    explicit FilterViewsNotes(QList<Note> notes)
        : m_notes(std::move(notes)) {}
    QCoro::Task<QList<Note>> build(Ref&) override {
        // A copy is returned so that m_notes still holds the list if the provider builds again.
        QList<Note> notes = m_notes;
        co_return notes;
    }

private:
    QList<Note> m_notes;
};

Task filterViewsTask(const char* id, const char* title) {
    Task::Fields f = test::makeTask(QString::fromLatin1(id)).fields();
    f.title = QString::fromLatin1(title);
    return Task(std::move(f));
}

Note filterViewsNote(const char* id, const char* title) {
    // Reads four keys into a note, writes that out as JSON and reads it again, so the result has
    // also passed through toJson().
    Json json = Note::fromJson(Json{{"id", id},
                                    {"title", title},
                                    {"created_at", "2026-01-01T00:00:00.000Z"},
                                    {"updated_at", "2026-01-02T00:00:00.000Z"}})
                    .toJson();
    return Note::fromJson(json);
}

Json filterViewsCriteria(std::initializer_list<const char*> types) {
    // Begins with the JSON of default criteria, so every key but entity_types keeps its default.
    // With no types the array is empty, not absent.
    Json criteria = FilterCriteria().toJson();
    criteria["entity_types"] = Json::array();
    for (const char* type : types)
        criteria["entity_types"].push_back(type);
    return criteria;
}

void filterViewsClick(QWidget* widget) {
    // An assertion in a helper leaves only the helper, so a null widget is reported as a failure
    // and the calling test goes on.
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// A window over the real filter state, its repository on a scripted transport; tasks, notes, areas and tags fixed.
struct FilterViewsRig {
    // The lists are copied into the override lambdas, which may run long after this constructor
    // has returned. The transport handler captures this, so the rig must not be copied or moved.
    explicit FilterViewsRig(Json filters, QList<Task> tasks = {}, QList<Note> notes = {})
        : projects() {
        m_filters = std::move(filters);
        repo.transport->setHandler([this](const HttpRequest& request) { return serve(request); });
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            filterRepositoryProvider.overrideWithValue(repo.repository),
            tagRepositoryProvider.overrideWithValue(std::static_pointer_cast<TagRepository>(tags)),
            notesProvider.overrideWith([notes] { return std::make_shared<FilterViewsNotes>(notes); }),
            tasksProvider.overrideWith([tasks] { return std::make_shared<test::ProjectRigTasks>(tasks); }),
            completedTasksProvider.overrideWith(
                [] { return std::make_shared<test::ProjectRigCompleted>(QList<Task>{}); }),
            test::areasWithProjectsOverride(QList<AreaWithProjects>{}),
            appPreferencesProvider.overrideWithValue(projects.store.get()),
        });
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        // The scope is attached before show(), so widgets opened in this window find the container
        // from the start.
        setProviderScope(window.get(), *container);
        window->show();
    }
    // Takes the request by value, because a coroutine keeps its parameters in its frame while a
    // reference could dangle once it is suspended. GET returns the starting filters each time;
    // writes do not change m_filters. Anything else is refused, confirmed or echoed.
    QCoro::Task<HttpResponse> serve(HttpRequest request) {
        // Logged before the refusal below, so refused writes count as sent too.
        sent << request.method + QLatin1Char(' ') + request.path;
        if (request.method == QLatin1String("GET"))
            co_return FakeTransport::answer(200, Json{{"filters", m_filters}});
        if (refuseWrites)
            co_return FakeTransport::answer(500, Json{{"message", "Server error"}});
        if (request.method == QLatin1String("DELETE"))
            co_return FakeTransport::answer(204);
        // Precondition: a write other than DELETE carries a body, which is echoed with the
        // server's fields added.
        Json answer = *request.data;
        // For PUT the id is part 2 of the path: /filters/f1 splits at the slashes into an empty
        // part 0, filters and f1. A POST keeps the id in its body or gets new.
        answer["id"] = request.method == QLatin1String("PUT")
                           ? request.path.section(QLatin1Char('/'), 2, 2).toStdString()
                           : answer.value("id", std::string("new"));
        answer["is_default"] = false;
        answer["sort_order"] = answer.value("sort_order", Json(0)).is_null() ? Json(0) : answer["sort_order"];
        answer["created_at"] = "2026-01-01T00:00:00.000Z";
        answer["updated_at"] = "2026-01-01T00:00:00.000Z";
        // Holds the body as the client sent it, not the completed answer, and is not set by
        // refused writes or deletes.
        lastBody = request.data;
        co_return FakeTransport::answer(200, answer);
    }
    // Events may change providers and a flush may post new events, so the two alternate. Six
    // rounds bound the wait; work that takes longer needs pumpUntil().
    void settle() {
        for (int i = 0; i < 6; ++i) {
            QApplication::processEvents();
            container->flush();
        }
    }
    Overlay* topOverlay() { return OverlayHost::of(window.get())->topOverlay(); }
    // Returns null both when no overlay is open and when its content is of another type, so a null
    // result is how a test tells that the editor sheet has closed.
    template <class W> W* top() {
        Overlay* overlay = topOverlay();
        return overlay ? qobject_cast<W*>(overlay->content()) : nullptr;
    }

    test::ProjectStateRig projects;
    test::FilterRepositoryRig repo;
    std::shared_ptr<test::FakeTagRepository> tags = std::make_shared<test::FakeTagRepository>();
    std::unique_ptr<ProviderContainer> container;
    // Declared after the container and so destroyed before it: the widgets go while the providers
    // they read still exist.
    std::unique_ptr<QWidget> window;
    Json m_filters;
    QStringList sent;
    std::optional<Json> lastBody;
    bool refuseWrites = false;
};

// A star after the id marks the selected row, so one comparison covers order and selection: f1,
// f2* means two rows with the second one open.
QStringList sectionRowIds(const SavedFiltersSidebarSection& section) {
    QStringList ids;
    for (SidebarFilterRow* row : section.rows())
        ids << row->spec().filter.id() + (row->spec().selected ? QStringLiteral("*") : QString());
    return ids;
}

// ---- the sidebar section ---------------------------------------------------------------------------

TEST(SidebarFiltersSection, MarksTheOpenFilterAndShowsTheHintWhenEmpty) {
    FilterViewsRig s(Json::array({pinnedFilterJson("f1", "Urgent"), pinnedFilterJson("f2", "Waiting")}));
    test::RecordingNavigator navigator;
    auto* section = new SavedFiltersSidebarSection(*s.container, &navigator, s.window.get());
    section->setLocation(QStringLiteral("/filters/f2"));
    ASSERT_TRUE(test::pumpUntil([&] { return section->rows().size() == 2; }));
    EXPECT_EQ(sectionRowIds(*section), (QStringList{"f1", "f2*"}));
    // f2 is a prefix of f22, so this shows that the whole id is compared.
    section->setLocation(QStringLiteral("/filters/f22"));
    EXPECT_EQ(sectionRowIds(*section), (QStringList{"f1", "f2"}));
    section->setLocation(QStringLiteral("/tasks/today"));
    EXPECT_EQ(sectionRowIds(*section), (QStringList{"f1", "f2"}));

    filterViewsClick(section->rows().first());
    EXPECT_EQ(navigator.went, QStringList{"/filters/f1"});

    // With the last filter gone the section stays visible and shows a hint, unlike the state
    // before loading in the next test.
    s.container->read(pinnedFiltersProvider.notifier()).removeLocal(QStringLiteral("f1"));
    s.container->read(pinnedFiltersProvider.notifier()).removeLocal(QStringLiteral("f2"));
    s.settle();
    EXPECT_TRUE(section->rows().isEmpty());
    ASSERT_TRUE(section->hint());
    EXPECT_EQ(section->hint()->text(), QStringLiteral("Click + to create a filter"));
    EXPECT_FALSE(section->isHidden());
}

TEST(SidebarFiltersSection, TakesNoRoomUntilTheFiltersLoad) {
    FilterViewsRig s(Json::array());
    // Replaces serve() so that the load fails as well; refuseWrites would still answer GET.
    s.repo.transport->setHandler([](const HttpRequest&) -> QCoro::Task<HttpResponse> {
        co_return FakeTransport::answer(500, Json{{"message", "down"}});
    });
    test::RecordingNavigator navigator;
    auto* section = new SavedFiltersSidebarSection(*s.container, &navigator, s.window.get());
    EXPECT_TRUE(section->isHidden());
    s.settle();
    EXPECT_TRUE(section->isHidden()) << "a failed load shows nothing either";
}

struct SidebarDeleteCase {
    const char* name;
    const char* location;
    const char* answer; // "true", "false" or none (dismissed)
    bool refused;
    QStringList went;
    QStringList listed;
};

class SidebarFilterDelete : public ::testing::TestWithParam<SidebarDeleteCase> {};

TEST_P(SidebarFilterDelete, ConfirmsThenLeavesOnlyTheDeletedFiltersPage) {
    const SidebarDeleteCase& c = GetParam();
    FilterViewsRig s(Json::array({pinnedFilterJson("f1", "Urgent"), pinnedFilterJson("f2", "Waiting")}));
    s.refuseWrites = c.refused;
    test::RecordingNavigator navigator;
    // setLocation is not called here, so the navigator alone carries the open page.
    navigator.at = QString::fromLatin1(c.location);
    auto* section = new SavedFiltersSidebarSection(*s.container, &navigator, s.window.get());
    ASSERT_TRUE(test::pumpUntil([&] { return section->rows().size() == 2; }));
    // A copy, since the row that supplies it may be gone after the delete.
    const PinnedFilter target = section->rows().first()->spec().filter;
    section->confirmDelete(target);
    s.settle();
    auto* question = s.top<ChoiceDialog>();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->title(), QStringLiteral("Delete Filter"));
    EXPECT_EQ(question->text(), QStringLiteral("Are you sure you want to delete \"Urgent\"?"));
    // A null answer closes the question through the overlay without choosing, which must count
    // like false.
    if (c.answer)
        question->choose(QString::fromLatin1(c.answer));
    else
        s.topOverlay()->dismiss();
    s.settle();
    // The load is the first request and a confirmed DELETE the second. Without one the count of 1
    // is already reached, and the check below on the list shows that nothing was removed.
    ASSERT_TRUE(
        test::pumpUntil([&] { return s.sent.size() >= (c.answer && QLatin1String(c.answer) == "true" ? 2 : 1); }));
    s.settle();
    EXPECT_EQ(navigator.went, c.went);
    QStringList listed;
    for (const PinnedFilter& f : s.container->read(pinnedFiltersProvider.notifier()).currentList())
        listed << f.id();
    EXPECT_EQ(listed, c.listed);
    if (c.refused) {
        const std::optional<Toast>& toast = s.container->read(toastProvider);
        EXPECT_TRUE(toast.has_value()) << "a refused delete is told";
    }
}

// Deleting f1 while /filters/f1 is open goes to today; with f2 open the location stays. When the
// delete is refused nobody is sent away, even from the filter's own page, and f1 returns ahead of
// f2 rather than at the end.
INSTANTIATE_TEST_SUITE_P(
    Answers, SidebarFilterDelete,
    ::testing::Values(
        SidebarDeleteCase{"deletingTheOpenFilterGoesToToday", "/filters/f1", "true", false, {"/tasks/today"}, {"f2"}},
        SidebarDeleteCase{"deletingAnotherLeavesTheLocation", "/filters/f2", "true", false, {}, {"f2"}},
        SidebarDeleteCase{"cancelDeletesNothing", "/filters/f1", "false", false, {}, {"f1", "f2"}},
        SidebarDeleteCase{"dismissingDeletesNothing", "/filters/f1", nullptr, false, {}, {"f1", "f2"}},
        SidebarDeleteCase{"aRefusedDeleteComesBackInPlace", "/filters/f1", "true", true, {}, {"f1", "f2"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the editor ---------------------------------------------------------------------------------------

TEST(FilterEditor, ANewFilterNeedsANameAndCriteriaAndOffersApply) {
    FilterViewsRig s(Json::array());
    showFilterEditorSheet(s.window.get(), *s.container, std::nullopt);
    s.settle();
    auto* sheet = s.top<FilterEditorSheet>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->titleText(), QStringLiteral("Create Filter"));
    EXPECT_EQ(sheet->saveLabel(), QStringLiteral("Save Filter"));
    EXPECT_FALSE(sheet->saveEnabled());
    EXPECT_FALSE(sheet->applyButton()->isVisibleTo(sheet));

    QTest::keyClicks(sheet->nameInput(), QStringLiteral("Finished"));
    EXPECT_FALSE(sheet->saveEnabled()) << "a name alone narrows nothing";
    filterViewsClick(sheet->chip(QStringLiteral("Status"), QStringLiteral("Completed")));
    s.settle();
    EXPECT_TRUE(sheet->saveEnabled());
    EXPECT_TRUE(sheet->applyButton()->isVisibleTo(sheet));
    EXPECT_TRUE(sheet->chip(QStringLiteral("Status"), QStringLiteral("Completed"))->isSelected());

    sheet->pressApply();
    s.settle();
    ASSERT_TRUE(s.container->read(activeFilterProvider).has_value());
    EXPECT_EQ(s.container->read(activeFilterProvider)->completionStatus(), CompletionStatus::completed);
    EXPECT_FALSE(s.top<FilterEditorSheet>()) << "Apply closes the sheet";
    EXPECT_FALSE(s.sent.contains(QStringLiteral("POST /filters"))) << "Apply saves nothing";
}

// Priority chips switch on and off, so two clicks leave nothing. Due date chips behave like a
// choice: a second click on Today keeps it, and Any clears it. Chips are looked up anew after each
// settle(), so a rebuilt chip is not clicked through an old pointer.
TEST(FilterEditor, ChipsToggleAndTheDuePresetStaysUntilAny) {
    FilterViewsRig s(Json::array());
    showFilterEditorSheet(s.window.get(), *s.container, std::nullopt);
    s.settle();
    auto* sheet = s.top<FilterEditorSheet>();
    ASSERT_TRUE(sheet);
    filterViewsClick(sheet->chip(QStringLiteral("Priority"), QStringLiteral("High")));
    s.settle();
    filterViewsClick(sheet->chip(QStringLiteral("Priority"), QStringLiteral("High")));
    s.settle();
    EXPECT_TRUE(sheet->state().priorities.isEmpty());
    filterViewsClick(sheet->chip(QStringLiteral("Due Date"), QStringLiteral("Today")));
    s.settle();
    filterViewsClick(sheet->chip(QStringLiteral("Due Date"), QStringLiteral("Today")));
    s.settle();
    EXPECT_EQ(sheet->state().duePreset, DueDatePreset::today);
    filterViewsClick(sheet->chip(QStringLiteral("Due Date"), QStringLiteral("Any")));
    s.settle();
    EXPECT_FALSE(sheet->state().duePreset.has_value());
}

TEST(FilterEditor, AnEditSavesUnderItsIdKeepingItsIconOrderAndRange) {
    Json stored = pinnedFilterJson("f1", "Trip", "#3B82F6");
    stored["icon"] = "flight";
    stored["sort_order"] = 4;
    stored["criteria"] = filterViewsCriteria({"task"});
    // A range the test never touches in the sheet; it has to come back unchanged in the PUT body.
    stored["criteria"]["due_date_range"] =
        Json{{"start", "2026-03-01T00:00:00.000Z"}, {"end", "2026-03-02T00:00:00.000Z"}};
    FilterViewsRig s(Json::array({stored}));
    // Loads the list before the sheet opens, so the filter being edited is already in the
    // provider's state.
    runSync(s.container->future(pinnedFiltersProvider));
    // The outer optional tells whether the callback has run, the inner one whether it brought a
    // saved filter. A single optional could not tell waiting from closing without a save.
    std::optional<std::optional<PinnedFilter>> result;
    showFilterEditorSheet(s.window.get(), *s.container, PinnedFilter::fromJson(stored),
                          [&result](std::optional<PinnedFilter> saved) { result = saved; });
    s.settle();
    auto* sheet = s.top<FilterEditorSheet>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->titleText(), QStringLiteral("Edit Filter"));
    EXPECT_EQ(sheet->saveLabel(), QStringLiteral("Save Changes"));
    EXPECT_FALSE(sheet->offersApply());
    EXPECT_TRUE(sheet->chip(QStringLiteral("Item Type"), QStringLiteral("Tasks"))->isSelected());
    EXPECT_EQ(sheet->nameInput()->text(), QStringLiteral("Trip"));

    filterViewsClick(sheet->chip(QStringLiteral("Color"), QStringLiteral("None")));
    s.settle();
    sheet->pressSave();
    ASSERT_TRUE(test::pumpUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->has_value());
    EXPECT_TRUE(s.sent.contains(QStringLiteral("PUT /filters/f1")));
    ASSERT_TRUE(s.lastBody);
    EXPECT_EQ(s.lastBody->at("icon"), "flight");
    EXPECT_EQ(s.lastBody->at("sort_order"), 4);
    // None is sent as an empty string, not left out, so the stored color is overwritten.
    EXPECT_EQ(s.lastBody->at("color"), "");
    EXPECT_EQ(s.lastBody->at("criteria").at("due_date_range"), stored["criteria"]["due_date_range"]);
}

TEST(FilterEditor, ARefusedSaveKeepsTheSheetOpenAndSaysSo) {
    FilterViewsRig s(Json::array());
    s.refuseWrites = true;
    showFilterEditorSheet(s.window.get(), *s.container, std::nullopt);
    s.settle();
    auto* sheet = s.top<FilterEditorSheet>();
    ASSERT_TRUE(sheet);
    QTest::keyClicks(sheet->nameInput(), QStringLiteral("Urgent"));
    filterViewsClick(sheet->chip(QStringLiteral("Priority"), QStringLiteral("High")));
    s.settle();
    // The fake transport may refuse before pressSave returns, so only the settled state is checked.
    sheet->pressSave();
    ASSERT_TRUE(test::pumpUntil([&] { return !sheet->isSaving(); }));
    // The same sheet object, still filled in, so the user can press Save again without retyping.
    EXPECT_EQ(s.top<FilterEditorSheet>(), sheet);
    EXPECT_TRUE(sheet->saveEnabled());
    EXPECT_EQ(sheet->nameInput()->text(), QStringLiteral("Urgent"));
    EXPECT_TRUE(s.container->read(toastProvider).has_value());
}

// In a window of ordinary height and in short ones the sheet stays inside the window below its top strip, never
// shorter than its header and buttons; its body scrolls and the buttons stay in view, with a long form too.
TEST(FilterEditor, TheSheetFitsTheWindowAndKeepsItsButtonsInView) {
    const QSize windows[] = {{1280, 720}, {1024, 600}, {800, 420}};
    for (const QSize size : windows) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        // A new rig for each size keeps an open sheet or form state from carrying over.
        FilterViewsRig s(Json::array());
        s.window->resize(size);
        s.settle();
        showFilterEditorSheet(s.window.get(), *s.container, std::nullopt);
        s.settle();
        auto* sheet = s.top<FilterEditorSheet>();
        ASSERT_TRUE(sheet);
        const QRect place = sheet->geometry();
        EXPECT_TRUE(s.window->rect().contains(place)) << place.top() << ".." << place.bottom();
        EXPECT_GE(place.top(), 48) << "the window's top strip stays clear";
        EXPECT_LE(place.width(), kAppSheetMaxWidth);
        EXPECT_EQ(place.center().x(), s.window->rect().center().x());
        for (QWidget* button : {sheet->saveButton(), sheet->cancelButton()}) {
            SCOPED_TRACE(button->accessibleName().toStdString());
            const QRect shown(button->mapTo(s.window.get(), QPoint(0, 0)), button->size());
            EXPECT_TRUE(s.window->rect().contains(shown));
            // visibleRegion() is clipped by the ancestors, so it equals the full rect only when
            // nothing cuts the button off.
            EXPECT_EQ(button->visibleRegion().boundingRect(), button->rect()) << "wholly in view";
        }
        // The form is longer than the room: it scrolls, and its last section comes into view.
        QWidget* last = sheet->chip(QStringLiteral("Status"), QStringLiteral("All"));
        ASSERT_TRUE(last);
        sheet->scrollArea()->ensureWidgetVisible(last);
        s.settle();
        // Any visible part is enough here, unlike for the buttons.
        EXPECT_FALSE(last->visibleRegion().isEmpty());
        filterViewsClick(last);
        s.settle();
        EXPECT_EQ(sheet->state().status, CompletionStatus::all);
    }
}

// ---- the results page ---------------------------------------------------------------------------------

struct ResultsCase {
    const char* name;
    std::vector<const char*> types;
    bool tabs;
    // Rows over all kinds the filter allows, not only those of the shown tab.
    int total;
    const char* message; // the key of a row the page shows, or none
};

class FilterResultsPage : public ::testing::TestWithParam<ResultsCase> {};

TEST_P(FilterResultsPage, ShowsTheKindsTheFilterNames) {
    const ResultsCase& c = GetParam();
    Json filter = pinnedFilterJson("f1", "Mixed");
    // An empty list of types is a filter without a limit on kind, which is why the first case
    // expects both.
    filter["criteria"]["entity_types"] = Json::array();
    for (const char* type : c.types)
        filter["criteria"]["entity_types"].push_back(type);
    FilterViewsRig s(Json::array({filter}),
                     {filterViewsTask("t1", "One"), filterViewsTask("t2", "Two"), filterViewsTask("t3", "Three")},
                     {filterViewsNote("n1", "Note one")});
    auto* screen = new FilterResultsScreen(*s.container, nullptr, QStringLiteral("f1"), s.window.get());
    screen->resize(800, 600);
    screen->show();
    // In the people case total() is expected to be 0, which may already hold before anything is
    // loaded, so a non-empty summary is required as well.
    ASSERT_TRUE(test::pumpUntil([&] {
        s.settle();
        return screen->total() == c.total && !screen->summary().isEmpty();
    }));
    EXPECT_EQ(screen->showsTabs(), c.tabs);
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("filterTabNotes")) != nullptr, c.tabs);
    if (c.message) {
        EXPECT_TRUE(screen->shownKeys().contains(QString::fromLatin1(c.message)))
            << screen->shownKeys().join(", ").toStdString();
    }
}

// Three tasks and one note give 4 in tabs, tasks alone give 3 without tabs, and a filter for
// people matches neither kind, so the total is 0 and the noKinds row appears.
INSTANTIATE_TEST_SUITE_P(Kinds, FilterResultsPage,
                         ::testing::Values(ResultsCase{"bothKindsInTabs", {}, true, 4, nullptr},
                                           ResultsCase{"tasksOnlyWithoutTabs", {"task"}, false, 3, "task:t3"},
                                           ResultsCase{"peopleOnlyShowNothing", {"person"}, false, 0, "noKinds"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FilterResultsPageMissing, AnUnknownIdOffersToday) {
    FilterViewsRig s(Json::array({pinnedFilterJson("f1", "Known")}));
    test::RecordingNavigator navigator;
    auto* screen = new FilterResultsScreen(*s.container, &navigator, QStringLiteral("gone"), s.window.get());
    screen->resize(800, 600);
    screen->show();
    // Looked up again on each round, because the button appears only once the load shows that the
    // id is unknown.
    QPushButton* today = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        s.settle();
        today = screen->findChild<QPushButton*>(QStringLiteral("filterGoToToday"));
        return today != nullptr;
    }));
    today->click();
    EXPECT_EQ(navigator.went, QStringList{"/tasks/today"});
}

} // namespace
} // namespace korvella
