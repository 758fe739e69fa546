/*
 * Shows one project as a list, a board or its notes, or a single state page while there is nothing
 * to show. Provider changes are gathered into one rebuild per event-loop turn; rebuild picks the
 * page and, for content, hands over to showContent, which updates the header, toolbar, tabs and
 * body. The content widgets are built once and kept, while the state page and the list or board
 * body are replaced as needed. A mode or tab choice is not applied directly: it goes to the
 * mutations and returns through the providers. The find host and the selection scaffold share the
 * project's list key and must be told whenever the visible body changes.
 */
#include "features/projects/project_screen.h"

#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "features/connections/connections_section.h"
#include "features/favorites/favorite_toggle_button.h"
#include "features/notes/note_providers.h"
#include "features/projects/add_section_dialog.h"
#include "features/projects/board_view.h"
#include "features/projects/content_tab_bar.h"
#include "features/projects/note_group_list.h"
#include "features/projects/project_list_view.h"
#include "features/projects/project_mutations.h"
#include "features/projects/project_notes_view.h"
#include "features/projects/project_providers.h"
#include "features/tasks/task_bulk_action_items.h"
#include "features/tasks/task_list_rows.h"
#include "features/tasks/task_list_view_options.h"
#include "features/tasks/task_lists.h"
#include "features/tasks/tasks_notifier.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/animation/curves.h"
#include "shared/components/find/in_screen_find_bar.h"
#include "shared/components/find/in_screen_find_host.h"
#include "shared/components/hooks/quick_add_hook.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/components/page_states/error_state_view.h"
#include "shared/components/page_states/loading_placeholder.h"
#include "shared/components/selection/multi_select_action_bar.h"
#include "shared/components/selection/selection_scaffold.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/list_selection.h"
#include "shared/utils/motion_settings.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace korvella {

namespace {
constexpr char32_t kProjectListModeGlyph = 0xF028A; // view_list
constexpr char32_t kProjectBoardModeGlyph = 0xF7C4; // grid_view
constexpr char32_t kProjectNotFoundGlyph = 0xE2C7;  // folder
constexpr char32_t kProjectEmptyGlyph = 0xEF46;     // checklist
constexpr int kProjectContentMaxWidth = 720;
const QString kProjectListMode = QStringLiteral("list");
const QString kProjectBoardMode = QStringLiteral("board");

// Centres its child at no more than 720 wide, or lets it take the whole width.
class ProjectContentColumn : public QWidget {
public:
    explicit ProjectContentColumn(QWidget* child, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_child(child) {
        child->setParent(this);
    }
    // The board needs the full width for its columns, so showContent lifts the limit there and
    // restores it for the list.
    void setLimited(bool limited) {
        if (limited == m_limited)
            return;
        m_limited = limited;
        place();
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    // There is no layout, so each resize and each change of the limit has to pass through here. At
    // 1000 wide the child gets 720 and starts at x = 140; at 600 it gets the full 600 from x = 0.
    void place() {
        const int w = m_limited ? std::min(width(), kProjectContentMaxWidth) : width();
        m_child->setGeometry((width() - w) / 2, 0, w, height());
    }
    QWidget* m_child;
    bool m_limited = true;
};

QLabel* projectNameLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setFont(TextStyle::make(24, 700, -0.2).font());
    // Plain text keeps a project name that contains markup from being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    // Up to two lines.
    const int line = QFontMetrics(label->font()).lineSpacing();
    // Anything past the second line is cut off. With a line spacing of 29 the limit is 60, the
    // extra 2 leaving a little room below the text.
    label->setMaximumHeight(2 * line + 2);
    return label;
}

// The 4 × 22 bar in the project's colour.
class ProjectColorBar : public QWidget {
public:
    explicit ProjectColorBar(QWidget* parent = nullptr)
        : QWidget(parent) {
        setFixedSize(4, 22);
    }
    void setColor(QColor color) {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        // A radius of 2 is half the width of 4, so the ends come out fully round.
        p.drawRoundedRect(QRectF(rect()), 2, 2);
    }

private:
    QColor m_color;
};

EmptyState* projectNotFoundView() {
    return new EmptyState({.icon = kProjectNotFoundGlyph,
                           .title = QStringLiteral("Project not found"),
                           .subtitle = QStringLiteral("This project may have been deleted")});
}
} // namespace

// --- toggle ---

ViewModeToggleButton::ViewModeToggleButton(char32_t icon, const QString& label, std::function<void()> onTap,
                                           QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_onTap(std::move(onTap)) {
    // The button paints only an icon, so the label is given both as tooltip and as the name a
    // screen reader announces.
    setToolTip(label);
    setAccessibleName(label);
    // Reached by Tab only: a click leaves the focus where it was, so no ring follows the pointer.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

// Changes only the look; the tap callback is not called, so the toggle can set the state without
// starting another mode change.
void ViewModeToggleButton::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void ViewModeToggleButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    if (hasFocus()) {
        p.setPen(QPen(accentColor, 2));
        p.setBrush(Qt::NoBrush);
        // The 2-wide pen is centred on its path, so the inset of 1 keeps the whole ring inside the
        // widget instead of clipping its outer half.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
    IconPainter::paint(p, QRectF(rect()), m_icon, 18, m_selected ? colors.textPrimary : colors.textSecondary);
}

void ViewModeToggleButton::mouseReleaseEvent(QMouseEvent* event) {
    // Acts on release and only inside the button, so a press can be taken back by dragging away
    // before letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

void ViewModeToggleButton::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && m_onTap) {
        m_onTap();
        return;
    }
    // QWidget leaves other keys unaccepted, so they travel on to the parent widgets.
    QWidget::keyPressEvent(event);
}

// The buttons only report a choice; the selected state comes back through setViewMode. Each step
// of the slide repaints the toggle, which draws the moving background behind both buttons.
ProjectViewModeToggle::ProjectViewModeToggle(ProviderContainer& container, QString projectId, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_projectId(std::move(projectId))
    , m_slide(new AnimationController(this, std::chrono::milliseconds(kSlideMs))) {
    connect(m_slide, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    m_list = new ViewModeToggleButton(kProjectListModeGlyph, QStringLiteral("List view"),
                                      [this] { choose(kProjectListMode); });
    m_board = new ViewModeToggleButton(kProjectBoardModeGlyph, QStringLiteral("Board view"),
                                       [this] { choose(kProjectBoardMode); });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    row->addWidget(m_list);
    row->addWidget(m_board);
    // No mode until the screen gives the project's: that first one is shown without sliding.
    m_list->setSelected(true);
}

// Called on every content update, mostly with an unchanged mode, so it starts the slide only for a
// real change. An empty m_mode marks the first call.
void ProjectViewModeToggle::setViewMode(const QString& mode) {
    const bool first = m_mode.isEmpty();
    const bool changed = mode != m_mode;
    m_mode = mode;
    const bool board = mode == kProjectBoardMode;
    m_list->setSelected(!board);
    m_board->setSelected(board);
    if (!changed)
        return;
    // The first mode is where the toggle starts; a change slides there.
    if (first || reduceMotionOf(this))
        m_slide->setValue(board ? 1.0 : 0.0);
    else
        m_slide->animateTo(board ? 1.0 : 0.0);
}

// This is the controller's plain value, 0 for the list and 1 for the board; the easing is applied
// only in painting.
double ProjectViewModeToggle::selectionPosition() const {
    return m_slide->value();
}

// m_mode is left alone here: the project's new mode returns through projectViewModeProvider and
// the screen's rebuild, which calls setViewMode. Setting it now would make that call look
// unchanged and skip the slide.
void ProjectViewModeToggle::choose(const QString& mode) {
    if (mode == m_mode)
        return;
    // The project list changes at once, so the screen follows before the server answers.
    detach(m_container.read(projectMutationsProvider.notifier()).setViewMode(m_projectId, mode),
           QStringLiteral("[ProjectViewModeToggle]"));
}

void ProjectViewModeToggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    QColor back = colors.surfaceSunken;
    back.setAlphaF(0.6f);
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    // The selected background, between the two buttons while it slides.
    const double t = Curves::easeInOut()(m_slide->value());
    const QRectF from(m_list->geometry());
    const QRectF to(m_board->geometry());
    // Only the left edge moves; top and size are the list button's. If the buttons start at x = 2
    // and x = 34, an eased t of 0.5 puts the background at x = 18.
    const QRectF thumb(from.left() + (to.left() - from.left()) * t, from.top(), from.width(), from.height());
    p.setPen(QPen(colors.border, 1));
    p.setBrush(colors.surface);
    // The half-pixel inset places the 1-wide border on pixel centres, so it stays sharp along the
    // straight edges.
    p.drawRoundedRect(thumb.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

// --- screen ---

ProjectScreen::ProjectScreen(ProviderContainer& container, RouteNavigator* navigator, QString projectId,
                             BodyFactories factories, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_projectId(std::move(projectId))
    , m_key(projectListKey(m_projectId))
    , m_factories(std::move(factories))
    , m_pages(new QStackedWidget) {
    // The caller may pass its own body factories; an empty one falls back to the standard view, so
    // placeBody can call either without a check.
    if (!m_factories.list)
        m_factories.list = createProjectListView;
    if (!m_factories.board)
        m_factories.board = createProjectBoardView;
    setFocusPolicy(Qt::StrongFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_pages);
    // Control+F works on every page but finds only while the content shows.
    m_find = new InScreenFindHost(container, this, m_key, [this](const QString& query) { return collect(query); });
    // Brings a find result into view. Notes are asked first because m_body still exists behind the
    // notes tab and would otherwise scroll unseen.
    m_find->setReveal([this](const QString& id, int) {
        if (notesShown())
            m_notes->revealItem(id);
        // The board keeps its columns where they are.
        else if (m_body && m_bodyMode == kProjectListMode)
            m_body->revealItem(id);
    });
    // Both bodies get the marks, the hidden one too, so switching tabs shows them at once. Either
    // may still be null, since the find host exists before the content is built.
    connect(m_find, &InScreenFindHost::marksChanged, this, [this] {
        if (m_body)
            m_body->setFindMarks(m_find->marks());
        if (m_notes)
            m_notes->setFindMarks(m_find->marks());
    });

    // These are the sources rebuild and showContent read. A new source read there needs a listener
    // here as well, or the screen will not follow its changes.
    rebuildOn(tasksProvider);
    rebuildOn(projectsProvider);
    rebuildOn(projectTasksProvider(m_projectId));
    rebuildOn(completedProjectTasksProvider(m_projectId));
    rebuildOn(projectViewModeProvider(m_projectId));
    // This family disposes its members when nobody uses them, so listening also keeps the
    // project's counts alive between the reads in showContent.
    rebuildOn(projectProgressCountsProvider(m_projectId));
    rebuildOn(projectNoteCountsProvider);
    rebuildOn(contentTabChoicesProvider);
    // At once, not after the turn: the bar that a selection brings shows the actions of its kind from the start.
    m_watches.push_back(m_container.listen(listSelectionsProvider, [this](const ListSelections&) {
        // The scaffold is made last in buildContent, so its presence also means that m_notes,
        // which applySelectionKind uses unchecked, exists.
        if (m_scaffold)
            applySelectionKind();
    }));
    // The first page is built at once, so the screen does not appear blank for a turn. It has to
    // come after m_find is created, because setPage refreshes it.
    rebuild();
}

ProjectScreen::~ProjectScreen() {
    // The listeners go first: the selection one captures this directly and must not run while
    // members and child widgets are being destroyed.
    m_watches.clear();
}

// The notified value is ignored, because rebuild reads all its sources afresh. The pointer guard
// turns a notification that arrives after the screen is gone into a no-op.
template <class P> void ProjectScreen::rebuildOn(const P& provider) {
    QPointer<ProjectScreen> self(this);
    m_watches.push_back(m_container.listen(provider, [self](const auto&) {
        if (self)
            self->scheduleRebuild();
    }));
}

void ProjectScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The screen takes the keys, so Control+F reaches its find.
    QTimer::singleShot(0, this, [this] {
        // Checked a turn later, when the screen may have been hidden again or a child may have
        // taken the focus. A focused child, such as a text field, keeps it.
        if (isVisible() && !hasFocus() && !(QApplication::focusWidget() && isAncestorOf(QApplication::focusWidget())))
            setFocus(Qt::OtherFocusReason);
    });
}

// Several sources often change together: a task edit may notify the task list, the project's open
// tasks and its completed ones, and still causes one rebuild.
void ProjectScreen::scheduleRebuild() {
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before rebuilding, so that a change notified during the rebuild schedules
        // another one instead of being lost.
        m_rebuildPending = false;
        rebuild();
    });
}

// Swaps the state page and takes ownership of widget through the stack. For the content page
// widget is null: only the old state page is removed, and showContent brings the content forward
// itself.
void ProjectScreen::setPage(Page page, QWidget* widget) {
    m_page = page;
    if (page != Page::content && m_body) {
        // The body goes with the content page; the find has nothing to show.
        m_body->deleteLater();
        m_body = nullptr;
        m_bodyMode.clear();
    }
    // Passing the page already shown must stop here, otherwise it would be deleted below and then
    // added again.
    if (widget == m_stateView && widget)
        return;
    if (m_stateView) {
        m_pages->removeWidget(m_stateView);
        m_stateView->deleteLater();
        m_stateView = nullptr;
    }
    if (page == Page::content)
        return;
    m_stateView = widget;
    m_pages->addWidget(widget);
    m_pages->setCurrentWidget(widget);
    // m_page is already set, so the find asks collect again and gets no matches for a state page.
    m_find->refresh();
}

// The order of the checks matters: tasks, then projects, then whether the project exists, then
// whether it has anything to show. Errors are looked at only when there is no value, so a failed
// reload that still carries the old data leaves the content up.
void ProjectScreen::rebuild() {
    const AsyncValue<QList<Task>> tasks = m_container.read(tasksProvider);
    const AsyncValue<QList<Project>> projects = m_container.read(projectsProvider);
    const QList<Project> all = projects.hasValue() ? projects.value() : QList<Project>();
    const auto found = std::find_if(all.begin(), all.end(), [this](const Project& p) { return p.id() == m_projectId; });
    const std::optional<Project> project = found == all.end() ? std::nullopt : std::optional<Project>(*found);

    // Keeps a placeholder that is already up, title included, so repeated rebuilds while loading
    // do not restart it.
    const auto loading = [&](std::optional<QString> title) {
        if (m_page == Page::loading && m_stateView)
            return;
        setPage(Page::loading, new LoadingPlaceholder(std::move(title)));
    };
    if (!tasks.hasValue()) {
        if (tasks.hasError()) {
            // Retry only invalidates the provider; the listener set up in the constructor then
            // brings the screen back to rebuild.
            setPage(Page::error, new ErrorStateView(tasks.error(), [this] { m_container.invalidate(tasksProvider); }));
            return;
        }
        loading(project ? project->name() : QStringLiteral("Loading…"));
        return;
    }
    // Without the project list nothing can say the project is missing yet.
    if (!projects.hasValue()) {
        if (projects.hasError()) {
            setPage(Page::error,
                    new ErrorStateView(projects.error(), [this] { m_container.invalidate(projectsProvider); }));
            return;
        }
        loading(QStringLiteral("Loading…"));
        return;
    }
    if (!project) {
        // This page shows nothing that can change, so one instance serves until the project turns
        // up.
        if (m_page != Page::notFound)
            setPage(Page::notFound, projectNotFoundView());
        return;
    }
    // Only open tasks and notes count. A project with notes but no open tasks still gets the
    // content page, so its notes stay reachable.
    const QList<Task> open = m_container.read(projectTasksProvider(m_projectId));
    const int notes = m_container.read(projectNoteCountsProvider).value(m_projectId, 0);
    if (open.isEmpty() && notes == 0) {
        // Made once for what it shows, so its entrance does not play again on every list change.
        const QString shown = project->name() + QLatin1Char('\n') + project->color().value_or(QString());
        // Both tests are needed: m_emptyFor outlives the page, so after a spell on another page
        // the text alone could match although the view is gone. Renaming the project or changing
        // its colour changes the text and builds a new page.
        if (m_page == Page::empty && m_emptyFor == shown)
            return;
        m_emptyFor = shown;
        // The header without the toggle, over the empty column.
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(20, 16, 20, 16);
        auto* head = new QHBoxLayout;
        head->setSpacing(10);
        if (const std::optional<QColor> color = parseEntityColor(project->color())) {
            auto* bar = new ProjectColorBar;
            bar->setColor(*color);
            head->addWidget(bar);
        }
        QLabel* title = projectNameLabel(nullptr);
        title->setText(project->name());
        head->addWidget(title, 1);
        head->addWidget(new FavoriteToggleButton(m_container, m_projectId, FavoriteType::project), 0, Qt::AlignVCenter);
        column->addLayout(head);
        // The page has no list to add to: the empty state's button opens quick add in this project.
        auto* add = new AccentTextButton(QStringLiteral("Add task"), [this] {
            QuickAddPresets presets;
            presets.projectId = m_projectId;
            openQuickAdd(m_container, this, presets);
        });
        add->setObjectName(QStringLiteral("projectEmptyAddTask"));
        column->addWidget(new EmptyState({.icon = kProjectEmptyGlyph,
                                          .title = QStringLiteral("No tasks yet"),
                                          .subtitle = QStringLiteral("Add tasks to this project")},
                                         add),
                          1);
        setPage(Page::empty, new ProjectContentColumn(page));
        return;
    }
    showContent(*project);
}

// Runs once and makes the parts that last as long as the screen. The toolbar and the body depend
// on the project's state and are left to showContent, which must follow before the page is
// complete.
void ProjectScreen::buildContent() {
    m_content = new QWidget;
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    auto* header = new QWidget;
    auto* head = new QHBoxLayout(header);
    head->setContentsMargins(20, 16, 20, 8);
    head->setSpacing(10);
    m_colorBar = new ProjectColorBar;
    head->addWidget(m_colorBar);
    m_title = projectNameLabel(nullptr);
    head->addWidget(m_title, 1);
    head->addWidget(new FavoriteToggleButton(m_container, m_projectId, FavoriteType::project), 0, Qt::AlignVCenter);
    m_toggle = new ProjectViewModeToggle(m_container, m_projectId);
    head->addWidget(m_toggle, 0, Qt::AlignVCenter);
    m_column->addWidget(header);

    m_tabs = new ContentTabBar(m_container, {.screenKey = m_key});
    m_tabs->setContentsMargins(12, 0, 12, 0);
    m_column->addWidget(m_tabs);
    m_column->addWidget(m_find->bar());
    // The find may have been opened while a state page was showing, so the bar takes its
    // visibility from the current state rather than starting hidden.
    m_find->bar()->setVisible(m_find->state().isOpen);

    m_bodyStack = new QStackedWidget;
    m_notes = new ProjectNotesView(m_container, m_projectId, m_key);
    m_notes->setNavigator(m_navigator);
    m_notes->setFindMarks(m_find->marks());
    // The notes stay alive while another body is shown, so their changes always update the
    // selectable ids but refresh the find only when they are in front.
    connect(m_notes, &ProjectBodyView::itemsChanged, this, [this] {
        if (m_scaffold)
            applySelectionKind();
        if (notesShown())
            m_find->refresh();
    });
    m_bodyStack->addWidget(m_notes);
    m_column->addWidget(m_bodyStack, 1);
    m_column->addWidget(
        new ConnectionsSection(m_container, m_navigator, EntityKey{QStringLiteral("project"), m_projectId}));

    m_scaffold = new SelectionScaffold(m_container, m_key, bulkActionItems(m_container, this, m_key), {}, m_content);
    // The column becomes the scaffold's parent, and showContent casts scaffold->parentWidget()
    // back to it. Putting another widget between the two would break that cast.
    auto* column = new ProjectContentColumn(m_scaffold);
    m_pages->addWidget(column);
}

void ProjectScreen::showContent(const Project& project) {
    if (!m_content)
        buildContent();
    // Only on arrival from a state page, or the first time: setPage removes the old page, then the
    // kept content column is brought forward.
    if (m_page != Page::content) {
        setPage(Page::content, nullptr);
        m_pages->setCurrentWidget(m_scaffold->parentWidget());
    }
    m_page = Page::content;
    // Any stored mode other than "board" falls back to the list, so the toggle, the width and
    // placeBody see just two values.
    const QString mode = m_container.read(projectViewModeProvider(m_projectId)) == kProjectBoardMode ? kProjectBoardMode
                                                                                                     : kProjectListMode;
    const bool board = mode == kProjectBoardMode;
    static_cast<ProjectContentColumn*>(m_scaffold->parentWidget())->setLimited(!board);

    const std::optional<QColor> color = parseEntityColor(project.color());
    m_colorBar->setVisible(color.has_value());
    if (color)
        static_cast<ProjectColorBar*>(m_colorBar)->setColor(*color);
    if (m_title->text() != project.name())
        m_title->setText(project.name());
    m_toggle->setViewMode(mode);

    const QList<Task> open = m_container.read(projectTasksProvider(m_projectId));
    const int notes = m_container.read(projectNoteCountsProvider).value(m_projectId, 0);
    const ContentTab tab = m_container.read(contentTabProvider({project.defaultTab(), m_key}));

    // The toolbar: sort options on the Tasks tab and on the board, the completed count on the Tasks tab only.
    const bool showSort = tab == ContentTab::tasks || board;
    std::optional<qint64> completed;
    if (tab == ContentTab::tasks) {
        const AsyncValue<TaskCounts> counts = m_container.read(projectProgressCountsProvider(m_projectId));
        // Until the server's counts arrive this is the number of completed tasks loaded so far,
        // which can be lower than the real total.
        completed = counts.hasValue() ? qint64(counts.value().completed)
                                      : qint64(m_container.read(completedProjectTasksProvider(m_projectId)).size());
    }
    // The sort option is fixed when the toolbar is built, so it is replaced when that changes, for
    // example on going from Tasks to Notes in list mode. Otherwise only the count is updated and
    // the widget keeps its state.
    if (!m_toolbar || m_toolbarShowsSort != showSort) {
        TaskListViewOptions::Config config;
        config.listKey = m_key;
        config.showSort = showSort;
        config.completedCount = completed;
        config.projectId = m_projectId;
        config.onAddSection = [this](const QString& projectId) { showAddSectionDialog(m_container, this, projectId); };
        auto* fresh = new TaskListViewOptions(m_container, std::move(config));
        if (m_toolbar) {
            m_column->replaceWidget(m_toolbar, fresh);
            m_toolbar->deleteLater();
        } else {
            // Index 1 is the place between the header at 0 and the tabs; later toolbars take over
            // the same place through replaceWidget.
            m_column->insertWidget(1, fresh);
        }
        m_toolbar = fresh;
        m_toolbarShowsSort = showSort;
    } else {
        m_toolbar->setCompletedCount(completed);
    }

    QPointer<ProjectScreen> self(this);
    m_tabs->setConfig({.screenKey = m_key,
                       .taskCount = int(open.size()),
                       .noteCount = notes,
                       .defaultTab = project.defaultTab(),
                       .onDefaultTabChanged = [self](const QString& defaultTab) {
                           if (!self)
                               return;
                           detach(self->m_container.read(projectMutationsProvider.notifier())
                                      .setDefaultTab(self->m_projectId, defaultTab),
                                  QStringLiteral("[ProjectScreen]"));
                       }});
    // The board has no tabs and always shows tasks, even if the Notes tab was last chosen; that
    // choice applies again in list mode.
    m_tabs->setVisible(!board);

    applySelectionKind();

    placeBody(mode);
    const bool showNotes = !board && tab == ContentTab::notes;
    m_bodyStack->setCurrentWidget(showNotes ? m_notes : static_cast<QWidget*>(m_body.data()));
    // Comes after the body switch, because collect uses the stack's current widget to decide
    // whether to search notes or tasks.
    m_find->refresh();
}

// Keeps the body while the mode stays the same, so ordinary data changes do not cost it its scroll
// position or other view state. A mode change, or a return from a state page, builds a new one.
void ProjectScreen::placeBody(const QString& mode) {
    if (m_body && m_bodyMode == mode)
        return;
    if (m_body) {
        m_bodyStack->removeWidget(m_body);
        m_body->deleteLater();
    }
    const BodyFactory& make = mode == kProjectBoardMode ? m_factories.board : m_factories.list;
    // Made without a parent; adding it to the stack below gives it its owner.
    m_body = make(m_container, m_projectId, m_key, nullptr);
    // A task opens through the router while the detail panel is not docked.
    if (auto* list = qobject_cast<ProjectListView*>(m_body))
        list->setNavigator(m_navigator);
    else if (auto* board = qobject_cast<ProjectBoardView*>(m_body))
        board->setNavigator(m_navigator);
    m_bodyMode = mode;
    m_bodyStack->addWidget(m_body);
    connect(m_body, &ProjectBodyView::itemsChanged, this, [this] { m_find->refresh(); });
    // marksChanged reports only later changes, so a new body is given the current marks by hand.
    m_body->setFindMarks(m_find->marks());
}

QWidget* ProjectScreen::notesPage() const {
    return m_notes;
}

// The null checks cover the time before buildContent, when the find can already ask.
bool ProjectScreen::notesShown() const {
    return m_page == Page::content && m_bodyStack && m_notes && m_bodyStack->currentWidget() == m_notes;
}

// Matches the bulk actions and the "select all" ids to what is being selected. With no selection
// under this key the tasks are assumed. It needs m_notes and m_scaffold, so callers outside
// showContent check the scaffold first.
void ProjectScreen::applySelectionKind() {
    const ListSelections& selections = m_container.read(listSelectionsProvider);
    const auto it = selections.constFind(m_key);
    const bool notes = it != selections.constEnd() && it->itemKind == m_notes->group()->selectionKind();
    // Actions are replaced only when the kind changes, while the ids below are set on each call
    // because the lists may have changed.
    if (m_selectingNotes != notes) {
        m_selectingNotes = notes;
        m_scaffold->setActions(notes ? m_notes->group()->bulkActions() : bulkActionItems(m_container, this, m_key));
    }
    if (notes) {
        m_scaffold->setAllIds(m_notes->group()->selectionIds());
        return;
    }
    // Only open tasks are offered to "select all"; completed ones shown in the list are not in
    // this set.
    QStringList ids;
    for (const Task& t : m_container.read(projectTasksProvider(m_projectId)))
        ids << t.id();
    m_scaffold->setAllIds(ids);
}

// Searches only the body in front, so matches in a hidden tab are neither counted nor stepped
// through.
FindItems ProjectScreen::collect(const QString& query) const {
    if (m_page != Page::content)
        return {};
    if (notesShown())
        return m_notes->findItems(query);
    return m_body ? m_body->findItems(query) : FindItems();
}

} // namespace korvella
