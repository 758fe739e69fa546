#include "shared/components/tabs/content_tab_switch.h"

#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/tabs/tab_controller.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace korvella {

namespace {

constexpr double kSwitchHeight = 46;
constexpr double kSwitchTabPadding = 16;
constexpr double kUnderlinePerChar = 7;
constexpr double kSwapThreshold = 0.4;
constexpr double kDragStartDistance = 4;

TextStyle contentTabLabelStyle(bool current) {
    return TextStyle::make(14, current ? 600 : 500, 0.1);
}

} // namespace

std::array<ContentTab, 2> contentTabOrder(const QString& defaultTab) {
    if (defaultTab == QLatin1String("notes"))
        return {ContentTab::notes, ContentTab::tasks};
    return {ContentTab::tasks, ContentTab::notes};
}

int contentTabPosition(const std::array<ContentTab, 2>& order, ContentTab tab) {
    return order[0] == tab ? 0 : 1;
}

ContentTabSwitch::ContentTabSwitch(Config config, QWidget* parent)
    : QWidget(parent)
    , m_config(std::move(config))
    , m_order(contentTabOrder(m_config.defaultTab)) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Tasks and notes"));
    setAccessibleRole(this, QAccessible::PageTabList);
    createController(contentTabPosition(m_order, m_config.selectedTab));
}

ContentTabSwitch::~ContentTabSwitch() {
    releaseController();
}

void ContentTabSwitch::createController(int initialIndex) {
    m_controller = std::make_unique<TabController>(this, 2, initialIndex);
    connect(m_controller.get(), &TabController::animationTick, this, [this] { update(); });
    m_listener = m_controller->addListener([this] { onControllerChanged(); });
}

void ContentTabSwitch::releaseController() {
    if (!m_controller)
        return;
    m_controller->removeListener(m_listener);
    m_listener = 0;
    m_controller->disconnect(this);
    m_controller->dispose();
    // Deleted later: the controller may be the one notifying right now.
    m_controller.release()->deleteLater();
}

void ContentTabSwitch::onControllerChanged() {
    if (m_controller->indexIsChanging())
        return;
    const ContentTab tab = m_order[std::size_t(m_controller->index())];
    if (m_config.onSelect)
        m_config.onSelect(tab);
}

void ContentTabSwitch::setConfig(Config config) {
    const bool sameDefault = config.defaultTab == m_config.defaultTab;
    m_config = std::move(config);
    if (sameDefault) {
        const int position = contentTabPosition(m_order, m_config.selectedTab);
        if (position != m_controller->index())
            m_controller->animateTo(position);
        update();
        return;
    }
    // The order changed: a new controller in the new order, which reports nothing.
    releaseController();
    m_order = contentTabOrder(m_config.defaultTab);
    createController(contentTabPosition(m_order, m_config.selectedTab));
    update();
}

QRectF ContentTabSwitch::tabRect(int position) const {
    const double half = width() / 2.0;
    return {position * half, 0, half, double(height())};
}

QString ContentTabSwitch::labelOf(ContentTab tab) const {
    return tab == ContentTab::tasks ? QStringLiteral("Tasks (%1)").arg(m_config.taskCount)
                                    : QStringLiteral("Notes (%1)").arg(m_config.noteCount);
}

void ContentTabSwitch::beginTabDrag(int position) {
    if (position < 0 || position > 1)
        return;
    m_drag = DragState{.draggedTab = position, .offset = 0, .pastThreshold = false};
    update();
}

void ContentTabSwitch::moveTabDrag(double dx) {
    if (!m_drag.draggedTab)
        return;
    m_drag.offset += dx;
    m_drag.pastThreshold = std::abs(m_drag.offset) > kSwapThreshold * tabRect(0).width();
    update();
}

void ContentTabSwitch::endTabDrag() {
    if (!m_drag.draggedTab)
        return;
    const bool swap = m_drag.pastThreshold;
    m_drag = DragState{};
    update();
    // Whichever tab was dragged, the one that was second becomes the default.
    if (swap && m_config.onDefaultTabChange)
        m_config.onDefaultTabChange(m_order[1] == ContentTab::notes ? QStringLiteral("notes")
                                                                    : QStringLiteral("tasks"));
}

void ContentTabSwitch::tapTab(int position) {
    if (position < 0 || position > 1)
        return;
    m_controller->animateTo(position);
}

QSize ContentTabSwitch::sizeHint() const {
    const QFontMetricsF metrics(contentTabLabelStyle(true).font());
    const double widest = std::max(metrics.horizontalAdvance(labelOf(ContentTab::tasks)),
                                   metrics.horizontalAdvance(labelOf(ContentTab::notes)));
    return {int(std::ceil(2 * (widest + 2 * kSwitchTabPadding))), int(kSwitchHeight)};
}

QSize ContentTabSwitch::minimumSizeHint() const {
    return sizeHint();
}

void ContentTabSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppColors& colors = AppColors::of(this);
    const double at = m_controller->animationValue();
    const double slot = tabRect(0).width();

    // Where each tab's box is now: its slot, or while dragged the pointer's place; past the threshold the
    // other tab takes the dragged one's slot.
    std::array<double, 2> left{0, slot};
    if (m_drag.draggedTab) {
        const int dragged = *m_drag.draggedTab;
        left[std::size_t(dragged)] = std::clamp(dragged * slot + m_drag.offset, 0.0, slot);
        if (m_drag.pastThreshold)
            left[std::size_t(1 - dragged)] = dragged * slot;
    }
    const auto paintTab = [&](int position) {
        const ContentTab tab = m_order[std::size_t(position)];
        const double nearness = std::clamp(1.0 - std::abs(at - position), 0.0, 1.0);
        const bool current = nearness >= 0.5;
        const QRectF box(left[std::size_t(position)], 0, slot, height());
        const bool dragged = m_drag.draggedTab == position;
        p.save();
        if (dragged) {
            // Lifted a little while it follows the pointer.
            p.translate(box.center());
            p.scale(1.05, 1.05);
            p.translate(-box.center());
        }
        const QString label = labelOf(tab);
        p.setFont(contentTabLabelStyle(current).font());
        p.setPen(blendColors(colors.textSecondary, accentColor, nearness));
        const QRectF textBox = box.adjusted(0, 0, 0, -6);
        p.drawText(textBox, Qt::AlignCenter, label);
        const double lineWidth = std::min(kUnderlinePerChar * double(label.size()), slot - 8);
        const QRectF line(box.center().x() - lineWidth / 2, box.bottom() - 8, lineWidth, 2);
        QColor lineColor = accentColor;
        lineColor.setAlphaF(float(nearness));
        p.setPen(Qt::NoPen);
        p.setBrush(lineColor);
        p.drawRoundedRect(line, 1, 1);
        p.restore();
    };
    // The dragged tab is drawn above the other.
    const int top = m_drag.draggedTab.value_or(1);
    paintTab(1 - top);
    paintTab(top);
    if (m_keyboardFocus) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(accentColor, 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
}

void ContentTabSwitch::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The ring marks keyboard focus only.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
}

void ContentTabSwitch::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    m_keyboardFocus = false;
    update();
}

void ContentTabSwitch::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressAt = event->position();
    m_lastX = event->position().x();
}

void ContentTabSwitch::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressAt)
        return QWidget::mouseMoveEvent(event);
    const double x = event->position().x();
    if (!m_drag.draggedTab) {
        if (std::abs(x - m_pressAt->x()) < kDragStartDistance)
            return;
        beginTabDrag(tabRect(0).contains(*m_pressAt) ? 0 : 1);
        m_lastX = m_pressAt->x();
    }
    moveTabDrag(x - m_lastX);
    m_lastX = x;
}

void ContentTabSwitch::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_pressAt.reset();
    if (m_drag.draggedTab) {
        endTabDrag();
        return;
    }
    for (int position = 0; position < 2; ++position) {
        if (tabRect(position).contains(event->position())) {
            tapTab(position);
            return;
        }
    }
}

void ContentTabSwitch::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
        tapTab(0);
        break;
    case Qt::Key_Right:
        tapTab(1);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace korvella
