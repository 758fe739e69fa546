#include "shared/components/page_states/empty_state.h"

#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace korvella {

using namespace std::chrono_literals;

namespace {
constexpr double kEmptyStatePadding = 32;
constexpr double kLogoSize = 88;
const QString kLogoPath = QStringLiteral(":/korvella/images/logo.svg");

TextStyle emptyStateTitleStyle() {
    TextStyle s;
    s.size = 22;
    s.weight = 500;
    s.height = 1.27;
    return s;
}
TextStyle subtitleStyle() {
    TextStyle s;
    s.size = 14;
    s.weight = 400;
    s.letterSpacing = 0.25;
    s.height = 1.43;
    return s;
}
} // namespace

struct EmptyState::Layout {
    double iconSide = 0;
    QSizeF title;
    QSizeF subtitle;
    QSize action;
    double width = 0;  // of the column
    double height = 0; // of the column
    double textWidth = 0;
};

EmptyState::EmptyState(Content content, QWidget* action, QWidget* parent)
    : QWidget(parent)
    , m_content(std::move(content))
    , m_action(action)
    , m_controller(new AnimationController(this, 400ms)) {
    if (m_action) {
        m_action->setParent(this);
        m_action->show();
    }
    if (!m_content.icon)
        m_logo = new QSvgRenderer(kLogoPath, this);
    connect(m_controller, &AnimationController::valueChanged, this, [this] {
        placeAction();
        update();
    });
    if (reduceMotionOf(this))
        m_controller->setValue(1.0);
    else
        m_controller->forward();
    setAccessibleName(m_content.title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void EmptyState::setContent(Content content) {
    m_content = std::move(content);
    if (!m_content.icon && !m_logo)
        m_logo = new QSvgRenderer(kLogoPath, this);
    setAccessibleName(m_content.title);
    updateGeometry();
    placeAction();
    update();
}

double EmptyState::entranceProgress() const {
    return m_controller->value();
}

EmptyState::Layout EmptyState::layoutFor(double width) const {
    Layout l;
    l.iconSide = m_content.icon ? m_content.iconSize : kLogoSize;
    // Text wraps inside the available width; the column itself is never wider than its widest part.
    l.textWidth = std::max(120.0, width - 2 * kEmptyStatePadding);
    l.title = TextBlock{emptyStateTitleStyle(), m_content.title, Qt::AlignHCenter}.measure(l.textWidth);
    if (m_content.subtitle)
        l.subtitle = TextBlock{subtitleStyle(), *m_content.subtitle, Qt::AlignHCenter}.measure(l.textWidth);
    if (m_action)
        l.action = m_action->sizeHint().expandedTo(m_action->minimumSizeHint());
    l.width = std::max({l.iconSide, l.title.width(), l.subtitle.width(), double(l.action.width())});
    l.height = l.iconSide + 24 + l.title.height() + (m_content.subtitle ? 8 + l.subtitle.height() : 0) +
               (m_action ? 24 + l.action.height() : 0);
    return l;
}

QSizeF EmptyState::naturalSize() const {
    const Layout l = layoutFor(width());
    return {l.width + 2 * kEmptyStatePadding, l.height + 2 * kEmptyStatePadding};
}

double EmptyState::fitScale() const {
    const Layout l = layoutFor(width());
    const double availW = std::max(1.0, width() - 2 * kEmptyStatePadding);
    const double availH = std::max(1.0, height() - 2 * kEmptyStatePadding);
    return std::min({1.0, availW / std::max(1.0, l.width), availH / std::max(1.0, l.height)});
}

double EmptyState::drawScale() const {
    const double t = m_controller->value();
    const double entrance = 0.9 + 0.1 * Curves::easeOutCubic()(t);
    return fitScale() * entrance;
}

QRectF EmptyState::iconRect() const {
    const Layout l = layoutFor(width());
    const double s = fitScale();
    const QPointF c = QRectF(rect()).center();
    const double top = c.y() - l.height * s / 2;
    return {c.x() - l.iconSide * s / 2, top, l.iconSide * s, l.iconSide * s};
}

QSize EmptyState::sizeHint() const {
    const Layout l = layoutFor(400);
    return {int(std::ceil(l.width + 2 * kEmptyStatePadding)), int(std::ceil(l.height + 2 * kEmptyStatePadding))};
}

void EmptyState::placeAction() {
    if (!m_action)
        return;
    if (reduceMotionOf(this) && m_controller->value() < 1.0)
        m_controller->setValue(1.0);
    const Layout l = layoutFor(width());
    const double s = drawScale();
    const QPointF c = QRectF(rect()).center();
    // The action keeps its own size (a widget cannot be scaled); it sits where the scaled column puts it.
    const double columnTop = c.y() - l.height * s / 2;
    const double actionTop = columnTop + (l.height - l.action.height()) * s;
    m_action->setGeometry(int(std::round(c.x() - l.action.width() / 2.0)), int(std::round(actionTop)), l.action.width(),
                          l.action.height());
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_action->graphicsEffect());
    const double fade = Curves::easeOut()(m_controller->value());
    if (fade >= 1.0) {
        if (effect)
            m_action->setGraphicsEffect(nullptr);
    } else {
        if (!effect) {
            effect = new QGraphicsOpacityEffect(m_action);
            m_action->setGraphicsEffect(effect);
        }
        effect->setOpacity(fade);
    }
}

void EmptyState::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeAction();
}

bool EmptyState::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest)
        placeAction();
    return QWidget::event(event);
}

void EmptyState::paintEvent(QPaintEvent*) {
    if (reduceMotionOf(this) && m_controller->value() < 1.0)
        m_controller->setValue(1.0);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const AppColors& colors = AppColors::of(this);
    const Layout l = layoutFor(width());
    const double s = drawScale();
    const QPointF c = QRectF(rect()).center();
    p.setOpacity(Curves::easeOut()(m_controller->value()));
    p.translate(c);
    p.scale(s, s);
    p.translate(-l.textWidth / 2, -l.height / 2);

    double y = 0;
    const QRectF icon((l.textWidth - l.iconSide) / 2, y, l.iconSide, l.iconSide);
    if (m_content.icon) {
        const QColor color = m_content.iconColor.value_or(withOpacity(colors.textSecondary, 0.5));
        IconPainter::paint(p, icon, *m_content.icon, l.iconSide, color);
    } else if (m_logo && m_logo->isValid()) {
        m_logo->render(&p, icon);
    }
    y += l.iconSide + 24;
    y += TextBlock{emptyStateTitleStyle(), m_content.title, Qt::AlignHCenter}.paint(
        p, QRectF(0, y, l.textWidth, l.title.height()), colors.textPrimary);
    if (m_content.subtitle) {
        y += 8;
        TextBlock{subtitleStyle(), *m_content.subtitle, Qt::AlignHCenter}.paint(
            p, QRectF(0, y, l.textWidth, l.subtitle.height()), colors.textSecondary);
    }
}

} // namespace korvella
