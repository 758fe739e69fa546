#pragma once

#include "core/state/provider.h"
#include "core/state/subscription.h"
#include "data/models/organization.h"
#include "shared/components/drag/drop_target.h"

#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

namespace korvella {

class AnimationController;
class OrganizationRow;
class OrganizationRowEntrances;
class ProviderContainer;
class RouteNavigator;

// One line of the organization hierarchy: an organization and how deep it sits (0 for the top level).
struct OrganizationTreeEntry {
    Organization organization;
    int depth = 0;
    friend bool operator==(const OrganizationTreeEntry&, const OrganizationTreeEntry&) = default;
};

// The hierarchy of `organizations` (the active ones, in the list's order), depth first: each organization followed
// by its children, siblings in name order. An organization whose parent is not among them (none, archived, deleted)
// is at the top level, and so is each one on a loop of parent links, so every organization shows exactly once,
// its descendants under it.
QList<OrganizationTreeEntry> organizationTreeEntries(const QList<Organization>& organizations);

// The organization on the move while a hierarchy row is dragged; none otherwise.
extern const StateProvider<std::optional<Organization>> draggedOrganizationProvider;

// Whether a hierarchy row of `target` takes `dragged`: not itself, and not one of its own children already.
bool organizationRowTakesDrop(const Organization& target, const Organization& dragged);
// Whether the top's zone takes `dragged`: only an organization that has a parent.
bool organizationRootTakesDrop(const Organization& dragged);

// `dragged` dropped on `target`: refused with the warning "Cannot make a descendant the parent" when `target` is
// the organization itself or below it (followed through every organization, archived ones too), else the update
// that moves it under `target`. A failure becomes an error toast while `view` is shown.
void dropOrganizationOnOrganization(ProviderContainer& container, QWidget* view, const Organization& dragged,
                                    const Organization& target);
// `dragged` dropped on the top's zone: the update that takes it from under its parent.
void dropOrganizationOnRoot(ProviderContainer& container, QWidget* view, const Organization& dragged);

// One row of the hierarchy: the organization's row, indented 20 px a level behind a guide line, lifted by a long
// press (500 ms) onto the window's drag, and taking a dragged organization as its child. The organization's own
// place shows at 40 % while it is dragged. Rows are recycled: setEntry() shows any entry.
class OrganizationTreeRow : public QWidget, public DropTarget {
    Q_OBJECT
public:
    static constexpr int kIndent = 20;
    static constexpr int kGuideGap = 8;
    static constexpr int kGuideWidth = 2;
    static constexpr int kCardMaxWidth = 360;
    static constexpr double kDraggedOpacity = 0.4;
    static constexpr std::chrono::milliseconds kHighlightFade{120};

    OrganizationTreeRow(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);

    void setEntry(const OrganizationTreeEntry& entry, std::shared_ptr<OrganizationRowEntrances> entrances = {},
                  std::chrono::milliseconds entranceDelay = std::chrono::milliseconds(0));
    const OrganizationTreeEntry& entry() const { return m_entry; }
    OrganizationRow* row() const { return m_row; }
    // The long press; also for tests.
    void startDrag(QPoint globalPos);
    // The card under the pointer while this row is dragged.
    QPixmap dragImage();

    // Where the drop target starts: the inset and guide line of deeper levels come before it.
    int targetLeft() const;
    // 0 … 1: the accent fill shown while an organization it takes hovers over it.
    double highlight() const;
    bool isHovering() const { return m_hovering; }
    // Its organization is the one being dragged.
    bool isDraggedAway() const { return m_draggedAway; }

    bool acceptsDrag(const DragPayload& payload) const override;
    void dragEntered(const DragPayload& payload) override;
    void dragLeft() override;
    void dropped(const DragPayload& payload, QPoint localPos) override;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void place();
    void setHovering(bool hovering);
    void applyDragged(const std::optional<Organization>& dragged);
    QWidget* actionContext();

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    OrganizationTreeEntry m_entry;
    OrganizationRow* m_row;
    AnimationController* m_highlight;
    bool m_hovering = false;
    bool m_draggedAway = false;
    Subscription m_dragged; // last: ends before the children go
};

// The zone at the top of the hierarchy: it takes room only while an organization that has a parent is dragged
// (a quiet outline saying where to drop), and shows the accent bar "Drop here to remove parent" while that
// organization hovers over it; a drop takes the organization from under its parent.
class OrganizationTreeRootDropZone : public QWidget, public DropTarget {
    Q_OBJECT
public:
    static constexpr int kOuterX = 12;
    static constexpr int kOuterY = 4;
    static constexpr int kInnerX = 12;
    static constexpr int kInnerY = 10;
    static constexpr char32_t kGlyph = 0xE614;

    explicit OrganizationTreeRootDropZone(ProviderContainer& container, QWidget* parent = nullptr);

    // It takes room (a drag it takes is on).
    bool isOpen() const { return m_open; }
    bool isHovering() const { return m_hovering; }
    QString text() const { return QStringLiteral("Drop here to remove parent"); }

    bool acceptsDrag(const DragPayload& payload) const override;
    void dragEntered(const DragPayload& payload) override;
    void dragLeft() override;
    void dropped(const DragPayload& payload, QPoint localPos) override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setOpen(bool open);
    void setHovering(bool hovering);
    QWidget* actionContext();

    ProviderContainer& m_container;
    bool m_open = false;
    bool m_hovering = false;
    Subscription m_dragged; // last: ends before the children go
};

} // namespace korvella
