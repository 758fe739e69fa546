#pragma once

#include "core/json/json.h"
#include "core/state/provider.h"
#include "core/time/date_time.h"
#include "data/models/knowledge.h"
#include "data/preferences/list_preferences.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace korvella {

class ProviderContainer;

// The list preference that holds the category filter of the knowledge list.
inline constexpr const char* kKnowledgeCategoryKey = "knowledge_category";

// The stored filter: a category's wire value, anything else (no text, "", an unknown value) is no filter.
std::optional<KnowledgeCategory> knowledgeCategoryFilterOf(const ListPreferenceMap& prefs);
// The category filter the knowledge list follows, from the list preferences.
extern const Provider<std::optional<KnowledgeCategory>> knowledgeCategoryFilterProvider;
// Stores the filter ("" for none) at once, then on the server.
void setKnowledgeCategoryFilter(ProviderContainer& container, std::optional<KnowledgeCategory> category);

// The glyph of a category's chip and badge.
char32_t knowledgeCategoryIcon(KnowledgeCategory category);

// The fixed colours of the knowledge cards.
inline const QColor kKnowledgeGreen{0x7A, 0x85, 0x60};
inline const QColor kKnowledgeAmber{0xD9, 0x9C, 0x3B};
inline const QColor kKnowledgeRed{0xB0, 0x43, 0x2A};
inline const QColor kKnowledgeSlate{0x3E, 0x57, 0x66};
inline const QColor kKnowledgeGrey{0x8A, 0x91, 0x99};

// Above 0.8 green, 0.5 to 0.8 amber, below 0.5 red.
QColor knowledgeConfidenceColor(double confidence);
// The confidence times 100, rounded half away from zero on the confidence's shortest decimal form, so 0.145
// gives 15 although the double is a little below it.
qint64 knowledgeConfidencePercent(double confidence);

// "just now", "5m ago", "3h ago", "2d ago", "1mo ago", "1y ago": the whole time from `then` to `now`.
QString knowledgeRelativeTime(const DateTime& then, const DateTime& now);

// Whether a search query finds an item by its two texts: the query trimmed and lower-cased; an empty one
// finds everything, else either text, lower-cased, must contain it.
bool textContainsQuery(const QString& first, const QString& second, const QString& query);
// The entries the list shows: of the filter's category when one is set, then those the query finds, in the
// list's order.
QList<KnowledgeEntity> visibleKnowledgeEntries(const QList<KnowledgeEntity>& entries,
                                               std::optional<KnowledgeCategory> filter, const QString& query);
// "No knowledge yet", or "No <category> knowledge" under a filter.
QString knowledgeEmptyTitle(std::optional<KnowledgeCategory> filter);

// The badge of a patch's operation, compared lower-cased; an unknown one shows as it came, in grey.
struct PatchOperationBadge {
    QString text;
    QColor color;
    char32_t icon = 0;
};
PatchOperationBadge patchOperationBadge(const QString& operation);

// A JSON value as the review writes it: strings bare, integers without a point, other numbers with at least
// one digit after it ("2.0"), arrays and objects in brackets and braces, null as null.
QString knowledgePlainValue(const Json& value);
// The lines the review shows of a patch's proposed content: type or category, subject, attributes in their
// order, content.
QString knowledgeDetailText(const Json& proposedContent);

} // namespace korvella
