#pragma once

#include "data/models/area.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace korvella {

class FilterAddButton;
class TextController;

// One chip of the field: a selected area or top-level project that is still present.
struct AreasProjectsChip {
    enum class Kind { area, project };
    Kind kind;
    QString id;
    QString label;
    friend bool operator==(const AreasProjectsChip&, const AreasProjectsChip&) = default;
};

// The chips, areas first in the order of areaIds, then projects in the order of projectIds; an id that names no
// area, or no top-level project of an area, gets none.
QList<AreasProjectsChip> areasProjectsChips(const QList<AreaWithProjects>& areas, const QStringList& areaIds,
                                            const QStringList& projectIds);

// One area of the search list and the projects it shows under it.
struct AreasProjectsPickerBlock {
    QString areaId;
    QString areaName;
    bool hasProjects = false;   // the expander is offered
    bool projectsShown = false; // the rows below are shown (and the expander points down)
    QList<ProjectWithSubprojects> projects;
};

// The areas the search list shows, in order: those whose name matches the search or one of whose top-level
// projects' names does (matchesQuery); each with its matching projects (all for an empty search), shown when
// the area is expanded or the search is not empty.
QList<AreasProjectsPickerBlock> areasProjectsPickerBlocks(const QList<AreaWithProjects>& areas, const QString& search,
                                                          const QSet<QString>& expanded);

// What the field and the picker are given on every rebuild; they never change the sets themselves.
struct AreasProjectsInput {
    QList<AreaWithProjects> areas;
    QStringList areaIds;
    QStringList projectIds;
    std::function<void(const QString&)> onToggleArea;
    std::function<void(const QString&)> onToggleProject;
};

// The inline search list: a search field with a close button, then areas (expandable) and their top-level
// projects with tick boxes. Its search text and expanded areas live only while it is open.
class AreasProjectsSearchPicker : public QWidget {
    Q_OBJECT
public:
    AreasProjectsSearchPicker(AreasProjectsInput input, std::function<void()> onClose, QWidget* parent = nullptr);
    ~AreasProjectsSearchPicker() override;

    void setInput(AreasProjectsInput input);
    const QString& searchText() const { return m_search; }
    const QSet<QString>& expandedAreas() const { return m_expanded; }
    QLineEdit* searchInput() const { return m_searchInput; }
    // The rows shown, top to bottom, for tests: area rows as "area:<id>", project rows as "project:<id>".
    QStringList rowKeys() const;
    // The row of that key (its tap), and an area row's expander.
    QWidget* row(const QString& key) const;
    QWidget* expander(const QString& areaId) const;
    void close();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildRows();
    void toggleExpanded(const QString& areaId);

    AreasProjectsInput m_data;
    std::function<void()> m_onClose;
    QString m_search;
    QSet<QString> m_expanded;
    std::unique_ptr<TextController> m_controller;
    QLineEdit* m_searchInput;
    QScrollArea* m_scroll;
    QWidget* m_list;
    QVBoxLayout* m_rows;
};

// The "Areas & Projects" section of the saved-filter editor: the selected areas and projects as removable
// chips, and an add button that opens the search list in its place. Nothing at all without areas.
class AreasProjectsField : public QWidget {
    Q_OBJECT
public:
    explicit AreasProjectsField(AreasProjectsInput input, QWidget* parent = nullptr);

    // The editor's rebuild: new sets and callbacks; the picker keeps its search while open.
    void setInput(AreasProjectsInput input);
    bool picking() const { return m_picking; }
    void setPicking(bool picking);
    // The chips shown, for tests.
    QList<AreasProjectsChip> chips() const { return m_chips; }
    FilterAddButton* addButton() const { return m_add; }
    AreasProjectsSearchPicker* picker() const { return m_picker; }
    QWidget* chipWidget(int index) const;

private:
    void rebuild();

    AreasProjectsInput m_input;
    bool m_picking = false;
    bool m_hiddenForNoAreas = false;
    QList<AreasProjectsChip> m_chips;
    QVBoxLayout* m_column;
    QWidget* m_label;
    QWidget* m_chipWrap;
    FilterAddButton* m_add;
    AreasProjectsSearchPicker* m_picker = nullptr;
};

} // namespace korvella
