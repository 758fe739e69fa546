/*
 * Shows one habit on a page of its own and lets the user edit, archive or delete it. The page
 * watches three providers and rebuilds on a change: a listed habit comes first, then a blank body
 * while its delete is pending, then the fallback copy with its loading, error and not-found
 * states. The habit found goes to the screen, which builds its sections once and afterwards pushes
 * newer copies into them. Archive and delete run as detached coroutines that use nothing of the
 * screen itself and leave the page after a successful write. Leaving sets a flag before it
 * navigates, so later provider changes find the page blank and keep it so.
 */
#include "features/habits/habit_detail_screen.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/connections/connections_section.h"
#include "features/habits/habit_detail_controls.h"
#include "features/habits/habit_detail_sections.h"
#include "features/habits/habit_display.h"
#include "features/habits/habit_editor.h"
#include "features/habits/habit_mutations.h"
#include "features/habits/habit_providers.h"
#include "shared/components/frames/detail_back_button.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/list/thin_scroll_bar.h"
#include "shared/components/menus/context_menu.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/components/page_states/error_state_view.h"
#include "shared/components/page_states/loading_placeholder.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/pending_delete.h"
#include "shared/utils/text_painting.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace korvella {

namespace {

constexpr int kHabitContentMaxWidth = 720;
constexpr char32_t kHabitEditGlyph = 0xF00D;
constexpr char32_t kHabitMenuGlyph = 0xE402;
constexpr char32_t kHabitArchiveGlyph = 0xEE82;
constexpr char32_t kHabitDeleteGlyph = 0xE1B9;
constexpr char32_t kHabitNotFoundGlyph = 0xEEDD;
const QString kHabitDetailTag = QStringLiteral("HabitDetailScreen");

// Shared ownership keeps the notifier alive while a detached write still runs on it. The cast
// relies on this provider's notifier being a HabitMutations.
std::shared_ptr<HabitMutations> habitScreenMutations(ProviderContainer& container) {
    return std::static_pointer_cast<HabitMutations>(
        container.read(habitMutationsProvider.notifier()).shared_from_this());
}

// The arguments come by value, so the coroutine frame owns them and the write can outlast the
// screen that started it.
QCoro::Task<> habitDetailArchiveWrite(std::shared_ptr<HabitMutations> mutations, QString habitId) {
    co_await mutations->archive(std::move(habitId));
}

QCoro::Task<> habitDetailDeleteWrite(std::shared_ptr<HabitMutations> mutations, QString habitId) {
    co_await mutations->deleteHabit(std::move(habitId));
}

// Leaves the page once the write is done. A failed write shows the error toast and the page stays; the writes
// have put the habit back by then.
QCoro::Task<> habitDetailLeaveAfter(QCoro::Task<> write, QPointer<QWidget> keeper, std::function<void()> leave) {
    // The failure is kept for after the catch, so success and failure both pass the keeper check
    // before touching any widget.
    std::exception_ptr failure;
    try {
        co_await write;
    } catch (const CancelledError&) {
        // A cancelled write is neither a success nor a failure here: it shows no toast and does
        // not leave the page.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // The keeper turns null when its widget dies during the wait. The page's leave handler
    // captures the page, and the page is the screen's parent and so the keeper; without this check
    // the handler could run on a destroyed page.
    if (!keeper)
        co_return;
    if (failure) {
        showMutationErrorToast(keeper, failure);
        co_return;
    }
    if (leave)
        leave();
}

// A small upper-case section label ("ACTIVITY", "REMINDERS").
class HabitDetailSectionLabel : public QWidget {
public:
    HabitDetailSectionLabel(QString text, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_text(std::move(text)) {
        setObjectName(m_text);
        setAccessibleName(m_text);
        // Rounded up, so a fractional line height does not cut the bottom of the text.
        setFixedHeight(int(std::ceil(style().lineHeight())));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintOneLine(p, QRectF(rect()), style(), m_text, AppColors::of(this).textSecondary);
    }

private:
    static TextStyle style() { return TextStyle::make(11, 700, 1.4); }
    QString m_text;
};

// The habit's icon in a 44 px square of its colour at 14 %, beside the title and the schedule.
class HabitDetailHeaderView : public QWidget {
public:
    explicit HabitDetailHeaderView(QWidget* parent = nullptr)
        : QWidget(parent) {
        setObjectName(QStringLiteral("habitDetailHeader"));
        // The title can wrap, so the height follows from the width, and the policy tells the
        // layout to ask for it.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void setHabit(const Habit& habit) {
        m_title = habit.title();
        m_schedule = habitScheduleLabel(habit);
        m_color = habitDisplayColor(habit);
        m_icon = habitDisplayIcon(habit);
        setAccessibleName(m_title + QStringLiteral(", ") + m_schedule);
        // A new title or schedule can change the height, while a new colour or icon changes only
        // the pixels, so both a new layout and a repaint are asked for.
        updateGeometry();
        update();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // The sum has to match what paintEvent draws: the wrapped title, a 4 px gap and one
        // schedule line. The icon square sets the floor, so a text block 40 px high still gives
        // 44.
        const double text = titleBlock().measure(textWidth(width)).height() + 4 + scheduleStyle().lineHeight();
        return int(std::ceil(std::max(44.0, text)));
    }
    QSize sizeHint() const override { return {480, heightForWidth(480)}; }
    QSize minimumSizeHint() const override { return {120, 44}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(m_color, 0.14));
        p.drawRoundedRect(QRectF(0, 0, 44, 44), 12, 12);
        IconPainter::paint(p, QRectF(0, 0, 44, 44), m_icon, 24, m_color);
        const double left = 44 + 14;
        const TextBlock title = titleBlock();
        // The title reports the height it took, so the schedule sits 4 px below its last line
        // however many lines it wrapped to.
        const double titleHeight = title.paint(p, QRectF(left, 0, textWidth(width()), height()), colors.textPrimary);
        paintOneLine(p, QRectF(left, titleHeight + 4, textWidth(width()), scheduleStyle().lineHeight()),
                     scheduleStyle(), m_schedule, colors.textSecondary);
    }

private:
    // The icon square and the 14 px gap come off the width: 480 leaves 422 for the text. The floor
    // of 40 keeps the wrap width positive in a very narrow widget, so 60 gives 40 and not 2.
    static double textWidth(int width) { return std::max(40.0, width - 44.0 - 14.0); }
    static TextStyle scheduleStyle() { return TextStyle::make(13, 500); }
    TextBlock titleBlock() const { return TextBlock{TextStyle::make(22, 700), m_title, Qt::AlignLeft, 3}; }

    QString m_title;
    QString m_schedule;
    QColor m_color;
    char32_t m_icon = kDefaultHabitIcon;
};

} // namespace

// ---- the screen ------------------------------------------------------------------------------------

HabitDetailScreen::HabitDetailScreen(ProviderContainer& container, RouteNavigator* navigator, Habit habit,
                                     QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_habit(std::move(habit)) {
    setObjectName(QStringLiteral("habitDetailScreen"));
    // The default handler captures the navigator and not the screen, so the copy held by a running
    // write can be called after the screen is gone. The page replaces it with its own through
    // setLeaveHandler.
    m_leave = [navigator] {
        if (!navigator)
            return;
        if (navigator->canPop())
            navigator->pop();
        else
            navigator->go(QStringLiteral("/habits"));
    };
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("habitDetailTopBar"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 8, 8);
    barRow->setSpacing(4);
    barRow->addWidget(new DetailBackButton({}, m_navigator, QStringLiteral("/habits")));
    barRow->addStretch(1);
    auto* edit = new IconButton(kHabitEditGlyph, 20, QSize(40, 40), QStringLiteral("Edit"), [this] { openEditor(); });
    edit->setObjectName(QStringLiteral("habitDetailEdit"));
    barRow->addWidget(edit);
    m_menu = new IconButton(kHabitMenuGlyph, 22, QSize(40, 40), QStringLiteral("More options"), [this] { openMenu(); });
    m_menu->setObjectName(QStringLiteral("habitDetailMenu"));
    barRow->addWidget(m_menu);
    root->addWidget(bar);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("habitDetailScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The page widget follows the viewport's width, which lets the sections wrap and the centring
    // below work without sideways scrolling.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBar(new ThinScrollBar(Qt::Vertical, m_scroll));
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget;
    auto* centring = new QHBoxLayout(page);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(page);
    content->setObjectName(QStringLiteral("habitDetailContent"));
    content->setMaximumWidth(kHabitContentMaxWidth);
    // The content takes the width first because it alone has a stretch factor. Once it reaches its
    // maximum the two side stretches share the rest: a viewport of 1000 px gives 720 to the
    // content and 140 to each side.
    centring->addStretch(0);
    centring->addWidget(content, 1);
    centring->addStretch(0);
    m_scroll->setWidget(page);
    // After setWidget, which turns it on: the screen paints the theme's background.
    page->setAutoFillBackground(false);
    root->addWidget(m_scroll, 1);

    // The column has to exist before the first addBlock, which appends to it.
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 32);
    m_column->setSpacing(0);

    m_header = new HabitDetailHeaderView;
    addBlock(m_header, 8);
    m_panel = new HabitTodayPanel(m_container, m_habit);
    addBlock(m_panel, 20);
    m_stats = new HabitStreakStats(m_container, m_habit);
    addBlock(m_stats, 16);
    addBlock(new HabitDetailSectionLabel(QStringLiteral("ACTIVITY")), 28);
    m_weekStrip = new HabitWeekStripSection(m_container, m_habit);
    // The wrapping block is kept as well as the strip, because hiding the block also removes the
    // 12 px gap above the strip.
    m_weekBlock = addBlock(m_weekStrip, 12);
    m_grid = new HabitHistoryGrid(m_container, m_habit);
    addBlock(m_grid, 16);
    addBlock(new HabitDetailSectionLabel(QStringLiteral("REMINDERS")), 28);
    m_reminders = new HabitRemindersSection(m_container, m_habit.id());
    addBlock(m_reminders, 12);
    m_checkins = new HabitCheckinsSection(m_container, m_habit);
    addBlock(m_checkins, 20);

    addBlock(new ConnectionsSection(m_container, m_navigator, EntityKey{QStringLiteral("habit"), m_habit.id()}), 28);
    m_column->addStretch(1);

    // The header is still empty and the week strip's visibility undecided up to here, so the first
    // habit goes through the same path as later ones.
    apply();
}

// Wraps a section with 20 px at the sides and its gap on top. The gap belongs to the wrapper, so a
// hidden block leaves no hole in the column; the wrapper is returned for callers that need to hide
// it.
QWidget* HabitDetailScreen::addBlock(QWidget* section, int gap) {
    auto* block = new QWidget;
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(20, gap, 20, 0);
    layout->setSpacing(0);
    layout->addWidget(section);
    m_column->addWidget(block);
    return block;
}

void HabitDetailScreen::setHabit(const Habit& habit) {
    // An equal copy stops here, which spares the check-ins section from throwing away its rows and
    // building them again for nothing.
    if (habit == m_habit)
        return;
    m_habit = habit;
    apply();
}

void HabitDetailScreen::apply() {
    // The field is a plain QWidget because the header's type is local to this source file; the
    // constructor puts nothing else in it, so the cast holds. Reminders and connections get no
    // update from here, as they were built from the habit's id alone.
    static_cast<HabitDetailHeaderView*>(m_header)->setHabit(m_habit);
    m_panel->setHabit(m_habit);
    m_stats->setHabit(m_habit);
    // A limit has no week strip: its days are not ticked off.
    m_weekBlock->setVisible(!habitIsAtMost(m_habit));
    m_weekStrip->setHabit(m_habit);
    m_grid->setHabit(m_habit);
    m_checkins->setHabit(m_habit);
}

bool HabitDetailScreen::showsWeekStrip() const {
    // isHidden tells whether the block itself was hidden, so the answer is right even before the
    // page is on screen, when isVisible would still be false.
    return !m_weekBlock->isHidden();
}

void HabitDetailScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::of(this).background);
}

void HabitDetailScreen::openEditor() {
    // The saved habit reaches the page through the list.
    openHabitEditor(m_container, this, m_habit);
}

void HabitDetailScreen::openMenu() {
    // The menu's corner lies at the button's lower edge, 200 px left of its right edge: for a
    // button 40 px wide that is x = -160 in the button's own coordinates, then mapped to the
    // screen.
    const QPoint at = m_menu->mapToGlobal(QPoint(m_menu->width() - 200, m_menu->height()));
    const QList<ContextMenuEntry> entries = {
        contextMenuItem(kHabitArchiveGlyph, QStringLiteral("Archive"), QStringLiteral("archive")),
        contextMenuItem(kHabitDeleteGlyph, QStringLiteral("Delete"), QStringLiteral("delete"), kHabitDangerColor,
                        kHabitDangerColor),
    };
    // An empty value means that no entry was chosen, and nothing happens.
    showContextMenuAt(this, at, entries, [this](std::optional<QString> value) {
        if (value)
            runMenuChoice(*value);
    });
}

void HabitDetailScreen::runMenuChoice(const QString& value) {
    // The texts must match the values given to the entries in openMenu. Any other value is
    // ignored.
    if (value == QLatin1String("archive"))
        archive();
    else if (value == QLatin1String("delete"))
        confirmDelete();
}

void HabitDetailScreen::archive() {
    // The page may swap this screen out while the write runs, so the toast and the leaving hang on
    // the parent. Without a parent the screen stands in for it.
    QWidget* keeper = parentWidget() ? parentWidget() : this;
    detach(habitDetailLeaveAfter(habitDetailArchiveWrite(habitScreenMutations(m_container), m_habit.id()),
                                 QPointer<QWidget>(keeper), m_leave),
           kHabitDetailTag);
}

void HabitDetailScreen::confirmDelete() {
    askChoice(this, QStringLiteral("Delete habit?"),
              QStringLiteral("This permanently removes the habit and all its check-in history."),
              {DialogChoice{QStringLiteral("Cancel"), QStringLiteral("cancel")},
               DialogChoice{QStringLiteral("Delete"), QStringLiteral("delete"), kHabitDangerColor}},
              [this](std::optional<QString> answer) {
                  // An empty answer never equals a text, so closing the dialog without a choice
                  // counts the same as Cancel.
                  if (answer == QStringLiteral("delete"))
                      deleteHabit();
              });
}

void HabitDetailScreen::deleteHabit() {
    // The page outlives this screen: while the delete runs it shows a blank page in its place.
    QWidget* keeper = parentWidget() ? parentWidget() : this;
    std::shared_ptr<HabitMutations> mutations = habitScreenMutations(m_container);
    const QString id = m_habit.id();
    // The write is handed over as a function, so it starts when runWithPendingDelete calls it and
    // not before. The lambda is no coroutine itself: it passes copies of its captures to one, so
    // the write does not depend on the lambda staying alive.
    std::function<QCoro::Task<>()> write = [mutations, id] { return habitDetailDeleteWrite(mutations, id); };
    detach(habitDetailLeaveAfter(runWithPendingDelete(m_container, id, std::move(write)), QPointer<QWidget>(keeper),
                                 m_leave),
           kHabitDetailTag);
}

// ---- the page --------------------------------------------------------------------------------------

HabitDetailPage::HabitDetailPage(ProviderContainer& container, RouteNavigator* navigator, QString habitId,
                                 QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_habitId(std::move(habitId))
    , m_root(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("habitDetailPage"));
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);
    // One handler serves the three watches. A call that comes while the constructor is still
    // subscribing is dropped, since the rebuild at its end reads the current values anyway.
    const auto changed = [this](const auto&) {
        if (m_ready)
            rebuild();
    };
    m_pending = watch(m_container, pendingDeleteIdsProvider, this, changed);
    m_listed = watch(m_container, habitDetailProvider(m_habitId), this, changed);
    m_fallback = watch(m_container, habitDetailFallbackProvider(m_habitId), this, changed);
    m_ready = true;
    rebuild();
}

void HabitDetailPage::rebuild() {
    // Checked before the providers: after leaving, the list or the fallback may still hold the
    // habit, and showing it again would flash the screen during the navigation.
    if (m_left) {
        showState(State::pendingDelete);
        return;
    }
    // The list comes before the pending deletes, so a habit that is in the list is shown even if
    // its id is still marked as pending.
    if (const std::optional<Habit> listed = m_container.read(habitDetailProvider(m_habitId))) {
        showScreen(*listed);
        return;
    }
    // Deleted from its own page: a blank page, never "Habit not found", while the delete runs.
    if (m_container.read(pendingDeleteIdsProvider).contains(m_habitId)) {
        showState(State::pendingDelete);
        return;
    }
    const AsyncValue<std::optional<Habit>> value = m_container.read(habitDetailFallbackProvider(m_habitId));
    // Two kinds of empty meet here. A null pointer means no value has arrived, while a value
    // holding an empty optional means the habit does not exist. Neither "found" nor "not found" is
    // taken from a value that is still reloading, so a stale empty answer does not show "Habit not
    // found".
    if (const std::optional<Habit>* found = value.valuePtr(); found && !value.isLoading()) {
        if (*found)
            showScreen(**found);
        else
            showState(State::notFound);
        return;
    }
    // Reached while loading or without a value. The current screen stays only if the old value
    // still holds a habit; an old empty answer goes on to the loading state.
    if (const std::optional<Habit>* kept = value.valuePtr(); kept && *kept && m_screen && m_state == State::habit)
        return; // a reload keeps the habit shown
    showState(value.hasError() ? State::error : State::loading);
}

void HabitDetailPage::showScreen(const Habit& habit) {
    // A screen already shown is updated in place, which keeps its scroll position and the folded
    // state of its sections.
    if (m_screen && m_state == State::habit) {
        m_screen->setHabit(habit);
        return;
    }
    dropBody();
    m_state = State::habit;
    m_screen = new HabitDetailScreen(m_container, m_navigator, habit, this);
    // Replaces the screen's default, so that leaving also marks this page as left.
    m_screen->setLeaveHandler([this] { leave(); });
    // The screen is the body too, so dropBody clears a screen and a state body the same way.
    m_body = m_screen.data();
    m_root->addWidget(m_screen);
    m_screen->show();
}

void HabitDetailPage::leave() {
    // Set and blanked before navigating, so a rebuild set off on the way out finds the flag.
    // Without a navigator the page simply stays blank.
    m_left = true;
    showState(State::pendingDelete);
    if (!m_navigator)
        return;
    if (m_navigator->canPop())
        m_navigator->pop();
    else
        m_navigator->go(QStringLiteral("/habits"));
}

void HabitDetailPage::dropBody() {
    // Later, not now: the change may come from inside the screen's own handler.
    if (m_body) {
        // Hidden at once, so the old body takes no room beside the new one until the event loop
        // deletes it.
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = nullptr;
    m_screen = nullptr;
}

void HabitDetailPage::showState(State state) {
    // The same state again keeps its widgets, so a spinner is not restarted by each provider
    // change. The body is tested too because m_state starts as loading with nothing built, and the
    // first loading call must still build.
    if (state == m_state && m_body && state != State::habit)
        return;
    dropBody();
    m_state = state;
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("habitDetailStateBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Used by the error and not-found states, whose bodies would otherwise offer no way back.
    const auto backBar = [this, column, body] {
        auto* bar = new QWidget(body);
        auto* row = new QHBoxLayout(bar);
        row->setContentsMargins(8, 8, 8, 8);
        row->addWidget(new DetailBackButton({}, m_navigator, QStringLiteral("/habits")));
        row->addStretch(1);
        column->addWidget(bar);
    };
    switch (state) {
    case State::loading:
        column->addWidget(new LoadingPlaceholder(QStringLiteral("Habit"), {}, 5, body), 1);
        break;
    case State::error: {
        backBar();
        const std::exception_ptr error = m_container.read(habitDetailFallbackProvider(m_habitId)).error();
        // Retry only invalidates the fallback provider; its new value comes back through the watch
        // and rebuild, which replaces this body.
        column->addWidget(
            new ErrorStateView(error, [this] { m_container.invalidate(habitDetailFallbackProvider(m_habitId)); }), 1);
        break;
    }
    case State::notFound:
        backBar();
        column->addWidget(new EmptyState({.icon = kHabitNotFoundGlyph,
                                          .title = QStringLiteral("Habit not found"),
                                          .subtitle = QStringLiteral("This habit may have been deleted"),
                                          .iconSize = 64}),
                          1);
        break;
    // The empty body is the blank page. A habit is shown by showScreen, so it adds nothing here
    // either.
    case State::pendingDelete:
    case State::habit:
        break;
    }
    m_body = body;
    m_root->addWidget(body);
    body->show();
}

void HabitDetailPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::of(this).background);
}

} // namespace korvella
