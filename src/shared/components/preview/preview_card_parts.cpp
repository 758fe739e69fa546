/*
 * Builds and paints the small parts of a preview card: badges, chips, a task check, a progress
 * bar, line-limited text and rows for guests and contacts. The PreviewCardParts functions
 * translate domain values into a Look and return a widget that draws from it; they pass no parent,
 * so the caller has to give the widget one. Painted widgets work out theme-dependent colours
 * inside paintEvent, while a fixed-colour chip stores its ink in its Look and refreshes it on
 * events. Size hints and painting rely on the same styles and offsets, so they have to be changed
 * together. Apart from the progress bar, the widgets let mouse events through to what lies
 * beneath.
 */
#include "shared/components/preview/preview_card_parts.h"

#include "shared/components/icon/icon_painter.h"
#include "shared/components/layout/wrap_row.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/text_painting.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kPreviewAreaGlyph = 0xF091;    // folder, the default area icon
constexpr char32_t kPreviewProjectGlyph = 0xEFAE; // the project glyph
constexpr char32_t kPreviewSubProjectGlyph = 0xE2A3;
constexpr char32_t kPreviewGoalGlyph = 0xE673;
constexpr char32_t kPreviewDoneGlyph = 0xE156;
constexpr char32_t kPreviewNoteGlyph = 0xE0F4;
constexpr char32_t kPreviewPinGlyph = 0xF2D7;
constexpr char32_t kPreviewCalendarGlyph = 0xE122;

const QColor kPreviewSlate{0x3E, 0x57, 0x66};
const QColor kPreviewSage{0x7A, 0x85, 0x60};
const QColor kPreviewAmber{0xD9, 0x9C, 0x3B};
const QColor kPreviewRust{0xB0, 0x43, 0x2A};

// Shared by the guest and contact rows, both for measuring and for painting. If the two used
// different styles, text would be cut although the hinted width was granted.
TextStyle previewRowStyle() {
    return TextStyle::make(13, 500, 0, 1.4);
}

// The width stays fractional; callers round up once at the end so that no part of a glyph is lost.
double previewTextAdvance(const TextStyle& style, const QString& text) {
    return QFontMetricsF(style.font()).horizontalAdvance(text);
}

// A chip in a fixed colour, lifted for the dark theme whenever the theme changes.
class PreviewInkChip : public InlineChip {
public:
    PreviewInkChip(Look look, QColor color)
        : InlineChip(std::move(look))
        , m_color(std::move(color)) {}

protected:
    // Qt sends Polish before a widget is first shown, which covers a chip that starts out in the
    // dark theme and sees no theme change. The ink is refreshed before the base class handles the
    // event, so the base already works with the new Look.
    bool event(QEvent* event) override {
        if (event->type() == ThemeChangeEvent::type() || event->type() == QEvent::Polish)
            refreshInk();
        return InlineChip::event(event);
    }

private:
    void refreshInk() {
        Look next = look();
        // The ink is derived from the stored m_color, not from the Look's current colour;
        // otherwise each refresh in the dark theme would lighten it further.
        next.iconColor = ChipColor(previewInk(m_color, this));
        next.textColor = next.iconColor;
        // An unchanged Look is not set again, so a Polish or theme event that leaves the ink as it
        // was costs no update.
        if (!(next == look()))
            setLook(std::move(next));
    }
    QColor m_color;
};

} // namespace

// The result holds for the context's theme at the time of the call. Code that stores it has to ask
// again after a theme change, as PreviewInkChip does; the badge simply asks on each paint.
QColor previewInk(const QColor& color, const QWidget* context) {
    if (Theme::of(context).brightness != Brightness::dark)
        return color;
    return blendColors(color, QColor(Qt::white), 0.45);
}

// ---- PreviewBadge -------------------------------------------------------------------------------------------

PreviewBadge::PreviewBadge(Look look, QWidget* parent)
    : QWidget(parent)
    , m_look(std::move(look)) {
    setFixedSize(kSize, kSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The content is chosen in a fixed order: a caption with text below it, then text alone, then the
// glyph. A Look that sets several of them shows only the first match, while the corner mark is
// drawn independently of that choice.
void PreviewBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor color = m_look.color.resolve(this);
    const QRectF box(0, 0, kSize, kSize);
    p.setPen(Qt::NoPen);
    p.setBrush(m_look.filled ? color : withOpacity(color, 0.15));
    if (m_look.round)
        p.drawEllipse(box);
    else
        p.drawRoundedRect(box, 8, 8);
    // On a solid fill the content is white in both themes. On the 15 % tint it takes the badge's
    // own colour, adjusted to the theme.
    const QColor ink = m_look.filled ? QColor(Qt::white) : previewInk(color, this);
    if (!m_look.caption.isEmpty()) {
        const TextStyle captionStyle = TextStyle::make(8, 700, 0.4);
        const TextStyle dayStyle = TextStyle::make(13, 700);
        p.setPen(ink);
        p.setFont(captionStyle.font());
        // The caption's box spans y 3 to 14 and the box of the text below spans 12 to 30. Both
        // centre their text, so changing either box shifts the gap between the two lines.
        p.drawText(QRectF(0, 3, kSize, 11), Qt::AlignCenter, m_look.caption);
        p.setFont(dayStyle.font());
        p.drawText(QRectF(0, 12, kSize, 18), Qt::AlignCenter, m_look.text);
    } else if (!m_look.text.isEmpty()) {
        p.setPen(ink);
        p.setFont(TextStyle::make(12, 700).font());
        p.drawText(box, Qt::AlignCenter, m_look.text);
    } else if (m_look.glyph) {
        IconPainter::paint(p, box.adjusted(7, 7, -7, -7), m_look.glyph, 18, ink);
    }
    if (m_look.mark) {
        // The mark sits on a 14-unit disc in the surface colour at the bottom right. It is painted
        // last so that the disc cuts into the badge and keeps the 10-unit icon apart from the
        // glyph below.
        const QRectF mark(kSize - 14, kSize - 14, 14, 14);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::of(this).surface);
        p.drawEllipse(mark);
        IconPainter::paint(p, mark.adjusted(2, 2, -2, -2), m_look.mark, 10, color);
    }
}

namespace PreviewCardParts {

PreviewBadge* areaBadge(const QColor& color) {
    PreviewBadge::Look look;
    look.color = color;
    look.glyph = kPreviewAreaGlyph;
    return new PreviewBadge(look);
}

PreviewBadge* projectBadge(const QColor& color, bool subProject) {
    PreviewBadge::Look look;
    look.color = color;
    look.glyph = subProject ? kPreviewSubProjectGlyph : kPreviewProjectGlyph;
    return new PreviewBadge(look);
}

// Being done changes two things at once: the glyph, and the fill from tint to solid, which in turn
// makes paintEvent draw the glyph in white.
PreviewBadge* goalBadge(const QColor& color, bool done) {
    PreviewBadge::Look look;
    look.color = color;
    look.glyph = done ? kPreviewDoneGlyph : kPreviewGoalGlyph;
    look.round = true;
    look.filled = done;
    return new PreviewBadge(look);
}

// Pinning leaves the main glyph in place and adds the pin as a corner mark; 0 means no mark.
PreviewBadge* noteBadge(bool pinned) {
    PreviewBadge::Look look;
    look.color = kPreviewSlate;
    look.glyph = kPreviewNoteGlyph;
    look.mark = pinned ? kPreviewPinGlyph : 0;
    return new PreviewBadge(look);
}

// Takes the first character of the first two words, so "one two three" gives "OT" and "one" gives
// "O". simplified() trims the ends and collapses inner whitespace beforehand. Characters are not
// checked for being letters; "?" appears only when the name has no words.
QString personInitials(const QString& name) {
    const QStringList words = name.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString initials;
    for (const QString& word : words) {
        // A whole first character, so a surrogate pair is never split.
        const int length = word.at(0).isHighSurrogate() && word.size() > 1 ? 2 : 1;
        initials += word.left(length).toUpper();
        if (initials.size() >= 2 || words.size() == 1)
            break;
    }
    return initials.isEmpty() ? QStringLiteral("?") : initials;
}

PreviewBadge* personBadge(const QString& name) {
    PreviewBadge::Look look;
    look.color = kPreviewSage;
    look.text = personInitials(name);
    look.round = true;
    return new PreviewBadge(look);
}

// An invalid date is treated like a missing one and shows the calendar glyph. A valid 5 March
// becomes "MAR" over "5"; the month is English whatever the system locale, and the non-empty
// caption is what selects the two-line layout in paintEvent.
PreviewBadge* dateBadge(const std::optional<QDate>& date) {
    PreviewBadge::Look look;
    look.color = kPreviewSlate;
    if (date && date->isValid()) {
        look.caption = QLocale(QLocale::English).monthName(date->month(), QLocale::ShortFormat).toUpper();
        look.text = QString::number(date->day());
    } else {
        look.glyph = kPreviewCalendarGlyph;
    }
    return new PreviewBadge(look);
}

InlineChip* chip(char32_t glyph, const QString& text, std::optional<QColor> color) {
    InlineChip::Look look;
    look.glyph = glyph;
    look.iconSize = 13;
    look.iconGap = 4;
    look.text = text;
    look.style = TextStyle::make(11, 500, 0, 1.3);
    // Without a colour the chip refers to a palette entry instead of a fixed value, so it needs no
    // PreviewInkChip to follow the theme.
    const ChipColor ink = color ? ChipColor(*color) : ChipColor::palette(&AppColors::textTertiary);
    look.iconColor = ink;
    look.textColor = ink;
    InlineChip* view = color ? new PreviewInkChip(look, *color) : new InlineChip(look);
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    return view;
}

} // namespace PreviewCardParts

// ---- PreviewTaskCheck ---------------------------------------------------------------------------------------

PreviewTaskCheck::PreviewTaskCheck(bool done, QColor color, QWidget* parent)
    : QWidget(parent)
    , m_done(done)
    , m_color(std::move(color)) {
    // The check takes the same square as a badge, so the two are interchangeable in a card's
    // layout.
    setFixedSize(PreviewBadge::kSize, PreviewBadge::kSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(done ? QStringLiteral("Completed") : QStringLiteral("Open"));
}

void PreviewTaskCheck::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(7, 7, 18, 18);
    if (m_done) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(circle);
        IconPainter::paint(p, circle.adjusted(2, 2, -2, -2), kPreviewDoneGlyph, 14, Qt::white);
        return;
    }
    p.setPen(QPen(m_color, 2));
    p.setBrush(Qt::NoBrush);
    // A 2-unit pen straddles its path by 1 unit on each side. Insetting the circle by 1 gives a
    // 16-unit path whose outer edge is 18 units wide, the same as the filled circle of a completed
    // task.
    p.drawEllipse(circle.adjusted(1, 1, -1, -1));
}

// ---- PreviewProgressBar -------------------------------------------------------------------------------------

PreviewProgressBar::PreviewProgressBar(double fraction, QColor color, QWidget* parent)
    : QWidget(parent)
    , m_fraction(std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0)
    , m_color(std::move(color)) {
    // From here on m_fraction lies between 0 and 1. NaN and infinities have become 0, which needs
    // the separate isfinite test because clamp would pass NaN through.
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The percentage is rounded to the nearest whole number, so 0.666 reads "Progress 67%".
    setAccessibleName(QStringLiteral("Progress %1%").arg(std::lround(m_fraction * 100)));
}

void PreviewProgressBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, 0, width(), height());
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(m_color, 0.15));
    p.drawRoundedRect(track, 3, 3);
    if (m_fraction > 0) {
        p.setBrush(m_color);
        // A small fraction is widened to the bar's height so the rounded ends keep their shape: 1
        // % of a 200-unit track would be 2 units, but 6 are drawn. Zero draws no fill at all.
        p.drawRoundedRect(QRectF(0, 0, std::max(double(height()), track.width() * m_fraction), height()), 3, 3);
    }
}

// ---- PreviewText --------------------------------------------------------------------------------------------

PreviewText::PreviewText(QString text, TextStyle style, int maxLines, ChipColor color, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_style(std::move(style))
    , m_maxLines(maxLines)
    , m_color(std::move(color)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The text is painted by hand, so assistive tools can read it only through the accessible
    // name.
    setAccessibleName(m_text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells layouts to ask heightForWidth, so the widget gets taller as wrapping adds lines, up to
    // the limit.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// A repaint is enough, because the strike is left out of the measurements and does not affect the
// size.
void PreviewText::setStruck(bool struck) {
    m_struck = struck;
    update();
}

// Measures with the same style, alignment and line limit as paintEvent. Rounding up keeps the last
// line from being clipped, and the width is kept at 1 or more.
int PreviewText::heightForWidth(int width) const {
    TextBlock block{m_style, m_text, Qt::AlignLeft, m_maxLines};
    return int(std::ceil(block.measure(std::max(1, width)).height()));
}

int PreviewText::shownLineCount() const {
    const double line =
        m_style.height > 0 ? m_style.size * m_style.height : QFontMetricsF(m_style.font()).lineSpacing();
    // Rounding to the nearest integer cancels the round-up in heightForWidth. With size 13 and
    // line height 1.4 a line is 18.2 units; two lines make 36.4, become 37, and 37 / 18.2 = 2.03
    // gives 2.
    return int(std::lround(heightForWidth(width()) / line));
}

QSize PreviewText::sizeHint() const {
    TextBlock block{m_style, m_text, Qt::AlignLeft, m_maxLines};
    // The width is large enough that ordinary card text does not wrap, which yields its natural
    // one-line width.
    const QSizeF natural = block.measure(100000);
    return {int(std::ceil(natural.width())), int(std::ceil(natural.height()))};
}

QSize PreviewText::minimumSizeHint() const {
    // The zero width lets a layout squeeze the text freely, while the height follows the lines
    // needed at the current width.
    return {0, heightForWidth(std::max(1, width()))};
}

void PreviewText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    TextBlock block{m_style, m_text, Qt::AlignLeft, m_maxLines};
    block.strikeOut = m_struck;
    block.paint(p, QRectF(rect()), m_color.resolve(this));
}

// ---- PreviewAttendeeRow -------------------------------------------------------------------------------------

PreviewAttendeeRow::PreviewAttendeeRow(QString name, std::optional<QString> status, QWidget* parent)
    : QWidget(parent)
    , m_name(std::move(name))
    , m_status(std::move(status)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QString label = responseLabel(m_status);
    setAccessibleName(label.isEmpty() ? m_name : m_name + QStringLiteral(", ") + label);
}

// The comparison is exact and case-sensitive. A missing or different status gives an empty string,
// on which the callers drop both the label and its gap. paintEvent matches the same three values
// for the dot, so a further reply has to be added in both places.
QString PreviewAttendeeRow::responseLabel(const std::optional<QString>& status) {
    if (status == QStringLiteral("accepted"))
        return QStringLiteral("Accepted");
    if (status == QStringLiteral("declined"))
        return QStringLiteral("Declined");
    if (status == QStringLiteral("tentative"))
        return QStringLiteral("Maybe");
    return {};
}

QSize PreviewAttendeeRow::sizeHint() const {
    const TextStyle style = previewRowStyle();
    const QString label = responseLabel(m_status);
    // The 14 units before the name hold the 7-unit dot and a gap of 7; a label adds 8 more units
    // of gap plus its own width.
    const double w =
        14 + previewTextAdvance(style, m_name) + (label.isEmpty() ? 0 : 8 + previewTextAdvance(style, label));
    return {int(std::ceil(w)), int(std::ceil(style.lineHeight())) + 4};
}

QSize PreviewAttendeeRow::minimumSizeHint() const {
    // The row may become narrower than its text, since paintEvent then shortens the name.
    return {40, sizeHint().height()};
}

void PreviewAttendeeRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppColors& colors = AppColors::of(this);
    // The faint colour remains for a guest whose status is missing or not one of the three below.
    QColor dot = colors.textFaint;
    if (m_status == QStringLiteral("accepted"))
        dot = kPreviewSage;
    else if (m_status == QStringLiteral("declined"))
        dot = kPreviewRust;
    else if (m_status == QStringLiteral("tentative"))
        dot = kPreviewAmber;
    const double mid = height() / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    p.drawEllipse(QPointF(3.5, mid), 3.5, 3.5);

    const TextStyle style = previewRowStyle();
    const QFontMetricsF metrics(style.font());
    const QString label = responseLabel(m_status);
    const double labelWidth = label.isEmpty() ? 0 : metrics.horizontalAdvance(label);
    // The label keeps its full width and the name gets the rest: in a row of 200 with a label of
    // 50, that is 200 - 14 - 58 = 128. The floor of 0 covers rows too narrow for the label.
    const double nameRoom = std::max(0.0, width() - 14 - (label.isEmpty() ? 0 : labelWidth + 8));
    p.setFont(style.font());
    p.setPen(colors.textBody);
    // drawText at a point expects the baseline, so the font's height is centred on the row's
    // middle first: with middle 11, height 16 and ascent 12 the baseline is 15.
    const double baseline = mid - metrics.height() / 2 + metrics.ascent();
    const QString shownName = metrics.elidedText(m_name, Qt::ElideRight, nameRoom);
    p.drawText(QPointF(14, baseline), shownName);
    if (!label.isEmpty()) {
        p.setPen(colors.textTertiary);
        // The label is placed after the name as shown, shortened or not, so it follows the name
        // directly instead of sitting at the right edge.
        p.drawText(QPointF(14 + metrics.horizontalAdvance(shownName) + 8, baseline), label);
    }
}

// ---- PreviewContactRow --------------------------------------------------------------------------------------

PreviewContactRow::PreviewContactRow(char32_t glyph, QString text, QWidget* parent)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_text(std::move(text)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(m_text);
}

QSize PreviewContactRow::sizeHint() const {
    const TextStyle style = previewRowStyle();
    // The text starts at 22: a 14-unit icon and a gap of 8. paintEvent uses the same offset for
    // drawing and for shortening.
    return {int(std::ceil(22 + previewTextAdvance(style, m_text))), int(std::ceil(style.lineHeight())) + 4};
}

QSize PreviewContactRow::minimumSizeHint() const {
    return {40, sizeHint().height()};
}

void PreviewContactRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppColors& colors = AppColors::of(this);
    const double mid = height() / 2.0;
    IconPainter::paint(p, QRectF(0, mid - 7, 14, 14), m_glyph, 14, colors.textSecondary);
    const TextStyle style = previewRowStyle();
    const QFontMetricsF metrics(style.font());
    p.setFont(style.font());
    p.setPen(colors.textBody);
    p.drawText(QPointF(22, mid - metrics.height() / 2 + metrics.ascent()),
               metrics.elidedText(m_text, Qt::ElideRight, std::max(0, width() - 22)));
}

// ---- PreviewChipRow -----------------------------------------------------------------------------------------

PreviewChipRow::PreviewChipRow(QList<QWidget*> chips, QWidget* parent)
    : QWidget(parent)
    , m_chips(std::move(chips)) {
    // The row becomes the chips' Qt parent and deletes them with itself. m_chips holds plain
    // pointers, so a chip has to live as long as the row.
    for (QWidget* chip : m_chips)
        chip->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// One routine serves measuring and placing, so the reported height and the actual rows agree. The
// rectangle's height is 0 because the height is the result. The gap of 10 has to match the one in
// sizeHint.
int PreviewChipRow::arrange(int width, bool apply) const {
    return flowWidgets(m_chips, QRect(0, 0, width, 0), 10, 4, apply);
}

QSize PreviewChipRow::sizeHint() const {
    int w = 0;
    for (QWidget* chip : m_chips)
        w += chip->sizeHint().width() + 10;
    // Each chip adds its width plus 10, and the gap after the last is taken off: chips of 40 and
    // 60 sum to 120 and report 110. Without chips the width stays at 0 instead of -10.
    return {std::max(0, w - 10), arrange(std::max(1, w), false)};
}

QSize PreviewChipRow::minimumSizeHint() const {
    return {0, heightForWidth(std::max(1, width()))};
}

void PreviewChipRow::resizeEvent(QResizeEvent*) {
    // The chips are positioned here, once the real width is known; size queries pass false and
    // only need the height.
    arrange(width(), true);
}

} // namespace korvella
