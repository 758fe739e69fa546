/*
 * Builds the habits page as one keyed list whose rows are made again from three providers. A
 * provider change goes through scheduleRebuild to a single rebuild in a later turn of the event
 * loop, and rebuild picks loading, error or data and hands the model a full new row list. The
 * delegates turn rows into widgets, while the "Add a habit" and empty-state rows carry their own
 * maker. Drops on the zones between habits come back to dropHabit, which starts the reorder as a
 * detached task. The delegates must be installed before the first rebuild, which the constructor
 * sees to.
 */
#include "features/habits/habits_screen.h"

#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "data/sync/sync_providers.h"
#include "features/habits/habit_drag.h"
#include "features/habits/habit_editor.h"
#include "features/habits/habit_list_row.h"
#include "features/habits/habit_mutations.h"
#include "features/habits/habit_providers.h"
#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/frames/page_header.h"
#include "shared/components/frames/page_scroll_registry.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/list/pull_to_refresh.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/components/page_states/loading_placeholder.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace korvella {

namespace {

const QString kHabitsScreenTag = QStringLiteral("[HabitsScreen]");
constexpr char32_t kAddHabitGlyph = 0xF537;
constexpr char32_t kHabitsEmptyGlyph = 0xEEDD;

// Centres its one child at no more than the page's content width.
class HabitsCentredColumn : public QWidget {
public:
    explicit HabitsCentredColumn(QWidget* child, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_child(child) {
        child->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        // A page 1000 px wide gives a column of 720 at x = 140. One of 600 px is under the limit,
        // so the column takes the full width at x = 0.
        const int w = std::min(width(), HabitsScreen::maxContentWidth);
        m_child->setGeometry((width() - w) / 2, 0, w, height());
    }

private:
    QWidget* m_child;
};

// Both parameters are taken by value because the task runs detached. The coroutine frame then owns
// the ids and a share of the mutations object, so the write can finish after the page has gone.
QCoro::Task<> runHabitsReorder(std::shared_ptr<HabitMutations> mutations, QStringList ids) {
    // A failure puts the list back and shows its toast (the write does); the page shows nothing of its own.
    auto reordering = mutations->reorder(std::move(ids));
    co_await reordering;
}

} // namespace

// ---- AddHabitRow -------------------------------------------------------------------------------------------

AddHabitRow::AddHabitRow(std::function<void()> onPressed, QWidget* parent)
    : PressableControl(
          [onPressed = std::move(onPressed)] {
              // The feedback comes first, so the press is felt before the editor opens. An empty
              // onPressed still gives the feedback.
              selectionFeedback();
              if (onPressed)
                  onPressed();
          },
          parent) {
    setObjectName(QStringLiteral("addHabitRow"));
    setAccessibleName(QStringLiteral("Add a habit"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(sizeHint().height());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AddHabitRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    // The half pixels put the 1 px outline on whole pixels, where antialiasing would otherwise
    // smear it over two. At the hinted height of 56 the box runs from 4.5 to 51.5.
    const QRectF box = QRectF(rect()).adjusted(20.5, 4.5, -20.5, -4.5);
    p.setPen(QPen(hovered() ? withOpacity(accentColor, 0.6) : colors.border, 1));
    p.setBrush(hovered() ? withOpacity(accentColor, 0.06) : QColor(Qt::transparent));
    p.drawRoundedRect(box, 12, 12);
    const bool rtl = isRightToLeft();
    const QRectF icon(rtl ? box.right() - 16 - 20 : box.left() + 16, box.center().y() - 10, 20, 20);
    IconPainter::paint(p, icon, kAddHabitGlyph, 20, accentColor);
    // The text keeps 10 px from the icon and 16 px from the far edge of the box, mirrored for
    // right-to-left. In a row 300 px wide the box spans 20.5 to 279.5, the icon 36.5 to 56.5 and
    // the text starts at 66.5 with a width of 197.
    const QRectF text = rtl ? QRectF(box.left() + 16, box.top(), icon.left() - 10 - box.left() - 16, box.height())
                            : QRectF(icon.right() + 10, box.top(), box.right() - 16 - icon.right() - 10, box.height());
    paintOneLine(p, text, TextStyle::make(14, 600), QStringLiteral("Add a habit"), accentColor);
    if (keyboardFocus())
        paintFocusRing(p, box, 12);
}

// ---- HabitsHeaderRow ---------------------------------------------------------------------------------------

HabitsHeaderRow::HabitsHeaderRow(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("habitsHeaderRow"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Creates the first PageHeader. The size methods and resizeEvent use m_header without a null
    // check, so this call has to stay in the constructor.
    setCounts(0, 0);
}

// Takes new counts by replacing the whole PageHeader, as its fields are given at construction.
// Equal counts return early, so binding the same row again costs nothing. The test for m_header
// lets the very first call through.
void HabitsHeaderRow::setCounts(int done, int total) {
    if (m_header && done == m_done && total == m_total)
        return;
    m_done = done;
    m_total = total;
    PageHeader::Fields fields;
    fields.title = QStringLiteral("Habits");
    // With no active habits the counts stay unset, so the header gets no pill. pillText follows
    // the same rule.
    if (total > 0) {
        fields.doneCount = done;
        fields.totalCount = total;
    }
    fields.insets = QMargins(20, 12, 20, 14);
    if (m_header) {
        // deleteLater leaves the old header alive until control returns to the event loop. Without
        // hide it would be painted together with the new one until then.
        m_header->hide();
        m_header->deleteLater();
    }
    m_header = new PageHeader(std::move(fields), this);
    // No resize event comes for a mere swap, so the new header must take the current size here.
    // Later changes of size arrive through resizeEvent, since no layout manages this child.
    m_header->setGeometry(rect());
    m_header->show();
    // The new header may want another size than the old one, so the parent has to ask for the
    // hints again.
    updateGeometry();
}

QString HabitsHeaderRow::pillText() const {
    // Counts of 2 and 5 give "2 of 5", and a total of 0 gives an empty string.
    if (m_total <= 0)
        return {};
    return QString::number(m_done) + QStringLiteral(" of ") + QString::number(m_total);
}

QSize HabitsHeaderRow::sizeHint() const {
    return m_header->sizeHint();
}

int HabitsHeaderRow::heightForWidth(int width) const {
    return m_header->heightForWidth(width);
}

void HabitsHeaderRow::resizeEvent(QResizeEvent*) {
    m_header->setGeometry(0, 0, width(), height());
}

// ---- HabitsScreen ------------------------------------------------------------------------------------------

bool HabitsScreenRow::sameContent(const HabitsScreenRow& other) const {
    // Compares the shown data and leaves out `make`, since std::function has no equality between
    // two callables. A row that differs only in its maker counts as unchanged, so anything that
    // must refresh a row has to be in one of these fields.
    return kind == other.kind && key == other.key && index == other.index && height == other.height &&
           habit == other.habit && done == other.done && total == other.total;
}

HabitsScreen::HabitsScreen(ProviderContainer& container, RouteNavigator* navigator, HabitEditorOpener openEditor,
                           QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_openEditor(std::move(openEditor))
    , m_stack(new BodyStateStack)
    , m_list(new VirtualListView)
    , m_model(new HabitsScreenModel(this)) {
    setObjectName(QStringLiteral("habitsScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new HabitsCentredColumn(m_stack));

    // The view and the delegates are set before any rows exist, so the first rows already find a
    // way to make their widgets.
    m_model->setView(m_list);
    installDelegates();
    m_list->setModel(m_model);
    m_list->setAccessibleName(QStringLiteral("Habits"));
    m_stack->setDataWidget(m_list);
    container.read(activeScrollControllerProvider)->track(m_list, this);
    m_pull = new PullToRefresh(
        m_list, [this] { detach(m_container.read(globalRefreshProvider)(), kHabitsScreenTag); }, this);

    // Listening starts before the first read, so a change that comes in between still leads to a
    // rebuild. The first build then runs at once, and the page has its body state when the
    // constructor returns.
    rebuildOn(habitsProvider);
    rebuildOn(activeHabitsProvider);
    rebuildOn(completedTodayCountProvider);
    rebuild();
}

HabitsScreen::~HabitsScreen() {
    // Ends the subscriptions while all other members still exist. The QPointer in the listeners is
    // not yet null at this point, so it alone would not stop a late notification from reaching a
    // page being torn down.
    m_watches.clear();
}

// The new value is ignored, as rebuild reads all it needs from the container. A change thus only
// marks the page as out of date.
template <class P> void HabitsScreen::rebuildOn(const P& provider) {
    QPointer<HabitsScreen> self(this);
    m_watches.push_back(m_container.listen(provider, [self](const auto&) {
        if (self)
            self->scheduleRebuild();
    }));
}

QWidget* HabitsScreen::bodyWidget() const {
    return m_stack->currentWidget();
}

void HabitsScreen::addHabit() {
    // The callback for the saved habit is left empty: the page takes its habits from the
    // providers, so a new one shows up through a rebuild.
    if (m_openEditor)
        m_openEditor(m_container, this, std::nullopt, {});
    else
        openHabitEditor(m_container, this, std::nullopt);
}

void HabitsScreen::openHabit(const QString& habitId) {
    if (m_navigator && !habitId.isEmpty())
        m_navigator->push(habitPagePath(habitId));
}

// Slots count the gaps between habits: with three habits, slot 0 is above the first and slot 3
// below the last. m_habits is not touched here, since only rebuild assigns it.
void HabitsScreen::dropHabit(const Habit& habit, qsizetype slot) {
    // No ids means there is no order to write, so the drop ends without feedback or a write.
    const std::optional<QStringList> ids = habitIdsAfterDrop(m_habits, habit.id(), slot);
    if (!ids)
        return;
    selectionFeedback();
    // shared_from_this gives the task its own share of the notifier, which would otherwise be held
    // by the container alone as far as this call goes.
    auto mutations = std::static_pointer_cast<HabitMutations>(
        m_container.read(habitMutationsProvider.notifier()).shared_from_this());
    detach(runHabitsReorder(std::move(mutations), *ids), kHabitsScreenTag);
}

void HabitsScreen::installDelegates() {
    QPointer<HabitsScreen> self(this);
    // The delegates capture the container by reference and the navigator as a plain pointer, so
    // both must outlive the model. There are no delegates for the slot and fill kinds, because
    // those rows bring their own `make`.
    ProviderContainer& container = m_container;
    RouteNavigator* navigator = m_navigator;
    m_model->setDelegate(int(HabitsScreenRowKind::header),
                         {.create = [](QWidget* parent) -> QWidget* { return new HabitsHeaderRow(parent); },
                          .bind =
                              [](QWidget* w, const HabitsScreenRow& item) {
                                  static_cast<HabitsHeaderRow*>(w)->setCounts(item.done, item.total);
                              }});
    m_model->setDelegate(int(HabitsScreenRowKind::habit),
                         {.create = [&container, navigator](QWidget* parent) -> QWidget* {
                              return new HabitListRow(container, navigator, parent);
                          },
                          .bind =
                              [](QWidget* w, const HabitsScreenRow& item) {
                                  if (item.habit)
                                      static_cast<HabitListRow*>(w)->setHabit(*item.habit, item.index);
                              }});
    m_model->setDelegate(
        int(HabitsScreenRowKind::zone),
        {.create = [&container](QWidget* parent) -> QWidget* { return new HabitDropZone(container, parent); },
         .bind =
             [self](QWidget* w, const HabitsScreenRow& item) {
                 auto* zone = static_cast<HabitDropZone*>(w);
                 zone->setIndex(item.index);
                 // Set again at each bind, because a zone's slot can change while its widget
                 // stays. The slot is copied into the callback, and the weak pointer turns a drop
                 // after the page's end into nothing.
                 zone->setOnDrop([self, slot = item.index](const Habit& habit) {
                     if (self)
                         self->dropHabit(habit, slot);
                 });
             }});
    m_model->setDelegate(int(HabitsScreenRowKind::spacer), {.create = [](QWidget* parent) -> QWidget* {
                                                                auto* w = new QWidget(parent);
                                                                // The gaps are empty, so mouse events pass through
                                                                // them to the widget beneath.
                                                                w->setAttribute(Qt::WA_TransparentForMouseEvents);
                                                                return w;
                                                            },
                                                            .bind = {}});
}

// Merges several changes into one pass: when all three providers report in the same turn, the
// first sets the flag and the other two return here.
void HabitsScreen::scheduleRebuild() {
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    // With `this` as context the timer dies with the page. The flag is tested again because
    // rebuildNow may have run in the meantime, and then there is nothing left to do.
    QTimer::singleShot(0, this, [this] {
        if (m_rebuildPending)
            rebuild();
    });
}

void HabitsScreen::rebuildNow() {
    rebuild();
}

void HabitsScreen::showLoading() {
    m_stack->showLoading([] {
        auto* placeholder = new LoadingPlaceholder(QStringLiteral("Habits"), {}, 5);
        placeholder->setObjectName(QStringLiteral("habitsLoading"));
        return placeholder;
    });
}

void HabitsScreen::showError(std::exception_ptr error) {
    ProviderContainer* container = &m_container;
    // Retry only invalidates the provider. The page hears of that through its own subscription and
    // rebuilds from the new state, and the callback holds the container, not the page.
    const auto retry = [container] { container->invalidate(habitsProvider); };
    m_stack->showError(error, retry, QStringLiteral("habitsErrorView"));
}

void HabitsScreen::rebuild() {
    // Cleared before anything is read and before the early returns, so that a change reported
    // during this pass can schedule another one.
    m_rebuildPending = false;
    const auto& state = m_container.read(habitsProvider);
    // A list loaded once stays on screen when a later read fails; a list never loaded shows the error.
    if (state.hasError() && !state.hasValue() && !state.isLoading()) {
        showError(state.error());
        return;
    }
    // A reload keeps the rows it found until its answer comes.
    if (state.isLoading() && state.hasValue() && m_stack->state() == BodyState::data)
        return;
    // Left over here are a first load and a reload while the rows are not on screen, such as a
    // retry from the error view.
    if (!state.hasValue() || state.isLoading()) {
        showLoading();
        return;
    }
    m_habits = m_container.read(activeHabitsProvider);
    const int done = m_container.read(completedTodayCountProvider);
    QPointer<HabitsScreen> self(this);

    QVector<HabitsScreenRow> rows;
    // Room for the fixed rows and for a habit and a zone per habit. Three habits make 11 rows
    // (header, add, gap, first zone, six, end) in a reserve of 12.
    rows.reserve(6 + 2 * m_habits.size());
    HabitsScreenRow header;
    header.kind = HabitsScreenRowKind::header;
    header.key = QStringLiteral("page:header");
    header.done = done;
    header.total = int(m_habits.size());
    rows.append(std::move(header));

    HabitsScreenRow add;
    add.kind = HabitsScreenRowKind::slot;
    add.key = QStringLiteral("slot:add");
    // The maker is kept in the row and may be called later, so it and the press handler hold the
    // page weakly.
    add.make = [self]() -> QWidget* {
        return new AddHabitRow([self] {
            if (self)
                self->addHabit();
        });
    };
    rows.append(std::move(add));
    HabitsScreenRow gap;
    gap.kind = HabitsScreenRowKind::spacer;
    gap.key = QStringLiteral("page:gap");
    gap.height = 8;
    rows.append(std::move(gap));

    if (m_habits.isEmpty()) {
        HabitsScreenRow fill;
        fill.kind = HabitsScreenRowKind::fill;
        fill.key = QStringLiteral("page:empty");
        fill.height = 240;
        fill.make = []() -> QWidget* {
            auto* empty =
                new EmptyState({.icon = kHabitsEmptyGlyph,
                                .title = QStringLiteral("No habits yet"),
                                .subtitle = QStringLiteral("Tap \"Add a habit\" to start building a daily streak.")});
            empty->setObjectName(QStringLiteral("habitsEmptyState"));
            return empty;
        };
        rows.append(std::move(fill));
    } else {
        // A zone is keyed by the habit above it, not by its slot, so it travels with that habit in
        // the diff. Habits a and b give "zone:" (slot 0), a, "zone:a" (slot 1), b, "zone:b" (slot
        // 2). After a reorder the keys stay and only the index differs, which sameContent notices.
        const auto zone = [](const QString& after, int slot) {
            HabitsScreenRow z;
            z.kind = HabitsScreenRowKind::zone;
            z.key = QStringLiteral("zone:") + after;
            z.index = slot;
            return z;
        };
        rows.append(zone(QString(), 0));
        for (int i = 0; i < m_habits.size(); ++i) {
            HabitsScreenRow row;
            row.kind = HabitsScreenRowKind::habit;
            row.key = m_habits[i].id(); // ids hold no ':', so they never meet the other keys
            row.index = i;
            row.habit = m_habits[i];
            rows.append(std::move(row));
            rows.append(zone(m_habits[i].id(), i + 1));
        }
    }
    HabitsScreenRow end;
    end.kind = HabitsScreenRowKind::spacer;
    end.key = QStringLiteral("page:end");
    end.height = bottomSpace;
    rows.append(std::move(end));

    // The rows go in before the list is shown, so coming from loading or error the page does not
    // flash an outdated list.
    m_model->setItems(std::move(rows));
    if (m_stack->state() != BodyState::data)
        m_stack->showData();
}

} // namespace korvella
