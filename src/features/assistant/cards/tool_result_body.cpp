/*
 * Turns the JSON result of a finished tool call into Qt widgets. One table maps the "result_type"
 * text to a kind of body and to the member that holds its data, and both the check for a body and
 * the widget that builds it go through that table. The memory and weather cards work in two steps:
 * a plain content struct is read from the JSON with fallbacks for missing members, then a widget
 * owns the struct and paints it by hand. Size hints and painting rely on the same spacing and text
 * styles, so a change to one must be followed in the other.
 */
#include "features/assistant/cards/tool_result_body.h"

#include "core/json/json.h"
#include "core/log/log.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/preview/entity_result_card_parts.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/text_painting.h"

#include <QDate>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <array>
#include <cmath>
#include <functional>

namespace korvella {

namespace {

constexpr char32_t kBodyMemoryGlyph = 0xE4EF; // psychology

// English, whatever the locale; Monday first, as QDate::dayOfWeek counts.
constexpr std::array<const char*, 7> kBodyWeekdays{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// List kinds and their single counterparts are kept apart because a list needs an array member, a
// card limit and a footer, while both end in the same preview widget in bodyCardOf.
enum class BodyKind { taskList, task, noteList, note, memory, personList, person, projectList, project, areaList,
                      eventList, event, goalList, goal, weather };

// The key names the member of the result that must be present for a body to exist. The noun is a
// singular that MoreItemsFooter turns into a plural, and it is null for kinds that never get a
// footer.
struct BodySpec {
    BodyKind kind;
    const char* key;
    const char* noun; // lists only
};

// Missing, non-string and unlisted types all give nothing, so a new result type stays without a
// body until it has a row here. A list row also needs its kind in isListBody, or its array would
// be handed on as one item.
std::optional<BodySpec> bodySpecOf(const Json& result) {
    // Built once, on the first call, and only read afterwards.
    static const QHash<QString, BodySpec> specs{
        {QStringLiteral("task_list"), {BodyKind::taskList, "tasks", "task"}},
        {QStringLiteral("task_created"), {BodyKind::task, "task", nullptr}},
        {QStringLiteral("task_updated"), {BodyKind::task, "task", nullptr}},
        {QStringLiteral("task_completed"), {BodyKind::task, "task", nullptr}},
        {QStringLiteral("note_list"), {BodyKind::noteList, "notes", "note"}},
        {QStringLiteral("note_created"), {BodyKind::note, "note", nullptr}},
        {QStringLiteral("note_updated"), {BodyKind::note, "note", nullptr}},
        {QStringLiteral("note_detail"), {BodyKind::note, "note", nullptr}},
        {QStringLiteral("memory_saved"), {BodyKind::memory, "memory", nullptr}},
        {QStringLiteral("person_list"), {BodyKind::personList, "people", "contact"}},
        {QStringLiteral("person_detail"), {BodyKind::person, "person", nullptr}},
        {QStringLiteral("project_list"), {BodyKind::projectList, "projects", "project"}},
        {QStringLiteral("project_created"), {BodyKind::project, "project", nullptr}},
        {QStringLiteral("project_updated"), {BodyKind::project, "project", nullptr}},
        {QStringLiteral("area_list"), {BodyKind::areaList, "areas", "area"}},
        {QStringLiteral("calendar_events"), {BodyKind::eventList, "events", "event"}},
        {QStringLiteral("calendar_event_created"), {BodyKind::event, "event", nullptr}},
        {QStringLiteral("calendar_event_updated"), {BodyKind::event, "event", nullptr}},
        {QStringLiteral("goal_list"), {BodyKind::goalList, "goals", "goal"}},
        {QStringLiteral("goal_detail"), {BodyKind::goal, "goal", nullptr}},
        {QStringLiteral("goal_created"), {BodyKind::goal, "goal", nullptr}},
        {QStringLiteral("goal_updated"), {BodyKind::goal, "goal", nullptr}},
        {QStringLiteral("weather"), {BodyKind::weather, "current_temp", nullptr}},
    };
    const auto type = ToolJson::text(result, "result_type");
    if (!type)
        return std::nullopt;
    const auto it = specs.constFind(*type);
    return it != specs.constEnd() ? std::optional<BodySpec>(*it) : std::nullopt;
}

// Treats an explicit null like a missing member. The returned pointer points into the result, so
// it holds only while that object lives unchanged.
const Json* bodyMember(const Json& result, const char* key) {
    if (!result.is_object())
        return nullptr;
    // This lookup relies on the object check above it, since the iterator is dereferenced as an
    // object member.
    const auto it = result.find(key);
    return it != result.end() && !it->is_null() ? &*it : nullptr;
}

// A list element read as a record; one that does not read is left out and logged by its position only, since
// the item holds the user's data.
template <class Record> std::optional<Record> readBodyRecord(const Json& element, std::size_t index) {
    // Record::fromJson reports bad data by throwing; catching it per element means one bad entry
    // costs its own card and not the whole list.
    try {
        return Record::fromJson(element);
    } catch (const std::exception&) {
        logLine(QStringLiteral("[ToolResultBody] Skipped an unreadable item at %1").arg(index));
        return std::nullopt;
    }
}

// Builds one item's card, or returns null when the item cannot be read. The widget has no parent
// yet: the caller has to put it in a layout, which takes it over. The index serves the log line
// only.
QWidget* bodyCardOf(BodyKind kind, const PreviewContext& context, const Json& item, std::size_t index) {
    switch (kind) {
    case BodyKind::taskList:
    case BodyKind::task:
        if (auto task = readBodyRecord<Task>(item, index))
            return new TaskPreview(context, *task);
        return nullptr;
    case BodyKind::noteList:
    case BodyKind::note:
        if (auto note = readBodyRecord<Note>(item, index))
            return new NotePreview(context, *note);
        return nullptr;
    case BodyKind::personList:
    case BodyKind::person:
        // These previews take the raw JSON, so being an object is the whole test here. The
        // counting loop in ToolResultBody repeats exactly this test for items past the limit.
        return item.is_object() ? new PersonPreview(context, item) : nullptr;
    case BodyKind::projectList:
    case BodyKind::project:
        return item.is_object() ? new ProjectPreview(context, item) : nullptr;
    case BodyKind::areaList:
        return item.is_object() ? new AreaPreview(context, item) : nullptr;
    case BodyKind::eventList:
    case BodyKind::event:
        return item.is_object() ? new EventPreview(context, item) : nullptr;
    case BodyKind::goalList:
    case BodyKind::goal:
        return item.is_object() ? new GoalPreview(context, item) : nullptr;
    case BodyKind::memory:
    case BodyKind::weather:
        // Memory and weather are built by ToolResultBody itself, so they leave the switch and end
        // in null.
        break;
    }
    return nullptr;
}

// Decides whether the member is walked as an array. The default branch covers the single items as
// well as memory and weather.
bool isListBody(BodyKind kind) {
    switch (kind) {
    case BodyKind::taskList:
    case BodyKind::noteList:
    case BodyKind::personList:
    case BodyKind::projectList:
    case BodyKind::areaList:
    case BodyKind::eventList:
    case BodyKind::goalList:
        return true;
    default:
        return false;
    }
}

std::optional<QDate> weatherDateOf(const QString& text) {
    QDate date = QDate::fromString(text, Qt::ISODate);
    // The second try covers a timestamp that does not parse as a whole: "2024-05-06T09:30" is cut
    // to its first ten characters, "2024-05-06". The time is dropped without any time zone
    // conversion, so the day is the one written in the text.
    if (!date.isValid() && text.size() > 10 && text.at(10) == QLatin1Char('T'))
        date = QDate::fromString(text.left(10), Qt::ISODate);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

// A missing or non-numeric code becomes 0, so the caller cannot tell it from a real 0. A fraction
// loses its decimals: 61.9 gives 61.
int weatherCodeOf(const Json& object, const char* key) {
    const auto value = ToolJson::number(object, key);
    // The bound comes before the cast because converting a double that does not fit an int is
    // undefined behaviour; 1e9 still fits in 32 bits.
    if (!value || std::fabs(*value) > 1e9)
        return 0;
    return int(std::trunc(*value));
}

// heightForWidth measures with these styles and paintEvent draws with them. Keeping each in one
// function stops the measured height and the painted text from drifting apart.
TextStyle memorySubjectStyle() {
    return TextStyle::make(14, 500, 0, 1.35);
}
TextStyle memoryContentStyle() {
    return TextStyle::make(12, 400, 0, 1.4);
}
TextStyle memoryBadgeStyle() {
    return TextStyle::make(10, 600);
}

// At a width of 320 these leave 320 - 2 * 12 - 32 - 12 = 252 pixels for the text column, in
// measuring as well as in painting.
constexpr int kMemoryInset = 12;
constexpr int kMemoryIcon = 32;
constexpr int kMemoryGap = 12;

constexpr int kWeatherInset = 12;
constexpr int kWeatherHeader = 44;
// Height kept for one day's column: weekday, a 16 pixel icon and the temperature, with 4 pixel
// gaps between them. Larger day fonts in paintEvent need a larger value here.
constexpr int kWeatherDayRow = 54;

} // namespace

// Answers from the JSON alone, without creating widgets, through the same lookups that the
// ToolResultBody constructor uses.
bool hasToolResultBody(const Json& result) {
    const auto spec = bodySpecOf(result);
    if (!spec)
        return false;
    const Json* member = bodyMember(result, spec->key);
    if (!member)
        return false;
    // An empty list counts as no body, while for the other kinds the presence of the member is
    // enough.
    if (isListBody(spec->kind))
        return member->is_array() && !member->empty();
    return true;
}

// ---- MoreItemsFooter ----------------------------------------------------------------------------------------

MoreItemsFooter::MoreItemsFooter(int hiddenCount, const QString& noun, QWidget* parent)
    : QWidget(parent)
    , m_text(textFor(hiddenCount, noun)) {
    setAccessibleName(m_text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Lets clicks pass to the widget below, as the footer itself reacts to none.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Only an "s" is added, so the noun must form its plural that way: 1 and "task" give "and 1 more
// task", 3 give "and 3 more tasks".
QString MoreItemsFooter::textFor(int hiddenCount, const QString& noun) {
    return QStringLiteral("and ") + QString::number(hiddenCount) + QStringLiteral(" more ") + noun +
           (hiddenCount == 1 ? QString() : QStringLiteral("s"));
}

QSize MoreItemsFooter::sizeHint() const {
    const QFontMetricsF metrics(TextStyle::make(12, 500).font());
    // The extra 4 is the left indent that paintEvent applies. Without it the text would get less
    // room than it was measured for.
    return {int(std::ceil(metrics.horizontalAdvance(m_text))) + 4, int(std::ceil(metrics.height()))};
}

void MoreItemsFooter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintOneLine(p, QRectF(4, 0, std::max(0, width() - 4), height()), TextStyle::make(12, 500), m_text,
                 AppColors::of(this).textTertiary);
}

// ---- MemoryResultCard ---------------------------------------------------------------------------------------

MemoryCardContent memoryCardContent(const Json& memory) {
    // Missing members become empty strings, which the card reads as "leave this part out" for the
    // category badge and the content.
    return {ToolJson::text(memory, "category").value_or(QString()),
            ToolJson::text(memory, "subject").value_or(QString()),
            ToolJson::text(memory, "content").value_or(QString())};
}

MemoryResultCard::MemoryResultCard(MemoryCardContent content, QWidget* parent)
    : QWidget(parent)
    , m_content(std::move(content)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells layouts that the height depends on the width, so that they ask heightForWidth when the
    // content wraps differently.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(QStringLiteral("Saved to memory: ") + m_content.subject);
}

int MemoryResultCard::heightForWidth(int width) const {
    // Kept at 1 or more, because a layout may ask about widths smaller than the insets and the
    // icon together.
    const double textWidth = std::max(1, width - 2 * kMemoryInset - kMemoryIcon - kMemoryGap);
    double column = QFontMetricsF(memorySubjectStyle().font()).height();
    // The 4 is the gap below the subject line and the 2 caps the content at two lines; paintEvent
    // uses the same pair.
    if (!m_content.content.isEmpty())
        column += 4 + TextBlock{memoryContentStyle(), m_content.content, Qt::AlignLeft, 2}.measure(textWidth).height();
    // The taller of icon and text column decides, so a card with a short subject and no content is
    // still 24 + 32 = 56 high.
    return int(std::ceil(2 * kMemoryInset + std::max<double>(kMemoryIcon, column)));
}

QSize MemoryResultCard::sizeHint() const {
    return {320, heightForWidth(320)};
}

QSize MemoryResultCard::minimumSizeHint() const {
    // The zero width lets a narrow panel shrink the card, while the height follows the present
    // width. That width can be 0, hence the lower bound.
    return {0, heightForWidth(std::max(1, width()))};
}

void MemoryResultCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppColors& colors = AppColors::of(this);
    const QColor green = ResultCardColors::sage;
    const QColor ink = resultCardInk(green, this);
    // Moving the box in by half a pixel centres the 1 pixel outline on whole pixels and keeps it
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(withOpacity(green, 0.2), 1));
    p.setBrush(withOpacity(green, 0.06));
    p.drawRoundedRect(box, 10, 10);

    const QRectF icon(kMemoryInset, kMemoryInset, kMemoryIcon, kMemoryIcon);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(green, 0.15));
    p.drawRoundedRect(icon, 8, 8);
    IconPainter::paint(p, icon, kBodyMemoryGlyph, 18, ink);

    // The right edge of a QRectF is x plus width, so this is 44 + 12 = 56. It moves right when a
    // badge is drawn, which is why the content below computes its own left edge afresh.
    double x = icon.right() + kMemoryGap;
    const double right = width() - kMemoryInset;
    const TextStyle subject = memorySubjectStyle();
    const double lineHeight = QFontMetricsF(subject.font()).height();
    const double top = kMemoryInset;
    if (!m_content.category.isEmpty()) {
        const QString badge = m_content.category.toUpper();
        const QFontMetricsF metrics(memoryBadgeStyle().font());
        // The 10 is the 5 pixel padding on each side that the text rectangle below takes off
        // again. The cap stops a long category from running past the right inset; the subject then
        // gets whatever width is left, down to zero.
        const double w = std::min(metrics.horizontalAdvance(badge) + 10, std::max(0.0, right - x));
        const double h = metrics.height() + 4;
        // Centres the pill on the subject's line, whose height is that of the larger subject font.
        const QRectF pill(x, top + (lineHeight - h) / 2, w, h);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(green, 0.2));
        p.drawRoundedRect(pill, 4, 4);
        paintOneLine(p, pill.adjusted(5, 0, -5, 0), memoryBadgeStyle(), badge, ink);
        x = pill.right() + 8;
    }
    paintOneLine(p, QRectF(x, top, std::max(0.0, right - x), lineHeight), subject, m_content.subject,
                 colors.textPrimary);
    if (!m_content.content.isEmpty()) {
        const double left = icon.right() + kMemoryGap;
        TextBlock block{memoryContentStyle(), m_content.content, Qt::AlignLeft, 2};
        // The rectangle is taller than the space left on purpose: the block's limit of two lines
        // bounds the text, not this height.
        block.paint(p, QRectF(left, top + lineHeight + 4, std::max(0.0, right - left), height()),
                    colors.textSecondary);
    }
}

// ---- WeatherResultCard --------------------------------------------------------------------------------------

WeatherCardContent weatherCardContent(const Json& result) {
    WeatherCardContent content;
    const auto location = ToolJson::text(result, "location");
    // The default title stands in only when the location is missing or not a string.
    content.title = location ? location->trimmed() : QStringLiteral("Weather");
    // Any unit other than exactly "celsius", a missing one included, is labelled Fahrenheit. The
    // number itself is not converted.
    const QString suffix =
        ToolJson::text(result, "unit") == QStringLiteral("celsius") ? QStringLiteral("°C") : QStringLiteral("°F");
    const auto temperature = ToolJson::number(result, "current_temp");
    // Rounds to the nearest whole degree, halves away from zero: 21.5 with "celsius" reads "22°C".
    // A temperature that is not a number leaves a dash before the unit.
    content.temperature = (temperature ? QString::number(std::lround(*temperature)) : QStringLiteral("—")) + suffix;
    content.condition = toolWeatherCondition(weatherCodeOf(result, "current_code"));

    // Holds pointers into the result, which is fine because the list does not outlive this call.
    // Entries that are not objects are dropped here, before the first day is picked.
    QList<const Json*> days;
    if (const Json* daily = bodyMember(result, "daily"); daily && daily->is_array()) {
        for (const Json& day : *daily) {
            if (day.is_object())
                days.append(&day);
        }
    }
    // The first day is today, which the header already shows.
    const qsizetype first = days.size() > 1 ? 1 : 0;
    // With eight days, indexes 1 to 6 are shown. A single day is not skipped, so a one-day
    // forecast still gets its column.
    for (qsizetype i = first; i < days.size() && content.days.size() < 6; ++i) {
        const Json& day = *days[i];
        WeatherDayContent shown;
        if (const auto text = ToolJson::text(day, "date")) {
            // dayOfWeek runs from 1 for Monday to 7 for Sunday, so subtracting 1 gives an index of
            // 0 to 6. It is 0 for an invalid date, which weatherDateOf has already ruled out.
            if (const auto date = weatherDateOf(*text))
                shown.weekday = QString::fromLatin1(kBodyWeekdays[std::size_t(date->dayOfWeek() - 1)]);
        }
        shown.condition = toolWeatherCondition(weatherCodeOf(day, "code"));
        const auto max = ToolJson::number(day, "max_temp");
        shown.maxTemperature = max ? QString::number(std::lround(*max)) + QStringLiteral("°") : QStringLiteral("—");
        content.days.append(shown);
    }
    return content;
}

WeatherResultCard::WeatherResultCard(WeatherCardContent content, QWidget* parent)
    : QWidget(parent)
    , m_content(std::move(content)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(m_content.title + QStringLiteral(", ") + m_content.condition.label + QStringLiteral(", ") +
                      m_content.temperature);
}

QSize WeatherResultCard::sizeHint() const {
    // Without days the card is 24 + 44 = 68 high. With them come the gap, the divider line,
    // another gap and the day row, 68 + 25 + 54 = 147, the same steps paintEvent walks down.
    int h = 2 * kWeatherInset + kWeatherHeader;
    if (!m_content.days.isEmpty())
        h += 12 + 1 + 12 + kWeatherDayRow;
    return {320, h};
}

QSize WeatherResultCard::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

void WeatherResultCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppColors& colors = AppColors::of(this);
    const QColor amber = ResultCardColors::amber;
    const QColor ink = resultCardInk(amber, this);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, 10, 10);
    p.fillPath(shape, colors.surface);
    // The clip cuts the accent strip to the card's rounded corners. It has to be lifted again
    // before the outline, or the outer half of that line would be clipped away.
    p.save();
    p.setClipPath(shape);
    p.fillRect(QRectF(0, 0, 3, height()), amber);
    p.restore();
    p.setPen(QPen(colors.border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);

    // The 3 is the width of the accent strip, so the inset counts from the strip's inner edge on
    // this side.
    const double left = 3 + kWeatherInset;
    const double right = width() - kWeatherInset;
    const QRectF badge(left, kWeatherInset, kWeatherHeader, kWeatherHeader);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(amber, 0.15));
    p.drawRoundedRect(badge, 8, 8);
    IconPainter::paint(p, badge, m_content.condition.icon, 26, ink);

    const TextStyle tempStyle = TextStyle::make(28, 700);
    QFont tempFont = tempStyle.font();
    // The temperature is measured before the title, since it sits flush with the right inset and
    // the texts get the space that remains.
    const double tempWidth = tabularFiguresWidth(tempFont, m_content.temperature);
    const QFontMetricsF tempMetrics(tempFont);
    p.setFont(tempFont);
    p.setPen(colors.textPrimary);
    drawTabularFigures(
        p, QPointF(right - tempWidth, badge.center().y() - tempMetrics.height() / 2 + tempMetrics.ascent()), tempFont,
        m_content.temperature);

    const double textLeft = badge.right() + 12;
    // In a very narrow card the temperature can reach the badge; the lower bound then makes the
    // text width 0 instead of negative.
    const double textRight = std::max(textLeft, right - tempWidth - 8);
    const TextStyle titleStyle = TextStyle::make(14, 600);
    const TextStyle labelStyle = TextStyle::make(12, 400);
    const double titleHeight = QFontMetricsF(titleStyle.font()).height();
    const double labelHeight = QFontMetricsF(labelStyle.font()).height();
    // Centres title and label as one block on the badge, with a gap of 2 between them.
    const double textTop = badge.center().y() - (titleHeight + 2 + labelHeight) / 2;
    paintOneLine(p, QRectF(textLeft, textTop, textRight - textLeft, titleHeight), titleStyle, m_content.title,
                 colors.textPrimary);
    paintOneLine(p, QRectF(textLeft, textTop + titleHeight + 2, textRight - textLeft, labelHeight), labelStyle,
                 m_content.condition.label, colors.textSecondary);

    // Matches the shorter size hint, and also keeps the column width below from dividing by zero.
    if (m_content.days.isEmpty())
        return;
    const double dividerY = badge.bottom() + 12;
    p.fillRect(QRectF(left, dividerY, right - left, 1), colors.border);
    const double rowTop = dividerY + 1 + 12;
    // The days share the width evenly, so fewer days get wider columns: at 320 the row is 293
    // wide, about 49 for each of six days.
    const double columnWidth = (right - left) / double(m_content.days.size());
    const TextStyle dayStyle = TextStyle::make(11, 500);
    const TextStyle maxStyle = TextStyle::make(12, 600);
    const double dayHeight = QFontMetricsF(dayStyle.font()).height();
    QFont maxFont = maxStyle.font();
    const QFontMetricsF maxMetrics(maxFont);
    for (qsizetype i = 0; i < m_content.days.size(); ++i) {
        const WeatherDayContent& day = m_content.days[i];
        const QRectF column(left + columnWidth * double(i), rowTop, columnWidth, kWeatherDayRow);
        p.setFont(dayStyle.font());
        p.setPen(colors.textTertiary);
        p.drawText(QRectF(column.left(), column.top(), column.width(), dayHeight), Qt::AlignCenter, day.weekday);
        const QRectF icon(column.center().x() - 8, column.top() + dayHeight + 4, 16, 16);
        IconPainter::paint(p, icon, day.condition.icon, 16, colors.textSecondary);
        const double w = tabularFiguresWidth(maxFont, day.maxTemperature);
        p.setFont(maxFont);
        p.setPen(colors.textPrimary);
        // Adding the ascent turns the top of the text line, 4 below the icon, into its baseline.
        drawTabularFigures(p, QPointF(column.center().x() - w / 2, icon.bottom() + 4 + maxMetrics.ascent()), maxFont,
                           day.maxTemperature);
    }
}

// ---- ToolResultBody -----------------------------------------------------------------------------------------

ToolResultBody::ToolResultBody(PreviewContext context, const Json& result, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto spec = bodySpecOf(result);
    const Json* member = spec ? bodyMember(result, spec->key) : nullptr;
    // Leaves an empty widget with an empty layout, for which isEmpty() is true.
    if (!spec || !member)
        return;
    switch (spec->kind) {
    case BodyKind::memory:
        if (member->is_object())
            m_cards.append(new MemoryResultCard(memoryCardContent(*member)));
        break;
    case BodyKind::weather:
        // Gets the whole result, as location, unit and forecast sit beside "current_temp"; the
        // member served only to show that there is weather at all.
        m_cards.append(new WeatherResultCard(weatherCardContent(result)));
        break;
    default:
        if (isListBody(spec->kind)) {
            if (!member->is_array())
                break;
            // Counts usable elements, not array positions. Of seven tasks with one unreadable,
            // five become cards and the count ends at 6, so the footer says "and 1 more task".
            int items = 0;
            for (std::size_t i = 0; i < member->size(); ++i) {
                // Every element is built only while it still shows; the rest are only counted.
                const Json& element = (*member)[i];
                if (items < kMaxListCards) {
                    if (QWidget* card = bodyCardOf(spec->kind, context, element, i)) {
                        m_cards.append(card);
                        ++items;
                    }
                } else if (spec->kind == BodyKind::taskList || spec->kind == BodyKind::noteList) {
                    // Past the limit the record is parsed only to see whether it would have made a
                    // card, then discarded. This must stay the same test as in bodyCardOf, or the
                    // footer would promise a wrong number.
                    const bool readable = spec->kind == BodyKind::taskList
                                              ? readBodyRecord<Task>(element, i).has_value()
                                              : readBodyRecord<Note>(element, i).has_value();
                    items += readable ? 1 : 0;
                } else {
                    items += element.is_object() ? 1 : 0;
                }
            }
            if (items > kMaxListCards)
                m_footer = new MoreItemsFooter(items - kMaxListCards, QString::fromLatin1(spec->noun));
        } else if (QWidget* card = bodyCardOf(spec->kind, context, *member, 0)) {
            m_cards.append(card);
        }
        break;
    }
    // Adding a card to the layout makes this widget its parent and thereby its owner; until then
    // the cards and the footer have none.
    for (QWidget* card : m_cards)
        column->addWidget(card);
    if (m_footer) {
        column->addSpacing(8);
        column->addWidget(m_footer);
    }
}

} // namespace korvella
