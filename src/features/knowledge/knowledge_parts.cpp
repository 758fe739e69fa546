/*
 * Builds the widgets the knowledge tabs share and switches a tab between its bodies. Buttons
 * measure and paint themselves with one text style and the same glyph widths, so both places must
 * change together. Texts look their colour up again when the theme, their visibility or their
 * parent changes. The switching function at the end makes and drops the loading placeholder
 * itself, but an error pane must already be created and added to the stack by the caller before it
 * is asked for.
 */
#include "features/knowledge/knowledge_parts.h"

#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/page_states/error_state_view.h"
#include "shared/components/page_states/loading_placeholder.h"
#include "shared/components/rows/skeleton_bar.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/text_painting.h"

#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace korvella {

namespace {

constexpr char32_t kKnowledgeErrorGlyph = 0xE238;
constexpr int kKnowledgeButtonHeight = 40;

TextStyle knowledgeButtonStyle() {
    return TextStyle::make(14, 600);
}

// The index argument is ignored, so the cards are alike. The phases 0, 0.2 and 0.4 set the bars
// apart in their shimmer, and the middle bar, given no width or alignment, fills the column.
QWidget* makeKnowledgeSkeletonCard(int) {
    auto* card = new QWidget;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    column->addWidget(new SkeletonBar({.width = 80, .height = 20, .radius = 6, .phase = 0}), 0, Qt::AlignLeading);
    column->addWidget(new SkeletonBar({.height = 16, .radius = 4, .phase = 0.2}));
    column->addWidget(new SkeletonBar({.width = 200, .height = 12, .radius = 4, .phase = 0.4}), 0, Qt::AlignLeading);
    return card;
}

} // namespace

KnowledgeButton::KnowledgeButton(QString label, Look look, std::optional<QColor> color, char32_t icon,
                                 std::function<void()> onPressed, QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_label(std::move(label))
    , m_look(look)
    , m_color(std::move(color))
    , m_icon(icon) {
    // Reads the member, because the parameter has been moved from by now.
    setAccessibleName(m_label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor KnowledgeButton::color() const {
    return m_color.value_or(accentColor);
}

// Rounds up so the label keeps its full width. A label 50.3 wide with a glyph needs 50.3 + 26 + 36
// = 112.3, so 113; without a glyph it needs 86.3, so 87.
QSize KnowledgeButton::sizeHint() const {
    const QFontMetricsF metrics(knowledgeButtonStyle().font());
    const double text = metrics.horizontalAdvance(m_label);
    const double icon = m_icon ? 18 + 8 : 0;
    return {int(std::ceil(text + icon + 2 * 18)), kKnowledgeButtonHeight};
}

void KnowledgeButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor base = color();
    // Half a pixel in on each side, so a 1 pixel outline covers whole pixels and stays inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor ink = base;
    if (m_look == Look::filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(pressed() ? base.darker(115) : (hovered() ? base.lighter(108) : base));
        p.drawRoundedRect(box, 10, 10);
        ink = Qt::white;
    } else {
        p.setPen(m_look == Look::outlined ? QPen(withOpacity(base, 0.7), 1) : Qt::NoPen);
        p.setBrush(hovered() || pressed() ? withOpacity(base, 0.08) : QColor(Qt::transparent));
        p.drawRoundedRect(box, 10, 10);
    }
    const QFontMetricsF metrics(knowledgeButtonStyle().font());
    const double textWidth = metrics.horizontalAdvance(m_label);
    // The 26 is the 18 glyph plus its 8 gap, as in sizeHint. In a 113 wide button with a 50.3
    // label the content is 76.3, so the glyph starts at 18.35 and the label at 44.35.
    const double contentWidth = textWidth + (m_icon ? 26 : 0);
    double x = (width() - contentWidth) / 2;
    if (m_icon) {
        IconPainter::paint(p, QRectF(x, (height() - 18) / 2.0, 18, 18), m_icon, 18, ink);
        x += 26;
    }
    paintOneLine(p, QRectF(x, 0, textWidth + 1, height()), knowledgeButtonStyle(), m_label, ink);
    if (keyboardFocus())
        paintFocusRing(p, box, 10);
}

KnowledgeText::KnowledgeText(const QString& text, TextStyle style, double opacity, std::optional<QColor> color,
                             QWidget* parent)
    : WrappedLabel(text, parent)
    , m_opacity(opacity)
    , m_color(std::move(color)) {
    setFont(style.font());
    // Markup in the text is shown literally instead of being rendered.
    setTextFormat(Qt::PlainText);
    applyColor();
}

bool KnowledgeText::event(QEvent* event) {
    // The theme colours are looked up through this widget, so the colour picked in the
    // constructor, before the text sits in its final parent, may need replacing.
    if (event->type() == ThemeChangeEvent::type() || event->type() == QEvent::Show ||
        event->type() == QEvent::ParentChange)
        applyColor();
    return WrappedLabel::event(event);
}

void KnowledgeText::applyColor() {
    const QColor color = withOpacity(m_color.value_or(AppColors::of(this).textPrimary), m_opacity);
    QPalette p = palette();
    // Setting a palette sends a change event, so an unchanged colour stops here.
    if (p.color(QPalette::WindowText) == color)
        return;
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

KnowledgeColumn::KnowledgeColumn(QWidget* child, int maxWidth, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
    , m_maxWidth(maxWidth) {
    // The column becomes the child's owner; there is no layout, so resizeEvent alone places it.
    child->setParent(this);
}

void KnowledgeColumn::resizeEvent(QResizeEvent*) {
    // With a maximum of 600, a width of 1000 gives a 600 wide child at x 200, while a width of 500
    // gives the child all 500 at x 0.
    const int w = std::min(width(), m_maxWidth);
    m_child->setGeometry((width() - w) / 2, 0, w, height());
}

QWidget* makeKnowledgeLoadingList(QWidget* parent) {
    auto* list = new LoadingPlaceholder(std::nullopt, &makeKnowledgeSkeletonCard, 5, parent);
    list->setObjectName(QStringLiteral("knowledgeLoadingList"));
    return list;
}

KnowledgeErrorPane::KnowledgeErrorPane(const std::exception_ptr& error, std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent)
    , m_retry(new KnowledgeButton(QStringLiteral("Retry"), KnowledgeButton::Look::filled, std::nullopt, 0,
                                  std::move(onRetry))) {
    setObjectName(QStringLiteral("knowledgeErrorPane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addStretch(1);
    auto* icon = new IconView(kKnowledgeErrorGlyph, 48);
    icon->setColor(warningRed);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* view = new ErrorStateView(error, {}, true);
    view->setMaximumWidth(420);
    column->addWidget(view, 0, Qt::AlignHCenter);
    // Made without a parent; adding it to the layout hands it to the pane.
    column->addWidget(m_retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void showKnowledgeTabBody(QStackedLayout* stack, KnowledgeTabBody body, QWidget*& loading, KnowledgeErrorPane*& error,
                          QWidget* empty, QWidget* list) {
    if (body != KnowledgeTabBody::loading && loading) {
        stack->removeWidget(loading);
        // Deletion waits for the event loop, since the switch may have been started by a widget
        // inside the body being dropped, such as the Retry button. The pointers are references, so
        // clearing them clears the caller's too.
        loading->deleteLater();
        loading = nullptr;
    }
    if (body != KnowledgeTabBody::error && error) {
        stack->removeWidget(error);
        error->deleteLater();
        error = nullptr;
    }
    switch (body) {
    case KnowledgeTabBody::loading:
        // A repeated loading state keeps the placeholder that is already there.
        if (!loading) {
            loading = makeKnowledgeLoadingList();
            stack->addWidget(loading);
        }
        stack->setCurrentWidget(loading);
        break;
    case KnowledgeTabBody::error:
        stack->setCurrentWidget(error);
        break;
    case KnowledgeTabBody::empty:
        stack->setCurrentWidget(empty);
        break;
    case KnowledgeTabBody::list:
        stack->setCurrentWidget(list);
        break;
    }
}

} // namespace korvella
