#pragma once

#include "core/state/subscription.h"
#include "data/models/goal.h"
#include "shared/components/drag/drop_target.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class AnimationController;
class IconButton;
class ProviderContainer;
class RouteNavigator;
class RowDragHandle;

// The frame both goal cards share: a rounded box whose border and shadow follow the pointer over it, and a tap
// anywhere outside its buttons and handle that opens the goal's page.
class GoalCardFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int radius = 12;

    const Goal& goal() const { return m_goal; }
    bool isHovered() const { return m_hovered; }
    // What a tap on the card does; also for tests.
    void open();

protected:
    GoalCardFrame(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent);

    void setGoalValue(const Goal& goal) { m_goal = goal; }
    // 0 at rest, 1 hovered, eased.
    double hoverAmount() const;
    void paintFrame(QPainter& p, const QRectF& box, const QColor& fill) const;

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;

private:
    Goal m_goal;
    bool m_hovered = false;
    bool m_pressed = false;
    AnimationController* m_hover;
};

// A goal in the list view: the handle (manual order only), the complete toggle, title and description, "Replay
// celebration" for completed goals, the kind badge, the progress bar and the meta row (deadline, status).
class GoalListCard : public GoalCardFrame {
    Q_OBJECT
public:
    GoalListCard(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);

    void setGoal(const Goal& goal, bool draggable, int index);
    int index() const { return m_index; }
    bool draggable() const { return m_draggable; }

    QWidget* dragHandle() const;
    IconButton* completeToggle() const { return m_toggle; }
    IconButton* replayButton() const { return m_replay; }
    bool showsProgressRow() const;
    bool showsMetaRow() const;
    // The deadline text of the meta row, empty when it shows none.
    QString deadlineText() const;

    // What the toggle and the replay button do; also for tests.
    void toggleCompletion();
    void replayCelebration();

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Layout;
    Layout layoutFor(int width) const;
    void place();

    RowDragHandle* m_handle;
    IconButton* m_toggle;
    IconButton* m_replay;
    bool m_draggable = false;
    int m_index = 0;
};

// A goal in the grid view: its cover (or kind icon) over the progress bar, the title and the progress text; a
// drag handle in the cover's corner when it has a drag index. It takes goal drops: the pointer in its leading half
// puts the goal before it, in its trailing half after it.
class GoalGridCard : public GoalCardFrame, public DropTarget {
    Q_OBJECT
public:
    static constexpr double aspectRatio = 0.85;
    using DropFn = std::function<void(const Goal& goal, qsizetype slot)>;

    GoalGridCard(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);

    void setGoal(const Goal& goal, std::optional<int> dragIndex);
    std::optional<int> dragIndex() const { return m_dragIndex; }
    void setOnDrop(DropFn onDrop) { m_onDrop = std::move(onDrop); }

    QWidget* dragHandle() const;
    bool showsProgressBar() const;
    // "Completed", else the progress text.
    QString subtitle() const;
    enum class Cover { kindIcon, loading, image, broken };
    Cover cover() const;
    // The slot a drop at `localPos` means: the index, or the one after it.
    qsizetype dropSlotAt(QPoint localPos) const;

    bool acceptsDrag(const DragPayload& payload) const override;
    void dragMoved(const DragPayload& payload, QPoint localPos) override;
    void dragLeft() override;
    void dropped(const DragPayload& payload, QPoint localPos) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int bodyHeight(int width) const;
    void watchCover();

    RowDragHandle* m_handle;
    std::optional<int> m_dragIndex;
    DropFn m_onDrop;
    QString m_coverUrl;
    QImage m_coverImage;
    bool m_coverFailed = false;
    std::optional<qsizetype> m_dropSlot; // while a goal is held over the card
    Subscription m_coverWatch;           // last: ends before the children go
};

} // namespace korvella
