/*
 * Shows a saved filter as a dot and a name, with a trailing button whose job depends on the row's
 * state. setSpec and hoverChanged both go through refreshTrailing, which turns the result of
 * trailing() into a glyph, a label and visibility; paintEvent then reads that visibility to decide
 * how far the name may run. The button hands on the point of the click, and its handler checks the
 * selection at that moment, so one button serves both jobs. Opening, editing and deleting are left
 * to the callbacks.
 */
#include "shared/components/sidebar/sidebar_filter_row.h"

#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/menus/context_menu.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/text_painting.h"

#include <QPainter>

namespace korvella {

namespace {

constexpr char32_t kFilterRowMoreGlyph = 0xE402;   // more_horiz
constexpr char32_t kFilterRowOpenGlyph = 0xE15F;   // chevron_right
constexpr char32_t kFilterRowEditGlyph = 0xF00D;   // edit
constexpr char32_t kFilterRowDeleteGlyph = 0xE1BB; // delete_outline
const QColor kFilterRowDeleteRed{0xB0, 0x43, 0x2A};
constexpr double kFilterRowRadius = 8;

// The glyph at the right end of a filter row; it reports where it was clicked, so the menu opens there.
class FilterRowTrailingButton : public PressableControl {
public:
    // The base gets an empty callback because a std::function<void()> could not carry the
    // position; activateAt is overridden to pass it on instead.
    FilterRowTrailingButton(std::function<void(QPoint)> onPressedAt, QWidget* parent)
        : PressableControl({}, parent)
        , m_onPressedAt(std::move(onPressedAt)) {
        setFixedSize(24, 24);
    }
    // Glyph, colour and label change together, so the tooltip and the accessible name keep
    // matching what a press will do.
    void setGlyph(char32_t glyph, bool accent, const QString& label) {
        m_glyph = glyph;
        m_accent = accent;
        setAccessibleName(label);
        setToolTip(label);
        update();
    }

protected:
    void activateAt(QPoint globalPos) override {
        if (m_onPressedAt)
            m_onPressedAt(globalPos);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        IconPainter::paint(p, QRectF(rect()), m_glyph, 16, m_accent ? accentColor : AppColors::of(this).textSecondary);
        if (keyboardFocus())
            paintFocusRing(p, QRectF(rect()), 6);
    }

private:
    std::function<void(QPoint)> m_onPressedAt;
    char32_t m_glyph = kFilterRowMoreGlyph;
    bool m_accent = false;
};

} // namespace

// onOpen is copied into the base and only then moved into the member, because a press on the row
// and a press on the trailing button both need it. Moving it into the base would leave the button
// without a callback to rely on.
SidebarFilterRow::SidebarFilterRow(Spec spec, std::function<void()> onOpen, std::function<void()> onEdit,
                                   std::function<void()> onDelete, QWidget* parent)
    : SidebarMenuRow(onOpen, parent)
    , m_onOpen(std::move(onOpen))
    , m_onEdit(std::move(onEdit))
    , m_onDelete(std::move(onDelete)) {
    setObjectName(QStringLiteral("sidebarFilterRow"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    m_trailing = new FilterRowTrailingButton(
        [this](QPoint at) {
            // On the selected row the button opens the filter again; on another row it opens the
            // menu at the click.
            if (m_spec.selected) {
                if (m_onOpen)
                    m_onOpen();
                return;
            }
            showContextMenu(at);
        },
        this);
    // Comes last because setSpec reaches refreshTrailing, which uses m_trailing unchecked. It also
    // hides the button of an unselected row, which is not hovered yet.
    setSpec(std::move(spec));
}

void SidebarFilterRow::setSpec(Spec spec) {
    m_spec = std::move(spec);
    setAccessibleName(m_spec.selected ? m_spec.filter.name() + QStringLiteral(", Selected") : m_spec.filter.name());
    refreshTrailing();
    update();
}

SidebarFilterRow::Trailing SidebarFilterRow::trailing() const {
    // Selection is tested before hover, so a selected row keeps its open glyph under the pointer.
    // Its menu is then reached by a secondary click, a long press or the menu key.
    if (m_spec.selected)
        return Trailing::open;
    return isHovered() ? Trailing::more : Trailing::none;
}

void SidebarFilterRow::refreshTrailing() {
    // The member is a plain QWidget pointer because the button's class is local to this source
    // file. The cast relies on the constructor having put a FilterRowTrailingButton there.
    auto* button = static_cast<FilterRowTrailingButton*>(m_trailing);
    switch (trailing()) {
    case Trailing::open:
        button->setGlyph(kFilterRowOpenGlyph, true, QStringLiteral("Open ") + m_spec.filter.name());
        button->setVisible(true);
        break;
    case Trailing::more:
        button->setGlyph(kFilterRowMoreGlyph, false, QStringLiteral("More actions"));
        button->setVisible(true);
        break;
    case Trailing::none:
        // Glyph and label keep their old values while hidden; both cases that show the button set
        // them again first.
        button->setVisible(false);
        break;
    }
}

QColor SidebarFilterRow::dotColor(const Spec& spec, const AppColors& colors) {
    if (spec.selected)
        return accentColor;
    return parseRgbHexColor(spec.filter.color()).value_or(colors.textSecondary);
}

QColor SidebarFilterRow::fillFor(bool selected, bool hovered) {
    if (selected)
        return withOpacity(accentColor, 0.10);
    if (hovered)
        return withOpacity(accentColor, 0.05);
    return {};
}

void SidebarFilterRow::showContextMenu(QPoint globalPos) {
    showContextMenuAt(this, globalPos,
                      {contextMenuItem(kFilterRowEditGlyph, QStringLiteral("Edit"), QStringLiteral("edit")),
                       contextMenuItem(kFilterRowDeleteGlyph, QStringLiteral("Delete"), QStringLiteral("delete"),
                                       kFilterRowDeleteRed, kFilterRowDeleteRed)},
                      [this](std::optional<QString> value) {
                          // An empty optional equals neither value, and a missing callback turns
                          // its entry into a no-op.
                          if (value == QStringLiteral("edit") && m_onEdit)
                              m_onEdit();
                          else if (value == QStringLiteral("delete") && m_onDelete)
                              m_onDelete();
                      });
}

void SidebarFilterRow::hoverChanged() {
    // Repainting alone would not do: the button has to change its visibility too, since paintEvent
    // measures the name against it.
    refreshTrailing();
    update();
}

QRectF SidebarFilterRow::boxRect() const {
    // A row narrower than its indent gets an empty box instead of one with a negative width.
    return QRectF(kIndent, 0, std::max(0, width() - kIndent), height());
}

void SidebarFilterRow::resizeEvent(QResizeEvent* event) {
    SidebarMenuRow::resizeEvent(event);
    const QRectF box = boxRect();
    // In a row 240 by 36 the button lands at x = 240 - 6 - 24 = 210 and y = 18 - 12 = 6.
    m_trailing->move(int(box.right() - 6 - m_trailing->width()), int(box.center().y() - m_trailing->height() / 2.0));
}

void SidebarFilterRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF box = boxRect();
    if (const QColor fill = fillFor(m_spec.selected, isHovered()); fill.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, kFilterRowRadius, kFilterRowRadius);
    }
    // The dot sits in the same 16-wide column as the favourites' icons, so the names line up.
    const QPointF dot(box.left() + 10 + 8, box.center().y());
    p.setPen(Qt::NoPen);
    p.setBrush(dotColor(m_spec, colors));
    p.drawEllipse(dot, 4.0, 4.0);
    const double left = box.left() + 10 + 16 + 10;
    // Visibility is asked for rather than hover, because the selected row shows its button without
    // the pointer. At a width of 240 the name ends at 206 with the button and at 230 without it.
    const double right = m_trailing->isVisible() ? m_trailing->x() - 4 : box.right() - 10;
    paintOneLine(p, QRectF(left, box.top(), std::max(0.0, right - left), box.height()),
                 TextStyle::make(14, m_spec.selected ? 600 : 400, 0.25, 1.43), m_spec.filter.name(),
                 m_spec.selected ? accentColor : colors.textPrimary);
    if (keyboardFocus())
        paintFocusRing(p, box, kFilterRowRadius);
}

} // namespace korvella
