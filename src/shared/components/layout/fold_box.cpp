/*
 * Eases the held content between no height and its full height. setOpen sets the target and drives
 * m_progress; openFraction passes that value through the curve, and heightForWidth takes that
 * share of the content's height. Progress steps, setOpen and layout requests seen on the content
 * all end in heightChanged, which asks the surrounding layout for the new height and places the
 * content again.
 */
#include "shared/components/layout/fold_box.h"

#include "shared/components/animation/animation_controller.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/utils/motion_settings.h"

#include <QEvent>

#include <cmath>

namespace korvella {

FoldBox::FoldBox(QWidget* content, std::chrono::milliseconds duration, Curve curve, bool open, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
    , m_curve(std::move(curve))
    , m_open(open)
    , m_progress(new AnimationController(this, duration, std::nullopt, open ? 1.0 : 0.0)) {
    // With a fixed vertical policy a layout gives the box the height from heightForWidth, without
    // stretching it while it moves.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_content->setParent(this);
    m_content->installEventFilter(this);
    m_content->setVisible(open);
    connect(m_progress, &AnimationController::valueChanged, this, [this] {
        // While closing, m_open is already false, so the content stays visible until the progress
        // has run down to 0.
        m_content->setVisible(m_open || m_progress->value() > 0);
        heightChanged();
    });
}

double FoldBox::openFraction() const {
    const double t = m_progress->value();
    // The ends skip the curve, so a finished box is exactly closed or open whatever the curve
    // returns there.
    if (t <= 0 || t >= 1)
        return t;
    return m_curve(t);
}

bool FoldBox::isMoving() const {
    return m_progress->isAnimating();
}

void FoldBox::setOpen(bool open, bool animate) {
    if (open == m_open)
        return;
    // Set before the progress is driven, because the valueChanged handler reads it.
    m_open = open;
    if (open)
        m_content->show();
    // A box not on screen yet has nothing to show moving.
    if (!animate || !isVisible() || reduceMotionOf(this))
        m_progress->setValue(open ? 1.0 : 0.0);
    else
        m_progress->animateTo(open ? 1.0 : 0.0);
    m_content->setVisible(m_open || m_progress->value() > 0);
    heightChanged();
}

int FoldBox::contentHeight(int width) const {
    if (m_content->hasHeightForWidth())
        return std::max(0, m_content->heightForWidth(std::max(1, width)));
    return std::max(0, m_content->sizeHint().height());
}

int FoldBox::heightForWidth(int width) const {
    const double fraction = openFraction();
    if (fraction <= 0)
        return 0;
    // Rounded up: content 101 high at a fraction of 0.5 gives 50.5, so 51.
    return int(std::ceil(contentHeight(width) * fraction));
}

QSize FoldBox::sizeHint() const {
    const QSize content = m_content->sizeHint();
    // Before the box has a width, the content's preferred width stands in for it.
    return {content.width(), heightForWidth(width() > 0 ? width() : content.width())};
}

QSize FoldBox::minimumSizeHint() const {
    return {0, heightForWidth(width() > 0 ? width() : m_content->sizeHint().width())};
}

void FoldBox::resizeEvent(QResizeEvent*) {
    placeContent();
}

bool FoldBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        heightChanged();
    return QWidget::eventFilter(watched, event);
}

void FoldBox::heightChanged() {
    updateGeometry();
    placeContent();
    // A list measures its rows once: one that holds this box learns that the row's height moved.
    VirtualListView::rowSizeChanged(this);
}

void FoldBox::placeContent() {
    // The content keeps its full height while the box grows or shrinks, so it slides out from under the top.
    m_content->setGeometry(0, 0, width(), contentHeight(width()));
}

} // namespace korvella
