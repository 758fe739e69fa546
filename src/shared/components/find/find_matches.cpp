/*
 * Decides which tasks and notes match a find query and how matching rows are marked and tinted.
 * The text tests trim and lower-case the query, while FindMarks takes a snapshot of the find state
 * and the host's ids that rows then ask for their mark.
 */
#include "shared/components/find/find_matches.h"

#include "data/models/note.h"
#include "data/models/task.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"

#include <algorithm>

namespace korvella {

namespace {

// Expects a query already in lower case; an absent text matches nothing.
bool findTextContains(const std::optional<QString>& text, const QString& lowerQuery) {
    return text && text->toLower().contains(lowerQuery);
}

} // namespace

std::optional<TaskMatchKind> taskMatchKind(const Task& task, const QString& query) {
    const QString q = query.trimmed().toLower();
    // Every string contains the empty string, so without this a blank query would match every
    // task.
    if (q.isEmpty())
        return std::nullopt;
    if (task.title().toLower().contains(q))
        return TaskMatchKind::title;
    if (findTextContains(task.description(), q))
        return TaskMatchKind::descriptionOnly;
    return std::nullopt;
}

bool noteMatchesQuery(const Note& note, const QString& query) {
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return false;
    return note.title().toLower().contains(q) || findTextContains(note.content(), q);
}

std::optional<QColor> findMarkTint(FindMark mark) {
    switch (mark) {
    case FindMark::current:
        return withOpacity(accentColor, 0.13);
    case FindMark::match:
        return withOpacity(accentColor, 0.05);
    case FindMark::none:
        break;
    }
    return std::nullopt;
}

std::optional<QString> currentFindMatch(const QStringList& matchIds, int currentMatchIndex) {
    if (matchIds.isEmpty())
        return std::nullopt;
    // The index may point past a list that has shrunk: 5 with three ids gives the last, 2. The
    // empty case has to return first, or the upper bound would be -1.
    return matchIds.at(std::clamp(currentMatchIndex, 0, int(matchIds.size()) - 1));
}

FindMarks::FindMarks(const InScreenFindState& state, const FindItems& items)
    : m_active(state.isOpen) {
    // The other members keep their defaults, so closed marks compare equal whatever the query was.
    if (!state.isOpen)
        return;
    m_query = state.query;
    m_current = currentFindMatch(items.matchIds, state.currentMatchIndex);
    // The set drops duplicates, so matchCount() counts distinct ids.
    m_matching = QSet<QString>(items.matchIds.begin(), items.matchIds.end());
}

FindMark FindMarks::markOf(const QString& id) const {
    if (!m_active)
        return FindMark::none;
    // Tested first because the current id is in m_matching as well.
    if (m_current && *m_current == id)
        return FindMark::current;
    return m_matching.contains(id) ? FindMark::match : FindMark::none;
}

} // namespace korvella
