/*
 * Shared building blocks for the customisation pages: a frame with a header and a scrolling
 * column, the reset button, and painted helpers for list labels and icon tiles. The frame's
 * constructor builds the header and an empty body layout, so a derived page can fill body() from
 * its own constructor and empty it with clearBody() before filling it again. Backgrounds inside
 * the scroll area are switched off so that the frame's own fill shows through. Colours are looked
 * up from the widget at each paint, not stored.
 */
#include "app/shell/customize_parts.h"

#include "shared/components/frames/detail_back_button.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvella {

namespace {

constexpr char32_t kCustomizeResetGlyph = 0xE514;
constexpr int kCustomizeMaxWidth = 720;

// Keeps the column at most 720 wide and centred inside the scroll area's viewport.
class CustomizeCentredColumn : public QWidget {
public:
    explicit CustomizeCentredColumn(QWidget* column) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(20, 8, 20, 32);
        // Stretch 1 gives the column the width first; once it reaches its maximum, the two
        // zero-stretch spacers share the rest. A 1000 wide viewport leaves 960 inside the margins:
        // 720 for the column and 120 on each side.
        row->addStretch(0);
        column->setMaximumWidth(kCustomizeMaxWidth);
        row->addWidget(column, 1);
        row->addStretch(0);
        setAutoFillBackground(false);
    }
};

} // namespace

ResetToDefaultsButton::ResetToDefaultsButton(std::function<void()> onPressed, QWidget* parent)
    : PressableControl(std::move(onPressed), parent) {
    setObjectName(QStringLiteral("resetToDefaultsButton"));
    setAccessibleName(QStringLiteral("Reset to Defaults"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ResetToDefaultsButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const bool lit = hovered() || keyboardFocus();
    const QColor ink = lit ? accentColor : colors.textSecondary;
    p.setPen(QPen(lit ? accentColor : colors.border, 1));
    p.setBrush(Qt::NoBrush);
    // A 1 wide pen straddles its path, so the half-pixel inset keeps the outline on whole pixels
    // and inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    const QFont font = TextStyle::make(14, 600).font();
    const QString text = QStringLiteral("Reset to Defaults");
    const int textWidth = QFontMetrics(font).horizontalAdvance(text);
    // Icon, gap and text are centred as one group. At width 400 with text 120 wide, total is 146
    // and left is 127, so the icon starts at 127 and the text at 127 + 26 = 153.
    const double total = 18 + 8 + textWidth;
    const double left = (width() - total) / 2;
    IconPainter::paint(p, QRectF(left, 0, 18, height()), kCustomizeResetGlyph, 18, ink);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRectF(left + 26, 0, textWidth + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
}

CustomizePageFrame::CustomizePageFrame(const QString& title, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("customizeHeader"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 8, 20, 8);
    headerRow->setSpacing(8);
    headerRow->addWidget(new DetailBackButton({}, navigator, QStringLiteral("/settings")));
    auto* titleLabel = new QLabel(title, header);
    titleLabel->setObjectName(QStringLiteral("customizeTitle"));
    titleLabel->setFont(TextStyle::make(18, 700, -0.2).font());
    headerRow->addWidget(titleLabel, 1);
    header->setFixedHeight(56);
    outer->addWidget(header);

    auto* column = new QWidget;
    m_body = new QVBoxLayout(column);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(8);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("customizeScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Makes the centred column follow the viewport's width; without it the column would keep its
    // own size.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* centred = new CustomizeCentredColumn(column);
    scroll->setWidget(centred);
    scroll->viewport()->setAutoFillBackground(false);
    // setWidget() turns auto-fill on for the widget it takes, so this has to come after it, or the
    // palette colour would cover the page background.
    centred->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);
}

// Takes items until takeAt() returns null, so an empty body is left as it is. A spacer has no
// widget and loses just its layout item.
void CustomizePageFrame::clearBody() {
    while (QLayoutItem* item = m_body->takeAt(0)) {
        // Deleted later: the press that changed the state may still be running inside one of these rows.
        if (QWidget* widget = item->widget()) {
            // Hidden and detached at once, so the old rows leave the page now although their
            // deletion waits for the event loop.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt() hands the item over to the caller, and deleting it does not delete the widget
        // it referred to.
        delete item;
    }
}

void CustomizePageFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::of(this).background);
}

namespace {

// The small capital label of a list, painted in the muted colour of the current theme.
class CustomizeSectionLabel : public QWidget {
public:
    CustomizeSectionLabel(QString text, QString trailing, QWidget* parent)
        : QWidget(parent)
        , m_text(std::move(text))
        , m_trailing(std::move(trailing)) {
        setObjectName(QStringLiteral("customizeSectionLabel"));
        setAccessibleName(m_trailing.isEmpty() ? m_text : m_text + QLatin1Char(' ') + m_trailing);
        setFixedHeight(34);
    }
    QString text() const { return m_text; }
    QString trailing() const { return m_trailing; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const AppColors& colors = AppColors::of(this);
        const QRectF line(4, 14, width() - 8, 20);
        p.setFont(TextStyle::make(11, 700, 0.8).font());
        p.setPen(colors.textTertiary);
        p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, m_text);
        if (!m_trailing.isEmpty()) {
            p.setFont(TextStyle::make(12, 600).font());
            p.setPen(colors.textSecondary);
            p.drawText(line, Qt::AlignRight | Qt::AlignVCenter, m_trailing);
        }
    }

private:
    QString m_text;
    QString m_trailing;
};

} // namespace

// The text is drawn as given, so a caller that wants capitals passes capitals. Without a parent
// the caller owns the label until a layout adopts it.
QWidget* makeCustomizeSectionLabel(const QString& text, const QString& trailing, QWidget* parent) {
    return new CustomizeSectionLabel(text, trailing, parent);
}

// Changes the painter's pen and brush without restoring them, so callers set their own before
// drawing more. The view is used just to look up the theme colours.
void paintCustomizeIconTile(QPainter& p, const QRectF& box, char32_t glyph, bool active, const QWidget* view) {
    const AppColors& colors = AppColors::of(view);
    p.setPen(Qt::NoPen);
    p.setBrush(active ? colors.accentSoft : colors.surfaceSunken);
    p.drawRoundedRect(box, 8, 8);
    IconPainter::paint(p, box, glyph, 18, active ? accentColor : colors.textSecondary);
}

} // namespace korvella
