/*
 * Places content and footer by hand on a canvas inside a scroll area, without a layout object.
 * Resizes of the widget or its viewport and layout requests on the canvas lead to relayout, which
 * measures both parts for their column width and then sizes the canvas. The canvas height decides
 * whether there is anything to scroll. Either part may be null and then takes no height of its
 * own.
 */
#include "app/shell/detail_page_body.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace korvella {

namespace {

// Prefers height-for-width, since wrapped text grows taller as the column narrows. The clamp keeps
// the widget's own limits: a hint of 30 with a minimum height of 48 gives 48.
int heightAt(const QWidget* widget, int width) {
    if (!widget)
        return 0;
    const int hint = widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
    return std::clamp(hint, widget->minimumHeight(), widget->maximumHeight());
}

} // namespace

DetailPageBody::DetailPageBody(QWidget* content, QWidget* footer, int maxContentWidth, QMargins insets, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
    , m_footer(footer)
    , m_maxWidth(maxContentWidth)
    , m_insets(insets)
    , m_scroll(new QScrollArea(this))
    , m_canvas(new QWidget) {
    setObjectName(QStringLiteral("detailPageBody"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // relayout sets the canvas size itself, so the scroll area must not resize it to fit the
    // viewport.
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_canvas->setAutoFillBackground(false);
    if (m_content)
        m_content->setParent(m_canvas);
    if (m_footer)
        m_footer->setParent(m_canvas);
    m_scroll->setWidget(m_canvas);
    // A child whose size changes posts a layout request to the canvas; the viewport resizes with the window.
    m_canvas->installEventFilter(this);
    m_scroll->viewport()->installEventFilter(this);
}

QScrollBar* DetailPageBody::scrollController() const {
    return m_scroll->verticalScrollBar();
}

QRect DetailPageBody::contentGeometry() const {
    return m_content ? m_content->geometry() : QRect();
}
QRect DetailPageBody::footerGeometry() const {
    return m_footer ? m_footer->geometry() : QRect();
}
int DetailPageBody::canvasHeight() const {
    return m_canvas->height();
}

void DetailPageBody::resizeEvent(QResizeEvent*) {
    m_scroll->setGeometry(rect());
    relayout();
}

bool DetailPageBody::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == m_canvas && event->type() == QEvent::LayoutRequest) ||
        (watched == m_scroll->viewport() && event->type() == QEvent::Resize))
        relayout();
    return QWidget::eventFilter(watched, event);
}

void DetailPageBody::relayout() {
    // Moving the children and resizing the canvas can bring events back through eventFilter; the
    // flag stops that recursion.
    if (m_relayingOut)
        return;
    m_relayingOut = true;
    const QSize viewport = m_scroll->viewport()->size();
    const int inner = std::max(0, viewport.width() - m_insets.left() - m_insets.right());
    // A maximum of 0 or less means no limit. With a viewport of 1000, side insets of 20 and a
    // maximum of 720, inner is 960, the column 720 and x is 20 + 120 = 140.
    const int column = m_maxWidth > 0 ? std::min(m_maxWidth, inner) : inner;
    const int x = m_insets.left() + (inner - column) / 2;

    const int contentHeight = heightAt(m_content, column);
    if (m_content)
        m_content->setGeometry(x, m_insets.top(), column, contentHeight);
    const int first = m_insets.top() + contentHeight + m_insets.bottom();

    // The second part fills what the viewport has left, but never less than the footer needs.
    int second = 0;
    if (m_footer) {
        // A footer whose policy has the expand flag takes the whole column; another keeps its
        // hinted width, cut to the column, and is centred.
        const bool stretches = m_footer->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
        const int natural =
            std::clamp(m_footer->sizeHint().width(), m_footer->minimumWidth(), m_footer->maximumWidth());
        const int footerWidth = stretches ? column : std::min(column, natural);
        const int footerHeight = heightAt(m_footer, footerWidth);
        const int needed = m_insets.top() + footerGapAbove + footerHeight + footerGapBelow + m_insets.bottom();
        // With top and bottom insets of 20, content 300 high and a footer 40 high, first is 340
        // and needed is 136. A viewport of 800 gives second = 460 and footerY = 716, at the
        // window's bottom; a viewport of 400 gives 136 and 392, so the page scrolls.
        second = std::max(needed, viewport.height() - first);
        const int footerY = first + second - m_insets.bottom() - footerGapBelow - footerHeight;
        m_footer->setGeometry(m_insets.left() + (inner - footerWidth) / 2, footerY, footerWidth, footerHeight);
    }
    m_canvas->resize(viewport.width(), first + second);
    m_relayingOut = false;
}

} // namespace korvella
