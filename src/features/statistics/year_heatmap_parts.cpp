/*
 * Paints the year heatmap: a row of four figures, a colour legend and twelve month tiles in a
 * grid. The grid copies one shared input into its tiles, sets the month in each copy and places
 * the tiles itself on resize. A tile holds its month as a list of cells in whole weeks and derives
 * cell size and origin from its current size whenever it paints, hit-tests or answers cellRect, so
 * the drawn and the tapped squares agree. Counts are fetched through the input's lookups at the
 * time of use, and year_heatmap_rules turns them into colours.
 */
#include "features/statistics/year_heatmap_parts.h"

#include "features/statistics/stats_number_forms.h"
#include "features/statistics/year_heatmap_rules.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/motion_settings.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace korvella {
namespace {

// Has to divide 12 evenly: heightForWidth takes 12 / columns as the row count. With 5 it would
// reserve 2 rows while resizeEvent fills 3.
constexpr int kHeatGridColumns = 3;
constexpr double kHeatTileRatio = 0.95; // width over height
constexpr int kHeatGridGap = 12;
constexpr double kHeatTilePad = 10;
constexpr double kHeatSwatch = 12;

TextStyle heatFigureStyle() {
    return TextStyle::make(20, 700);
}
TextStyle heatCaptionStyle() {
    return TextStyle::make(10, 700, 1.0);
}
TextStyle heatMonthStyle() {
    return TextStyle::make(13, 700);
}
TextStyle heatLetterStyle() {
    return TextStyle::make(9, 600);
}
TextStyle heatLegendStyle() {
    return TextStyle::make(11, 500);
}

// The formatter takes a double, which holds whole numbers exactly up to 2^53.
QString heatWholeText(qint64 value) {
    return statsNumberText(double(value), StatsNumberForm::whole);
}
QString heatOneDecimalText(double value) {
    return statsNumberText(value, StatsNumberForm::oneDecimal);
}

} // namespace

// ---- YearStatsRow -----------------------------------------------------------------------------------------

YearStatsRow::YearStatsRow(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("yearStatsRow"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    // Gives the row its four cells and an accessible name before the first real figures are set.
    setFigures(0, 0, 0, 0);
}

void YearStatsRow::setFigures(qint64 totalCompleted, qint64 currentStreak, qint64 bestStreak, double averagePerDay) {
    // The order matters to paintEvent, which gives the accent colour to index 0.
    m_figures = {{heatWholeText(totalCompleted), QStringLiteral("COMPLETED")},
                 {heatWholeText(currentStreak), QStringLiteral("STREAK")},
                 {heatWholeText(bestStreak), QStringLiteral("BEST")},
                 {heatOneDecimalText(averagePerDay), QStringLiteral("AVG/DAY")}};
    QStringList parts;
    for (const auto& [value, label] : m_figures)
        parts << label.toLower() + QLatin1Char(' ') + value;
    setAccessibleName(QStringLiteral("Year figures: ") + parts.join(QStringLiteral(", ")));
    update();
}

void YearStatsRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QFontMetricsF valueMetrics(heatFigureStyle().font());
    const QFontMetricsF captionMetrics(heatCaptionStyle().font());
    constexpr double kCellPad = 20;
    QList<double> widths;
    double total = 0;
    for (const auto& [value, label] : m_figures) {
        // A cell is as wide as the wider of its two texts plus 20 on both sides: a value of 30
        // over a label of 60 makes 100. The widths must all be known before the first cell is
        // drawn, since their sum centres the row.
        const double w =
            std::max(valueMetrics.horizontalAdvance(value), captionMetrics.horizontalAdvance(label)) + 2 * kCellPad;
        widths << w;
        total += w;
    }
    double x = (width() - total) / 2;
    const double valueH = heatFigureStyle().lineHeight();
    // Centres the two lines and the 2 pixels between them, so the cell height below, height() - 2
    // * top, is exactly that block.
    const double top = (height() - valueH - 2 - heatCaptionStyle().lineHeight()) / 2;
    for (qsizetype i = 0; i < m_figures.size(); ++i) {
        const QRectF cell(x, top, widths[i], height() - 2 * top);
        // The line straddles the boundary between two cells, half a pixel on either side, and the
        // first cell has none to its left.
        if (i > 0)
            p.fillRect(QRectF(x - 0.5, top + 4, 1, cell.height() - 8), colors.border);
        p.setFont(heatFigureStyle().font());
        p.setPen(i == 0 ? accentColor : colors.textPrimary);
        p.drawText(QRectF(cell.left(), cell.top(), cell.width(), valueH), Qt::AlignCenter, m_figures[i].first);
        p.setFont(heatCaptionStyle().font());
        p.setPen(colors.textTertiary);
        p.drawText(QRectF(cell.left(), cell.top() + valueH + 2, cell.width(), heatCaptionStyle().lineHeight()),
                   Qt::AlignCenter, m_figures[i].second);
        x += widths[i];
    }
}

// ---- HeatmapLegend ----------------------------------------------------------------------------------------

HeatmapLegend::HeatmapLegend(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("heatmapLegend"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    setAccessibleName(QStringLiteral("Completed: fewer to more. Scheduled: fewer to more."));
}

void HeatmapLegend::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QFontMetricsF metrics(heatLegendStyle().font());
    const QString completed = QStringLiteral("Completed");
    const QString scheduled = QStringLiteral("Scheduled");
    constexpr double kSwatchGap = 3;
    constexpr double kLabelGap = 6;
    constexpr double kGroupGap = 20;
    // The swatch and gap counts must match the lists given to drawGroup below, or the legend is no
    // longer centred. Beside its label the completed group takes 6 + 60 + 12 = 78 and the
    // scheduled one 6 + 36 + 6 = 48.
    const double completedW = metrics.horizontalAdvance(completed) + kLabelGap + 5 * kHeatSwatch + 4 * kSwatchGap;
    const double scheduledW = metrics.horizontalAdvance(scheduled) + kLabelGap + 3 * kHeatSwatch + 2 * kSwatchGap;
    double x = (width() - completedW - kGroupGap - scheduledW) / 2;
    const double mid = height() / 2.0;
    auto drawGroup = [&](const QString& label, const QList<QColor>& swatches) {
        p.setFont(heatLegendStyle().font());
        p.setPen(colors.textSecondary);
        const double w = metrics.horizontalAdvance(label);
        // The box is one pixel wider than the measured text to leave room for rounding; x moves on
        // by the measured width alone.
        p.drawText(QRectF(x, 0, w + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, label);
        x += w + kLabelGap;
        for (const QColor& c : swatches) {
            const QRectF box(x, mid - kHeatSwatch / 2, kHeatSwatch, kHeatSwatch);
            p.setPen(QPen(colors.border, 0.5));
            p.setBrush(c);
            p.drawRoundedRect(box, 2.5, 2.5);
            x += kHeatSwatch + kSwatchGap;
        }
        // The last swatch has already added its gap of 3, so 17 more make the 20 between the
        // groups.
        x += kGroupGap - kSwatchGap;
    };
    drawGroup(completed, {completedHeatStepColor(0), completedHeatStepColor(1), completedHeatStepColor(2),
                          completedHeatStepColor(3), completedHeatStepColor(4)});
    // Step 0 is left out here because it has the same faint white in both scales and is already
    // shown in the first group.
    drawGroup(scheduled, {scheduledHeatStepColor(1), scheduledHeatStepColor(2), scheduledHeatStepColor(3)});
}

// ---- MonthHeatTile ----------------------------------------------------------------------------------------

MonthHeatTile::MonthHeatTile(Input input, QWidget* parent)
    : QWidget(parent)
    , m_input(std::move(input))
    , m_cells(monthDayCells(m_input.year, m_input.month)) {
    // m_cells is built from m_input because the argument has been moved from by then; m_input must
    // therefore stay declared before m_cells.
    setObjectName(QStringLiteral("monthHeatTile"));
    setCursor(Qt::PointingHandCursor);
    // Tab focus only, so a click does not move the focus ring to the tile.
    setFocusPolicy(Qt::TabFocus);
    qint64 done = 0;
    // Blank cells and days after today are skipped, and without a lookup the sum stays 0. It is
    // taken once, here, so the description does not follow later changes in what the lookup
    // returns.
    for (const auto& day : m_cells)
        if (day && *day <= m_input.today && m_input.completed)
            done += m_input.completed(*day);
    setAccessibleName(heatMonthShortName(m_input.month) + QLatin1Char(' ') + QString::number(m_input.year));
    setAccessibleDescription(QString::number(done) + QStringLiteral(" completed"));
}

int MonthHeatTile::heightForWidth(int width) const {
    return int(std::round(width / kHeatTileRatio));
}

// Within this class the name hides QWidget::geometry(); the widget's own size is read through
// rect().
MonthHeatTile::Geometry MonthHeatTile::geometry() const {
    Geometry g;
    const QRectF box = QRectF(rect()).adjusted(kHeatTilePad, kHeatTilePad, -kHeatTilePad, -kHeatTilePad);
    const double nameH = heatMonthStyle().lineHeight();
    const double lettersH = heatLetterStyle().lineHeight();
    g.name = QRectF(box.left(), box.top(), box.width(), nameH);
    // Exact, because monthDayCells pads to whole weeks: 42 cells are 6 rows.
    const double rows = double(m_cells.size() / 7);
    const double gridTop = box.top() + nameH + 6 + lettersH + 4;
    const double availH = box.bottom() - gridTop;
    // A tile 190 wide has a box of 170 and a gap of 2.83. The limits take over for a box below 90
    // or above 240.
    g.gap = std::clamp(box.width() / 60, 1.5, 4.0);
    // Seven cells share the width with six gaps: (170 - 17) / 7 = 21.86.
    const double byWidth = (box.width() - 6 * g.gap) / 7;
    const double byHeight = (availH - (rows - 1) * g.gap) / rows;
    // Cells are square, so the tighter direction decides, and a six-row month may get smaller
    // cells than a five-row one. The floor of 2 keeps the size positive on a tiny tile, and dateAt
    // divides by cell plus gap.
    g.cell = std::max(2.0, std::min(byWidth, byHeight));
    const double gridW = 7 * g.cell + 6 * g.gap;
    // When the height decides, the grid is narrower than the box and is centred in it.
    const double left = box.left() + (box.width() - gridW) / 2;
    g.letters = QRectF(left, box.top() + nameH + 6, gridW, lettersH);
    g.origin = QPointF(left, gridTop);
    return g;
}

QRectF MonthHeatTile::cellRect(Date date) const {
    const Geometry g = geometry();
    for (qsizetype i = 0; i < m_cells.size(); ++i) {
        // A blank cell holds no date and so never equals the one asked for.
        if (m_cells[i] == date) {
            const double x = g.origin.x() + double(i % 7) * (g.cell + g.gap);
            const double y = g.origin.y() + double(i / 7) * (g.cell + g.gap);
            return {x, y, g.cell, g.cell};
        }
    }
    return {};
}

std::optional<Date> MonthHeatTile::dateAt(QPointF point) const {
    const Geometry g = geometry();
    const QPointF local = point - g.origin;
    // Must come before the division: int() truncates toward zero, so a point 5 pixels left of the
    // grid would otherwise count as column 0.
    if (local.x() < 0 || local.y() < 0)
        return std::nullopt;
    const int column = int(local.x() / (g.cell + g.gap));
    const int row = int(local.y() / (g.cell + g.gap));
    // Rejects points in the gaps: with a cell of 20 and a gap of 3, x = 21 is in column 0 but 21 >
    // 20. The column limit keeps a point right of the grid from being counted as a day of the next
    // row.
    if (column >= 7 || local.x() - column * (g.cell + g.gap) > g.cell || local.y() - row * (g.cell + g.gap) > g.cell)
        return std::nullopt;
    const qsizetype index = qsizetype(row) * 7 + column;
    if (index >= m_cells.size())
        return std::nullopt;
    // Blank cells before the first and after the last day return no date, so a tap there counts as
    // a tap on the tile.
    return m_cells[index];
}

// A missing lookup counts as 0. Both counts are fetched, but heatCellColor uses just one of them,
// chosen by the date.
QColor MonthHeatTile::cellColor(Date date) const {
    const qint64 completed = m_input.completed ? m_input.completed(date) : 0;
    const qint64 scheduled = m_input.scheduled ? m_input.scheduled(date) : 0;
    return heatCellColor(date, m_input.today, completed, scheduled, m_input.averagePerDay);
}

void MonthHeatTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(m_input.currentMonth ? QPen(accentColor, 1.2) : QPen(Qt::NoPen));
    p.setBrush(colors.surface);
    p.drawRoundedRect(box, 10, 10);
    if (hasFocus()) {
        p.setPen(QPen(accentColor, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 9, 9);
    }

    const Geometry g = geometry();
    p.setFont(heatMonthStyle().font());
    p.setPen(m_input.currentMonth ? accentColor : colors.textPrimary);
    // The name starts at the grid's left edge, not the box's, so it stays aligned with the cells
    // when the grid is centred.
    p.drawText(QRectF(g.letters.left(), g.name.top(), g.letters.width(), g.name.height()),
               Qt::AlignLeft | Qt::AlignVCenter, heatMonthShortName(m_input.month));

    // Monday first, matching monthDayCells, where the number of leading blanks is the weekday
    // counted from Monday.
    static const std::array<const char*, 7> letters{"M", "T", "W", "T", "F", "S", "S"};
    p.setFont(heatLetterStyle().font());
    p.setPen(colors.textTertiary);
    for (int i = 0; i < 7; ++i) {
        const QRectF slot(g.origin.x() + i * (g.cell + g.gap), g.letters.top(), g.cell, g.letters.height());
        p.drawText(slot, Qt::AlignCenter, QString::fromLatin1(letters[std::size_t(i)]));
    }

    const double radius = std::max(1.0, g.cell * 0.2);
    for (qsizetype i = 0; i < m_cells.size(); ++i) {
        if (!m_cells[i])
            continue;
        // Index 9 is column 2, row 1. cellRect and dateAt use the same arithmetic, so a change
        // here has to be made there too.
        const QRectF cell(g.origin.x() + double(i % 7) * (g.cell + g.gap),
                          g.origin.y() + double(i / 7) * (g.cell + g.gap), g.cell, g.cell);
        // The steps are the accent and the slate over a faint white; a hairline shows the empty squares on a
        // light surface too.
        p.setPen(QPen(colors.border, 0.5));
        p.setBrush(cellColor(*m_cells[i]));
        // The inset is half the pen's width, here and for today's ring below, so the strokes stay
        // inside the cell.
        p.drawRoundedRect(cell.adjusted(0.25, 0.25, -0.25, -0.25), radius, radius);
        if (*m_cells[i] == m_input.today) {
            p.setPen(QPen(accentColor, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(cell.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
        }
    }
}

void MonthHeatTile::mouseReleaseEvent(QMouseEvent* event) {
    // Acts on release, and only inside the tile, so a press dragged off it does nothing.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    selectionFeedback();
    // A tap on a day stays a day tap even when onDay is not set; it does not fall through to
    // onTile.
    if (const auto day = dateAt(event->position())) {
        if (m_input.onDay)
            m_input.onDay(*day);
    } else if (m_input.onTile) {
        m_input.onTile();
    }
}

void MonthHeatTile::keyPressEvent(QKeyEvent* event) {
    // Keys act on the tile as a whole, never on a single day. Other keys go to the base class,
    // which leaves them unaccepted for the parent.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        selectionFeedback();
        if (m_input.onTile)
            m_input.onTile();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- YearHeatmapGrid --------------------------------------------------------------------------------------

YearHeatmapGrid::YearHeatmapGrid(MonthHeatTile::Input input, std::function<void(int month)> onMonth, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("yearHeatmapGrid"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // In a year other than today's no tile is marked as current.
    const bool thisYear = input.today.year() == input.year;
    for (int month = 1; month <= 12; ++month) {
        MonthHeatTile::Input tile = input;
        tile.month = month;
        tile.currentMonth = thisYear && input.today.month() == month;
        // Without onMonth, an onTile already in the common input is kept.
        if (onMonth)
            tile.onTile = [onMonth, month] { onMonth(month); };
        // The grid owns the tiles as their parent; m_tiles only keeps them in month order.
        m_tiles << new MonthHeatTile(std::move(tile), this);
    }
}

// For a width of 600 a tile is (600 - 24) / 3 = 192 wide and 202.1 high, so four rows and three
// gaps need 844.4, rounded up to 845.
int YearHeatmapGrid::heightForWidth(int width) const {
    const double tileW = (width - (kHeatGridColumns - 1) * kHeatGridGap) / double(kHeatGridColumns);
    const int rows = 12 / kHeatGridColumns;
    return int(std::ceil(rows * tileW / kHeatTileRatio + (rows - 1) * kHeatGridGap));
}

void YearHeatmapGrid::resizeEvent(QResizeEvent*) {
    // The same sums as in heightForWidth; if they differed, the last row would be cut off or leave
    // a space below.
    const double tileW = (width() - (kHeatGridColumns - 1) * kHeatGridGap) / double(kHeatGridColumns);
    const double tileH = tileW / kHeatTileRatio;
    for (qsizetype i = 0; i < m_tiles.size(); ++i) {
        const int column = int(i % kHeatGridColumns);
        const int row = int(i / kHeatGridColumns);
        // toAlignedRect rounds outwards to whole pixels, so a tile may take up to a pixel from a
        // gap but is not cut short.
        m_tiles[i]->setGeometry(
            QRectF(column * (tileW + kHeatGridGap), row * (tileH + kHeatGridGap), tileW, tileH).toAlignedRect());
    }
}

} // namespace korvella
