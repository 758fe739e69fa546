#include "features/tasks/view_options_menu.h"

#include "core/log/log.h"
#include "core/state/watch.h"
#include "features/tasks/priority_views.h"
#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/menus/menu_separator.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace korvella {

namespace {

constexpr char32_t kTuneGlyph = 0xE683;
constexpr char32_t kViewOptionsMenuCheckGlyph = 0xE156;
constexpr char32_t kCompletedGlyph = 0xE15A;
constexpr char32_t kFilterGlyph = 0xE280;
constexpr char32_t kManualGlyph = 0xE207;
constexpr char32_t kDueGlyph = 0xE122;
constexpr char32_t kPriorityGlyph = 0xE28E;
constexpr char32_t kNameGlyph = 0xE5D3;
constexpr char32_t kCreatedGlyph = 0xE556;
constexpr char32_t kViewOptionsMenuAddGlyph = 0xE047;
const QColor kShownGreen{0x7A, 0x85, 0x60};

struct SortRow {
    TaskSortOption option;
    ViewOptionsAction action;
    const char* label;
    const char* description;
    char32_t glyph;
};

const SortRow kSortRows[] = {
    {TaskSortOption::manual, ViewOptionsAction::sortManual, "Manual", "Custom order", kManualGlyph},
    {TaskSortOption::dueDate, ViewOptionsAction::sortDueDate, "Due Date", "Earliest first", kDueGlyph},
    {TaskSortOption::dueDateDesc, ViewOptionsAction::sortDueDateDesc, "Due Date", "Latest first", kDueGlyph},
    {TaskSortOption::priority, ViewOptionsAction::sortPriority, "Priority", "High to low", kPriorityGlyph},
    {TaskSortOption::priorityAsc, ViewOptionsAction::sortPriorityAsc, "Priority", "Low to high", kPriorityGlyph},
    {TaskSortOption::alphabetical, ViewOptionsAction::sortAlphabetical, "Name", "A to Z", kNameGlyph},
    {TaskSortOption::alphabeticalDesc, ViewOptionsAction::sortAlphabeticalDesc, "Name", "Z to A", kNameGlyph},
    {TaskSortOption::dateCreated, ViewOptionsAction::sortDateCreated, "Created", "Newest first", kCreatedGlyph},
    {TaskSortOption::dateCreatedAsc, ViewOptionsAction::sortDateCreatedAsc, "Created", "Oldest first", kCreatedGlyph},
};

struct FilterRow {
    TaskPriorityFilter filter;
    ViewOptionsAction action;
    TaskPriority priority;
};

const FilterRow kFilterRows[] = {
    {TaskPriorityFilter::all, ViewOptionsAction::priorityAll, TaskPriority::none},
    {TaskPriorityFilter::high, ViewOptionsAction::priorityHigh, TaskPriority::high},
    {TaskPriorityFilter::medium, ViewOptionsAction::priorityMedium, TaskPriority::medium},
    {TaskPriorityFilter::low, ViewOptionsAction::priorityLow, TaskPriority::low},
};

ViewOptionsEntry divider() {
    return {.kind = ViewOptionsEntry::Kind::divider};
}

ViewOptionsEntry heading(const char* text) {
    return {.kind = ViewOptionsEntry::Kind::heading, .label = QString::fromLatin1(text)};
}

// One line of the popup; a heading is not choosable.
class MenuLine : public PressableControl {
public:
    MenuLine(ViewOptionsEntry entry, std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent)
        , m_entry(std::move(entry)) {
        const bool isHeading = m_entry.kind == ViewOptionsEntry::Kind::heading;
        setFixedHeight(isHeading ? 26 : (m_entry.description.isEmpty() ? 34 : 44));
        setAccessibleName(m_entry.label);
        if (isHeading) {
            setFocusPolicy(Qt::NoFocus);
            setAttribute(Qt::WA_TransparentForMouseEvents);
        } else {
            setCursor(Qt::PointingHandCursor);
        }
    }
    const ViewOptionsEntry& entry() const { return m_entry; }
    void press() { activate(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        if (m_entry.kind == ViewOptionsEntry::Kind::heading) {
            p.setFont(TextStyle::make(11, 600, 0.8).font());
            p.setPen(colors.textTertiary);
            p.drawText(QRectF(16, 0, width() - 32, height()), Qt::AlignBottom | Qt::AlignLeft, m_entry.label);
            return;
        }
        const QRectF box = QRectF(rect()).adjusted(4, 1, -4, -1);
        if (hovered() || keyboardFocus()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(colors.textPrimary, 0.05));
            p.drawRoundedRect(box, 8, 8);
        }
        const QColor ink = m_entry.color.value_or(colors.textPrimary);
        const QRectF lead(16, 0, 18, height());
        if (m_entry.dot) {
            p.setPen(Qt::NoPen);
            p.setBrush(*m_entry.dot);
            p.drawEllipse(QRectF(lead.center().x() - 5, lead.center().y() - 5, 10, 10));
        } else if (m_entry.glyph) {
            IconPainter::paint(p, lead, m_entry.glyph, 17, m_entry.color.value_or(colors.textSecondary));
        }
        const double textLeft = 44;
        const double textRight = width() - (m_entry.checked ? 40 : 16);
        p.setFont(TextStyle::make(13, m_entry.semibold ? 600 : 400).font());
        p.setPen(ink);
        if (m_entry.description.isEmpty()) {
            p.drawText(QRectF(textLeft, 0, textRight - textLeft, height()), Qt::AlignVCenter | Qt::AlignLeft,
                       m_entry.label);
        } else {
            p.drawText(QRectF(textLeft, 5, textRight - textLeft, 19), Qt::AlignVCenter | Qt::AlignLeft, m_entry.label);
            p.setFont(TextStyle::make(11.5, 400).font());
            p.setPen(colors.textTertiary);
            p.drawText(QRectF(textLeft, 23, textRight - textLeft, 16), Qt::AlignVCenter | Qt::AlignLeft,
                       m_entry.description);
        }
        if (m_entry.checked)
            IconPainter::paint(p, QRectF(width() - 34, 0, 18, height()), kViewOptionsMenuCheckGlyph, 16, ink);
        if (keyboardFocus())
            paintFocusRing(p, box, 8);
    }

private:
    ViewOptionsEntry m_entry;
};

} // namespace

TaskSortOption sortPairOf(TaskSortOption option) {
    switch (option) {
    case TaskSortOption::manual:
        return TaskSortOption::manual;
    case TaskSortOption::dueDate:
        return TaskSortOption::dueDateDesc;
    case TaskSortOption::dueDateDesc:
        return TaskSortOption::dueDate;
    case TaskSortOption::priority:
        return TaskSortOption::priorityAsc;
    case TaskSortOption::priorityAsc:
        return TaskSortOption::priority;
    case TaskSortOption::alphabetical:
        return TaskSortOption::alphabeticalDesc;
    case TaskSortOption::alphabeticalDesc:
        return TaskSortOption::alphabetical;
    case TaskSortOption::dateCreated:
        return TaskSortOption::dateCreatedAsc;
    case TaskSortOption::dateCreatedAsc:
        return TaskSortOption::dateCreated;
    }
    return option;
}

QList<ViewOptionsEntry> viewOptionsEntries(const ViewOptionsState& state) {
    QList<ViewOptionsEntry> out;
    out << ViewOptionsEntry{.action = ViewOptionsAction::toggleCompleted,
                            .label = showCompletedLabel(state.completedCount),
                            .glyph = kCompletedGlyph,
                            .color = state.showCompleted ? std::optional<QColor>(kShownGreen) : std::nullopt,
                            .semibold = state.showCompleted,
                            .checked = state.showCompleted};
    out << divider() << heading("FILTER BY PRIORITY");
    for (const FilterRow& row : kFilterRows) {
        const bool current = row.filter == state.filter;
        ViewOptionsEntry e{.action = row.action};
        if (row.filter == TaskPriorityFilter::all) {
            e.label = QStringLiteral("All Priorities");
            e.glyph = kFilterGlyph;
            if (current)
                e.color = accentColor;
        } else {
            e.label = priorityName(row.priority) + QStringLiteral(" Priority");
            e.dot = priorityColor(row.priority);
            if (current)
                e.color = priorityColor(row.priority);
        }
        e.semibold = current;
        e.checked = current;
        out << e;
    }
    if (state.showSort) {
        out << divider() << heading("SORT BY");
        for (std::size_t i = 0; i < std::size(kSortRows); ++i) {
            const SortRow& row = kSortRows[i];
            // A divider after "Manual" and between the pairs.
            if (i == 1 || (i > 1 && i % 2 == 1))
                out << divider();
            const bool current = row.option == state.sort;
            const bool highlighted = current || sortPairOf(state.sort) == row.option;
            out << ViewOptionsEntry{.action = row.action,
                                    .label = QString::fromLatin1(row.label),
                                    .description = QString::fromLatin1(row.description),
                                    .glyph = row.glyph,
                                    .color = highlighted ? std::optional<QColor>(accentColor) : std::nullopt,
                                    .semibold = highlighted,
                                    .checked = current};
        }
    }
    if (state.canAddSection)
        out << divider()
            << ViewOptionsEntry{.action = ViewOptionsAction::addSection,
                                .label = QStringLiteral("Add section"),
                                .glyph = kViewOptionsMenuAddGlyph};
    return out;
}

void applyViewOptionsAction(ProviderContainer& container, const QString& listKey, ViewOptionsAction action,
                            const std::function<void()>& onAddSection) {
    switch (action) {
    case ViewOptionsAction::toggleCompleted:
        return toggleShowCompleted(container, listKey);
    case ViewOptionsAction::addSection:
        if (onAddSection)
            onAddSection();
        return;
    case ViewOptionsAction::priorityAll:
        return setTaskPriorityFilter(container, listKey, TaskPriorityFilter::all);
    case ViewOptionsAction::priorityHigh:
        return setTaskPriorityFilter(container, listKey, TaskPriorityFilter::high);
    case ViewOptionsAction::priorityMedium:
        return setTaskPriorityFilter(container, listKey, TaskPriorityFilter::medium);
    case ViewOptionsAction::priorityLow:
        return setTaskPriorityFilter(container, listKey, TaskPriorityFilter::low);
    default:
        break;
    }
    for (const SortRow& row : kSortRows)
        if (row.action == action)
            return setTaskSort(container, listKey, row.option);
}

// ---- ViewOptionsMenuList ---------------------------------------------------------------------------------

ViewOptionsMenuList::ViewOptionsMenuList(const ViewOptionsState& state, std::function<void(ViewOptionsAction)> onChosen,
                                         QWidget* parent)
    : QWidget(parent)
    , m_entries(viewOptionsEntries(state)) {
    setObjectName(QStringLiteral("viewOptionsMenu"));
    setFixedWidth(240);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(0);
    auto chosen = std::make_shared<std::function<void(ViewOptionsAction)>>(std::move(onChosen));
    for (const ViewOptionsEntry& entry : m_entries) {
        if (entry.kind == ViewOptionsEntry::Kind::divider) {
            column->addWidget(new MenuSeparator(this));
            continue;
        }
        std::function<void()> press;
        if (entry.action)
            press = [chosen, action = *entry.action] {
                selectionFeedback();
                if (*chosen)
                    (*chosen)(action);
            };
        column->addWidget(new MenuLine(entry, std::move(press), this));
    }
}

bool ViewOptionsMenuList::choose(ViewOptionsAction action) {
    for (auto* line : findChildren<MenuLine*>())
        if (line->entry().action == action) {
            line->press();
            return true;
        }
    return false;
}

// ---- ViewOptionsMenu -------------------------------------------------------------------------------------

ViewOptionsMenu::ViewOptionsMenu(ProviderContainer& container, Config config, QWidget* parent)
    : PressableControl({}, parent)
    , m_container(container)
    , m_config(std::move(config)) {
    setObjectName(QStringLiteral("viewOptionsButton"));
    setAccessibleName(QStringLiteral("View options"));
    setToolTip(QStringLiteral("View options"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    setOnPressed([this] { open(); });
    const QString key = m_config.listKey;
    m_sortWatch = watch(container, taskSortProvider(key), this, [this](TaskSortOption sort) {
        m_sort = sort;
        update();
    });
    m_filterWatch = watch(container, taskPriorityFilterProvider(key), this, [this](TaskPriorityFilter filter) {
        m_filter = filter;
        update();
    });
    m_completedWatch =
        watch(container, showCompletedProvider.select([key](const QMap<QString, bool>& m) { return m.value(key); }),
              this, [this](bool shown) {
                  m_showCompleted = shown;
                  update();
              });
}

void ViewOptionsMenu::setCompletedCount(std::optional<qint64> count) {
    m_completedCount = count;
}

ViewOptionsState ViewOptionsMenu::state() const {
    return {m_sort, m_filter, m_showCompleted, m_completedCount, m_config.showSort, m_config.projectId.has_value()};
}

bool ViewOptionsMenu::hasNonDefault() const {
    return hasNonDefaultViewOptions(m_sort, m_filter, m_showCompleted);
}

Overlay* ViewOptionsMenu::open() {
    auto overlay = std::make_shared<QPointer<Overlay>>();
    // The pop-up lives in the window and can outlive this button: a choice reaches only a button still there.
    QPointer<ViewOptionsMenu> self = this;
    const Config config = m_config;
    auto* list = new ViewOptionsMenuList(state(), [overlay, self, config](ViewOptionsAction action) {
        // The menu goes first; the choice rebuilds the list behind it.
        if (*overlay)
            (*overlay)->close(int(action));
        if (!self)
            return;
        applyViewOptionsAction(self->m_container, config.listKey, action, [&config] {
            if (!config.projectId)
                return;
            if (config.onAddSection)
                config.onAddSection(*config.projectId);
            else
                logLine(QStringLiteral("[ViewOptions] Adding a section is not available yet"));
        });
    });
    *overlay = OverlayHost::of(this)->showPopup(list, this);
    return *overlay;
}

void ViewOptionsMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF box(rect());
    if (hovered() || pressed()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors.textSecondary, pressed() ? 0.16 : 0.08));
        p.drawEllipse(box);
    }
    const QRectF icon(box.center().x() - 10, box.center().y() - 10, 20, 20);
    IconPainter::paint(p, icon, kTuneGlyph, 20, colors.textSecondary);
    if (hasNonDefault()) {
        p.setPen(Qt::NoPen);
        p.setBrush(accentColor);
        p.drawEllipse(QRectF(icon.right() - 4, icon.top() - 2, 6, 6));
    }
    if (keyboardFocus())
        paintFocusRing(p, box, box.height() / 2);
}

} // namespace korvella
