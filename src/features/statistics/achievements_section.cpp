/*
 * Turns a list of achievements into a grid of painted badge tiles under a section header. The
 * section builds the grid, which orders the list, makes one earned or locked tile per entry and
 * counts the locked ones. Both tile kinds take their geometry from one layout helper and their
 * texts from one paint helper, so they line up the same way. The grid's height calculation and its
 * resize handler share the column count and the tile height, and must stay in agreement for the
 * tiles to fit the height that was reported.
 */
#include "features/statistics/achievements_section.h"

#include "features/statistics/stats_number_forms.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/sections/collapsible_section_header.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/text_painting.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

struct AchievementGlyph {
    const char* name;
    char32_t codePoint;
};

// Searched from the top, so the first match wins. "crown" shares the code point of
// "workspace_premium", which makes the two names draw the same glyph.
constexpr AchievementGlyph kAchievementGlyphs[] = {
    {"star", 0xE5F9},
    {"local_fire_department", 0xE392},
    {"whatshot", 0xE6E3},
    {"shield", 0xE596},
    {"emoji_events", 0xE22C},
    {"done_all", 0xE1F7},
    {"looks_one", 0xE3B9},
    {"military_tech", 0xE3E7},
    {"workspace_premium", 0xF05AE},
    {"diamond", 0xF04ED},
    {"priority_high", 0xE4EC},
    {"schedule", 0xE556},
    {"timer", 0xE662},
    {"flag", 0xE28E},
    {"trending_up", 0xE67F},
    {"auto_awesome", 0xE0B7},
    {"restaurant", 0xE532},
    {"crown", 0xF05AE},
};

// Fixed English abbreviations that do not follow the locale, indexed by month minus one.
const char* const kAchievementMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

constexpr double kAchievementGap = 10;
// Height kept free below the tiles while something is locked: 8 of space, 18 for the text and 2
// left at the bottom, as the grid's paintEvent places it.
constexpr double kAchievementMoreLine = 28;

struct AchievementTileLayout {
    QRectF circle, name, description, date;
};

// The tile's content centred both ways: the circle, the name, the description and the optional date.
AchievementTileLayout achievementTileLayout(const QRectF& box, int descriptionLines, bool hasDate) {
    // The circle grows with the tile only between the limits: a tile 100 wide gets 42, one 60 wide
    // gets the minimum of 28 and one 150 wide the maximum of 56.
    const double circle = std::clamp(box.width() * 0.42, 28.0, 56.0);
    const double nameH = 18;
    const double descH = 16.0 * descriptionLines;
    const double dateH = hasDate ? 16 : 0;
    // The sum has to mirror the steps of y below, or the content is no longer centred. With a
    // circle of 42, one description line and a date it is 42 + 10 + 18 + 2 + 16 + 20 = 108.
    const double total = circle + 10 + nameH + 2 + descH + (hasDate ? 4 + dateH : 0);
    // Content taller than the box starts at its top edge and runs over the bottom, instead of
    // moving up out of the tile.
    double y = box.top() + std::max(0.0, (box.height() - total) / 2);
    AchievementTileLayout l;
    l.circle = QRectF(box.center().x() - circle / 2, y, circle, circle);
    y += circle + 10;
    const QRectF text = box.adjusted(8, 0, -8, 0);
    l.name = QRectF(text.left(), y, text.width(), nameH);
    y += nameH + 2;
    l.description = QRectF(text.left(), y, text.width(), descH);
    y += descH + 4;
    // Without a date this rectangle stays empty, so callers paint the date only under the
    // condition they passed as hasDate.
    if (hasDate)
        l.date = QRectF(text.left(), y, text.width(), dateH);
    return l;
}

// descriptionLines must be the number given to achievementTileLayout, since the description
// rectangle is 16 high per line. A locked badge has each text one step weaker in the palette.
void paintAchievementTexts(QPainter& p, const AchievementTileLayout& l, const Achievement& a, int descriptionLines,
                           const AppColors& colors, bool locked) {
    const TextBlock name{
        .style = TextStyle::make(13, 700), .text = a.name(), .alignment = Qt::AlignHCenter, .maxLines = 1};
    name.paint(p, l.name, locked ? colors.textSecondary : colors.textPrimary);
    const TextBlock description{.style = TextStyle::make(11, 500),
                                .text = a.description(),
                                .alignment = Qt::AlignHCenter,
                                .maxLines = descriptionLines};
    description.paint(p, l.description, locked ? colors.textTertiary : colors.textSecondary);
}

} // namespace

char32_t achievementIcon(const QString& name) {
    for (const AchievementGlyph& g : kAchievementGlyphs)
        if (name == QLatin1String(g.name))
            return g.codePoint;
    // Same code point as the "star" entry of the table; change both together.
    return 0xE5F9;
}

bool achievementIconMirrored(const QString& name) {
    return name == QLatin1String("trending_up");
}

// Two passes keep the incoming order inside each group, without a sort: locked A, earned B, locked
// C, earned D becomes B, D, A, C.
QList<Achievement> achievementDisplayOrder(const QList<Achievement>& achievements) {
    QList<Achievement> out;
    for (const Achievement& a : achievements)
        if (a.earned())
            out.append(a);
    for (const Achievement& a : achievements)
        if (!a.earned())
            out.append(a);
    return out;
}

int lockedAchievementCount(const QList<Achievement>& achievements) {
    return int(
        std::count_if(achievements.begin(), achievements.end(), [](const Achievement& a) { return !a.earned(); }));
}

int achievementGridColumns(int width) {
    return width >= 500 ? 4 : 3;
}

QString achievementsMoreText(int locked) {
    return statsWhole(locked) + QStringLiteral(" more to discover");
}

QString achievementEarnedDateText(const DateTime& earnedAt) {
    const Date d = earnedAt.date();
    // The clamp keeps the index within the twelve names even for a month outside 1 to 12; a month
    // of 0 would read "Jan".
    return QString::fromLatin1(kAchievementMonths[std::clamp(d.month(), 1, 12) - 1]) + QLatin1Char(' ') +
           QString::number(d.day());
}

// ---- tiles -------------------------------------------------------------------------------------------------

EarnedAchievementTile::EarnedAchievementTile(Achievement achievement, QWidget* parent)
    : QWidget(parent)
    , m_achievement(std::move(achievement)) {
    setObjectName(QStringLiteral("earnedAchievementTile"));
    // The texts are painted rather than held in child labels, so the accessible name carries them
    // all, for example "Name, earned. Description. Mar 5". It is built from the member because the
    // parameter has already been moved from.
    QString label = m_achievement.name() + QStringLiteral(", earned. ") + m_achievement.description();
    if (!dateText().isEmpty())
        label += QStringLiteral(". ") + dateText();
    setAccessibleName(label);
}

QString EarnedAchievementTile::dateText() const {
    return m_achievement.earnedAt() ? achievementEarnedDateText(*m_achievement.earnedAt()) : QString();
}

// Paints from back to front: card, circle, glyph, texts. The date is fetched once, so the layout
// and the final drawing step agree on whether there is one.
void EarnedAchievementTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    paintStatsCard(p, rect(), colors);
    const QString date = dateText();
    // One description line plus a date takes 36 below the name, close to the 32 of the two lines
    // on a locked tile, so circles in a mixed row sit at nearly the same height.
    const AchievementTileLayout l = achievementTileLayout(QRectF(rect()), 1, !date.isEmpty());
    QLinearGradient gradient(l.circle.topLeft(), l.circle.bottomRight());
    gradient.setColorAt(0, blendColors(accentColor, QColor(Qt::white), 0.25));
    gradient.setColorAt(1, blendColors(accentColor, QColor(Qt::black), 0.12));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawEllipse(l.circle);
    // The glyph is half the circle's height, 21 in a circle of 42. It is flipped only when the
    // widget runs right to left and the icon itself points in a direction.
    IconPainter::paint(p, l.circle, achievementIcon(m_achievement.icon()), l.circle.height() * 0.5, Qt::white,
                       isRightToLeft() && achievementIconMirrored(m_achievement.icon()));
    paintAchievementTexts(p, l, m_achievement, 1, colors, false);
    if (!date.isEmpty()) {
        const TextBlock line{
            .style = TextStyle::make(11, 600), .text = date, .alignment = Qt::AlignHCenter, .maxLines = 1};
        line.paint(p, l.date, accentColor);
    }
}

LockedAchievementTile::LockedAchievementTile(Achievement achievement, QWidget* parent)
    : QWidget(parent)
    , m_achievement(std::move(achievement)) {
    setObjectName(QStringLiteral("lockedAchievementTile"));
    setAccessibleName(m_achievement.name() + QStringLiteral(", locked. ") + m_achievement.description());
}

void LockedAchievementTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    p.setPen(QPen(colors.border, 1));
    p.setBrush(colors.background);
    // The half-pixel inset puts the centre of the 1-wide pen inside the widget, so the border is
    // not cut off at the edges.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), statsMetrics::cardRadius,
                      statsMetrics::cardRadius);
    const AchievementTileLayout l = achievementTileLayout(QRectF(rect()), 2, false);
    p.setPen(QPen(colors.borderStrong, 1.5));
    p.setBrush(Qt::NoBrush);
    // An inset of 1 holds the outer half of the 1.5-wide outline, 0.75, within the circle's
    // rectangle.
    p.drawEllipse(l.circle.adjusted(1, 1, -1, -1));
    paintAchievementTexts(p, l, m_achievement, 2, colors, true);
}

// ---- AchievementsGrid --------------------------------------------------------------------------------------

AchievementsGrid::AchievementsGrid(const QList<Achievement>& achievements, QWidget* parent)
    : StatsBlock(parent)
    , m_locked(lockedAchievementCount(achievements)) {
    setObjectName(QStringLiteral("achievementsGrid"));
    // Tiles are children of the grid, which owns them; m_tiles only records their order, and that
    // index decides the cell in resizeEvent. The casts give both branches of the conditional a
    // common type.
    for (const Achievement& a : achievementDisplayOrder(achievements)) {
        QWidget* tile = a.earned() ? static_cast<QWidget*>(new EarnedAchievementTile(a, this))
                                   : static_cast<QWidget*>(new LockedAchievementTile(a, this));
        m_tiles.append(tile);
    }
    setAccessibleName(QStringLiteral("Achievements: ") + statsWhole(achievements.size() - m_locked) +
                      QStringLiteral(" earned, ") + statsWhole(m_locked) + QStringLiteral(" locked"));
}

QString AchievementsGrid::moreText() const {
    return m_locked > 0 ? achievementsMoreText(m_locked) : QString();
}

// Height is width divided by 0.75: 320 wide gives 3 columns, tiles (320 - 20) / 3 = 100 wide and
// about 133.3 high. When the gaps alone exceed the width, the result is 0 instead of negative.
double AchievementsGrid::tileHeight(int width) const {
    const int columns = achievementGridColumns(width);
    const double tileW = (width - (columns - 1) * kAchievementGap) / columns;
    return std::max(0.0, tileW / 0.75);
}

int AchievementsGrid::heightFor(int width) const {
    const int columns = achievementGridColumns(width);
    // Rounds up so that a partly filled last row counts. Five tiles at 320 wide make (5 + 2) / 3 =
    // 2 rows, hence 266.7 + 10 for the gap, plus 28 with locked badges: 305 after rounding up.
    const int rows = int((m_tiles.size() + columns - 1) / columns);
    // The lower bound matters for an empty list, where zero rows would otherwise subtract a gap.
    const double h = rows * tileHeight(width) + std::max(0, rows - 1) * kAchievementGap;
    return int(std::ceil(h + (m_locked > 0 ? kAchievementMoreLine : 0)));
}

void AchievementsGrid::resizeEvent(QResizeEvent*) {
    const int columns = achievementGridColumns(width());
    const double tileW = (width() - (columns - 1) * kAchievementGap) / columns;
    const double tileH = tileHeight(width());
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int row = i / columns;
        // Right to left, the columns are counted from the other side: with 3 columns, tile 0 goes
        // to column 2 and tile 2 to column 0.
        const int col = isRightToLeft() ? columns - 1 - i % columns : i % columns;
        // Fractional cells grow outwards to whole pixels, by less than one pixel a side, which the
        // gap of 10 absorbs without tiles overlapping.
        m_tiles[i]->setGeometry(
            QRectF(col * (tileW + kAchievementGap), row * (tileH + kAchievementGap), tileW, tileH).toAlignedRect());
    }
}

// The tiles paint themselves; the grid adds only the line below them. It is measured from the
// bottom edge, so it clears the tiles only if the widget has the height heightFor returned.
void AchievementsGrid::paintEvent(QPaintEvent*) {
    if (m_locked <= 0)
        return;
    QPainter p(this);
    const TextBlock line{
        .style = TextStyle::make(13, 600), .text = moreText(), .alignment = Qt::AlignHCenter, .maxLines = 1};
    line.paint(p, QRectF(0, height() - kAchievementMoreLine + 8, width(), 18), AppColors::of(this).textSecondary);
}

// ---- AchievementsSection -----------------------------------------------------------------------------------

AchievementsSection::AchievementsSection(const QList<Achievement>& achievements, QWidget* parent)
    : StatsColumn(0, false, parent)
    , m_grid(new AchievementsGrid(achievements)) {
    setObjectName(QStringLiteral("achievementsSection"));
    CollapsibleSectionHeader::Fields fields;
    fields.title = QStringLiteral("Achievements");
    fields.insets = QMargins(0, 8, 0, 10);
    // The header is added ahead of the grid, which was created without a parent in the initialiser
    // list and is handed to the column here.
    add(new CollapsibleSectionHeader(std::move(fields)));
    add(m_grid);
}

} // namespace korvella
