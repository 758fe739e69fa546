#include "features/tasks/task_row_trailing.h"

#include "core/state/watch.h"
#include "features/projects/project_providers.h"
#include "features/tasks/task_row_accessories.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kTaskRowTrailingInboxGlyph = 0xF126;
constexpr double kMaxTextWidth = 90;
constexpr double kHeight = 20;

TextStyle crumbStyle() {
    return TextStyle::make(11, 500);
}

} // namespace

// ---- TaskLocationBreadcrumb ------------------------------------------------------------------------------

TaskLocationBreadcrumb::TaskLocationBreadcrumb(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator) {
    setObjectName(QStringLiteral("taskLocationBreadcrumb"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_projectsWatch = watch(container, projectsProvider, this, [this](const auto&) { refresh(); });
    m_areasWatch = watch(container, areasWithProjectsProvider, this, [this](const auto&) { refresh(); });
}

void TaskLocationBreadcrumb::setLocation(const std::optional<QString>& projectId,
                                         const std::optional<QString>& areaId) {
    if (projectId == m_projectId && areaId == m_areaId && !m_target.route.isEmpty())
        return;
    m_projectId = projectId;
    m_areaId = areaId;
    refresh();
}

void TaskLocationBreadcrumb::refresh() {
    Target next;
    // A missing or loading list counts as empty.
    if (m_projectId)
        if (const QList<Project>* projects = m_container.read(projectsProvider).valuePtr())
            for (const Project& project : *projects)
                if (project.id() == *m_projectId) {
                    next = {project.name(), QStringLiteral("/projects/") + project.id(),
                            parseRgbHexColor(project.color()), false};
                    break;
                }
    if (next.route.isEmpty() && m_areaId)
        if (const QList<AreaWithProjects>* areas = m_container.read(areasWithProjectsProvider).valuePtr())
            for (const AreaWithProjects& area : *areas)
                if (area.id() == *m_areaId) {
                    next = {area.name(), QStringLiteral("/areas/") + area.id(), parseRgbHexColor(area.color()), false};
                    break;
                }
    if (next.route.isEmpty())
        next = {QStringLiteral("Inbox"), QStringLiteral("/tasks/inbox"), std::nullopt, true};
    if (next == m_target)
        return;
    m_target = std::move(next);
    setAccessibleName(m_target.text);
    updateGeometry();
    update();
}

void TaskLocationBreadcrumb::activate() {
    selectionFeedback();
    if (m_navigator)
        m_navigator->push(m_target.route);
}

QSize TaskLocationBreadcrumb::sizeHint() const {
    const double text =
        std::min(kMaxTextWidth, std::ceil(QFontMetricsF(crumbStyle().font()).horizontalAdvance(m_target.text)));
    const double lead = m_target.color ? 6 + 4 : (m_target.inbox ? 10 + 3 : 0);
    return {int(std::ceil(6 + lead + text + 6)), int(kHeight)};
}

QSize TaskLocationBreadcrumb::minimumSizeHint() const {
    return {24, int(kHeight)};
}

void TaskLocationBreadcrumb::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
}

void TaskLocationBreadcrumb::mouseReleaseEvent(QMouseEvent* event) {
    const bool was = m_pressed;
    m_pressed = false;
    if (was && rect().contains(event->position().toPoint()))
        activate();
}

void TaskLocationBreadcrumb::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QColor base = m_target.color ? *m_target.color : colors.textSecondary;
    const QRectF box(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(base, 0.08));
    p.drawRoundedRect(box, 4, 4);
    double x = 6;
    if (m_target.color) {
        p.setBrush(withOpacity(*m_target.color, 0.8));
        p.drawEllipse(QRectF(x, (box.height() - 6) / 2, 6, 6));
        x += 6 + 4;
    } else if (m_target.inbox) {
        IconPainter::paint(p, QRectF(x, (box.height() - 10) / 2, 10, 10), kTaskRowTrailingInboxGlyph, 10,
                           withOpacity(colors.textSecondary, 0.6));
        x += 10 + 3;
    }
    const QFont font = crumbStyle().font();
    p.setFont(font);
    p.setPen(withOpacity(base, 0.7));
    const QRectF text(x, 0, box.width() - x - 6, box.height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(font).elidedText(m_target.text, Qt::ElideRight, text.width() + 0.5));
}

// ---- TaskRowTrailingArea ---------------------------------------------------------------------------------

TaskRowTrailingArea::TaskRowTrailingArea(ProviderContainer& container, RouteNavigator* navigator, Handlers handlers,
                                         QWidget* parent)
    : QWidget(parent)
    , m_actions(new TaskRowHoverActions({std::move(handlers.schedule), std::move(handlers.priority),
                                         std::move(handlers.move), std::move(handlers.more)},
                                        this))
    , m_breadcrumb(new TaskLocationBreadcrumb(container, navigator, this)) {
    setObjectName(QStringLiteral("taskRowTrailingArea"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_actions, 0, Qt::AlignVCenter);
    row->addWidget(m_breadcrumb, 0, Qt::AlignVCenter);
    m_actions->hide();
    m_breadcrumb->hide();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

void TaskRowTrailingArea::setState(const Task& task, bool rowHovered, bool completedRow, bool showLocation) {
    // A completed task's row never offers the hover actions.
    m_actions->setVisible(rowHovered && !completedRow);
    if (showLocation)
        m_breadcrumb->setLocation(task.projectId(), task.areaId());
    m_breadcrumb->setVisible(showLocation);
}

bool TaskRowTrailingArea::showsHoverActions() const {
    return !m_actions->isHidden();
}

HoverActionButton* TaskRowTrailingArea::scheduleAnchor() const {
    return m_actions->dueDateButton();
}

HoverActionButton* TaskRowTrailingArea::priorityAnchor() const {
    return m_actions->priorityButton();
}

HoverActionButton* TaskRowTrailingArea::moreAnchor() const {
    return m_actions->moreButton();
}

} // namespace korvella
