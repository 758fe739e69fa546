#pragma once

#include "core/state/provider.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QScrollArea>

#include <memory>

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

    // For a page without a PageScaffold: adds `area` after the frame in which `page` is first shown and removes
    // it after the frame in which the area goes.
    void track(QAbstractScrollArea* area, QWidget* page);

signals:
    void currentChanged(QAbstractScrollArea* current);

private:
    QList<QPointer<QAbstractScrollArea>> m_areas;
    QPointer<QAbstractScrollArea> m_current;
};

// The scroll areas of the container's pages; its current() is the page the user looks at, which the page keys of
// the main frame scroll.
extern const Provider<std::shared_ptr<PageScrollRegistry>> activeScrollControllerProvider;

} // namespace korvella
