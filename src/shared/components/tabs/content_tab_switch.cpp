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

constexpr double kSwitchHeight = 32;
constexpr double kSwitchInset = 3;
constexpr double kSwitchTabPadding = 16;

TextStyle contentTabLabelStyle() {
    return TextStyle::make(13, 600, 0.1);
}

QString contentTabLabel(ContentTab tab) {
    return tab == ContentTab::tasks ? QStringLiteral("Tasks") : QStringLiteral("Notes");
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
    const double inner = width() - 2 * kSwitchInset;
    const double half = inner / 2;
    return {kSwitchInset + position * half, kSwitchInset, half, height() - 2 * kSwitchInset};
}

void ContentTabSwitch::tapTab(int position) {
    if (position < 0 || position > 1)
        return;
    m_controller->animateTo(position);
}

QSize ContentTabSwitch::sizeHint() const {
    const QFontMetricsF metrics(contentTabLabelStyle().font());
    const double widest = std::max(metrics.horizontalAdvance(contentTabLabel(ContentTab::tasks)),
                                   metrics.horizontalAdvance(contentTabLabel(ContentTab::notes)));
    return {int(std::ceil(2 * (widest + 2 * kSwitchTabPadding) + 2 * kSwitchInset)), int(kSwitchHeight)};
}

QSize ContentTabSwitch::minimumSizeHint() const {
    return sizeHint();
}

void ContentTabSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF track = QRectF(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(colors.surfaceSunken);
    p.drawRoundedRect(track, 8, 8);

    const double at = m_controller->animationValue();
    QRectF indicator = tabRect(0);
    indicator.translate(at * indicator.width(), 0);
    p.setBrush(colors.surface);
    p.setPen(QPen(withOpacity(colors.border, 0.6), 1));
    p.drawRoundedRect(indicator.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);

    const TextStyle style = contentTabLabelStyle();
    p.setFont(style.font());
    for (int position = 0; position < 2; ++position) {
        const double nearness = std::clamp(1.0 - std::abs(at - position), 0.0, 1.0);
        p.setPen(blendColors(colors.textSecondary, colors.textPrimary, nearness));
        p.drawText(tabRect(position), Qt::AlignCenter, contentTabLabel(m_order[std::size_t(position)]));
    }
    if (m_keyboardFocus) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(accentColor, 2));
        p.drawRoundedRect(track.adjusted(1, 1, -1, -1), 8, 8);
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

void ContentTabSwitch::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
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
