/*
 * Shows past memories as a scrolling timeline and keeps that view in step with a shared history
 * provider. A change in the provider queues one rebuild, which picks a loading, error, empty or
 * list page and, for the list, turns the items into heading, month, entry and footer rows. The
 * model hands those rows to widgets made by per-kind delegates. User actions travel the other way:
 * refresh, remove, clear and load-more call the notifier, and its new state returns through the
 * same rebuild. Server waits run as detached coroutines, so they may outlive the screen.
 */
#include "features/memories/memories_history_screen.h"

#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/memories/memory_card_elements.h"
#include "features/memories/memory_history_card.h"
#include "features/memories/memory_providers.h"
#include "features/memories/memory_screen_parts.h"
#include "shared/components/frames/page_scroll_registry.h"
#include "shared/components/list/pull_to_refresh.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/menus/dialog_text_button.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>

#include <cmath>

namespace korvella {
namespace {

const QString kHistoryTag = QStringLiteral("[MemoriesHistoryScreen]");
constexpr char32_t kHistoryEmptyGlyph = 63471;
// The side margin shared by the rail, the month text, the dates and the cards. They line up only
// because each computes its position from this one value.
constexpr int kHistorySide = 12;
const TextStyle kHistoryDividerStyle = TextStyle::make(11, 700, 1.0, 1.3);
const TextStyle kHistoryDateStyle = TextStyle::make(11, 700, 0.8, 1.3);

// Returns a plain reference that keeps nothing alive. A caller that uses the notifier across a
// wait must also hold its shared pointer, as the steps below do.
MemoriesHistoryNotifier& historyNotifier(ProviderContainer& container) {
    return container.read(memoriesHistoryProvider.notifier());
}

// The rail of the timeline, down the middle of the gutter.
void paintHistoryRail(QPainter& p, const QWidget* row, double top, double bottom) {
    // An empty or inverted span draws nothing, so callers needn't check their own heights.
    if (bottom <= top)
        return;
    const double x = kHistorySide + HistoryTimelineEntry::gutterWidth / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::of(row).border);
    // The bar is 1.5 wide and starts 0.75 left of x, which centres it on the gutter's middle, the
    // same x the entry dots use.
    p.drawRect(QRectF(x - 0.75, top, 1.5, bottom - top));
}

// The footer under the rows: room to scroll the last card up, with a small spinner while a page loads.
class HistoryListFooter final : public QWidget {
public:
    explicit HistoryListFooter(QWidget* parent)
        : QWidget(parent)
        , m_spinner(new LoadingSpinner(20, 2, std::nullopt, this)) {
        setObjectName(QStringLiteral("memoriesHistoryFooter"));
        m_spinner->setFixedSize(20, 20);
        m_spinner->hide();
    }
    // Places the spinner as well as showing it, since a bind without a size change brings no
    // resize event. In a row 480 wide it sits at x = (480 - 20) / 2 = 230.
    void bind(bool loadingMore) {
        m_spinner->setVisible(loadingMore);
        m_spinner->move((width() - 20) / 2, 16);
    }
    // isVisible() also depends on the ancestors, so this is false while the footer itself is
    // hidden, even if a page is loading.
    bool spinning() const { return m_spinner->isVisible(); }
    QSize sizeHint() const override { return {200, MemoriesHistoryScreen::footerHeight}; }

protected:
    void resizeEvent(QResizeEvent*) override { m_spinner->move((width() - 20) / 2, 16); }

private:
    LoadingSpinner* m_spinner;
};

} // namespace

// The screen's steps that wait for the server; each checks the screen is still there after its wait.
struct MemoriesHistorySteps {
    // The screen is dereferenced before the first wait, so callers must pass a live one. The id is
    // taken by value because the row and its memory may be gone by the time the server answers.
    static QCoro::Task<> remove(QPointer<MemoriesHistoryScreen> screen, QString memoryId) {
        MemoriesHistoryNotifier& history = historyNotifier(screen->m_container);
        // Holds a share of the notifier for the whole coroutine. Without it the notifier could be
        // destroyed during the wait while its own task is still running.
        auto self = history.shared_from_this();
        auto removing = history.remove(memoryId);
        const bool removed = co_await removing;
        // The pointer is tested again because the user may have left during the wait. A screen
        // that exists but is covered or hidden stays silent too, so the toast doesn't turn up over
        // something unrelated.
        if (!removed && screen && screen->isVisible())
            showErrorToast(screen->m_container, QStringLiteral("Couldn't remove that. Try again."));
    }

    // Follows the same order as remove(): use the screen, pin the notifier, wait, then test the
    // screen again before touching it.
    static QCoro::Task<> clearAll(QPointer<MemoriesHistoryScreen> screen) {
        MemoriesHistoryNotifier& history = historyNotifier(screen->m_container);
        auto self = history.shared_from_this();
        auto clearing = history.clearAll();
        const bool cleared = co_await clearing;
        if (!cleared && screen && screen->isVisible())
            showErrorToast(screen->m_container, QStringLiteral("Couldn't clear that just now. Try again."));
    }
};

// Only the footer's height is known without its content. The other kinds return nullopt, as their
// height depends on text, width or the card inside.
std::optional<int> MemoriesHistoryListRow::fixedHeight() const {
    if (kind == Kind::footer)
        return MemoriesHistoryScreen::footerHeight;
    return std::nullopt;
}

// loadingMore takes part so that a footer whose key is unchanged still counts as different when
// its spinner has to start or stop.
bool MemoriesHistoryListRow::sameContent(const MemoriesHistoryListRow& other) const {
    return kind == other.kind && key == other.key && timeline == other.timeline && loadingMore == other.loadingMore;
}

// ---- HistoryMonthDivider --------------------------------------------------------------------------------

HistoryMonthDivider::HistoryMonthDivider(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("historyMonthDivider"));
}

// The text is painted rather than held in a label, so it is also set as the accessible name.
// updateGeometry() is needed because m_first changes the size hint, and a reused widget may switch
// between the two heights.
void HistoryMonthDivider::bind(const HistoryTimelineRow& row) {
    m_text = historyMonthDividerText(row.month, row.year);
    m_first = row.first;
    setAccessibleName(m_text);
    updateGeometry();
    update();
}

QSize HistoryMonthDivider::sizeHint() const {
    // The first divider drops the 12 pixels above its text. With a line height of 14.3, for
    // example, the first is 0 + 15 + 8 = 23 high and later ones 12 + 15 + 8 = 35. paintEvent()
    // uses the same 12, so change both together.
    return {200, (m_first ? 0 : 12) + int(std::ceil(kHistoryDividerStyle.lineHeight())) + 8};
}

void HistoryMonthDivider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The rail spans the full height, so it joins the rails of the rows above and below without a
    // gap.
    paintHistoryRail(p, this, 0, height());
    const double top = m_first ? 0 : 12;
    const double left = kHistorySide + textLeft;
    paintOneLine(p, QRectF(left, top, std::max(0.0, width() - left - kHistorySide), kHistoryDividerStyle.lineHeight()),
                 kHistoryDividerStyle, m_text, AppColors::of(this).textFaint);
}

// ---- HistoryTimelineEntry -------------------------------------------------------------------------------

HistoryTimelineEntry::HistoryTimelineEntry(MemoryHistoryCard* card, QWidget* parent)
    : QWidget(parent)
    , m_card(card) {
    setObjectName(QStringLiteral("historyTimelineEntry"));
    // The entry becomes the card's parent and so its owner: the card is deleted along with the
    // entry.
    m_card->setParent(this);
}

// The card is bound before the layout step because its height depends on the memory and on whether
// it is expanded.
void HistoryTimelineEntry::bind(const Memory& memory, bool last, bool expanded) {
    m_dateText = historyEntryDateText(memory.localDate());
    m_last = last;
    m_card->bind(memory, expanded);
    // Lays out the card directly, since new content at an unchanged width triggers no resize
    // event. The null argument is fine only as long as the handler doesn't read its event.
    resizeEvent(nullptr);
    update();
}

int HistoryTimelineEntry::heightForWidth(int width) const {
    // Must stay the same formula as in resizeEvent(), or the row's height and the card's real
    // height drift apart. The clamp keeps a very narrow row from asking the card for a negative
    // width.
    const int cardWidth = std::max(0, width - kHistorySide * 2 - contentLeft);
    return dateRowHeight + cardGap + m_card->heightForWidth(cardWidth) + (m_last ? 0 : spaceAfter);
}

QSize HistoryTimelineEntry::sizeHint() const {
    // Before the first layout the width may be 0, which would measure the card at no width at all;
    // 480 stands in until a real width is known.
    const int w = width() > 0 ? width() : 480;
    return {w, heightForWidth(w)};
}

int HistoryTimelineEntry::railBottom() const {
    // Under the last card the rail stops, elsewhere it runs on through the gap to the next row.
    // QRect::bottom() is y + height - 1, hence the + 1: a card at y 30 with height 100 gives 129 +
    // 1 = 130.
    return m_last ? m_card->geometry().bottom() + 1 : height();
}

void HistoryTimelineEntry::resizeEvent(QResizeEvent*) {
    const int cardWidth = std::max(0, width() - kHistorySide * 2 - contentLeft);
    m_card->setGeometry(kHistorySide + contentLeft, dateRowHeight + cardGap, cardWidth,
                        m_card->heightForWidth(cardWidth));
}

void HistoryTimelineEntry::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    paintHistoryRail(p, this, 0, railBottom());
    const double centreX = kHistorySide + gutterWidth / 2.0;
    const double centreY = dateRowHeight / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(colors.textFaint);
    // Drawn after the rail so the dot covers it. Its centre is halfway down the date row, level
    // with the date text.
    p.drawEllipse(QPointF(centreX, centreY), 4, 4);
    const double left = kHistorySide + contentLeft;
    paintOneLine(p, QRectF(left, 0, std::max(0.0, width() - left - kHistorySide), dateRowHeight), kHistoryDateStyle,
                 m_dateText.toUpper(), colors.textTertiary);
}

// ---- MemoriesHistoryScreen ------------------------------------------------------------------------------

MemoriesHistoryScreen::MemoriesHistoryScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_list(new VirtualListView)
    , m_model(new MemoriesHistoryModel(this)) {
    setObjectName(QStringLiteral("memoriesHistoryScreen"));
    // Without a focus policy the screen couldn't take keyboard focus itself, and keyPressEvent()
    // needs that for the refresh keys.
    setFocusPolicy(Qt::StrongFocus);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_bar = new MemoryScreenBar(navigator, QStringLiteral("/tasks/today"), this);
    root->addWidget(m_bar);

    auto* body = new QWidget;
    m_stack = new QStackedLayout(body);
    root->addWidget(new MemoryCentredColumn(body, maxContentWidth), 1);
    m_loadingView = centredLoadingSpinner(28);
    m_loadingView->setObjectName(QStringLiteral("memoriesHistoryLoading"));
    m_stack->addWidget(m_loadingView);
    m_errorHolder = new QWidget;
    m_errorHolder->setObjectName(QStringLiteral("memoriesHistoryError"));
    (new QVBoxLayout(m_errorHolder))->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_errorHolder);

    m_listPage = m_list;
    m_list->setObjectName(QStringLiteral("memoriesHistoryList"));
    m_list->setAccessibleName(QStringLiteral("Looking Back"));
    m_model->setView(m_list);
    // Delegates go in before the model is attached and before rebuild() supplies rows, so a row
    // never arrives without a way to create its widget.
    installDelegates();
    m_list->setModel(m_model);
    m_stack->addWidget(m_list);
    container.read(activeScrollControllerProvider)->track(m_list, this);
    m_pull = new PullToRefresh(
        m_list, [this] { refresh(); }, this);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { maybeLoadMore(); });

    // The callback captures a guarded pointer instead of `this`, so a notification that arrives
    // once the screen is gone does nothing.
    QPointer<MemoriesHistoryScreen> self(this);
    m_watches.push_back(m_container.listen(memoriesHistoryProvider, [self](const auto&) {
        if (self)
            self->scheduleRebuild();
    }));
    // Fills the screen from the provider's current value at once rather than waiting for its next
    // change.
    rebuild();
}

MemoriesHistoryScreen::~MemoriesHistoryScreen() {
    // Runs before the members and child widgets are destroyed, so the watches are released while
    // the screen is still whole.
    m_watches.clear();
}

QWidget* MemoriesHistoryScreen::body() const {
    return m_stack->currentWidget();
}

DialogTextButton* MemoriesHistoryScreen::clearAllButton() const {
    // Null while the bar has no action, which is the case whenever there is nothing to clear.
    return qobject_cast<DialogTextButton*>(m_bar->action());
}

// The common path for the pull gesture, the keyboard and the error page's button. The task is
// detached; its outcome reaches the screen through the provider watch.
void MemoriesHistoryScreen::refresh() {
    detach(historyNotifier(m_container).refresh(), kHistoryTag);
}

void MemoriesHistoryScreen::askClearAll() {
    QPointer<MemoriesHistoryScreen> self(this);
    askChoice(this, QStringLiteral("Clear Looking Back?"),
              QStringLiteral("This permanently removes every past moment from this list. It won't change your "
                             "notes, tasks, or goals."),
              {DialogChoice{QStringLiteral("Cancel"), QStringLiteral("cancel"), std::nullopt, false},
               DialogChoice{QStringLiteral("Clear all"), QStringLiteral("clear"), warningRed, false}},
              [self](std::optional<QString> answer) {
                  // An empty optional also differs from "clear", so an answer without a choice
                  // counts as a cancel. The screen is tested first because it may have closed
                  // while the question was open.
                  if (!self || answer != QStringLiteral("clear"))
                      return;
                  selectionFeedback();
                  detach(MemoriesHistorySteps::clearAll(self), kHistoryTag);
              });
}

void MemoriesHistoryScreen::removeMemory(const Memory& memory) {
    selectionFeedback();
    // The id is copied into the coroutine here, so the reference to the memory isn't needed after
    // this call returns.
    detach(MemoriesHistorySteps::remove(QPointer<MemoriesHistoryScreen>(this), memory.id()), kHistoryTag);
}

void MemoriesHistoryScreen::keyPressEvent(QKeyEvent* event) {
    // Ctrl+R is tested separately because the platform's own refresh shortcut may be a different
    // key such as F5. That second test wants exactly Ctrl, so Ctrl+Shift+R isn't caught by it.
    if (event->matches(QKeySequence::Refresh) ||
        (event->key() == Qt::Key_R && event->modifiers() == Qt::ControlModifier)) {
        refresh();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Folds a burst of changes into one rebuild on the next pass of the event loop. It also keeps the
// widgets from being changed in the middle of the provider's notification.
void MemoriesHistoryScreen::scheduleRebuild() {
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    // The timer is bound to this screen, so it won't fire after destruction. The flag is checked
    // again because a direct rebuild in the meantime has already cleared it and done the work.
    QTimer::singleShot(0, this, [this] {
        if (m_rebuildPending)
            rebuild();
    });
}

void MemoriesHistoryScreen::rebuildNow() {
    rebuild();
}

void MemoriesHistoryScreen::showClearAll(bool shown) {
    // Returns early when the bar is already in the wanted state, so repeated rebuilds keep the
    // same button along with its focus and hover.
    if (shown == (m_bar->action() != nullptr))
        return;
    if (!shown) {
        m_bar->setAction(nullptr);
        return;
    }
    auto* clear = new DialogTextButton(QStringLiteral("Clear all"), std::nullopt, [this] { askClearAll(); });
    clear->setObjectName(QStringLiteral("memoriesClearAll"));
    clear->setPaletteColor(&AppColors::textSecondary);
    m_bar->setAction(clear);
}

// Chooses the page from the data first and the status second. Once there is a value it stays on
// screen, even if a later refresh is loading or has failed; the spinner and the error page appear
// only without one.
void MemoriesHistoryScreen::rebuild() {
    m_rebuildPending = false;
    const AsyncValue<MemoriesHistoryState>& value = m_container.read(memoriesHistoryProvider);
    const MemoriesHistoryState* data = value.valuePtr();
    showClearAll(data && !data->items().isEmpty());
    if (!data) {
        // An error that is being retried counts as loading, so pressing retry on the error page
        // brings back the spinner.
        if (value.hasError() && !value.isLoading()) {
            m_bodyState = BodyState::error;
            if (m_errorView) {
                // Hidden now so it doesn't show beside its successor, but deleted later, because
                // this rebuild could be running beneath a handler of that same view.
                m_errorView->hide();
                m_errorView->deleteLater();
            }
            m_errorView = new LookingBackErrorState(QStringLiteral("Could not load Looking Back"),
                                                    QStringLiteral("Pull down or come back in a moment to try again."),
                                                    [this] { refresh(); });
            m_errorHolder->layout()->addWidget(m_errorView);
            m_stack->setCurrentWidget(m_errorHolder);
        } else {
            m_bodyState = BodyState::loading;
            m_stack->setCurrentWidget(m_loadingView);
        }
        return;
    }
    if (data->items().isEmpty()) {
        m_bodyState = BodyState::empty;
        // Built on first need and then kept in the stack, unlike the error view, which is made
        // afresh each time.
        if (!m_emptyView) {
            m_emptyView = new LookingBackEmptyState(
                kHistoryEmptyGlyph, QStringLiteral("Your past moments will gather here"),
                QStringLiteral("As you keep notes, finish tasks, and reach goals, Looking Back will gently resurface "
                               "them on their anniversaries."));
            m_emptyView->setObjectName(QStringLiteral("memoriesHistoryEmpty"));
            m_stack->addWidget(m_emptyView);
        }
        m_stack->setCurrentWidget(m_emptyView);
        // Drops the old rows, so the list page doesn't hold on to memories that were removed or
        // cleared.
        m_model->setItems({});
        return;
    }
    m_bodyState = BodyState::list;
    QVector<MemoriesHistoryListRow> rows;
    // Leaves room for one divider per item plus the heading and footer: 3 items reserve 8 rows. It
    // is only a capacity, so fewer dividers do no harm.
    rows.reserve(data->items().size() * 2 + 2);
    MemoriesHistoryListRow heading;
    heading.kind = MemoriesHistoryListRow::Kind::heading;
    heading.key = QStringLiteral("heading:");
    rows.append(heading);
    QSet<QString> keys;
    const QList<HistoryTimelineRow> timeline = historyTimelineRows(data->items());
    for (qsizetype i = 0; i < timeline.size(); ++i) {
        MemoriesHistoryListRow row;
        row.timeline = timeline[i];
        if (timeline[i].kind == HistoryTimelineRow::Kind::monthDivider) {
            row.kind = MemoriesHistoryListRow::Kind::divider;
            const QString next =
                i + 1 < timeline.size() && timeline[i + 1].memory ? timeline[i + 1].memory->id() : QString();
            // The id of the memory that follows is part of the key, so two dividers for the same
            // month stay distinct. A divider before memory abc in May 2023 becomes
            // "month:2023-5:abc".
            row.key = QStringLiteral("month:%1-%2:%3").arg(timeline[i].year).arg(timeline[i].month).arg(next);
        } else {
            row.kind = MemoriesHistoryListRow::Kind::entry;
            // A timeline row that isn't a month divider must carry a memory; it is read here, and
            // again when the entry is bound, without a test.
            row.key = timeline[i].memory->id();
        }
        // Keys name rows; a repeated one (a server that sent an id twice) still gets a row of its own.
        for (int n = 2; keys.contains(row.key); ++n)
            row.key = row.key.section(QLatin1Char('#'), 0, 0) + QLatin1Char('#') + QString::number(n);
        keys.insert(row.key);
        rows.append(std::move(row));
    }
    MemoriesHistoryListRow footer;
    footer.kind = MemoriesHistoryListRow::Kind::footer;
    footer.key = QStringLiteral("footer:");
    footer.loadingMore = data->loadingMore();
    rows.append(footer);
    m_model->setItems(std::move(rows));
    m_stack->setCurrentWidget(m_list);
}

// Each kind pairs a create function with a bind function, and the static_casts rely on that: a
// widget must be bound only by the delegate of the kind that created it. The heading's bind is
// empty because its texts are fixed at creation.
void MemoriesHistoryScreen::installDelegates() {
    QPointer<MemoriesHistoryScreen> self(this);
    ProviderContainer& container = m_container;
    RouteNavigator* navigator = m_navigator;
    m_model->setDelegate(int(MemoriesHistoryListRow::Kind::heading),
                         {.create = [](QWidget* parent) -> QWidget* {
                              auto* holder = new QWidget(parent);
                              holder->setObjectName(QStringLiteral("memoriesHistoryHeading"));
                              auto* column = new QVBoxLayout(holder);
                              column->setContentsMargins(kHistorySide + 4, 0, kHistorySide, 0);
                              column->addWidget(new MemoryScreenHeading(QStringLiteral("Looking Back"),
                                                                        QStringLiteral("Moments from your past")));
                              return holder;
                          },
                          .bind = [](QWidget*, const MemoriesHistoryListRow&) {}});
    m_model->setDelegate(int(MemoriesHistoryListRow::Kind::divider),
                         {.create = [](QWidget* parent) -> QWidget* { return new HistoryMonthDivider(parent); },
                          .bind =
                              [](QWidget* widget, const MemoriesHistoryListRow& row) {
                                  static_cast<HistoryMonthDivider*>(widget)->bind(row.timeline);
                              }});
    m_model->setDelegate(int(MemoriesHistoryListRow::Kind::entry),
                         {.create = [self, &container, navigator](QWidget* parent) -> QWidget* {
                              MemoryHistoryCard::Callbacks callbacks;
                              // Cards call back through the guarded pointer, so a late action from
                              // one does nothing once the screen is gone.
                              callbacks.remove = [self](const Memory& memory) {
                                  if (self)
                                      self->removeMemory(memory);
                              };
                              callbacks.expandedChanged = [self](const QString& id, bool expanded) {
                                  if (!self)
                                      return;
                                  if (expanded)
                                      self->m_expanded.insert(id);
                                  else
                                      self->m_expanded.remove(id);
                              };
                              return new HistoryTimelineEntry(
                                  new MemoryHistoryCard(container, navigator, std::move(callbacks)), parent);
                          },
                          .bind =
                              [](QWidget* widget, const MemoriesHistoryListRow& row) {
                                  static_cast<HistoryTimelineEntry*>(widget)->bind(*row.timeline.memory,
                                                                                   row.timeline.last, row.expanded);
                              }});
    m_model->setDelegate(int(MemoriesHistoryListRow::Kind::footer),
                         {.create = [](QWidget* parent) -> QWidget* { return new HistoryListFooter(parent); },
                          .bind =
                              [](QWidget* widget, const MemoriesHistoryListRow& row) {
                                  static_cast<HistoryListFooter*>(widget)->bind(row.loadingMore);
                              }});
}

// Runs on each change of the scroll position, so the cheap refusals come first: no data yet, a
// page already on its way, or no cursor, meaning nothing further to fetch.
void MemoriesHistoryScreen::maybeLoadMore() {
    const AsyncValue<MemoriesHistoryState>& value = m_container.read(memoriesHistoryProvider);
    const MemoriesHistoryState* data = value.valuePtr();
    if (!data || data->loadingMore() || !data->nextCursor())
        return;
    const double maxOffset = m_list->verticalScrollBar()->maximum();
    // Loading starts before the end is reached. With a maximum of 2000 and a loadMoreDistance of
    // 500, say, it begins at offset 1500. In a list shorter than that distance the limit is
    // negative, so any scroll movement qualifies.
    if (m_list->scrollOffset() < maxOffset - loadMoreDistance)
        return;
    detach(historyNotifier(m_container).loadMore(), kHistoryTag);
}

} // namespace korvella
