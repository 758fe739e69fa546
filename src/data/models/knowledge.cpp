/*
 * Generates the member code of the knowledge records from the header's field lists and turns a
 * category into its screen label.
 */
#include "data/models/knowledge.h"

#include "core/json/json.h"
#include "data/models/record_codec.h"

namespace korvella {

KORVELLA_RECORD_DEFINE(KnowledgeEntity, KORVELLA_KNOWLEDGE_ENTITY_FIELDS);
KORVELLA_RECORD_DEFINE(KnowledgePatch, KORVELLA_KNOWLEDGE_PATCH_FIELDS);
KORVELLA_RECORD_DEFINE(CoreFact, KORVELLA_CORE_FACT_FIELDS);
KORVELLA_RECORD_DEFINE(ProfileSummaryResponse, KORVELLA_PROFILE_SUMMARY_FIELDS);
KORVELLA_RECORD_DEFINE(PatchStatsResponse, KORVELLA_PATCH_STATS_FIELDS);

QString knowledgeCategoryLabel(KnowledgeCategory category) {
    static constexpr std::array<const char*, 8> labels{"Personal", "Preferences", "Work",     "People",
                                                       "Projects", "Interests",   "Schedule", "Context"};
    // The category's number picks the label, so the labels must keep the enumerator order; a
    // number of 8 or more gives a null QString.
    const auto index = static_cast<std::size_t>(category);
    return index < labels.size() ? QString::fromLatin1(labels[index]) : QString();
}

} // namespace korvella
