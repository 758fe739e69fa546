#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QScrollArea>

namespace korvella {

// The pages' scroll areas in the order they were shown; keyboard scrolling of the main frame moves the current one.
class PageScrollRegistry : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void add(QAbstractScrollArea* area);
    // Removes the area and publishes the last one left, or none.
    void remove(QAbstractScrollArea* area);
    QAbstractScrollArea* current() const { return m_current; }
    int size() const { return int(m_areas.size()); }

signals:
    void currentChanged(QAbstractScrollArea* current);

private:
    QList<QPointer<QAbstractScrollArea>> m_areas;
    QPointer<QAbstractScrollArea> m_current;
};

} // namespace korvella
