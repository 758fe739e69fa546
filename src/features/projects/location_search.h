#pragma once

#include "data/models/area.h"
#include "data/models/location_choice.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace korvella {

// Glyphs the location lists share: the inbox, the default area icon (also the projects' folder) and the check.
inline constexpr char32_t kLocationInboxGlyph = 61734;
inline constexpr char32_t kLocationFolderGlyph = 61585;
inline constexpr char32_t kLocationCheckGlyph = 57686;

// One entry of the "/" location suggestions.
struct LocationSuggestion {
    QString label;
    LocationChoice location;
    char32_t icon = kLocationFolderGlyph;
    std::optional<QColor> color;
    int depth = 0; // 0 the Inbox and areas, 1 projects, 2 sub-projects

    friend bool operator==(const LocationSuggestion&, const LocationSuggestion&) = default;
};

// The "/" trigger's filter: the Inbox, then each area with the projects it keeps and their sub-projects. An area
// that matches keeps all of its tree; otherwise a project stays when it or one of its sub-projects matches.
QList<LocationSuggestion> LocationSearchList(const QList<AreaWithProjects>& areas, const QString& query);

// The keyboard cursor of the "/" suggestions over the entries for the present areas and query. Plain state, so a
// host and the popup that shows it agree on the entry without a widget in between. For a typed text the group
// (the Inbox, or an area with its tree) that holds the best match comes first, and the cursor starts on that
// match: the whole name before its start, before the start of a later word, before the inside of a word.
class LocationSuggestionList {
public:
    explicit LocationSuggestionList(QString query = {});

    const QString& query() const { return m_query; }
    // A query that differs from the last one puts the cursor on its best match (the first entry for no text).
    void setQuery(const QString& query);
    // New areas keep a cursor the keys moved where it is, even past the end of a shorter list; one the keys have
    // not moved goes to the best match.
    void setAreas(QList<AreaWithProjects> areas);
    // While the areas load or after a failed load nothing is offered, not even the Inbox.
    void setUnavailable();

    const QList<LocationSuggestion>& entries() const { return m_entries; }
    int selectedIndex() const { return m_selectedIndex; }

    // Both wrap around the present count and do nothing on an empty list.
    void previous();
    void next();
    // The entry under the cursor, or nothing when the cursor lies outside the list.
    std::optional<LocationChoice> chosen() const;

private:
    void rebuild();

    QString m_query;
    QList<AreaWithProjects> m_areas;
    QList<LocationSuggestion> m_entries;
    int m_selectedIndex = 0;
    bool m_cursorMoved = false;
    bool m_available = true;
};

} // namespace korvella
