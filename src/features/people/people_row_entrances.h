#pragma once

#include <QSet>
#include <QString>

namespace korvella {

// The records whose entrance a list has played, shared by its recycled rows so each record enters once.
class PeopleRowEntrances {
public:
    // True the first time for an id, false after.
    bool take(const QString& id) {
        if (m_played.contains(id))
            return false;
        m_played.insert(id);
        return true;
    }

private:
    QSet<QString> m_played;
};

// The people lists' and the organization lists' own kinds, so each is declared where it is only named.
class PersonRowEntrances : public PeopleRowEntrances {};
class OrganizationRowEntrances : public PeopleRowEntrances {};

} // namespace korvella
