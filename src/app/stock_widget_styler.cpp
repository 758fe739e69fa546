#include "app/stock_widget_styler.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

namespace korvella {

namespace {

// Marks a widget whose style sheet the styler wrote (a theme change rewrites it; a sheet of the view's own stays).
constexpr char stockSheetProperty[] = "korvellaStockSheet";

// A child of a child of a scroll area: its content widget (inside the viewport) or a scroll bar (inside its
// container). Such widgets take no fill and no frame.
bool isScrollAreaGrandchild(const QWidget* widget) {
    const QWidget* parent = widget->isWindow() ? nullptr : widget->parentWidget();
    const QWidget* grand = parent && !parent->isWindow() ? parent->parentWidget() : nullptr;
    return grand && qobject_cast<const QScrollArea*>(grand);
}

// Fields, push buttons and scroll bars: the stock widgets whose look is a style sheet of their own.
bool takesStockSheet(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPushButton*>(widget) ||
           qobject_cast<const QScrollBar*>(widget);
}

bool takesStockLook(const QWidget* widget) {
    return takesStockSheet(widget) || qobject_cast<const QLabel*>(widget) || qobject_cast<const QScrollArea*>(widget) ||
           isScrollAreaGrandchild(widget);
}

// The text colour on the roles a style sheet's "color" sets, in every colour group.
void giveLabelTextColour(QLabel* label, const QColor& colour) {
    QColor placeholder = colour;
    placeholder.setAlpha((colour.alpha() + 1) / 2);
    QPalette palette = label->palette();
    for (const auto group : {QPalette::Active, QPalette::Disabled, QPalette::Inactive}) {
        for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(group, role, colour);
        palette.setColor(group, QPalette::PlaceholderText, placeholder);
    }
    label->setPalette(palette);
}

// Selected text of every field, framed or bare: the accent's tint under the text's own colour, never the platform's
// blue with white text, which is unreadable on the light fields.
void giveFieldSelectionColours(QLineEdit* field, const AppTheme& theme) {
    QColor tint = accentColor;
    tint.setAlphaF(0.2);
    QPalette palette = field->palette();
    if (palette.color(QPalette::Active, QPalette::Highlight) == tint &&
        palette.color(QPalette::Active, QPalette::HighlightedText) == theme.theme.textColor)
        return;
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, tint);
        palette.setColor(group, QPalette::HighlightedText, theme.theme.textColor);
    }
    field->setPalette(palette);
}

void giveLabelFamily(QLabel* label) {
    static const QStringList families{QStringLiteral("Satoshi")};
    QFont font = label->font();
    if (font.families() == families && (font.resolveMask() & QFont::FamiliesResolved))
        return;
    font.setFamilies(families);
    label->setFont(font);
}

// The sheet a field, a push button or a scroll bar takes; empty for other widgets and for those no rule names (a
// bare field, a button of no kind, a horizontal bar outside a scroll area), which keep the looks their views give
// them.
QString stockSheetFor(const QWidget* widget, const AppTheme& theme) {
    const bool inScrollArea = isScrollAreaGrandchild(widget);
    QString sheet;
    const char* type = nullptr;
    if (const auto* field = qobject_cast<const QLineEdit*>(widget)) {
        if (field->hasFrame())
            sheet = theme.lineEditSheet();
        type = "QLineEdit";
    } else if (qobject_cast<const QPushButton*>(widget)) {
        if (!widget->property("kind").toString().isEmpty())
            sheet = theme.pushButtonSheet();
        type = "QPushButton";
    } else if (const auto* bar = qobject_cast<const QScrollBar*>(widget)) {
        if (bar->orientation() == Qt::Vertical)
            sheet = theme.scrollBarSheet();
        type = "QScrollBar";
    } else {
        return {};
    }
    // Below the rules of the widget's own kind, as the scroll area's rule is (it names only types).
    if (inScrollArea)
        sheet.prepend(QLatin1String(type) + QStringLiteral(" { background: transparent; border: none; }\n"));
    return sheet;
}

} // namespace

StockWidgetStyler& StockWidgetStyler::instance() {
    static QPointer<StockWidgetStyler> styler;
    if (!styler)
        styler = new StockWidgetStyler(QCoreApplication::instance());
    return *styler;
}

StockWidgetStyler::StockWidgetStyler(QObject* parent)
    : QObject(parent) {
    parent->installEventFilter(this);
}

void StockWidgetStyler::install(QWidget* root, const AppTheme& theme) {
    if (!root)
        return;
    if (!m_roots.contains(root))
        connect(root, &QObject::destroyed, this, [this](QObject* gone) { m_roots.remove(gone); });
    m_roots.insert(root, theme);
    styleTree(root);
}

void StockWidgetStyler::uninstall(QWidget* root) {
    if (root && m_roots.remove(root) > 0)
        disconnect(root, &QObject::destroyed, this, nullptr);
}

const AppTheme* StockWidgetStyler::themeFor(const QWidget* widget) const {
    if (m_roots.isEmpty())
        return nullptr;
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (const auto it = m_roots.constFind(w); it != m_roots.constEnd())
            return &*it;
    }
    return nullptr;
}

void StockWidgetStyler::styleTree(QWidget* top) {
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(top);
    for (QWidget* widget : widgets) {
        // One not yet polished gets its look when it is.
        if (!widget->testAttribute(Qt::WA_WState_Polished) || !takesStockLook(widget))
            continue;
        if (const AppTheme* theme = themeFor(widget))
            style(widget, *theme);
    }
}

void StockWidgetStyler::style(QWidget* widget, const AppTheme& theme) {
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        // A sheet of the label's own keeps the palette and font from before its polish and puts them back when
        // unpolished: the theme's go under it, as an ancestor's rules would.
        const bool ownSheet = !label->styleSheet().isEmpty() && label->testAttribute(Qt::WA_WState_Polished);
        if (ownSheet)
            label->style()->unpolish(label);
        giveLabelTextColour(label, theme.theme.textColor);
        giveLabelFamily(label);
        if (ownSheet)
            label->style()->polish(label);
    }
    if (auto* field = qobject_cast<QLineEdit*>(widget))
        giveFieldSelectionColours(field, theme);
    if (auto* area = qobject_cast<QScrollArea*>(widget)) {
        if (area->frameShape() != QFrame::NoFrame)
            area->setFrameShape(QFrame::NoFrame);
        area->viewport()->setAutoFillBackground(false);
    }
    const QString sheet = stockSheetFor(widget, theme);
    const bool ours = widget->property(stockSheetProperty).toBool();
    if (ours && sheet.isEmpty()) {
        widget->setProperty(stockSheetProperty, false);
        widget->setStyleSheet(QString());
    }
    if (sheet.isEmpty()) {
        if (isScrollAreaGrandchild(widget)) {
            widget->setAutoFillBackground(false);
            if (auto* frame = qobject_cast<QFrame*>(widget); frame && frame->frameShape() != QFrame::NoFrame)
                frame->setFrameShape(QFrame::NoFrame);
        }
        return;
    }
    // A view's own sheet wins, as it would over a sheet of an ancestor's that names no property of the widget.
    if (!ours && !widget->styleSheet().isEmpty())
        return;
    if (ours && widget->styleSheet() == sheet)
        return;
    widget->setProperty(stockSheetProperty, true);
    widget->setStyleSheet(sheet);
}

bool StockWidgetStyler::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::Polish && type != QEvent::ParentChange && type != QEvent::Show) || !watched->isWidgetType() ||
        m_roots.isEmpty())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (type == QEvent::Show) {
        // A scroll area fills the content it is given (QScrollArea::setWidget), which may be after its polish.
        if (widget->autoFillBackground() && isScrollAreaGrandchild(widget) && !takesStockSheet(widget) &&
            themeFor(widget))
            widget->setAutoFillBackground(false);
    } else if (type == QEvent::Polish) {
        // Sent before the style polishes the widget: a sheet set now is the one it is polished with.
        if (takesStockLook(widget)) {
            if (const AppTheme* theme = themeFor(widget))
                style(widget, *theme);
        }
    } else {
        // Parts of the tree may be polished already (a size hint polishes the widget asked) though its top is not.
        styleTree(widget);
    }
    return false;
}

} // namespace korvella
