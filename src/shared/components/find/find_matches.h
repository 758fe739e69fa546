#pragma once

#include "shared/components/find/in_screen_find.h"

#include <QColor>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvella {

class Note;
class Task;

// Why a task matches a find query.
enum class TaskMatchKind { title, descriptionOnly };

// The query trimmed and lower-cased; none for an empty query, else title when the title holds it, else
// descriptionOnly when the description does.
std::optional<TaskMatchKind> taskMatchKind(const Task& task, const QString& query);
// The same test on a note's title, then its content.
bool noteMatchesQuery(const Note& note, const QString& query);

// The fill of a row marked by find: the accent at 13 % for the current match, 5 % for another, none unmarked.
std::optional<QColor> findMarkTint(FindMark mark);

// What a host collects for a query: every item it shows and the matching ones, both in display order.
struct FindItems {
    QStringList itemIds;
    QStringList matchIds;
    friend bool operator==(const FindItems&, const FindItems&) = default;
};

// The matching id at the index clamped into range; none without matches.
std::optional<QString> currentFindMatch(const QStringList& matchIds, int currentMatchIndex);

// What a host's rows read while find is open: the query to highlight and each item's mark.
class FindMarks {
public:
    FindMarks() = default;
    // Closed find marks nothing and highlights nothing.
    FindMarks(const InScreenFindState& state, const FindItems& items);

    bool active() const { return m_active; }
    // The state's query while open, else "".
    const QString& query() const { return m_query; }
    const std::optional<QString>& currentId() const { return m_current; }
    FindMark markOf(const QString& id) const;
    int matchCount() const { return int(m_matching.size()); }

    friend bool operator==(const FindMarks&, const FindMarks&) = default;

private:
    bool m_active = false;
    QString m_query;
    std::optional<QString> m_current;
    QSet<QString> m_matching;
};

} // namespace korvella
