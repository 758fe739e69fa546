#include "shared/components/frames/page_scaffold.h"

#include "shared/components/animation/deferred_actions.h"
#include "shared/components/frames/page_scroll_registry.h"
#include "shared/components/theme/app_colors.h"

#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace korvella {

PageScaffold::PageScaffold(QWidget* content, PageScrollRegistry* registry, Options options, QWidget* parent)
    : QWidget(parent)
    , m_scroll(new QScrollArea(this))
    , m_column(new QWidget)
    , m_registry(registry)
    , m_options(options) {
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    m_column->setParent(holder);
    auto* columnLayout = new QVBoxLayout(m_column);
    columnLayout->setContentsMargins(int(options.horizontalInset), 0, int(options.horizontalInset), 0);
    if (content)
        columnLayout->addWidget(content);
    auto* holderLayout = new QHBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    // The column takes the space up to its maximum; the two gaps share what is left, so it stays centred.
    holderLayout->addStretch(1);
    holderLayout->addWidget(m_column, 1000);
    holderLayout->addStretch(1);
    if (options.maxWidth > 0)
        m_column->setMaximumWidth(int(options.maxWidth));
    m_column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_scroll->setWidget(holder);
    // Wheel turns that an inner view did not take come back here through the viewport.
    m_scroll->viewport()->installEventFilter(this);
}

PageScaffold::~PageScaffold() {
    if (!m_registered || !m_registry)
        return;
    // Withdrawn after the frame, never while the tree is being torn down.
    QTimer::singleShot(0, m_registry.data(), [registry = m_registry, area = m_scroll] {
        if (registry)
            registry->remove(area);
    });
}

void PageScaffold::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_registered || !m_registry)
        return;
    m_registered = true;
    afterFrame(this, [this] {
        if (m_registry)
            m_registry->add(m_scroll);
    });
}

void PageScaffold::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_scroll->setGeometry(rect());
}

bool PageScaffold::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        QScrollBar* bar = m_scroll->verticalScrollBar();
        const int delta = wheel->pixelDelta().isNull() ? wheel->angleDelta().y() : wheel->pixelDelta().y();
        // The position jumps by the turn, held to its extents; no animation.
        bar->setValue(std::clamp(bar->value() - delta, bar->minimum(), bar->maximum()));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PageScaffold::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::of(this).background);
}

} // namespace korvella
