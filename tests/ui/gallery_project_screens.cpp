// Gallery pages of the project and area screens on fixed lists (no server).
#include "app/app_theme.h"
#include "app/stock_widget_styler.h"
#include "core/json/json.h"
#include "core/state/provider_container.h"
#include "features/projects/add_section_dialog.h"
#include "features/projects/area_screen.h"
#include "features/projects/project_providers.h"
#include "features/projects/project_screen.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/tasks_notifier.h"
#include "shared/components/find/in_screen_find_bar.h"
#include "shared/components/find/in_screen_find_host.h"
#include "shared/components/sidebar/compact_project_row.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/list_selection.h"
#include "support/project_overrides.h"
#include "ui/gallery.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <memory>
#include <vector>

using namespace korvella;

namespace {

// Feeds the project and area widgets with six made-up tasks, two projects and one area through
// provider overrides. A page makes a new container, lays its widget out on the page's canvas and
// settles it, which styles the window, runs the event loop and advances the page's time. Pages
// that open the find bar, select rows or slide a toggle settle first, act on the built widget and
// then let time run again. Containers stay in a static list after their page function returns,
// because the widgets were given references to them.
Task galleryProjectTask(const char* id, const char* title, const char* projectId, const char* areaId = nullptr) {
    Task::Fields f;
    f.id = QString::fromLatin1(id);
    f.title = QString::fromUtf8(title);
    // A null project or area id leaves its field unset, which is how a task comes to sit directly
    // in an area.
    if (projectId)
        f.projectId = QString::fromLatin1(projectId);
    if (areaId)
        f.areaId = QString::fromLatin1(areaId);
    f.createdAt = DateTime::utc(2026, 1, 1);
    f.updatedAt = f.createdAt;
    return Task(std::move(f));
}

// The one JSON builder serves both the flat project list and the area's tree, so the two agree on
// a project's fields. A null `areaId` must become a JSON null here, since a string cannot be built
// from a null pointer.
Json galleryProjectJson(const char* id, const char* name, const char* areaId, const char* color,
                        const char* viewMode = "list") {
    return Json{{"id", id},
                {"name", name},
                {"color", color},
                {"icon", nullptr},
                {"area_id", areaId ? Json(areaId) : Json(nullptr)},
                {"parent_project_id", nullptr},
                {"view_mode", viewMode},
                {"sort_order", 0},
                {"default_tab", "tasks"},
                {"archived_at", nullptr},
                {"created_at", "2026-01-01T00:00:00.000Z"},
                {"updated_at", "2026-01-01T00:00:00.000Z"},
                {"version", 1}};
}

class GalleryProjectTasks : public TasksNotifier {
public:
    explicit GalleryProjectTasks(QList<Task> tasks)
        : m_tasks(std::move(tasks)) {}
    // Returning the member copies it, so a rebuild of the provider answers with the same full
    // list.
    QCoro::Task<QList<Task>> build(Ref&) override { co_return m_tasks; }

private:
    QList<Task> m_tasks;
};

class GalleryProjectCompleted : public CompletedTasks {
public:
    QCoro::Task<QList<Task>> build(Ref&) override { co_return QList<Task>(); }
};

// Stands in for the list and the board: the project's task titles, one a line, the current match tinted.
class GalleryProjectBody final : public ProjectBodyView {
public:
    GalleryProjectBody(QList<Task> tasks, bool board, QWidget* parent)
        : ProjectBodyView(parent)
        , m_tasks(std::move(tasks))
        , m_board(board) {}
    // Each task id is reported in list order, and only those whose title contains the trimmed
    // query, in any case, become matches. With the fixture's project tasks "se" gives the items
    // g1, g2, g3 and the single match g1, from "seeds".
    FindItems findItems(const QString& query) const override {
        FindItems items;
        for (const Task& t : m_tasks) {
            items.itemIds << t.id();
            // The blank check is needed because any string contains the empty one: without it a
            // cleared query would match each task.
            if (!query.trimmed().isEmpty() && t.title().contains(query.trimmed(), Qt::CaseInsensitive))
                items.matchIds << t.id();
        }
        return items;
    }
    void setFindMarks(const FindMarks& marks) override {
        m_marks = marks;
        update();
    }
    // Rows are painted at fixed places and nothing scrolls, so there is nothing to bring into
    // view.
    void revealItem(const QString&) override {}

protected:
    // Lays the rows out while painting: the list stacks them downwards, the board puts them side
    // by side, and both start at (20, 8).
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const AppColors& colors = AppColors::of(this);
        p.setFont(TextStyle::make(14, 500, 0).font());
        int y = 8;
        int x = 20;
        for (const Task& t : m_tasks) {
            // A list row leaves 20 pixels free on either side, so a body 760 wide gets rows of
            // 720. Board cards have a fixed width and ignore the body's.
            const QRect row(x, y, m_board ? 220 : width() - 40, 36);
            const FindMark mark = m_marks.markOf(t.id());
            QColor back = mark == FindMark::none ? colors.surfaceRaised : accentColor;
            // Marked rows swap the raised surface for the accent colour, which must be made nearly
            // transparent to keep the title readable. The current match is the stronger tint, 0.13
            // against 0.05.
            if (mark != FindMark::none)
                back.setAlphaF(mark == FindMark::current ? 0.13f : 0.05f);
            p.setPen(Qt::NoPen);
            p.setBrush(back);
            p.drawRoundedRect(row, 8, 8);
            p.setPen(colors.textPrimary);
            // The inset is also the width for eliding: a 220 wide card leaves 196 for its title.
            const QRect text = row.adjusted(12, 0, -12, 0);
            p.drawText(text, Qt::AlignVCenter, p.fontMetrics().elidedText(t.title(), Qt::ElideRight, text.width()));
            if (m_board) {
                // A card's 220 plus a gap of 16, so three cards start at 20, 256 and 492.
                x += 236;
            } else {
                // A row's 36 plus a gap of 8, so three rows start at 8, 52 and 96.
                y += 44;
            }
        }
    }

private:
    QList<Task> m_tasks;
    bool m_board;
    FindMarks m_marks;
};

// The order matters: the project pages take the first three entries as the tasks of p1, so a new
// project task belongs before h1 and the count in `mid(0, 3)` must follow.
const QList<Task> kGalleryProjectTasks{
    galleryProjectTask("g1", "Order seeds for the spring beds", "p1"),
    galleryProjectTask("g2", "Fix the fence by the shed", "p1"),
    galleryProjectTask("g3", "Sow tomatoes indoors", "p1"),
    galleryProjectTask("h1", "Book the chimney sweep", nullptr, "a1"),
    galleryProjectTask("h2", "Renew the home insurance", nullptr, "a1"),
    galleryProjectTask("h3", "Descale the kettle", nullptr, "a1"),
};

// Each call makes a separate container, so a state change on one page does not reach another. The
// vector holds pointers, which keeps the returned reference valid when it grows. `viewMode` goes
// to p1 alone; p2 stays on "list".
ProviderContainer& galleryProjectContainer(const char* viewMode) {
    static std::vector<std::unique_ptr<ProviderContainer>> kept;
    const QList<Project> projects{
        Project::fromJson(galleryProjectJson("p1", "Vegetable garden", "a1", "#8CA381", viewMode)),
        Project::fromJson(galleryProjectJson("p2", "Kitchen renovation", "a1", "#D99C3B"))};
    // The area carries its own copy of both projects, so a change to one must be made in the list
    // above as well.
    Json area{{"id", "a1"},
              {"name", "Home"},
              {"color", "#6B9DAE"},
              {"icon", "58136"},
              {"sort_order", 0},
              {"default_tab", "tasks"},
              {"projects", Json::array({galleryProjectJson("p1", "Vegetable garden", "a1", "#8CA381", viewMode),
                                        galleryProjectJson("p2", "Kitchen renovation", "a1", "#D99C3B")})}};
    const QList<Task> tasks = kGalleryProjectTasks;
    kept.push_back(std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
        tasksProvider.overrideWith([tasks] { return std::make_shared<GalleryProjectTasks>(tasks); }),
        completedTasksProvider.overrideWith([] { return std::make_shared<GalleryProjectCompleted>(); }),
        test::projectsOverride(projects),
        test::areasWithProjectsOverride(QList<AreaWithProjects>{AreaWithProjects::fromJson(area)})}));
    return *kept.back();
}

// The labels, fields and buttons look as the window gives them in the application.
void galleryProjectStyle(gallery::Page& page) {
    static const AppTheme light = AppTheme::light();
    static const AppTheme dark = AppTheme::dark();
    StockWidgetStyler::instance().install(page.canvas->window(), page.dark ? dark : light);
}

// Must run after the widgets are on the canvas. Repeated passes let work that one pass queues run
// in a later one; the passes after the 600 ms handle what the elapsed time set off. It can be
// called again after each change.
void galleryProjectSettle(gallery::Page& page) {
    galleryProjectStyle(page);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    page.advance(std::chrono::milliseconds(600));
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

// The view mode is not handed to the screen: it reaches it only through p1 in the container. The
// screen is built without a parent and belongs to the canvas once the layout takes it.
ProjectScreen* galleryProjectScreen(gallery::Page& page, const char* viewMode) {
    auto* layout = new QVBoxLayout(page.canvas);
    layout->setContentsMargins(0, 0, 0, 0);
    ProjectScreen::BodyFactories factories;
    const QList<Task> tasks = kGalleryProjectTasks.mid(0, 3);
    // The factories capture the tasks by value, as they may run after this function has returned.
    // Ids and container are ignored, so the body shows these three tasks whatever the screen asks
    // for.
    factories.list = [tasks](ProviderContainer&, const QString&, const QString&, QWidget* parent) {
        return new GalleryProjectBody(tasks, false, parent);
    };
    factories.board = [tasks](ProviderContainer&, const QString&, const QString&, QWidget* parent) {
        return new GalleryProjectBody(tasks, true, parent);
    };
    auto* screen = new ProjectScreen(galleryProjectContainer(viewMode), nullptr, QStringLiteral("p1"), factories);
    layout->addWidget(screen);
    galleryProjectSettle(page);
    return screen;
}

} // namespace

KORVELLA_GALLERY_PAGE(project_screen_list, QSize(760, 520),
                      [](gallery::Page& page) { galleryProjectScreen(page, "list"); });

KORVELLA_GALLERY_PAGE(project_screen_board, QSize(860, 420),
                      [](gallery::Page& page) { galleryProjectScreen(page, "board"); });

KORVELLA_GALLERY_PAGE(project_screen_find, QSize(760, 560), [](gallery::Page& page) {
    ProjectScreen* screen = galleryProjectScreen(page, "list");
    screen->find()->open();
    galleryProjectSettle(page);
    // As typing does: the field's text and the query.
    screen->find()->bar()->field()->setText(QStringLiteral("se"));
    // QLineEdit emits textEdited for user edits only, not for setText, so the signal is sent by
    // hand.
    emit screen->find()->bar()->field()->textEdited(QStringLiteral("se"));
    galleryProjectSettle(page);
});

// The container knows p1 and p2 only, so this id finds no project. No body factories are passed
// either.
KORVELLA_GALLERY_PAGE(project_screen_not_found, QSize(560, 360), [](gallery::Page& page) {
    auto* layout = new QVBoxLayout(page.canvas);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ProjectScreen(galleryProjectContainer("list"), nullptr, QStringLiteral("missing")));
    galleryProjectSettle(page);
});

KORVELLA_GALLERY_PAGE(area_screen, QSize(760, 560), [](gallery::Page& page) {
    auto* layout = new QVBoxLayout(page.canvas);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AreaScreen(galleryProjectContainer("list"), nullptr, QStringLiteral("a1")));
    galleryProjectSettle(page);
});

KORVELLA_GALLERY_PAGE(project_add_section_dialog, QSize(420, 260), [](gallery::Page& page) {
    auto* layout = new QVBoxLayout(page.canvas);
    layout->setContentsMargins(30, 25, 30, 25);
    // The callback does nothing, so finishing the dialog has no effect on the page.
    auto* dialog = new AddSectionDialog(galleryProjectContainer("list"), QStringLiteral("p1"), [] {});
    dialog->field()->setText(QStringLiteral("Raised beds"));
    layout->addWidget(dialog);
    layout->addStretch(1);
    galleryProjectSettle(page);
});

KORVELLA_GALLERY_PAGE(area_screen_find, QSize(760, 620), [](gallery::Page& page) {
    auto* layout = new QVBoxLayout(page.canvas);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* screen = new AreaScreen(galleryProjectContainer("list"), nullptr, QStringLiteral("a1"));
    layout->addWidget(screen);
    galleryProjectSettle(page);
    screen->find()->open();
    galleryProjectSettle(page);
    // "the" occurs in all the fixture titles but "Sow tomatoes indoors".
    screen->find()->bar()->field()->setText(QStringLiteral("the"));
    emit screen->find()->bar()->field()->textEdited(QStringLiteral("the"));
    galleryProjectSettle(page);
});

KORVELLA_GALLERY_PAGE(area_screen_selecting, QSize(760, 620), [](gallery::Page& page) {
    auto* layout = new QVBoxLayout(page.canvas);
    layout->setContentsMargins(0, 0, 0, 0);
    // Kept in a variable because the screen and the selection below must share one container; a
    // second call would make another, and the selection would not show.
    ProviderContainer& container = galleryProjectContainer("list");
    auto* screen = new AreaScreen(container, nullptr, QStringLiteral("a1"));
    layout->addWidget(screen);
    galleryProjectSettle(page);
    auto& selections = container.read(listSelectionsProvider.notifier());
    // The key is "area_" and the area's id. Selection mode starts with g1, a task of the project,
    // and the toggle adds h2, which sits directly in the area.
    selections.startSelection(QStringLiteral("area_a1"), QStringLiteral("task"), QStringLiteral("g1"));
    selections.toggleSelection(QStringLiteral("area_a1"), QStringLiteral("h2"));
    galleryProjectSettle(page);
});

KORVELLA_GALLERY_PAGE(compact_project_rows, QSize(360, 200), [](gallery::Page& page) {
    auto* layout = new QVBoxLayout(page.canvas);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(0);
    layout->addWidget(new CompactProjectRow(QStringLiteral("p1"), QStringLiteral("Vegetable garden"),
                                            QStringLiteral("#8CA381"), 3, nullptr));
    layout->addWidget(new CompactProjectRow(QStringLiteral("p2"), QStringLiteral("No colour and nothing open"),
                                            std::nullopt, 0, nullptr));
    auto* hovered = new CompactProjectRow(QStringLiteral("p3"),
                                          QStringLiteral("A hovered project whose name is far too long to fit"),
                                          QStringLiteral("#D99C3B"), 128, nullptr);
    layout->addWidget(hovered);
    layout->addStretch(1);
    // The window is shown before the enter event is sent, so the row is visible and laid out when
    // the pointer arrives.
    page.canvas->window()->show();
    const QPointF at(40, 10);
    // One point serves as local, scene and global position. Sending the event directly gives the
    // hover without a real pointer.
    QEnterEvent enter(at, at, at);
    QCoreApplication::sendEvent(hovered, &enter);
    galleryProjectSettle(page);
});

KORVELLA_GALLERY_PAGE(project_view_mode_toggle, QSize(300, 120), [](gallery::Page& page) {
    auto* layout = new QVBoxLayout(page.canvas);
    layout->setContentsMargins(20, 20, 20, 20);
    ProviderContainer& container = galleryProjectContainer("list");
    const auto toggle = [&](const char* mode) {
        auto* t = new ProjectViewModeToggle(container, QStringLiteral("p1"));
        t->setViewMode(QString::fromLatin1(mode));
        layout->addWidget(t, 0, Qt::AlignLeft);
        return t;
    };
    toggle("list");
    // Slid over to the board.
    ProjectViewModeToggle* slid = toggle("list");
    galleryProjectSettle(page);
    slid->setViewMode(QStringLiteral("board"));
    // The extra 50 ms take the page past the end of the slide, so it is drawn at rest.
    page.advance(std::chrono::milliseconds(ProjectViewModeToggle::kSlideMs + 50));
});
