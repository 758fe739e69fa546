/*
 * Lays out and paints a pill-shaped chip from one shared set of measurements. The constructor
 * decides whether a remove button exists, and that choice sets the room kept right of the label,
 * while the automatic flag sets the room on the left. The size hints, the label box and the elided
 * text all build on these two widths. The button's position and the mark's position repeat the
 * same paddings, so a changed padding has to be changed there too.
 */
#include "features/connections/alias_chip.h"

#include "shared/components/icon/icon_painter.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kAliasAutomaticGlyph = 0xE0B7; // auto_awesome
constexpr char32_t kAliasRemoveGlyph = 0xE16A;    // close
constexpr double kAliasMarkSize = 12;
constexpr double kAliasRemoveSize = 18; // a 14 glyph with 2 around it
constexpr double kAliasVerticalPad = 4;

TextStyle aliasLabelStyle() {
    return TextStyle::make(12, 500, 0.5);
}

QString aliasElided(const QString& text, double width) {
    const QFontMetricsF metrics(aliasLabelStyle().font());
    return metrics.elidedText(text, Qt::ElideRight, std::max(0.0, width));
}

} // namespace

AliasChip::AliasChip(QString label, bool automatic, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent)
    , m_label(std::move(label))
    , m_automatic(automatic)
    , m_onRemove(std::move(onRemove)) {
    setObjectName(QStringLiteral("aliasChip"));
    setAccessibleName(m_label);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setMaximumWidth(kMaxWidth);
    if (m_automatic)
        setToolTip(QStringLiteral("Added automatically from your notes \u2014 can\u2019t be removed"));
    // The button depends on the action alone, not on m_automatic. Without an action m_remove stays
    // null, which trailingRoom, sizeHint and resizeEvent test.
    if (m_onRemove) {
        m_remove = new IconButton(
            kAliasRemoveGlyph, 14, QSize(int(kAliasRemoveSize), int(kAliasRemoveSize)),
            QStringLiteral("Remove ") + m_label,
            [this] {
                selectionFeedback();
                // A copy: the action may rebuild the editor and with it this chip.
                if (auto remove = m_onRemove)
                    remove();
            },
            this);
        m_remove->setObjectName(QStringLiteral("aliasChipRemove"));
        m_remove->setColor(AppColors::of(this).textTertiary);
    }
}

// An automatic chip keeps 8 + 12 + 4 = 24, matching the offset of 8 at which paintEvent draws the
// mark; a manual chip keeps 12.
double AliasChip::leadingRoom() const {
    return (m_automatic ? 8 : 12) + (m_automatic ? kAliasMarkSize + 4 : 0);
}

double AliasChip::trailingRoom() const {
    return m_remove ? 4 + kAliasRemoveSize + 4 : 12;
}

QSize AliasChip::sizeHint() const {
    const QFontMetricsF metrics(aliasLabelStyle().font());
    const double label = metrics.horizontalAdvance(m_label) + aliasLabelStyle().letterSpacing;
    const double content = std::max({metrics.height(), m_remove ? kAliasRemoveSize : 0.0, kAliasMarkSize});
    // Rounding up keeps a fractional width from cutting the label. At the cap of 200, a removable
    // manual chip has 200 - 12 - 26 = 162 left for text.
    const int width = int(std::ceil(leadingRoom() + label + trailingRoom()));
    return {std::min(width, kMaxWidth), int(std::ceil(content + 2 * kAliasVerticalPad))};
}

// Keeps 16 for the label, so a long removable manual chip can shrink to 12 + 26 + 16 = 54; a chip
// whose full width is smaller asks for just that.
QSize AliasChip::minimumSizeHint() const {
    const QSize hint = sizeHint();
    return {std::min(hint.width(), int(std::ceil(leadingRoom() + trailingRoom() + 16))), hint.height()};
}

QRectF AliasChip::labelBox() const {
    return QRectF(leadingRoom(), 0, std::max(0.0, width() - leadingRoom() - trailingRoom()), height());
}

QString AliasChip::shownLabel() const {
    // One pixel of slack: the advance is fractional and the box is not.
    return aliasElided(m_label, labelBox().width() + 1);
}

void AliasChip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout holds the button, so it is placed here on each resize: a width of 200 puts it at x
    // = 178.
    if (m_remove)
        m_remove->move(int(width() - 4 - kAliasRemoveSize), int((height() - kAliasRemoveSize) / 2));
}

void AliasChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    // The half-pixel inset keeps the 1-wide outline inside the widget, whose edge would otherwise
    // clip its outer half.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(m_automatic ? colors.border : colors.borderStrong, 1));
    p.setBrush(m_automatic ? colors.surfaceSunken : colors.surfaceRaised);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    if (m_automatic) {
        IconPainter::paint(p, QRectF(8, (height() - kAliasMarkSize) / 2, kAliasMarkSize, kAliasMarkSize),
                           kAliasAutomaticGlyph, kAliasMarkSize, colors.textTertiary);
    }
    // The box is widened by the same pixel shownLabel adds, so the text is drawn in the width it
    // was elided to.
    paintOneLine(p, labelBox().adjusted(0, 0, 1, 0), aliasLabelStyle(), shownLabel(),
                 m_automatic ? colors.textSecondary : colors.textPrimary);
}

} // namespace korvella
