/*
 * Holds the logic behind the knowledge list and its review texts, apart from any widget. The
 * category filter lives in the list preferences: the setter writes it there, and the provider
 * watches those preferences and decodes the value back into an optional category. That category
 * and the search text together pick the visible entries, while other helpers turn confidence, age,
 * category and patch operation into colours, glyphs and short English texts. Proposed patch
 * content arrives as JSON and is flattened into labelled lines, with nested values written
 * recursively. Apart from the setter, the helpers compute from their arguments and keep no state
 * between calls.
 */
#include "features/knowledge/knowledge_screen_rules.h"

#include "core/state/provider_container.h"
#include "data/models/enum_traits.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <variant>

namespace korvella {

namespace {

// The reader and the setter share this key, so a stored filter is found under the name it was
// written with.
const QString kKnowledgeCategoryPrefKey = QString::fromLatin1(kKnowledgeCategoryKey);

// The shortest decimal text of a finite double that reads back as the same double, without an exponent.
std::string knowledgeShortestFixed(double value) {
    // Fixed notation can be long: the largest double has 309 digits before the point, and the
    // smallest ones need over 320 characters after it. 400 leaves room for both and a sign.
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    if (result.ec != std::errc())
        return "0";
    return std::string(buffer.data(), result.ptr);
}

// The value must already be known to be a string, as get throws on another type.
QString knowledgeJsonText(const Json& value) {
    return QString::fromStdString(value.get<std::string>());
}

// A key present with a JSON null counts as absent, so the detail text writes no "Subject: null"
// line.
bool knowledgeHas(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && !it->is_null();
}

} // namespace

// The type is tested before std::get, which would throw if the preference held something other
// than text.
std::optional<KnowledgeCategory> knowledgeCategoryFilterOf(const ListPreferenceMap& prefs) {
    const auto it = prefs.constFind(kKnowledgeCategoryPrefKey);
    if (it == prefs.cend() || !std::holds_alternative<QString>(*it))
        return std::nullopt;
    const std::string wire = std::get<QString>(*it).toStdString();
    return fromWire<KnowledgeCategory>(wire);
}

void setKnowledgeCategoryFilter(ProviderContainer& container, std::optional<KnowledgeCategory> category) {
    // The length is passed along with the data, so the conversion doesn't rely on a terminating
    // null.
    const QString value =
        category ? QString::fromLatin1(toWire(*category).data(), qsizetype(toWire(*category).size())) : QString();
    container.read(listPreferencesProvider.notifier()).set(kKnowledgeCategoryPrefKey, value);
}

char32_t knowledgeCategoryIcon(KnowledgeCategory category) {
    // Indexed by the enumerator's numeric value, so the glyphs must stay in the order of the enum.
    // A value past the table gets the first glyph.
    static constexpr std::array<char32_t, 8> icons{0xE491, 0xE683, 0xE6F2, 0xE2EB, 0xE2A3, 0xE25B, 0xE122, 0xE33C};
    const auto index = static_cast<std::size_t>(category);
    return index < icons.size() ? icons[index] : icons[0];
}

// Both bounds are amber: exactly 0.8 isn't green and exactly 0.5 isn't red. NaN fails both
// comparisons and ends up red.
QColor knowledgeConfidenceColor(double confidence) {
    if (confidence > 0.8)
        return kKnowledgeGreen;
    if (confidence >= 0.5)
        return kKnowledgeAmber;
    return kKnowledgeRed;
}

qint64 knowledgeConfidencePercent(double confidence) {
    if (!std::isfinite(confidence))
        return 0;
    // Works on decimal digits rather than on confidence * 100, whose binary error could tip a half
    // the wrong way. The sign is set aside and put back at the end, so -0.145 mirrors 0.145.
    std::string text = knowledgeShortestFixed(std::fabs(confidence));
    const bool negative = confidence < 0;
    const std::size_t point = text.find('.');
    const std::string whole = point == std::string::npos ? text : text.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    // Guarantees the three digits read below: 0.5 gives "5", padded to "500", hence 50; 1 has no
    // point and gives "000", hence 100.
    while (fraction.size() < 3)
        fraction.push_back('0');
    // Far beyond any confidence; saturates rather than overflows.
    if (whole.size() > 15)
        return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    // At most 15 whole digits get here, so neither stoll nor the multiplication can overflow. For
    // 0.145 this gives 0 + 10 + 4 = 14, and the third digit, 5, raises it to 15.
    qint64 percent = std::stoll(whole) * 100 + (fraction[0] - '0') * 10 + (fraction[1] - '0');
    // Half away from zero: the first dropped digit decides, as the text is exact.
    if (fraction[2] >= '5')
        ++percent;
    return negative ? -percent : percent;
}

QString knowledgeRelativeTime(const DateTime& then, const DateTime& now) {
    const std::int64_t us = now.microsecondsSinceEpoch() - then.microsecondsSinceEpoch();
    // A time later than now, as from a clock that runs ahead, reads as the present rather than as
    // a negative age.
    if (us <= 0)
        return QStringLiteral("just now");
    // Each division truncates, so 90 minutes is "1h ago". Months count as 30 days and years as
    // 365, with strict bounds: 30 days is still "30d ago", 45 days "1mo ago", 365 days "12mo ago"
    // and 366 days "1y ago".
    const std::int64_t minutes = us / 60'000'000LL;
    const std::int64_t hours = minutes / 60;
    const std::int64_t days = hours / 24;
    if (days > 365)
        return QString::number(days / 365) + QStringLiteral("y ago");
    if (days > 30)
        return QString::number(days / 30) + QStringLiteral("mo ago");
    if (days > 0)
        return QString::number(days) + QStringLiteral("d ago");
    if (hours > 0)
        return QString::number(hours) + QStringLiteral("h ago");
    if (minutes > 0)
        return QString::number(minutes) + QStringLiteral("m ago");
    return QStringLiteral("just now");
}

bool textContainsQuery(const QString& first, const QString& second, const QString& query) {
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return true;
    return first.toLower().contains(needle) || second.toLower().contains(needle);
}

QList<KnowledgeEntity> visibleKnowledgeEntries(const QList<KnowledgeEntity>& entries,
                                               std::optional<KnowledgeCategory> filter, const QString& query) {
    // A query of blanks alone counts as no search, in line with textContainsQuery, which trims
    // too.
    const bool searching = !query.trimmed().isEmpty();
    // With nothing to narrow, the list is returned as it is; QList shares its data, so no entry is
    // copied.
    if (!filter && !searching)
        return entries;
    QList<KnowledgeEntity> shown;
    shown.reserve(entries.size());
    for (const KnowledgeEntity& entry : entries) {
        if (filter && entry.category() != *filter)
            continue;
        if (searching && !textContainsQuery(entry.subject(), entry.content(), query))
            continue;
        shown.append(entry);
    }
    return shown;
}

QString knowledgeEmptyTitle(std::optional<KnowledgeCategory> filter) {
    if (!filter)
        return QStringLiteral("No knowledge yet");
    return QStringLiteral("No ") + knowledgeCategoryLabel(*filter).toLower() + QStringLiteral(" knowledge");
}

PatchOperationBadge patchOperationBadge(const QString& operation) {
    const QString op = operation.toLower();
    if (op == QLatin1String("create"))
        return {QStringLiteral("New Knowledge"), kKnowledgeGreen, 0xE047};
    if (op == QLatin1String("update"))
        return {QStringLiteral("Update"), kKnowledgeSlate, 0xF00D};
    if (op == QLatin1String("delete"))
        return {QStringLiteral("Delete"), kKnowledgeRed, 0xE1BB};
    // Uses the operation as given, not the lower-cased copy, so an unknown name keeps its
    // capitals.
    return {operation, kKnowledgeGrey, 0xE33D};
}

// Calls itself for the elements of arrays and objects, so strings stay bare at any depth: ["a",
// 2.0] becomes [a, 2.0].
QString knowledgePlainValue(const Json& value) {
    if (value.is_null())
        return QStringLiteral("null");
    if (value.is_string())
        return knowledgeJsonText(value);
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    // Also true for unsigned integers. Tested before the float case, so 2 stays "2" while 2.0
    // becomes "2.0".
    if (value.is_number_integer())
        return QString::fromStdString(value.dump());
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // Infinity and NaN have no decimal digits; the fixed form would give a word and then have
        // ".0" appended to it.
        if (!std::isfinite(number))
            return QString::fromStdString(value.dump());
        std::string text = knowledgeShortestFixed(number);
        if (text.find('.') == std::string::npos)
            text += ".0";
        return QString::fromStdString(text);
    }
    QStringList parts;
    if (value.is_array()) {
        for (const Json& element : value)
            parts << knowledgePlainValue(element);
        return QStringLiteral("[") + parts.join(QStringLiteral(", ")) + QStringLiteral("]");
    }
    for (auto it = value.begin(); it != value.end(); ++it)
        parts << QString::fromStdString(it.key()) + QStringLiteral(": ") + knowledgePlainValue(it.value());
    return QStringLiteral("{") + parts.join(QStringLiteral(", ")) + QStringLiteral("}");
}

// Content that isn't an object gives an empty text. The category decides the first line: with an
// entity type it reads "Type: a / b", alone "Category: a", and an entity type without a category
// adds no line.
QString knowledgeDetailText(const Json& proposedContent) {
    if (!proposedContent.is_object())
        return {};
    QStringList lines;
    const bool category = knowledgeHas(proposedContent, "category");
    const bool entityType = knowledgeHas(proposedContent, "entity_type");
    if (category && entityType)
        lines << QStringLiteral("Type: ") + knowledgePlainValue(proposedContent.at("category")) +
                     QStringLiteral(" / ") + knowledgePlainValue(proposedContent.at("entity_type"));
    else if (category)
        lines << QStringLiteral("Category: ") + knowledgePlainValue(proposedContent.at("category"));
    if (knowledgeHas(proposedContent, "subject"))
        lines << QStringLiteral("Subject: ") + knowledgePlainValue(proposedContent.at("subject"));
    const auto attributes = proposedContent.find("attributes");
    // An empty object is skipped so that the heading never stands without entries. Attribute
    // values aren't tested for null, so a null one is listed as "null".
    if (attributes != proposedContent.end() && attributes->is_object() && !attributes->empty()) {
        lines << QStringLiteral("Attributes:");
        for (auto it = attributes->begin(); it != attributes->end(); ++it)
            lines << QStringLiteral("  ") + QString::fromStdString(it.key()) + QStringLiteral(": ") +
                         knowledgePlainValue(it.value());
    }
    if (knowledgeHas(proposedContent, "content"))
        lines << QStringLiteral("Content: ") + knowledgePlainValue(proposedContent.at("content"));
    // Trimming the joined text drops line breaks that end the last value, but leaves the indent of
    // the attribute lines before it.
    return lines.join(QLatin1Char('\n')).trimmed();
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

// Watching the preferences, rather than reading them once, is what makes the filter follow a
// change made through setKnowledgeCategoryFilter.
extern const Provider<std::optional<KnowledgeCategory>> knowledgeCategoryFilterProvider =
    Provider<std::optional<KnowledgeCategory>>(
        [](Ref& ref) { return knowledgeCategoryFilterOf(ref.watch(listPreferencesProvider)); },
        {.name = "knowledgeCategoryFilterProvider"});

} // namespace korvella
