#pragma once

#include "data/models/person.h"
#include "features/people/people_row_entrances.h"
#include "shared/components/menus/context_menu.h"

#include <QList>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class QTimer;

namespace korvella {

class AnimationController;
class AnimationTimer;
class ChildFrame;
class IconButton;
class KeyboardRow;
class PersonAvatar;
class PersonRowBody;
class ProviderContainer;
class RouteNavigator;

// "Person: <name>", then ", Organization: <name>" when the person has a non-empty organization name.
QString personRowAccessibleLabel(const PersonWithOrg& person);

// The sheet of a person row, in order: "Edit" ("edit"), "Archive" ("archive"), and "Delete" ("delete") in the
// destructive colour.
QList<ContextMenuEntry> personRowSheetEntries();

// What a list tells a person row besides its person.
struct PersonRowOptions {
    bool animateEntrance = false;
    std::chrono::milliseconds entryDelay{0};
    // None: the row plays the entrance whenever it is bound to another person.
    std::shared_ptr<PersonRowEntrances> entrances;
};

// One person of a list: the avatar, the name and its subtitle, and "More options" while the pointer is over the
// row. A tap, Enter or Space opens the person's page; a long press, a right click, the menu key or "More options"
// opens the sheet (Edit, Archive, Delete); Delete asks before the person goes. Rows are recycled: bind() shows
// any person, and a flow that waits acts afterwards only on the person it began with.
class PersonRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 60;
    static constexpr std::chrono::milliseconds kLongPress{500};
    static constexpr std::chrono::milliseconds kEntranceDuration{300};

    PersonRow(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);
    ~PersonRow() override;

    void bind(const PersonWithOrg& person, PersonRowOptions options = {});
    const PersonWithOrg& person() const { return m_person; }
    bool isBound() const { return m_bound; }
    // Where the open goes; a recycled row keeps the one it was made with.
    void setNavigator(RouteNavigator* navigator) { m_navigator = navigator; }

    // A tap: "/people/<id>" pushed.
    void open();
    // The sheet, at once.
    void showMenu();
    // One of the sheet's keys.
    void perform(const QString& choice);
    // The archive, then "Archived <name>"; a failure shows its error toast.
    void archive();
    // "Delete person" asked first; then the person leaves at once with "Deleted <name>", whose Undo brings the same
    // person back.
    void confirmDelete();

    // What the row shows, for views and tests.
    std::optional<QString> subtitle() const { return m_subtitle; }
    bool hovered() const { return m_hovered; }
    // The fill behind the row now: the accent at 3 % while hovered, else none.
    QColor backgroundColor() const;
    // How visible "More options" is: 0 at rest, 1 while hovered.
    double moreOpacity() const;
    double entranceProgress() const;
    PersonAvatar* avatar() const { return m_avatar; }
    IconButton* moreButton() const { return m_more; }
    KeyboardRow* keyboardRow() const { return m_keys; }

    QSize sizeHint() const override { return {360, kHeight}; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class PersonRowBody;

    void setHovered(bool hovered);
    void applyMoreColor();
    void applyEntrance();
    void playEntrance();
    // Where the flows' toasts are shown from: the list around the row (which outlives a recycled row), else the
    // row's parent, else the row.
    QWidget* actionContext();

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    PersonWithOrg m_person;
    PersonRowOptions m_options;
    bool m_bound = false;
    bool m_hovered = false;
    std::optional<QString> m_subtitle;
    QString m_lastEntranceId;
    bool m_pressed = false;
    bool m_moved = false;
    QPoint m_pressPos;

    ChildFrame* m_frame;
    KeyboardRow* m_keys;
    PersonRowBody* m_body;
    PersonAvatar* m_avatar;
    IconButton* m_more;
    AnimationController* m_moreFade;
    AnimationController* m_entrance;
    AnimationTimer* m_entranceDelay;
    QTimer* m_longPress;
};

} // namespace korvella
