#include "app/shell/sidebar_project_rows.h"

#include "shared/components/drag/drag_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/sidebar/project_progress_ring.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/sidebar/sidebar_add_button.h"
#include "shared/components/sidebar/sidebar_area_row.h"
#include "shared/components/sidebar/sidebar_project_trailing.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QMouseEvent>
#include <QPainter>

namespace korvella {

namespace {

constexpr char32_t kProjectRowDragGlyph = 0xE207;      // drag_indicator
constexpr char32_t kProjectRowExpandedGlyph = 0xE353;  // keyboard_arrow_down
constexpr char32_t kProjectRowCollapsedGlyph = 0xE355; // keyboard_arrow_right
constexpr double kProjectRowRadius = 8;
constexpr int kProjectRowHandleWidth = 14;

// The strip at the row's left edge that lifts the project on the first move of a press.
class SidebarProjectDragHandle : public QWidget {
public:
    explicit SidebarProjectDragHandle(SidebarProjectRow* row)
        : QWidget(row)
        , m_row(row) {
        setCursor(Qt::OpenHandCursor);
        setToolTip(QStringLiteral("Drag to reorder"));
        setObjectName(QStringLiteral("projectDragHandle"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_row->hovered() || m_row->dragging())
            return;
        QPainter p(this);
        IconPainter::paint(p, QRectF(rect()), kProjectRowDragGlyph, 14,
                           withOpacity(AppColors::of(this).textPrimary, 0.5));
    }
    void mousePressEvent(QMouseEvent* event) override {
        m_armed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        event->accept();
        if (!m_armed || !(event->buttons() & Qt::LeftButton))
            return;
        m_armed = false;
        m_row->startDrag(event->globalPosition().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        m_armed = false;
        event->accept();
    }

private:
    SidebarProjectRow* m_row;
    bool m_armed = false;
};

class SidebarProjectChevron : public PressableControl {
public:
    SidebarProjectChevron(std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent) {
        setFixedSize(16, SidebarProjectRow::kHeight);
        setObjectName(QStringLiteral("projectChevron"));
    }
    void setExpanded(bool expanded) {
        m_expanded = expanded;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        IconPainter::paint(p, QRectF(rect()), m_expanded ? kProjectRowExpandedGlyph : kProjectRowCollapsedGlyph, 14,
                           AppColors::of(this).textTertiary);
    }

private:
    bool m_expanded = true;
};

} // namespace

SidebarProjectRow::SidebarProjectRow(State state, Actions actions, RouteNavigator* navigator, QWidget* parent)
    : PressableControl({}, parent)
    , m_state(std::move(state))
    , m_actions(std::move(actions))
    , m_navigator(navigator) {
    setObjectName(QStringLiteral("project_") + m_state.project.id);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    setOnPressed([this] {
        if (m_navigator)
            m_navigator->go(QStringLiteral("/projects/") + m_state.project.id);
    });
    if (m_state.depth == 1 && m_state.hasChildren)
        m_chevron = new SidebarProjectChevron(
            [this] {
                if (m_actions.onToggleExpanded)
                    m_actions.onToggleExpanded();
            },
            this);
    m_handle = new SidebarProjectDragHandle(this);
    m_ring = new ProjectProgressRing({m_state.project.color, m_state.selected, m_state.completed, m_state.total, 12});
    SidebarAddButton* add = nullptr;
    if (m_actions.onAddSubproject)
        add = new SidebarAddButton(QStringLiteral("Add sub-project"), [this] {
            if (m_actions.onAddSubproject)
                m_actions.onAddSubproject();
        });
    m_trailing = new SidebarProjectTrailing(m_ring, std::nullopt, QColor(), add, this);
    refresh();
}

void SidebarProjectRow::setSelected(bool selected) {
    if (m_state.selected == selected)
        return;
    m_state.selected = selected;
    refresh();
}

void SidebarProjectRow::setOpenCount(int openCount) {
    if (m_state.openCount == openCount)
        return;
    m_state.openCount = openCount;
    refresh();
}

void SidebarProjectRow::setProgress(qint64 completed, qint64 total) {
    m_state.completed = completed;
    m_state.total = total;
    refresh();
}

void SidebarProjectRow::refresh() {
    m_ring->setSpec({m_state.project.color, m_state.selected, m_state.completed, m_state.total, 12});
    m_trailing->setOpenCount(m_state.openCount >= 1 ? std::optional<int>(m_state.openCount) : std::nullopt);
    m_trailing->setCountColor(m_state.selected ? accentColor : QColor());
    // Sub-projects have no add button, so their ring and count always show.
    m_trailing->setHovered(m_hovered && m_actions.onAddSubproject);
    if (m_chevron)
        static_cast<SidebarProjectChevron*>(m_chevron)->setExpanded(m_state.expanded);
    m_handle->setAttribute(Qt::WA_TransparentForMouseEvents, !m_hovered || m_dragging);
    m_handle->setVisible(!m_dragging);
    setAccessibleName(accessibleLabel(m_state));
    place();
    update();
}

QString SidebarProjectRow::accessibleLabel(const State& state) {
    QStringList parts{state.project.name};
    if (state.selected)
        parts << QStringLiteral("Selected");
    if (state.openCount > 0)
        parts << QString::number(state.openCount) + QStringLiteral(" tasks");
    return parts.join(QStringLiteral(", "));
}

void SidebarProjectRow::place() {
    m_handle->setGeometry(std::max(0, leftInset() - kProjectRowHandleWidth - 2), 0, kProjectRowHandleWidth, height());
    if (m_chevron)
        m_chevron->move(leftInset(), 0);
    m_trailing->setGeometry(width() - 8 - SidebarProjectTrailing::kWidth, (height() - 24) / 2,
                            SidebarProjectTrailing::kWidth, 24);
    m_handle->raise();
}

void SidebarProjectRow::resizeEvent(QResizeEvent* event) {
    PressableControl::resizeEvent(event);
    place();
}

void SidebarProjectRow::startDrag(QPoint globalPos) {
    if (m_dragging)
        return;
    lightImpactFeedback();
    const SidebarRowProject& p = m_state.project;
    const DragPayload payload =
        m_state.depth == 1
            ? DragPayload::of(ProjectDragData{p.id, p.name, p.areaId.value_or(QString()), p.color})
            : DragPayload::of(SubprojectDragData{p.id, p.name, p.color, p.parentProjectId.value_or(QString())});
    DragSession* drag = DragController::of(this)->start(this, payload, sidebarDragChip(this, p.name), globalPos,
                                                        QPoint(kSidebarDragChipHandleX, 18));
    m_dragging = true;
    refresh();
    connect(drag, &DragSession::ended, this, [this] {
        m_dragging = false;
        refresh();
    });
}

void SidebarProjectRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept();
        if (m_actions.onContextMenu)
            m_actions.onContextMenu(event->globalPosition().toPoint());
        return;
    }
    PressableControl::mousePressEvent(event);
}

void SidebarProjectRow::enterEvent(QEnterEvent* event) {
    PressableControl::enterEvent(event);
    m_hovered = true;
    refresh();
}

void SidebarProjectRow::leaveEvent(QEvent* event) {
    PressableControl::leaveEvent(event);
    m_hovered = false;
    refresh();
}

void SidebarProjectRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_dragging)
        p.setOpacity(0.5);
    const AppColors& colors = AppColors::of(this);
    const QRectF box = QRectF(rect()).adjusted(leftInset() - 4, 1, -4, -1);
    if (m_state.selected || m_hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_state.selected ? withOpacity(accentColor, 0.10) : withOpacity(colors.textPrimary, 0.03));
        p.drawRoundedRect(box, kProjectRowRadius, kProjectRowRadius);
    }
    // The chevron's 16 (or a sub-project's 20) in front of the name, then 4.
    const double nameLeft = leftInset() + (m_state.depth == 1 ? 16 : 20) + 4;
    const double right = m_trailing->geometry().left() - 4;
    paintOneLine(p, QRectF(nameLeft, 0, std::max(0.0, right - nameLeft), height()),
                 TextStyle::make(13.5, m_state.selected ? 600 : 400, -0.005, 1.3), m_state.project.name,
                 m_state.selected ? accentColor : colors.textPrimary);
}

QPixmap sidebarDragChip(QWidget* context, const QString& name, std::optional<char32_t> icon, QColor iconColor) {
    const AppColors& colors = AppColors::of(context);
    const qreal dpr = context ? context->devicePixelRatioF() : 1.0;
    QPixmap chip(QSize(200, 36) * dpr);
    chip.setDevicePixelRatio(dpr);
    chip.fill(Qt::transparent);
    QPainter p(&chip);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card(2, 2, 196, 32);
    p.setPen(QPen(withOpacity(colors.textPrimary, 0.12), 1));
    p.setBrush(colors.surfaceRaised);
    p.drawRoundedRect(card, 8, 8);
    double left = card.left() + 8;
    IconPainter::paint(p, QRectF(left, card.center().y() - 8, 16, 16), kProjectRowDragGlyph, 16, colors.textSecondary);
    left += 16 + 6;
    if (icon) {
        IconPainter::paint(p, QRectF(left, card.center().y() - 8, 16, 16), *icon, 16,
                           iconColor.isValid() ? iconColor : colors.textSecondary);
        left += 16 + 6;
    }
    paintOneLine(p, QRectF(left, card.top(), card.right() - 8 - left, card.height()),
                 TextStyle::make(13.5, 500, -0.005, 1.3), name, colors.textPrimary);
    return chip;
}

} // namespace korvella
