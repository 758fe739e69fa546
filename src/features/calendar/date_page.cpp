/*
 * Builds a scrolling page of the entities a provider returns for one date, grouped by kind under
 * painted headers. The constructor lays out a fixed frame around an empty body and, for a segment
 * that parses as a date, subscribes to the provider. The first build and later notifications both
 * run rebuild, which reads the current value, picks the page state and replaces the whole body.
 * The free functions turn entities into ordered groups, texts and routes, and the row widgets
 * measure and paint themselves from those. Task rows and the selection scaffold are tied together
 * by one list key, and the scaffold is handed the ids of the task rows after each rebuild.
 */
#include "features/calendar/date_page.h"

#include "core/state/provider_container.h"
#include "features/calendar/calendar_time_format.h"
#include "features/calendar/date_page_providers.h"
#include "features/search/search_labels.h"
#include "features/tasks/task_bulk_action_items.h"
#include "shared/components/frames/detail_back_button.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/list/pull_to_refresh.h"
#include "shared/components/list/thin_scroll_bar.h"
#include "shared/components/page_states/hairline_divider.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/selection/multi_select_action_bar.h"
#include "shared/components/selection/selectable_list_item.h"
#include "shared/components/selection/selection_scaffold.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/entity_kinds.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace korvella {
namespace {

constexpr char32_t kDatePageIcon = 0xE122;
constexpr char32_t kDateTaskIcon = 0xE05B;
constexpr char32_t kDateCompletedIcon = 0xE159;
constexpr char32_t kDateNoteIcon = 0xF230;
constexpr char32_t kDatePersonIcon = 0xE497;
constexpr char32_t kDateOtherIcon = 0xE380;
// The content stops growing at this width; on wider windows the stretches on both sides of it
// share the rest, so a 1000-pixel page leaves 140 at each side.
constexpr int kDatePageMaxWidth = 720;
constexpr int kDateRowPadding = 8;
const QColor kDatePageIconColor{0xFF, 0x70, 0x43};
const QColor kDateCompletedColor{0x7A, 0x85, 0x60};

// Goes through the project's own strict parse first and changes to QDate only because QLocale and
// dayOfWeek work with that type.
std::optional<QDate> datePageDate(const QString& segment) {
    const std::optional<Date> day = Date::parse(segment);
    if (!day)
        return std::nullopt;
    return QDate(int(day->year()), day->month(), day->day());
}

// The kind's usual colour is set before the branches, so a branch names a colour only to replace
// it, as completed tasks do. The rank test comes after the kinds with their own icons, which
// leaves organization, project and area for it. A kind outside the ranking shows its raw type as
// the label.
DateEntityGroup dateGroupFor(const QString& type) {
    DateEntityGroup group{.type = type};
    group.color = entityKindColor(type);
    if (type == QLatin1String("task")) {
        group.label = QStringLiteral("Tasks Created");
        group.icon = kDateTaskIcon;
    } else if (type == QLatin1String("task_completed")) {
        group.label = QStringLiteral("Tasks Completed");
        group.icon = kDateCompletedIcon;
        group.color = kDateCompletedColor;
    } else if (type == QLatin1String("note")) {
        group.label = entityTypePluralLabel(type);
        group.icon = kDateNoteIcon;
        group.mirrored = true;
    } else if (type == QLatin1String("person")) {
        group.label = entityTypePluralLabel(type);
        group.icon = kDatePersonIcon;
    } else if (dateEntityRank(type) < 99) {
        group.label = entityTypePluralLabel(type);
        group.icon = entityTypeIcon(type);
    } else {
        group.label = type;
        group.icon = kDateOtherIcon;
    }
    return group;
}

} // namespace

// The rank is the position in the list, so moving an entry reorders the page. Since dateGroupFor
// reads a rank below 99 as a known kind, adding an entry here also gives that kind the shared
// label and icon.
int dateEntityRank(const QString& type) {
    static const QStringList order{QStringLiteral("task"),         QStringLiteral("task_completed"),
                                   QStringLiteral("note"),         QStringLiteral("person"),
                                   QStringLiteral("organization"), QStringLiteral("project"),
                                   QStringLiteral("area")};
    const qsizetype at = order.indexOf(type);
    return at < 0 ? 99 : int(at);
}

// Groups are first collected in order of appearance and then sorted. For note A, task B, note C
// the list is note (A, C), task (B); ranks 2 and 0 then put the task group first.
QList<DateEntityGroup> dateEntityGroups(const QList<DateEntity>& entities) {
    QList<DateEntityGroup> groups;
    for (const DateEntity& entity : entities) {
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const DateEntityGroup& g) { return g.type == entity.entityType(); });
        if (it == groups.end()) {
            groups << dateGroupFor(entity.entityType());
            // Appending can move the list's storage, which makes the iterator from the search
            // invalid, so it is taken again from the list before use.
            it = groups.end() - 1;
        }
        it->entities << entity;
    }
    // The sort has to be stable: unknown kinds all share rank 99 and would otherwise lose their
    // order of first appearance.
    std::stable_sort(groups.begin(), groups.end(), [](const DateEntityGroup& a, const DateEntityGroup& b) {
        return dateEntityRank(a.type) < dateEntityRank(b.type);
    });
    return groups;
}

QString datePageTitle(const QString& segment) {
    const std::optional<QDate> date = datePageDate(segment);
    if (!date)
        return segment;
    // The names are in English whatever the system locale is, in line with the page's other fixed
    // texts.
    const QLocale english(QLocale::English);
    return english.monthName(date->month(), QLocale::LongFormat) + QLatin1Char(' ') + QString::number(date->day()) +
           QStringLiteral(", ") + QString::number(date->year());
}

std::optional<QString> datePageWeekday(const QString& segment) {
    const std::optional<QDate> date = datePageDate(segment);
    if (!date)
        return std::nullopt;
    // QDate counts weekdays from 1 for Monday to 7 for Sunday, which is the numbering dayName
    // takes; 2025-03-01 gives 6, Saturday.
    return QLocale(QLocale::English).dayName(date->dayOfWeek(), QLocale::LongFormat);
}

QString dateEntityTimeText(const DateTime& createdAt) {
    const DateTime::Wall wall = createdAt.toLocal().wall();
    return clockText(wall.hour, wall.minute);
}

// A completed task is listed under a type of its own, but its id is looked up as a task, so both
// rows of a task created and completed on the same day lead to the same route.
std::optional<QString> dateEntityRoute(const QString& type, const QString& id) {
    return entityRoutePath(type == QLatin1String("task_completed") ? QStringLiteral("task") : type, id);
}

// ---- DatePageHeader -------------------------------------------------------------------------------

DatePageHeader::DatePageHeader(const QString& segment, QWidget* parent)
    : QWidget(parent)
    , m_title(datePageTitle(segment))
    , m_weekday(datePageWeekday(segment)) {
    setObjectName(QStringLiteral("datePageHeader"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize DatePageHeader::sizeHint() const {
    // The height is binding because the vertical size policy is fixed; the width is only a hint,
    // as the header expands.
    return {400, 88};
}

void DatePageHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = Theme::of(this);
    const QRectF iconBox(16, (height() - 48) / 2.0, 48, 48);
    IconPainter::paint(p, iconBox, kDatePageIcon, 40, kDatePageIconColor);
    // The text starts after the icon's 16 margin, its 48 box and another 16, and room keeps 16
    // free at the right edge.
    const int left = 80;
    const int room = width() - left - 16;
    const QFont titleFont = theme.text.headlineSmall.font();
    const QFontMetrics titleMetrics(titleFont);
    const QFont subFont = theme.text.bodyMedium.font();
    const QFontMetrics subMetrics(subFont);
    // Title and weekday are centred as one block. The 2-pixel gap counts only when there is a
    // weekday, so a title standing alone sits in the exact middle.
    const int block = titleMetrics.height() + (m_weekday ? subMetrics.height() + 2 : 0);
    int y = (height() - block) / 2;
    p.setFont(titleFont);
    p.setPen(theme.colors.textPrimary);
    p.drawText(QRect(left, y, room, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               titleMetrics.elidedText(m_title, Qt::ElideRight, room));
    y += titleMetrics.height() + 2;
    if (m_weekday) {
        p.setFont(subFont);
        p.setPen(theme.colors.textSecondary);
        p.drawText(QRect(left, y, room, subMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, *m_weekday);
    }
}

// ---- rows -----------------------------------------------------------------------------------------

DateEntityRow::DateEntityRow(DateEntity entity, QWidget* parent)
    : EventPressRow(parent)
    , m_entity(std::move(entity))
    , m_time(dateEntityTimeText(m_entity.createdAt())) {
    setObjectName(QStringLiteral("dateEntityRow"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Must agree with paintEvent, or the time line is cut off: 56 is the 48 left inset plus the 8 at
// the right, and the last 2 is the gap above the time. At width 400 the title wraps within 344. An
// empty title still counts as one line.
int DateEntityRow::heightForWidth(int width) const {
    const Theme& theme = Theme::of(this);
    const QFont title = theme.text.bodyLarge.font();
    const int lines = std::max<int>(1, int(agendaElidedLines(m_entity.title(), title, width - 56, 2).size()));
    return lines * QFontMetrics(title).lineSpacing() + QFontMetrics(theme.text.bodySmall.font()).lineSpacing() +
           2 * kDateRowPadding + 2;
}

QSize DateEntityRow::sizeHint() const {
    // Before the first layout the width may be 0, which would wrap the title to nothing, so 400
    // stands in for it.
    const int w = width() > 0 ? width() : 400;
    return {w, heightForWidth(w)};
}

void DateEntityRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const Theme& theme = Theme::of(this);
    const QFont title = theme.text.bodyLarge.font();
    const int step = QFontMetrics(title).lineSpacing();
    const int left = 48;
    const int room = width() - left - 8;
    int y = kDateRowPadding;
    p.setFont(title);
    p.setPen(theme.colors.textPrimary);
    for (const QString& line : agendaElidedLines(m_entity.title(), title, room, 2)) {
        p.drawText(QRect(left, y, room, step), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += step;
    }
    // Keeps the title's line free when there is no title, so the time lands where heightForWidth
    // reserved space for it.
    if (m_entity.title().isEmpty())
        y += step;
    const QFont small = theme.text.bodySmall.font();
    p.setFont(small);
    p.setPen(theme.colors.textSecondary);
    p.drawText(QRect(left, y + 2, room, QFontMetrics(small).lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, m_time);
}

DateEntityGroupHeader::DateEntityGroupHeader(DateEntityGroup group, QWidget* parent)
    : QWidget(parent)
    , m_group(std::move(group)) {
    setObjectName(QStringLiteral("dateEntityGroupHeader"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString DateEntityGroupHeader::countText() const {
    return QStringLiteral("(") + QString::number(m_group.entities.size()) + QStringLiteral(")");
}

void DateEntityGroupHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = Theme::of(this);
    // Flipping takes both the group's flag and a right-to-left layout; other icons are drawn the
    // same way in both directions.
    IconPainter::paint(p, QRectF(12, (height() - 24) / 2.0, 24, 24), m_group.icon, 20, m_group.color,
                       m_group.mirrored && layoutDirection() == Qt::RightToLeft);
    QFont label = theme.text.titleSmall.font();
    label.setBold(true);
    const QFontMetrics metrics(label);
    const QString count = QStringLiteral(" ") + countText();
    const int countWidth = QFontMetrics(theme.text.bodyMedium.font()).horizontalAdvance(count);
    // The count's width is taken off first, so a long label is elided and the count stays whole.
    // With width 320 and a count 24 wide, the label gets 320 - 48 - 8 - 24 = 240. The floor of 0
    // covers very narrow widgets.
    const int room = std::max(0, width() - 48 - 8 - countWidth);
    const QString text = metrics.elidedText(m_group.label, Qt::ElideRight, room);
    p.setFont(label);
    p.setPen(theme.colors.textPrimary);
    p.drawText(QRect(48, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    p.setFont(theme.text.bodyMedium.font());
    p.setPen(theme.colors.textSecondary);
    // The count follows the label as drawn, so the offset is measured on the elided text with the
    // bold font's metrics.
    p.drawText(QRect(48 + metrics.horizontalAdvance(text), 0, countWidth + 2, height()),
               Qt::AlignLeft | Qt::AlignVCenter, count);
}

// ---- DatePage -------------------------------------------------------------------------------------

DatePage::DatePage(ProviderContainer& container, RouteNavigator* navigator, QString dateSegment, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_segment(std::move(dateSegment))
    , m_listKey(QStringLiteral("date_") + m_segment)
    , m_valid(Date::parse(m_segment).has_value())
    , m_header(new DatePageHeader(m_segment)) {
    // The members built from m_segment rely on it being declared before them in the class, since
    // the constructor's argument has already been moved from by then.
    setObjectName(QStringLiteral("datePage"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* bar = new QWidget(this);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 8, 8);
    barRow->addWidget(new DetailBackButton({}, m_navigator, QStringLiteral("/tasks/today")));
    barRow->addStretch(1);
    root->addWidget(bar);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("datePageScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The page widget follows the viewport's width, so long titles wrap instead of running off
    // sideways, where there is no scroll bar to reach them.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBar(new ThinScrollBar(Qt::Vertical, m_scroll));
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget;
    auto* centring = new QHBoxLayout(page);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(page);
    content->setMaximumWidth(kDatePageMaxWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 24);
    column->setSpacing(0);
    // The header was created without a parent in the initialiser list; from here on the content
    // widget owns it.
    m_header->setParent(content);
    column->addWidget(m_header);
    column->addWidget(new HairlineDivider(0, 0, content));
    m_body = new QWidget(content);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 8, 0, 0);
    m_bodyLayout->setSpacing(0);
    column->addWidget(m_body, 1);
    centring->addStretch(0);
    centring->addWidget(content, 1);
    centring->addStretch(0);
    m_scroll->setWidget(page);
    // The area fills its widget's background on setWidget; the page's own shows through instead.
    page->setAutoFillBackground(false);

    // Has to exist before the first rebuild, which hands it the task ids on every path. The bulk
    // actions get the same list key as the rows, so they work on the same selection.
    m_scaffold =
        new SelectionScaffold(container, m_listKey, bulkActionItems(container, this, m_listKey), {}, m_scroll, this);
    root->addWidget(m_scaffold, 1);

    // With an invalid segment the provider is never listened to or read, and there is nothing to
    // pull for.
    if (m_valid) {
        m_pull = new PullToRefresh(
            m_scroll, [this] { retry(); }, this);
        // The callback holds a guarded pointer, so a notification that outlives the page finds
        // null and does nothing.
        QPointer<DatePage> self(this);
        m_watches.push_back(container.listen(dateEntitiesProvider(m_segment), [self](const auto&) {
            if (self)
                self->rebuild();
        }));
    }
    // Fills the body from the provider's present value instead of waiting for a notification; it
    // needs the body layout and the scaffold made above.
    rebuild();
}

DatePage::~DatePage() {
    // The guarded pointer is still set while this destructor runs, so the subscriptions are ended
    // here, before the base class deletes the widgets that rebuild would touch.
    m_watches.clear();
}

QList<DateEntityGroupHeader*> DatePage::groupHeaders() const {
    return m_body->findChildren<DateEntityGroupHeader*>();
}

QList<DateEntityRow*> DatePage::rows() const {
    // The search is recursive, so rows wrapped for selection are found as well as those placed
    // directly in the body.
    return m_body->findChildren<DateEntityRow*>();
}

QString DatePage::messageText() const {
    // The label exists only in the failed, empty and not-a-date states; while loading or loaded
    // the text is empty.
    return m_message ? m_message->text() : QString();
}

// Pulling down has an effect only after a failure. Invalidating does not touch the widgets; the
// page changes when the subscription reports and rebuild runs.
void DatePage::retry() {
    if (!m_valid || m_state != State::failed)
        return;
    m_container.invalidate(dateEntitiesProvider(m_segment));
}

// Appends to the body, so rebuild must have emptied it first. The stretch after the label takes
// the leftover height and keeps the text near the top.
void DatePage::showMessage(const QString& text) {
    m_message = new QLabel(text, m_body);
    m_message->setObjectName(QStringLiteral("datePageMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setContentsMargins(24, 48, 24, 48);
    QPalette palette = m_message->palette();
    palette.setColor(QPalette::WindowText, AppColors::of(this).textSecondary);
    m_message->setPalette(palette);
    m_message->setFont(Theme::of(this).text.bodyLarge.font());
    m_bodyLayout->addWidget(m_message);
    m_bodyLayout->addStretch(1);
}

// Does nothing without a navigator or for a kind that has no route, so a tap on such a row is
// simply ignored.
void DatePage::openEntity(const DateEntity& entity) {
    if (!m_navigator)
        return;
    if (const std::optional<QString> route = dateEntityRoute(entity.entityType(), entity.entityId()))
        m_navigator->push(*route);
}

void DatePage::rebuild() {
    // A layout does not own the widgets in it, so item and widget are disposed of separately.
    // Widgets go through deleteLater because a rebuild can start inside a handler of one of them,
    // and are hidden at once so they don't show among the new ones. Stretches have no widget.
    while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The old label is now waiting for deletion, so the pointer is dropped before messageText can
    // read it.
    m_message = nullptr;
    // Stays empty in all states but loaded, which clears the scaffold's ids when the rows
    // disappear.
    QStringList taskIds;
    if (!m_valid) {
        m_state = State::notADate;
        showMessage(QStringLiteral("\"") + m_segment +
                    QStringLiteral("\" is not a date. Date pages take a date "
                                   "written as year-month-day, like 2025-03-01."));
        m_scaffold->setAllIds(taskIds);
        return;
    }
    const AsyncValue<DateEntitiesResponse> value = m_container.read(dateEntitiesProvider(m_segment));
    // Loading is tested first, so a missing value in the next branch means the request ended
    // without an answer; an answer with no entities is a separate state.
    if (value.isLoading()) {
        m_state = State::loading;
        auto* holder = new QWidget(m_body);
        auto* centre = new QHBoxLayout(holder);
        centre->setContentsMargins(0, 48, 0, 48);
        centre->addStretch(1);
        centre->addWidget(new LoadingSpinner(32, 2.5, std::nullopt, holder));
        centre->addStretch(1);
        m_bodyLayout->addWidget(holder);
        m_bodyLayout->addStretch(1);
    } else if (!value.valuePtr()) {
        m_state = State::failed;
        showMessage(QStringLiteral("Could not load items for this date. Pull down to retry."));
    } else if (value.valuePtr()->entities().isEmpty()) {
        m_state = State::empty;
        showMessage(QStringLiteral("Nothing was created on this date."));
    } else {
        m_state = State::loaded;
        for (const DateEntityGroup& group : dateEntityGroups(value.valuePtr()->entities())) {
            m_bodyLayout->addWidget(new DateEntityGroupHeader(group, m_body));
            for (const DateEntity& entity : group.entities) {
                // Created without a parent because the two paths below place it differently:
                // straight into the body, or inside a selectable item.
                auto* row = new DateEntityRow(entity);
                QPointer<DatePage> self(this);
                // The entity is captured by value, since the groups live only as long as this loop
                // while the row can be tapped much later.
                const auto open = [self, entity] {
                    if (self)
                        self->openEntity(entity);
                };
                // Only the type "task" can be selected. A completed task takes this plain path
                // too, although it opens a task's page, so its id is not added to the selectable
                // ones.
                if (entity.entityType() != QLatin1String("task")) {
                    row->setParent(m_body);
                    row->onTap = [open](QPoint) { open(); };
                    m_bodyLayout->addWidget(row);
                    continue;
                }
                taskIds << entity.entityId();
                // The row's handlers are set before the selectable item exists, so they share this
                // state: the item's callback overwrites it and the handlers read it at the moment
                // of the press. While it holds no tap handler, a tap opens the entity; otherwise
                // the tap goes to the selection.
                auto selection = std::make_shared<SelectableRowState>();
                row->onTap = [selection, open](QPoint) {
                    if (selection->onTap)
                        selection->onTap();
                    else
                        open();
                };
                row->onMenu = [selection](QPoint) {
                    if (selection->onLongPress)
                        selection->onLongPress();
                };
                auto* item = new SelectableListItem(
                    m_container, row, [selection](const SelectableRowState& state) { *selection = state; }, m_body);
                // The key must be the one given to the scaffold, or the row would take part in a
                // different selection.
                item->setItem(m_listKey, entity.entityId(), QStringLiteral("task"));
                m_bodyLayout->addWidget(item);
            }
        }
        m_bodyLayout->addStretch(1);
    }
    // Ids are passed in the order shown on the page, after the rows are in place.
    m_scaffold->setAllIds(taskIds);
}

} // namespace korvella
