#pragma once

#include "core/state/subscription.h"
#include "data/models/section.h"
#include "shared/components/drag/drop_target.h"

#include <QCoroTask>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;
class QTimer;

namespace korvella {

class AnimationController;
class DragSession;
class ProviderContainer;

class HeaderRenameField;

// Starts a row's write without waiting for it; a failure becomes an error toast while the outermost view in the
// row's scope is still there (the row itself may be gone by then: a deleted section's header).
void runSectionRowWrite(QWidget* row, std::function<QCoro::Task<>()> write, QString tag);

// The confirmation shown before a section is deleted, in the list and on the board.
QString sectionDeleteMessage(const QString& sectionName);

// The header above one section of a project's list: chevron, name (or the rename field), a thin line, the open
// task count while collapsed and, on hover, "More options". A tap collapses or expands the section, a double
// click renames it, the menu renames or deletes it (after asking). It takes dropped tasks (into this section),
// the board's "+" handle (quick add in this section) and other section headers of its project (put before this
// one). A drag on the header itself lifts the section.
class SectionHeader : public QWidget, public DropTarget {
    Q_OBJECT
public:
    static constexpr int kMenuButtonSize = 24;

    SectionHeader(ProviderContainer& container, QWidget* parent = nullptr);
    ~SectionHeader() override;

    // Rebinding a recycled header: a new collapsed flag turns the chevron; a new name shows unless a rename runs.
    void setSection(const Section& section);
    const Section& section() const { return m_section; }

    // The row's operations; public for the keyboard and tests.
    void toggleCollapsed();
    void startRename();
    void showMenuAt(QPoint globalPos);
    void askDelete();

    bool isRenaming() const { return m_renaming; }
    bool isDropHovered() const { return m_dropHover; }
    bool isHovered() const { return m_hovered; }
    QLineEdit* renameField() const;
    QWidget* menuButton() const { return m_menuButton; }
    double chevronTurn() const;
    // The open task count shown, none while expanded or when it is 0.
    std::optional<int> shownCount() const;

    bool acceptsDrag(const DragPayload& payload) const override;
    void dragEntered(const DragPayload& payload) override;
    void dragLeft() override;
    void dropped(const DragPayload& payload, QPoint localPos) override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void watchCount();
    void finishRename(bool commit);
    void setDropHover(bool on);
    void startSectionDrag(QPoint globalPos);
    void place();

    ProviderContainer& m_container;
    Section m_section;
    bool m_bound = false;
    bool m_renaming = false;
    bool m_dropHover = false;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_doubleClicked = false;
    QPoint m_pressGlobal;
    int m_openCount = 0;
    HeaderRenameField* m_field;
    QWidget* m_menuButton;
    AnimationController* m_turn;
    AnimationController* m_drop;
    QTimer* m_tap; // a tap waits out the double-click time so a double click only renames
    QPointer<DragSession> m_session;
    Subscription m_count; // last: ends before the children go
};

// The header of a project's tasks without a section: its label ("Other" unless renamed, a local preference),
// the chevron and a thin line. A tap collapses or expands the group, a double click renames it.
class UnsectionedGroupHeader : public QWidget {
    Q_OBJECT
public:
    UnsectionedGroupHeader(ProviderContainer& container, QString projectId, QWidget* parent = nullptr);
    ~UnsectionedGroupHeader() override;

    const QString& projectId() const { return m_projectId; }
    QString label() const;
    bool collapsed() const;
    void toggleCollapsed();
    void startRename();
    bool isRenaming() const { return m_renaming; }
    QLineEdit* renameField() const;
    double chevronTurn() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void finishRename(bool commit);
    void follow();

    ProviderContainer& m_container;
    QString m_projectId;
    bool m_renaming = false;
    bool m_doubleClicked = false;
    HeaderRenameField* m_field;
    AnimationController* m_turn;
    QTimer* m_tap;
    Subscription m_labels;
    Subscription m_collapsed; // last: ends before the children go
};

} // namespace korvella
