/*
 * Shows the dates and items the user has hidden and lets each be restored. A load starts a
 * detached coroutine, which hands back either both lists or a single failure. Loads, their results
 * and restores all redraw through rebuild(), which picks the visible page from m_loading first,
 * then m_error, then the two lists. A restore takes its record out before the request starts, and
 * its coroutine touches the screen again only on failure. The coroutines hold the screen by
 * QPointer, as it can be destroyed while they wait.
 */
#include "features/memories/memories_manage_screen.h"

#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "features/memories/memory_card_elements.h"
#include "features/memories/memory_card_texts.h"
#include "features/memories/memory_providers.h"
#include "features/memories/memory_screen_parts.h"
#include "features/memories/memory_texts.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/list/pull_to_refresh.h"
#include "shared/components/list/thin_scroll_bar.h"
#include "shared/components/menus/dialog_text_button.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>

#include <stdexcept>

namespace korvella {
namespace {

constexpr char32_t kHiddenDateGlyph = 61485;
constexpr char32_t kNothingHiddenGlyph = 62625;
const QString kManageTag = QStringLiteral("[MemoriesManageScreen]");

} // namespace

// The screen's steps that wait for the server; each checks the screen is still there after its wait.
struct MemoriesManageSteps {
    // The generation is the value m_loadGeneration had when this load began. If load() runs again
    // during the wait and raises it from 3 to 4, the step holding 3 sees the difference and drops
    // its result, so an older answer can't replace a newer one.
    static QCoro::Task<> load(QPointer<MemoriesManageScreen> screen, int generation) {
        MemoryActionsNotifier& actions = screen->m_container.read(memoryActionsProvider.notifier());
        // Kept in the coroutine's frame so that the notifier stays alive through the waits,
        // whatever happens to its other owners.
        auto self = actions.shared_from_this();
        // Both asked at once; each is awaited to its end.
        auto datesTask = actions.getHiddenDates();
        auto itemsTask = actions.getSuppressions();
        // A failure is stored rather than thrown on, because leaving at the first one would skip
        // the wait for the items.
        std::exception_ptr failure;
        QList<HiddenDate> dates;
        QList<SuppressedItem> items;
        try {
            dates = co_await datesTask;
        } catch (...) {
            failure = std::current_exception();
        }
        try {
            items = co_await itemsTask;
        } catch (...) {
            // When both requests fail, the dates' failure is the one passed on.
            if (!failure)
                failure = std::current_exception();
        }
        // The null test has to come first, as the generation can't be read from a destroyed
        // screen.
        if (!screen || screen->m_loadGeneration != generation)
            co_return;
        // One failed list is enough for the error page; the other list is then dropped even if it
        // arrived.
        if (failure)
            screen->showLoadFailed(failure);
        else
            screen->showLoaded(std::move(dates), std::move(items));
    }

    // The date is already off the screen when this starts, so success needs no further step and
    // only the catch block changes the list.
    static QCoro::Task<> restoreDate(QPointer<MemoriesManageScreen> screen, HiddenDate date) {
        MemoryActionsNotifier& actions = screen->m_container.read(memoryActionsProvider.notifier());
        auto self = actions.shared_from_this();
        try {
            // A date without a key throws inside the try, so it takes the same path as a refused
            // request: log, put back, toast.
            const std::optional<QString> key = hiddenDateKey(date);
            if (!key)
                throw std::invalid_argument("not a day of the year: " + hiddenDateLabel(date).toStdString());
            auto restoring = actions.unhideDate(*key);
            co_await restoring;
        } catch (...) {
            // Logged before the screen is checked, so the failure is recorded even after the user
            // has left.
            logLine(QStringLiteral("[MemoriesManageScreen] restore failed: ") + errorText(std::current_exception()));
            if (!screen)
                co_return;
            // A reload that finished during the wait may have listed the date again; without this
            // test it would show twice.
            if (!screen->m_dates.contains(date))
                screen->m_dates.append(date);
            // If a load is under way this only keeps the spinner up, and showLoaded() then
            // replaces the whole list, including the date appended here.
            screen->rebuild();
            showErrorToast(screen->m_container, QStringLiteral("Couldn't restore that date. Try again."));
        }
    }

    // Works as restoreDate() does, but the server is told the item by its type and id together, so
    // no key has to be derived.
    static QCoro::Task<> restoreItem(QPointer<MemoriesManageScreen> screen, SuppressedItem item) {
        MemoryActionsNotifier& actions = screen->m_container.read(memoryActionsProvider.notifier());
        auto self = actions.shared_from_this();
        try {
            auto restoring = actions.restoreSuppressedItem(item.entityType(), item.entityId());
            co_await restoring;
        } catch (...) {
            logLine(QStringLiteral("[MemoriesManageScreen] restore failed: ") + errorText(std::current_exception()));
            if (!screen)
                co_return;
            // The record goes to the end of its section, not to its former place, unless a reload
            // has already brought it back.
            if (!screen->m_items.contains(item))
                screen->m_items.append(item);
            screen->rebuild();
            showErrorToast(screen->m_container, QStringLiteral("Couldn't restore that item. Try again."));
        }
    }
};

namespace {

const TextStyle kHiddenRowTitleStyle = TextStyle::make(14, 600, 0, 1.3);
const TextStyle kHiddenRowSubtitleStyle = TextStyle::make(12, 400, 0, 1.3);
constexpr int kHiddenRowHeight = 60;

QWidget* manageEmptyView() {
    return new LookingBackEmptyState(
        kNothingHiddenGlyph, QStringLiteral("Nothing hidden"),
        QStringLiteral(
            "When you hide a date or a memory from the Today card, it shows up here so you can bring it back."));
}

QWidget* manageErrorView(std::function<void()> retry) {
    return new LookingBackErrorState(QStringLiteral("Could not load your hidden items"),
                                     QStringLiteral("Come back in a moment to try again."), std::move(retry));
}

} // namespace

QString hiddenItemKindLabel(const QString& entityType) {
    if (entityType == QLatin1String("note"))
        return QStringLiteral("Note");
    if (entityType == QLatin1String("task"))
        return QStringLiteral("Task");
    if (entityType == QLatin1String("goal"))
        return QStringLiteral("Goal");
    return entityType;
}

QString hiddenItemTitle(const SuppressedItem& item) {
    // A missing title is treated like a blank one. Trimming serves the test alone: a title with
    // outer spaces is returned as it came.
    const QString title = item.title().value_or(QString());
    if (title.trimmed().isEmpty())
        return QStringLiteral("No longer available");
    return title;
}

// ---- HiddenItemRow --------------------------------------------------------------------------------------

HiddenItemRow::HiddenItemRow(char32_t icon, bool mirrored, QString title, QString subtitle,
                             std::function<void()> onRestore, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_mirrored(mirrored)
    , m_title(std::move(title))
    , m_subtitle(std::move(subtitle))
    , m_restore(new DialogTextButton(QStringLiteral("Restore"), std::nullopt, std::move(onRestore), this)) {
    // The members are read here because the title and subtitle parameters have been moved from.
    setAccessibleName(m_title + QStringLiteral(", ") + m_subtitle);
    m_restore->setObjectName(QStringLiteral("hiddenItemRestore"));
    // Every row has a button labelled "Restore", so the title is added to let a screen reader tell
    // them apart.
    m_restore->setAccessibleName(QStringLiteral("Restore ") + m_title);
    m_restore->setPaletteColor(&AppColors::textPrimary);
    // With a fixed vertical policy the layout keeps to the hint's height and can't stretch a row.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize HiddenItemRow::sizeHint() const {
    return {360, kHiddenRowHeight};
}

QSize HiddenItemRow::minimumSizeHint() const {
    return {160, kHiddenRowHeight};
}

void HiddenItemRow::resizeEvent(QResizeEvent*) {
    // The button is at least 72 by 36 and is placed by hand, centred vertically. In a 360 by 60
    // row at that least size it sits at x = 360 - 10 - 72 = 278 and y = (60 - 36) / 2 = 12.
    const QSize button = m_restore->sizeHint().expandedTo(QSize(72, 36));
    m_restore->setGeometry(width() - 10 - button.width(), (height() - button.height()) / 2, button.width(),
                           button.height());
}

void HiddenItemRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    // The half-pixel inset puts the 1 px border on pixel centres, so it is drawn sharp and isn't
    // cut at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(colors.border, 1));
    p.setBrush(colors.surface);
    p.drawRoundedRect(box, 14, 14);
    const QRectF iconBox(14, (height() - 20) / 2.0, 20, 20);
    IconPainter::paint(p, iconBox, m_icon, 16, colors.textTertiary, m_mirrored && layoutDirection() == Qt::RightToLeft);
    // The icon box ends at 14 + 20 = 34, so the text starts at 46.
    const double left = iconBox.right() + 12;
    // The text's end follows the button placed in resizeEvent(). With the button at 278 the text
    // may run to 270, which leaves 224 px.
    const double right = m_restore->x() - 8;
    // In a very narrow row the button can reach over the text's start; the width then stops at
    // zero instead of going negative.
    const double textWidth = std::max(0.0, right - left);
    const double titleHeight = kHiddenRowTitleStyle.lineHeight();
    const double subtitleHeight = kHiddenRowSubtitleStyle.lineHeight();
    // Centres both lines and the 2 px between them. Lines of 18 and 16 px in a 60 px row would
    // start at (60 - 18 - 16 - 2) / 2 = 12.
    const double top = (height() - titleHeight - subtitleHeight - 2) / 2;
    paintOneLine(p, QRectF(left, top, textWidth, titleHeight), kHiddenRowTitleStyle, m_title, colors.textPrimary);
    paintOneLine(p, QRectF(left, top + titleHeight + 2, textWidth, subtitleHeight), kHiddenRowSubtitleStyle, m_subtitle,
                 colors.textTertiary);
}

// ---- MemoriesManageScreen -------------------------------------------------------------------------------

MemoriesManageScreen::MemoriesManageScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator) {
    setObjectName(QStringLiteral("memoriesManageScreen"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(new MemoryScreenBar(navigator, QStringLiteral("/settings"), this));

    // Widgets and layouts made without a parent here are taken over by the screen's widget tree as
    // they are added.
    m_stack = new QStackedLayout;
    root->addLayout(m_stack, 1);
    m_loadingView = centredLoadingSpinner(28);
    m_loadingView->setObjectName(QStringLiteral("memoriesManageLoading"));
    m_stack->addWidget(m_loadingView);
    // This holder stays in the stack for good, while the error view inside it is replaced at each
    // failure.
    m_errorHolder = new QWidget;
    m_errorHolder->setObjectName(QStringLiteral("memoriesManageError"));
    auto* errorColumn = new QVBoxLayout(m_errorHolder);
    errorColumn->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_errorHolder);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("memoriesManageList"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBar(new ThinScrollBar(Qt::Vertical, m_scroll));
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(12, 0, 12, 0);
    m_column->setSpacing(0);
    auto* page = new MemoryCentredColumn(content, maxContentWidth);
    m_scroll->setWidget(page);
    // Must follow setWidget(), which turns the page's background fill on.
    page->setAutoFillBackground(false);
    m_stack->addWidget(m_scroll);
    m_pull = new PullToRefresh(
        m_scroll, [this] { load(); }, this);

    // Comes last because it calls rebuild() at once, which needs the stack and its loading page.
    load();
}

MemoriesManageScreen::~MemoriesManageScreen() = default;

QWidget* MemoriesManageScreen::body() const {
    return m_stack->currentWidget();
}

QList<HiddenItemRow*> MemoriesManageScreen::rows() const {
    QList<HiddenItemRow*> shown;
    // The column also holds headings and spacers. A spacer has no widget, and the cast turns that
    // and other widget types into null.
    for (int i = 0; i < m_column->count(); ++i)
        if (auto* row = qobject_cast<HiddenItemRow*>(m_column->itemAt(i)->widget()))
            shown.append(row);
    return shown;
}

void MemoriesManageScreen::load() {
    m_loading = true;
    // showLoaded() doesn't clear the error, so it has to go here; otherwise rebuild() would still
    // choose the error page after a good load.
    m_error = nullptr;
    // Raised before the new step starts, which makes the result of any load still waiting out of
    // date.
    ++m_loadGeneration;
    rebuild();
    detach(MemoriesManageSteps::load(QPointer<MemoriesManageScreen>(this), m_loadGeneration), kManageTag);
}

void MemoriesManageScreen::showLoaded(QList<HiddenDate> dates, QList<SuppressedItem> items) {
    m_dates = std::move(dates);
    m_items = std::move(items);
    m_loading = false;
    rebuild();
}

void MemoriesManageScreen::showLoadFailed(std::exception_ptr error) {
    // The lists keep their former content, but rebuild() doesn't reach them while an error is set.
    m_error = error;
    m_loading = false;
    rebuild();
}

void MemoriesManageScreen::restoreDate(HiddenDate date) {
    selectionFeedback();
    // Removal comes before the step starts. A date without a key fails with no wait at all, and
    // its catch block must find the date gone to put it back.
    m_dates.removeAll(date);
    rebuild();
    detach(MemoriesManageSteps::restoreDate(QPointer<MemoriesManageScreen>(this), date), kManageTag);
}

void MemoriesManageScreen::restoreItem(SuppressedItem item) {
    selectionFeedback();
    m_items.removeAll(item);
    rebuild();
    detach(MemoriesManageSteps::restoreItem(QPointer<MemoriesManageScreen>(this), item), kManageTag);
}

void MemoriesManageScreen::rebuild() {
    // Loading wins over everything else. The old rows stay in the column behind the spinner, so
    // rows() still returns them.
    if (m_loading) {
        m_bodyState = BodyState::loading;
        m_stack->setCurrentWidget(m_loadingView);
        return;
    }
    if (m_error) {
        m_bodyState = BodyState::error;
        // An earlier view may remain from a past failure. It is hidden at once so that it takes no
        // room beside the new one, and deleted later in case its Retry is still running.
        if (m_errorView) {
            m_errorView->hide();
            m_errorView->deleteLater();
        }
        m_errorView = manageErrorView([this] { load(); });
        m_errorHolder->layout()->addWidget(m_errorView);
        m_stack->setCurrentWidget(m_errorHolder);
        return;
    }
    m_bodyState = BodyState::data;
    // A row's own Restore may have asked for this, so the old rows go once it has returned.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        // takeAt() hands over the layout item but leaves the widget a child of the page, so it is
        // hidden until its deletion. Spacers have no widget, and the item itself is deleted in
        // either case.
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    m_column->addWidget(new MemoryScreenHeading(QStringLiteral("Manage Looking Back"),
                                                QStringLiteral("Restore dates or items you\u2019ve hidden")));
    // One non-empty list is enough to leave this out; the page heading stays in both cases.
    if (m_dates.isEmpty() && m_items.isEmpty()) {
        QWidget* empty = manageEmptyView();
        empty->setObjectName(QStringLiteral("memoriesManageEmpty"));
        m_column->addWidget(empty);
    }
    const auto addRow = [this](HiddenItemRow* row) {
        m_column->addWidget(row);
        m_column->addSpacing(8);
    };
    if (!m_dates.isEmpty()) {
        m_column->addWidget(new MemorySectionHeading(QStringLiteral("Hidden dates")));
        // Each row's callback holds its own copy of the date, since pressing Restore changes the
        // list being walked here.
        for (const HiddenDate& date : m_dates)
            addRow(new HiddenItemRow(kHiddenDateGlyph, false, hiddenDateLabel(date),
                                     QStringLiteral("Hidden every year"), [this, date] { restoreDate(date); }));
    }
    if (!m_items.isEmpty()) {
        m_column->addWidget(new MemorySectionHeading(QStringLiteral("Hidden memories")));
        for (const SuppressedItem& item : m_items) {
            addRow(new HiddenItemRow(memoryKindIcon(item.entityType()), memoryKindIconMirrored(item.entityType()),
                                     hiddenItemTitle(item), hiddenItemKindLabel(item.entityType()),
                                     [this, item] { restoreItem(item); }));
        }
    }
    // Leaves room below the last row; the stretch after it takes up spare height, so a short list
    // stays at the top.
    m_column->addSpacing(80);
    m_column->addStretch(1);
    m_stack->setCurrentWidget(m_scroll);
}

} // namespace korvella
