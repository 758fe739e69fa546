#include "app/shell/sidebar_filters_section.h"

#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/filters/filter_editor_sheet.h"
#include "features/filters/filter_providers.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/sidebar/sidebar_add_button.h"
#include "shared/components/sidebar/sidebar_filter_row.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

namespace korvella {
namespace {

const QString kSidebarFiltersSource = QStringLiteral("[SidebarFilters]");
constexpr char32_t kFiltersExpanded = 0xE353;
constexpr char32_t kFiltersCollapsed = 0xE355;

// "Filters", the "+" and the chevron; a press beside the "+" flips the section.
class SidebarFiltersHeader : public PressableControl {
public:
    SidebarFiltersHeader(std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent) {
        setAccessibleName(QStringLiteral("Filters"));
        setObjectName(QStringLiteral("sidebarFiltersHeader"));
        setFixedHeight(28);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        if (hovered()) {
            QColor tint = colors.textPrimary;
            tint.setAlphaF(0.03);
            p.setPen(Qt::NoPen);
            p.setBrush(tint);
            p.drawRoundedRect(QRectF(rect()).adjusted(8, 0, -8, 0), 6, 6);
        }
        p.setFont(TextStyle::make(10.5, 700, 1.47, 1.2).font());
        p.setPen(colors.textTertiary);
        p.drawText(QRect(20, 0, width() - 80, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("Filters").toUpper());
    }
};

} // namespace

SavedFiltersSidebarSection::SavedFiltersSidebarSection(ProviderContainer& container, RouteNavigator* navigator,
                                                       QWidget* parent)
    : SidebarFiltersSection(parent)
    , m_container(container)
    , m_navigator(navigator) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);
    m_header = new SidebarFiltersHeader([this] { toggleExpanded(); }, this);
    auto* headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(0, 0, 16, 0);
    headerRow->setSpacing(4);
    headerRow->addStretch(1);
    m_add = new SidebarAddButton(
        QStringLiteral("New filter"), [this] { openCreate(); }, m_header);
    m_add->setObjectName(QStringLiteral("sidebarFiltersAdd"));
    headerRow->addWidget(m_add);
    m_chevron = new IconView(kFiltersExpanded, 14, m_header);
    headerRow->addWidget(m_chevron);
    column->addWidget(m_header);
    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(0);
    column->addWidget(m_body);
    m_filters = watch(m_container, pinnedFiltersProvider, this, [this](const auto&) { rebuild(); });
}

QString SavedFiltersSidebarSection::selectedFilterId(const QString& location) {
    static const QString prefix = QStringLiteral("/filters/");
    return location.startsWith(prefix) ? location.mid(prefix.size()) : QString();
}

void SavedFiltersSidebarSection::setLocation(const QString& location) {
    if (location == this->location())
        return;
    SidebarFiltersSection::setLocation(location);
    rebuild();
}

void SavedFiltersSidebarSection::toggleExpanded() {
    m_expanded = !m_expanded;
    static_cast<IconView*>(m_chevron)->setCodePoint(m_expanded ? kFiltersExpanded : kFiltersCollapsed);
    m_body->setVisible(m_expanded);
    updateGeometry();
}

void SavedFiltersSidebarSection::rebuild() {
    const AsyncValue<QList<PinnedFilter>>& state = m_container.read(pinnedFiltersProvider);
    const QList<PinnedFilter>* filters = state.hasError() ? nullptr : state.valuePtr();
    setVisible(filters != nullptr);
    for (SidebarFilterRow* row : std::as_const(m_rows))
        row->deleteLater();
    m_rows.clear();
    if (m_hint) {
        m_hint->deleteLater();
        m_hint = nullptr;
    }
    if (!filters)
        return;
    const QString selected = selectedFilterId(location());
    for (const PinnedFilter& filter : *filters) {
        const QString route = QStringLiteral("/filters/") + filter.id();
        auto* row = new SidebarFilterRow(
            {filter, !selected.isEmpty() && filter.id() == selected},
            [this, route] {
                if (m_navigator)
                    m_navigator->go(route);
            },
            [this, filter] { editFilter(filter); }, [this, filter] { confirmDelete(filter); }, m_body);
        row->setObjectName(QStringLiteral("sidebarFilter_") + filter.id());
        m_bodyLayout->addWidget(row);
        m_rows << row;
    }
    if (filters->isEmpty()) {
        m_hint = new QLabel(QStringLiteral("Click + to create a filter"), m_body);
        m_hint->setObjectName(QStringLiteral("sidebarFiltersHint"));
        m_hint->setContentsMargins(28, 6, 16, 6);
        QPalette palette = m_hint->palette();
        QColor ink = AppColors::of(this).textSecondary;
        ink.setAlphaF(0.6);
        palette.setColor(QPalette::WindowText, ink);
        m_hint->setPalette(palette);
        m_hint->setFont(TextStyle::make(12.5, 400).font());
        m_bodyLayout->addWidget(m_hint);
    }
    updateGeometry();
}

void SavedFiltersSidebarSection::openCreate() {
    showFilterEditorSheet(this, m_container, std::nullopt);
}

void SavedFiltersSidebarSection::editFilter(const PinnedFilter& filter) {
    showFilterEditorSheet(this, m_container, filter);
}

QCoro::Task<> runSidebarFilterDelete(QPointer<SavedFiltersSidebarSection> section, ProviderContainer* container,
                                     PinnedFilter filter) {
    std::exception_ptr failure;
    try {
        auto deleting = container->read(filterMutationsProvider.notifier()).deleteFilter(filter.id());
        co_await deleting;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The filter is back in the list; the page stays where it is.
        logError(kSidebarFiltersSource, QStringLiteral("Delete failed"), failure);
        if (section)
            showMutationErrorToast(section, failure);
        co_return;
    }
    if (!section || !section->m_navigator)
        co_return;
    if (section->m_navigator->location() == QStringLiteral("/filters/") + filter.id())
        section->m_navigator->go(QStringLiteral("/tasks/today"));
}

void SavedFiltersSidebarSection::confirmDelete(const PinnedFilter& filter) {
    QPointer<SavedFiltersSidebarSection> self = this;
    askChoice(this, QStringLiteral("Delete Filter"),
              QStringLiteral("Are you sure you want to delete \"") + filter.name() + QStringLiteral("\"?"),
              {DialogChoice{QStringLiteral("Cancel"), QStringLiteral("false"), std::nullopt, false},
               DialogChoice{QStringLiteral("Delete"), QStringLiteral("true"), warningRed, false}},
              [self, filter](std::optional<QString> answer) {
                  if (!self || answer != QStringLiteral("true"))
                      return;
                  detach(runSidebarFilterDelete(self, &self->m_container, filter), kSidebarFiltersSource);
              });
}

} // namespace korvella
