#pragma once

#include "shared/components/find/find_matches.h"

#include <QString>
#include <QWidget>

namespace korvella {

class ProviderContainer;

// The body of a project screen: the sectioned list or the board. The screen owns the find state; the body
// reports what it shows, marks the rows and scrolls a match into view.
class ProjectBodyView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Every item shown and the matching ones for a query, in the order drawn.
    virtual FindItems findItems(const QString& query) const = 0;
    virtual void setFindMarks(const FindMarks& marks) = 0;
    // Scrolls to the item, building rows as needed; does nothing for an id it does not show.
    virtual void revealItem(const QString& id) = 0;

signals:
    // What the body shows changed: the screen collects the find items again.
    void itemsChanged();
};

// `screenKey` is "project_" + the project id.
ProjectBodyView* createProjectListView(ProviderContainer& container, const QString& projectId, const QString& screenKey,
                                       QWidget* parent);
ProjectBodyView* createProjectBoardView(ProviderContainer& container, const QString& projectId,
                                        const QString& screenKey, QWidget* parent);

} // namespace korvella
