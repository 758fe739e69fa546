/*
 * Shows one calendar event as a tile with a coloured dot, title, time range and icons at the right
 * edge, and sends clicks to the callbacks in its options. The constructor derives the texts and
 * flags once from the event; after that, measuring, child placement, painting and hit testing
 * share the same geometry helpers and must stay in step. The title is a child widget, except for a
 * declined event, whose title is painted struck out. EventPressRow delivers the presses: a tap on
 * an icon acts at once, while other taps and menu requests open the context menu, whose answer
 * goes through choose().
 */
#include "features/calendar/event_tile.h"

#include "data/text/mention_markup.h"
#include "features/calendar/day_column_layout.h"
#include "features/calendar/meeting_notes.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/text/mention_rich_text.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/date_labels.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace korvella {
namespace {

constexpr char32_t kTileNoteGlyph = 0xEFAE;
constexpr char32_t kTileAddNoteGlyph = 0xF00D;
constexpr char32_t kTileRepeatGlyph = 0xE3BB;
constexpr char32_t kTileExternalGlyph = 0xE45C;
constexpr int kTileDot = 8;
constexpr int kTileIcon = 24;
constexpr int kTilePadding = 8;
const QColor kTileNoteColor{0x3E, 0x57, 0x66};

QColor tileAlpha(QColor color, double alpha) {
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

// A missing summary and an empty one are treated alike.
QString tileTitleMarkup(const GoogleCalendarEvent& event) {
    const QString summary = event.summary().value_or(QString());
    return summary.isEmpty() ? QStringLiteral("(No title)") : summary;
}

} // namespace

// In Google Calendar the rule sits on the series itself, while a single occurrence carries the id
// of its series, so either one marks the event as recurring. Empty values count as absent.
bool isRecurringEvent(const GoogleCalendarEvent& event) {
    return (event.recurrence() && !event.recurrence()->isEmpty()) ||
           (event.recurringEventId() && !event.recurringEventId()->isEmpty());
}

QString eventTimeRange(const GoogleCalendarEvent& event, const TimezoneService& zone) {
    // Only a start with a date and no time is all-day; one that has both is handled as timed.
    if (event.start() && event.start()->date() && !event.start()->dateTime())
        return QStringLiteral("All day");
    const std::optional<DateTime> start = eventStartInstant(event);
    // The empty text makes the tile drop its time line, in both height and painting. An end that
    // is missing or cannot be converted leaves just the start time.
    if (!start)
        return {};
    QString text = formatTimeShort(*start, zone);
    if (event.end())
        if (const std::optional<DateTime> end = toDateTime(*event.end()))
            text += QStringLiteral(" - ") + formatTimeShort(*end, zone);
    return text;
}

QList<ContextMenuEntry> eventTileMenuEntries(bool hasMeetingNote, bool recurring) {
    QList<ContextMenuEntry> entries;
    // Both wordings answer "note", so choose() needs one branch for them. The values here and the
    // strings compared there must match.
    entries << (hasMeetingNote
                    ? contextMenuItem(kTileNoteGlyph, QStringLiteral("Open meeting note"), QStringLiteral("note"))
                    : contextMenuItem(kTileAddNoteGlyph, QStringLiteral("Create meeting note"),
                                      QStringLiteral("note")));
    if (recurring)
        entries << contextMenuItem(kTileRepeatGlyph, QStringLiteral("See next occurrences"),
                                   QStringLiteral("occurrences"));
    entries << contextMenuItem(kTileExternalGlyph, QStringLiteral("Open in Google Calendar"),
                               QStringLiteral("external"));
    return entries;
}

// The later members read m_options, not the parameter, which has already been moved from, so
// m_options must be initialised first.
EventTile::EventTile(EventTileOptions options, const TimezoneService& zone, QWidget* parent)
    : EventPressRow(parent)
    , m_options(std::move(options))
    , m_dot(eventColorFromHex(m_options.event.calendarColor()))
    , m_time(eventTimeRange(m_options.event, zone))
    , m_declined(declinedByUser(m_options.event))
    , m_recurring(isRecurringEvent(m_options.event)) {
    setObjectName(QStringLiteral("eventTile"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // For a declined event m_title stays unset; resizeEvent then has nothing to place and
    // paintEvent draws the title itself.
    if (!m_declined) {
        const TextStyle style = Theme::of(this).text.bodyMedium.withColor(m_options.primaryColor);
        m_title = new MentionRichText(tileTitleMarkup(m_options.event), style, 1, this);
        m_title->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }
    onTap = [this](QPoint pos) { tapped(pos); };
    onMenu = [this](QPoint global) { openMenu(global); };
}

QString EventTile::titleText() const {
    return MentionMarkup::toPlainText(tileTitleMarkup(m_options.event));
}

QList<ContextMenuEntry> EventTile::menuEntries() const {
    return eventTileMenuEntries(m_options.hasMeetingNote, m_recurring);
}

// An unknown value, or one whose callback is not set, does nothing.
void EventTile::choose(const QString& value) {
    if (value == QLatin1String("note") && m_options.onMeetingNote)
        m_options.onMeetingNote(m_options.event);
    else if (value == QLatin1String("occurrences") && m_recurring && m_options.onNextOccurrences)
        m_options.onNextOccurrences(m_options.event);
    else if (value == QLatin1String("external") && m_options.onOpenLink)
        m_options.onOpenLink(m_options.event);
}

void EventTile::openMenu(QPoint globalPos) {
    // The answer comes through a callback, and the tile may be deleted before then; the guarded
    // pointer turns null instead of dangling.
    QPointer<EventTile> self(this);
    showContextMenuAt(this, globalPos, menuEntries(), [self](std::optional<QString> value) {
        // A tile no longer shown runs nothing.
        if (self && value && self->isVisible())
            self->choose(*value);
    });
}

QRect EventTile::linkIconRect() const {
    return {width() - kTileIcon, kTilePadding, kTileIcon, kTileIcon};
}

// One icon width left of the link icon: in a 360 px tile the link starts at x 336 and the note at
// 312.
QRect EventTile::noteIconRect() const {
    return linkIconRect().translated(-kTileIcon, 0);
}

// The icons are tested before the rest of the tile. A tap on one ends there even if its callback
// or note id is missing, and does not fall back to the menu. Without a meeting note, the note
// icon's place is ordinary tile area.
void EventTile::tapped(QPoint pos) {
    if (linkIconRect().contains(pos)) {
        if (m_options.onOpenLink)
            m_options.onOpenLink(m_options.event);
        return;
    }
    if (m_options.hasMeetingNote && noteIconRect().contains(pos)) {
        if (m_options.meetingNoteId && m_options.onOpenNote)
            m_options.onOpenNote(*m_options.meetingNoteId);
        return;
    }
    // A plain tap opens the menu at the tile's centre, unlike a right click or a hold, which open
    // it at the pointer.
    openMenu(mapToGlobal(rect().center()));
}

int EventTile::textLeft() const {
    return kTileDot + 12;
}

// What remains beside the dot and the icons: at 360 px, 360 - 20 - 24 - 4 = 312, or 288 with a
// note icon. The floor of 40 keeps the width positive in a very narrow tile.
int EventTile::textWidth(int width) const {
    const int icons = kTileIcon * (m_options.hasMeetingNote ? 2 : 1);
    return std::max(40, width - textLeft() - icons - 4);
}

int EventTile::titleHeight() const {
    return int(std::ceil(Theme::of(this).text.bodyMedium.lineHeight()));
}

int EventTile::heightForWidth(int width) const {
    // With a 20 px title and one 16 px time line this gives 20 + 2 + 16 = 38, plus 16 of padding,
    // 54. Without a time the icon height wins: 24 + 16 = 40.
    int h = std::max(titleHeight(), 20);
    if (!m_time.isEmpty()) {
        const QFont small = Theme::of(this).text.bodySmall.font();
        // The same call with the same width and limit as in paintEvent, so the height fits the
        // lines drawn.
        const int lines = int(agendaElidedLines(m_time, small, textWidth(width), 2).size());
        h += 2 + lines * QFontMetrics(small).lineSpacing();
    }
    return std::max(h, kTileIcon) + 2 * kTilePadding;
}

QSize EventTile::sizeHint() const {
    const int w = width() > 0 ? width() : 360;
    return {w, heightForWidth(w)};
}

void EventTile::resizeEvent(QResizeEvent*) {
    if (!m_title)
        return;
    const int repeat = m_recurring ? 18 : 0;
    // The 18 px kept back hold the repeat icon: a 2 px gap and its 16 px box.
    const int room = textWidth(width()) - repeat;
    const int natural = m_title->sizeHint().width();
    // The title gets no more than its natural width, so the repeat icon sits right after the text
    // instead of at the far end.
    m_title->setGeometry(textLeft(), kTilePadding, std::min(room, std::max(natural, 1)), titleHeight());
}

void EventTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = Theme::of(this);
    const int lineH = titleHeight();
    const int top = kTilePadding;
    p.setPen(Qt::NoPen);
    p.setBrush(m_dot);
    p.drawEllipse(QRectF(2, top + (lineH - kTileDot) / 2.0, kTileDot, kTileDot));

    const int tw = textWidth(width());
    const int repeat = m_recurring ? 18 : 0;
    int titleRight = textLeft();
    if (m_title) {
        // QRect::right() is the last pixel inside the rectangle, one short of the true edge.
        titleRight = m_title->geometry().right() + 1;
    } else {
        QFont struck = theme.text.bodyMedium.font();
        struck.setStrikeOut(true);
        p.setFont(struck);
        p.setPen(m_options.secondaryColor);
        const QString title = QFontMetrics(struck).elidedText(titleText(), Qt::ElideRight, tw - repeat);
        p.drawText(QRect(textLeft(), top, tw - repeat, lineH), Qt::AlignLeft | Qt::AlignVCenter, title);
        // Measured on the elided title, so the repeat icon follows the visible text here too.
        titleRight = textLeft() + QFontMetrics(struck).horizontalAdvance(title);
    }
    if (m_recurring)
        IconPainter::paint(p, QRectF(titleRight + 2, top, 16, lineH), kTileRepeatGlyph, 14,
                           tileAlpha(m_options.secondaryColor, 0.6));

    if (!m_time.isEmpty()) {
        const QFont small = theme.text.bodySmall.font();
        p.setFont(small);
        p.setPen(m_options.secondaryColor);
        // The 2 px gap is the one heightForWidth counts.
        int y = top + lineH + 2;
        const int step = QFontMetrics(small).lineSpacing();
        for (const QString& line : agendaElidedLines(m_time, small, tw, 2)) {
            p.drawText(QRect(textLeft(), y, tw, step), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += step;
        }
    }
    // Drawn under the same condition that tapped() checks, so the icon is seen exactly where it
    // can be hit.
    if (m_options.hasMeetingNote)
        IconPainter::paint(p, noteIconRect(), kTileNoteGlyph, 18, tileAlpha(kTileNoteColor, 0.5));
    IconPainter::paint(p, linkIconRect(), kTileExternalGlyph, 18, tileAlpha(m_options.secondaryColor, 0.5));
}

} // namespace korvella
