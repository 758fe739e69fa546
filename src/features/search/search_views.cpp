/*
 * Draws the search's option chips and result rows as hand-painted pressable widgets. The chip
 * factories read a provider when they build a chip and write it when the chip is tapped; the look
 * passed in is a copy from that moment and does not follow the provider. A row takes its
 * measurements from one function, used both for the height a layout asks for and for painting, so
 * the two must stay in agreement. Label widths and recent heights are cached in the row, and a
 * setter that can change the height empties the height cache before asking for a new layout.
 */
#include "features/search/search_views.h"

#include "data/text/query_matches.h"
#include "features/search/search_labels.h"
#include "features/search/search_providers.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/text/rich_text_layout.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/entity_kinds.h"
#include "shared/utils/text_painting.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace korvella {

namespace {

constexpr double kFilterChipPadX = 10;
constexpr double kFilterChipPadY = 5;
constexpr double kFilterChipIcon = 14;
constexpr double kFilterChipIconGap = 6;

TextStyle filterChipTextStyle() {
    return TextStyle::make(12, 500);
}

// Row metrics: 12 by 8 inside, an 18-pixel icon, 12 to the text.
constexpr int kResultRowPadX = 12;
constexpr int kResultRowPadY = 8;
constexpr int kResultRowIcon = 18;
constexpr int kResultRowGap = 12;
constexpr int kResultRowMarginX = 8;

TextStyle resultMetaStyle() {
    return TextStyle::make(11, 400);
}

// The highlighted title is heavier and so may be wider, which makes the highlight a matter of
// layout as well as colour.
TextStyle resultTitleStyle(bool highlighted) {
    return TextStyle::make(14, highlighted ? 500 : 400);
}
TextStyle resultSubtitleStyle() {
    return TextStyle::make(12, 400);
}
TextStyle resultBadgeStyle() {
    return TextStyle::make(10, 500);
}
TextStyle resultKindLabelStyle() {
    return TextStyle::make(11, 500);
}

} // namespace

FilterOptionChip::FilterOptionChip(Look look, std::function<void()> onTap, QWidget* parent)
    : PressableControl(std::move(onTap), parent)
    , m_look(std::move(look)) {
    setAccessibleName(m_look.label);
    setCursor(Qt::PointingHandCursor);
    // Clicking a chip leaves the keyboard focus where it was, so typing a query can go on.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Measured once and then reused, so the size rests on the look as it was at the first call. A
// label 60 pixels wide with an icon gives 20 + 60 + 14 + 6 = 100. The height takes the larger of
// text and icon even when there is no icon, which keeps chips of both sorts equally tall.
QSize FilterOptionChip::sizeHint() const {
    if (m_size.isValid())
        return m_size;
    const QFontMetricsF metrics(filterChipTextStyle().font());
    double width = 2 * kFilterChipPadX + metrics.horizontalAdvance(m_look.label);
    if (m_look.icon)
        width += kFilterChipIcon + kFilterChipIconGap;
    m_size = {int(std::ceil(width)), int(std::ceil(2 * kFilterChipPadY + std::max(metrics.height(), kFilterChipIcon)))};
    return m_size;
}

void FilterOptionChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const bool on = m_look.selected;
    const QColor text = on ? accentColor : colors.textSecondary;
    // The half-pixel inset centres the 1-pixel outline on whole pixels; without it the line would
    // blur and lose its outer half at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(on ? QPen(withOpacity(accentColor, 0.4), 1) : Qt::NoPen);
    p.setBrush(on ? withOpacity(accentColor, 0.12) : withOpacity(colors.textPrimary, hovered() ? 0.07 : 0.04));
    p.drawRoundedRect(box, 4, 4);
    double x = kFilterChipPadX;
    // A zero icon means a chip of text alone. sizeHint makes the same test and adds the same
    // widths, so change the two together.
    if (m_look.icon) {
        const char32_t glyph = on && m_look.selectedIcon ? *m_look.selectedIcon : m_look.icon;
        IconPainter::paint(p, QRectF(x, 0, kFilterChipIcon, height()), glyph, kFilterChipIcon, text);
        x += kFilterChipIcon + kFilterChipIconGap;
    }
    p.setFont(filterChipTextStyle().font());
    p.setPen(text);
    // The spare pixel keeps rounding of the fractional text width from clipping the last letter.
    p.drawText(QRectF(x, 0, width() - x - kFilterChipPadX + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
               m_look.label);
}

// The chips for the kinds share one filter value, so choosing one replaces another: with "note"
// set, tapping "task" switches to "task", and tapping "note" clears the filter. The tap handler
// holds the container by reference, so the container must outlive the chip.
FilterOptionChip* makeSearchScopeChip(ProviderContainer& container, const QString& kind, QWidget* parent) {
    const bool on = container.read(searchFilterProvider) == std::optional<QString>(kind);
    return new FilterOptionChip(
        {entityTypePluralLabel(kind), on, 0, std::nullopt},
        [&container, kind] {
            auto& filter = container.read(searchFilterProvider.notifier());
            // The state is read again at the tap, since `on` dates from when the chip was built.
            const bool wasOn = filter.state() == std::optional<QString>(kind);
            filter.setState(wasOn ? std::nullopt : std::optional<QString>(kind));
        },
        parent);
}

// The tap flips the value current at that moment. searchResultsProvider watches this option, so
// the write starts the search over, typing pause included. The container must outlive the chip
// here too.
FilterOptionChip* makeIncludeCompletedChip(ProviderContainer& container, QWidget* parent) {
    const bool on = container.read(includeCompletedTasksProvider);
    return new FilterOptionChip(
        {QStringLiteral("Include completed"), on, 0xF634, char32_t(0xF635)},
        [&container] {
            auto& option = container.read(includeCompletedTasksProvider.notifier());
            option.setState(!option.state());
        },
        parent);
}

// Works like the chip for completed tasks, but its option reaches the repository as a flag of its
// own and not through the status word.
FilterOptionChip* makeIncludeArchivedChip(ProviderContainer& container, QWidget* parent) {
    const bool on = container.read(includeArchivedProvider);
    return new FilterOptionChip(
        {QStringLiteral("Include archived"), on, 0xEE82, char32_t(0xF56F)},
        [&container] {
            auto& option = container.read(includeArchivedProvider.notifier());
            option.setState(!option.state());
        },
        parent);
}

// The measurements of one row at one width, in widget coordinates. A subtitle or meta height of 0
// means that line is absent, and the title holds no runs unless shaping was asked for.
struct SearchResultRow::Geometry {
    QRectF box;      // the tinted background
    QRectF icon;     // the kind's glyph
    QRectF text;     // title and subtitle column
    QRectF trailing; // badge and kind label
    double badgeWidth = 0;
    double kindWidth = 0;
    RichTextLayout title;
    double subtitleHeight = 0;
    double metaHeight = 0;
    int height = 0;
};

SearchResultRow::SearchResultRow(SearchResult result, QString query, std::function<void()> onTap,
                                 std::function<void()> onEnter, QWidget* parent)
    : PressableControl(std::move(onTap), parent)
    , m_result(std::move(result))
    , m_query(std::move(query))
    , m_onEnter(std::move(onEnter)) {
    setObjectName(QStringLiteral("searchResult_") + m_result.id());
    setAccessibleName(m_result.name());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Without this flag a layout would not ask heightForWidth, and a subtitle that wraps in a
    // narrow row would not get its room.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The meta line takes the subtitle's place and so can change the height. The cached heights must
// be gone before the layout asks again.
void SearchResultRow::setMetaLine(std::optional<SearchMetaLine> line) {
    m_meta = std::move(line);
    m_heights.clear();
    updateGeometry();
    update();
}

void SearchResultRow::setHighlighted(bool on) {
    if (on == m_highlighted)
        return;
    m_highlighted = on;
    m_heights.clear();
    updateGeometry();
    update();
}

// Works from both edges inward: the icon takes the left, the badge and kind label take the right,
// and the text gets what remains. At width 480 the inner area runs from 20 to 460 and the text
// starts at 20 + 18 + 12 = 50; a 30-pixel label without a badge leaves 460 - 12 - 30 - 50 = 368
// for it. A row too narrow for that gets a text width of 0, not a negative one.
SearchResultRow::Geometry SearchResultRow::geometryFor(int width, bool shapeTitle) const {
    Geometry g;
    const QRectF inner(kResultRowMarginX + kResultRowPadX, kResultRowPadY,
                       std::max(0, width - 2 * (kResultRowMarginX + kResultRowPadX)), 0);
    // A negative width means not measured yet. One measurement serves the row's lifetime as long
    // as the result's kind and archived flag stay the same.
    if (m_kindWidth < 0) {
        const QFontMetricsF badgeMetrics(resultBadgeStyle().font());
        const QFontMetricsF kindMetrics(resultKindLabelStyle().font());
        m_kindWidth = kindMetrics.horizontalAdvance(entityTypeShortLabel(m_result.entityType()));
        // The 12 is the room inside the badge beside its word; a width of 0 tells the rest of the
        // code that there is no badge.
        m_badgeWidth = m_result.archived() ? badgeMetrics.horizontalAdvance(QStringLiteral("Archived")) + 12 : 0;
    }
    g.kindWidth = m_kindWidth;
    g.badgeWidth = m_badgeWidth;
    const double trailingWidth = g.kindWidth + (g.badgeWidth > 0 ? g.badgeWidth + 8 : 0);
    const double textLeft = inner.left() + kResultRowIcon + kResultRowGap;
    const double textWidth = std::max(0.0, inner.right() - 12 - trailingWidth - textLeft);

    const TextStyle titleStyle = resultTitleStyle(m_highlighted);
    // The title keeps to one line, so only painting needs it shaped; a height is one line of it.
    if (shapeTitle) {
        const QFont base = titleStyle.font();
        const QFont bold = titleStyle.withWeight(700).font();
        QList<RichRun> runs;
        const QString name = m_result.name();
        int cursor = 0;
        // Splits the name into plain and bold runs: "Pay rent" with the query "ren" gives "Pay ",
        // bold "ren" and "t". This needs spans in ascending order that do not overlap, with an
        // exclusive end.
        for (const TextSpan& span : queryOccurrences(name, m_query.trimmed())) {
            if (span.start > cursor)
                runs.push_back({name.mid(cursor, span.start - cursor), base, QColor(), -1});
            runs.push_back({name.mid(span.start, span.end - span.start), bold, QColor(), -1});
            cursor = span.end;
        }
        // Adds the rest after the last match. An empty name still gets one empty run, so the
        // layout is not handed an empty list.
        if (cursor < name.size() || runs.isEmpty())
            runs.push_back({name.mid(cursor), base, QColor(), -1});
        RichLayoutOptions options;
        options.width = textWidth;
        options.maxLines = 1;
        options.lineHeight = titleStyle.lineHeight();
        g.title = layoutRichText(runs, options);
    }
    // The line height stands in when the title was not shaped. Measuring and painting agree as
    // long as a shaped line is no taller than that.
    double height = std::max(g.title.height, titleStyle.lineHeight());
    // The meta line wins over the subtitle, whose height then stays 0, so paintEvent leaves it
    // out.
    if (m_meta) {
        g.metaHeight = resultMetaStyle().lineHeight();
        height += 2 + g.metaHeight;
    } else if (m_result.subtitle() && !m_result.subtitle()->isEmpty()) {
        const TextBlock subtitle{resultSubtitleStyle(), *m_result.subtitle(), Qt::AlignLeft, 2};
        g.subtitleHeight = subtitle.measure(textWidth).height();
        height += 2 + g.subtitleHeight;
    }
    // The last 2 pixels are one above and one below the tinted box, which separates neighbouring
    // rows. A 20-pixel title with a 16-pixel meta line gives 20 + 2 + 16 = 38, then 38 + 16 + 2 =
    // 56 in all and a box 54 high.
    g.height = int(std::ceil(height)) + 2 * kResultRowPadY + 2;
    g.box = QRectF(kResultRowMarginX, 1, std::max(0, width - 2 * kResultRowMarginX), g.height - 2);
    g.icon = QRectF(inner.left(), kResultRowPadY + 1, kResultRowIcon, titleStyle.lineHeight());
    g.text = QRectF(textLeft, kResultRowPadY + 1, textWidth, height);
    g.trailing = QRectF(inner.right() - trailingWidth, 1, trailingWidth, g.height - 2);
    return g;
}

// A layout tends to ask for the same few widths repeatedly, among them the 480 and 4096 of the
// size hints, and measuring a wrapped subtitle each time would be costly. Four widths are
// remembered; a fifth pushes out the one stored first.
int SearchResultRow::heightForWidth(int width) const {
    for (const auto& [known, height] : m_heights)
        if (known == width)
            return height;
    const int height = geometryFor(width, false).height;
    if (m_heights.size() >= 4)
        m_heights.erase(m_heights.begin());
    m_heights.emplace_back(width, height);
    return height;
}

QSize SearchResultRow::sizeHint() const {
    return {480, heightForWidth(480)};
}

QSize SearchResultRow::minimumSizeHint() const {
    // The least height is the unwrapped one; a layout asks the height for the row's real width.
    return {120, heightForWidth(4096)};
}

void SearchResultRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const Geometry g = geometryFor(width());
    QColor fill;
    if (m_highlighted)
        fill = withOpacity(accentColor, 0.08);
    else if (hovered())
        fill = withOpacity(colors.textPrimary, 0.03);
    // A default QColor is invalid, so a row neither highlighted nor hovered gets no background.
    if (fill.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(g.box, 6, 6);
    }
    const bool done = m_result.completedAt().has_value();
    const QColor muted = colors.textSecondary;
    const QColor iconColor =
        m_result.entityType() == QLatin1String("tag") ? muted : entityKindColor(m_result.entityType());
    IconPainter::paint(p, g.icon, searchResultIcon(m_result), kResultRowIcon, iconColor);

    const QColor titleColor = done ? withOpacity(muted, 0.5) : colors.textPrimary;
    paintRichText(p, g.title, g.text.topLeft(), titleColor);
    // The strike-through is drawn by hand at half the title's height and ends with the shaped
    // text, not at the column's edge.
    if (done && !g.title.fragments.isEmpty()) {
        const double y = g.text.top() + g.title.height / 2;
        p.setPen(QPen(titleColor, 1));
        p.drawLine(QPointF(g.text.left(), y), QPointF(g.text.left() + g.title.widest, y));
    }
    if (g.subtitleHeight > 0) {
        // This block must be built with the same arguments as in geometryFor, or the text would
        // not match the height measured for it. The offset of 2 below is the gap counted there.
        const TextBlock subtitle{resultSubtitleStyle(), *m_result.subtitle(), Qt::AlignLeft, 2};
        subtitle.paint(p, QRectF(g.text.left(), g.text.top() + g.title.height + 2, g.text.width(), g.subtitleHeight),
                       withOpacity(muted, 0.7));
    }

    if (m_meta)
        paintMetaLine(p, QPointF(g.text.left(), g.text.top() + g.title.height + 2), muted);

    double x = g.trailing.left();
    // Badge and kind label are centred on the title's line and not on the row, so they stay level
    // with the title whatever stands under it.
    const double midY = g.text.top() + resultTitleStyle(m_highlighted).lineHeight() / 2;
    if (g.badgeWidth > 0) {
        const QFontMetricsF metrics(resultBadgeStyle().font());
        const QRectF badge(x, midY - metrics.height() / 2 - 2, g.badgeWidth, metrics.height() + 4);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(muted, 0.1));
        p.drawRoundedRect(badge, 4, 4);
        p.setFont(resultBadgeStyle().font());
        p.setPen(withOpacity(muted, 0.7));
        p.drawText(badge, Qt::AlignCenter, QStringLiteral("Archived"));
        // The same gap of 8 is counted in trailingWidth. A 52-pixel badge and a 30-pixel label
        // make 90, so the label starts 60 in and ends at the right padding.
        x += g.badgeWidth + 8;
    }
    p.setFont(resultKindLabelStyle().font());
    p.setPen(withOpacity(muted, 0.5));
    p.drawText(QRectF(x, midY - 10, g.kindWidth + 1, 20), Qt::AlignVCenter | Qt::AlignLeft,
               entityTypeShortLabel(m_result.entityType()));
}

// Draws the parts from left to right, with x as the running position that both lambdas move.
// m_meta is used unchecked, so call this only when it is set.
void SearchResultRow::paintMetaLine(QPainter& p, QPointF at, const QColor& muted) const {
    const QFont font = resultMetaStyle().font();
    const QFontMetricsF metrics(font);
    const double lineHeight = resultMetaStyle().lineHeight();
    p.setFont(font);
    double x = at.x();
    bool first = true;
    auto text = [&](const QString& value, const QColor& color) {
        p.setPen(color);
        p.drawText(QRectF(x, at.y(), metrics.horizontalAdvance(value) + 1, lineHeight), Qt::AlignVCenter, value);
        x += metrics.horizontalAdvance(value);
    };
    // Called before each part, this puts the middle dot between parts but not ahead of the first,
    // whichever part that turns out to be.
    auto separate = [&] {
        if (!first) {
            x += 4;
            text(QStringLiteral("\u00B7"), withOpacity(muted, 0.4));
            x += 4;
        }
        first = false;
    };
    if (m_meta->due) {
        separate();
        text(*m_meta->due, m_meta->dueColor);
    }
    if (m_meta->priority) {
        separate();
        if (m_meta->priority->dot) {
            p.setPen(Qt::NoPen);
            p.setBrush(*m_meta->priority->dot);
            p.drawEllipse(QRectF(x, at.y() + (lineHeight - 6) / 2, 6, 6));
        }
        x += 6 + 4;
        text(m_meta->priority->word, withOpacity(muted, 0.7));
    }
    if (m_meta->done) {
        separate();
        text(QStringLiteral("Done"), withOpacity(muted, 0.4));
    }
}

void SearchResultRow::enterEvent(QEnterEvent* event) {
    PressableControl::enterEvent(event);
    // The base class has handled the event by now. An empty callback is allowed and has to be
    // tested for, since calling an empty std::function throws.
    if (m_onEnter)
        m_onEnter();
}

} // namespace korvella
