#pragma once

#include "core/state/subscription.h"
#include "core/time/date.h"
#include "data/models/section.h"
#include "data/models/task.h"
#include "shared/components/find/in_screen_find.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QTimer;

namespace korvella {

class AnimationController;
class BurstOverlay;
class DragSession;
class HighlightedText;
class InlineChip;
class KeyboardRow;
class ProviderContainer;
class RouteNavigator;
class SectionedRowBody;
class SectionedRowCompletion;
class SectionedRowStrike;
class TaskCompletionCheckbox;
class TimezoneService;

// The text trimmed, each run of white space one blank; none for an empty or missing text.
std::optional<QString> collapseWhitespace(const std::optional<QString>& text);
// "Today", "Tomorrow", "Yesterday", "3d overdue", a weekday ("Mon") within a week, else "Mar 5"; "" without a
// due day.
QString sectionedDueDayLabel(const Task& task, Date today, const TimezoneService& zone);
// 45m, 2h, 2h 15m.
QString taskDurationText(qint64 minutes);
// The title, ", ", then "<priority> priority, " and "due <day>, " when they apply.
QString sectionedTaskRowLabel(const Task& task, const QString& dueDayLabel);

// What the project board gives its cards: the sections a card can move its task to, and where a card's drag is
// published (the board's drag state), so the card needs nothing of the projects' own state.
struct SectionedTaskRowHost {
    // The project's sections in display order; "" for a task in no project.
    std::function<QList<Section>(const QString& projectId)> projectSections;
    // A drag of the task out of the section (none: the project's unsectioned part) starts, and ends (dropped,
    // ended or cancelled).
    std::function<void(const Task& task, const std::optional<QString>& sectionId)> onDragStarted;
    std::function<void()> onDragEnded;
    // Where open goes while the detail panel is not docked.
    RouteNavigator* navigator = nullptr;
};

// What a list tells a card besides its task.
struct SectionedTaskRowOptions {
    // The section the card is shown in; none for the unsectioned part.
    std::optional<QString> sectionId;
    // Text to highlight in the title (in-list find).
    QString highlightQuery;
    FindMark findMark = FindMark::none;
    // A press held still for kSelectionPress: the list's multi-select starts with this task (the drag that
    // lifted at kLongPress is given up). None: holding still only keeps dragging.
    std::function<void()> onLongPress;
};

// One task inside a section of a project's list: a raised card with its checkbox, title, description preview and
// chips (deadline, due day, recurrence, duration). It completes without asking about subtasks, opens its task,
// moves it to another section from its menu and is dragged after a 150 ms press. Rows are recycled: bind() shows
// any task, and what a card shows of a completion comes from the task's id (completingTaskIdsProvider).
class SectionedTaskRow : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kLongPress{150};
    static constexpr std::chrono::milliseconds kSelectionPress{500};
    static constexpr std::chrono::milliseconds kCompletionPause{320};
    static constexpr std::chrono::milliseconds kCollapseDuration{180};
    static constexpr int kCardGap = 6;
    static constexpr int kDragCardWidth = 260;

    SectionedTaskRow(ProviderContainer& container, SectionedTaskRowHost host, QWidget* parent = nullptr);
    ~SectionedTaskRow() override;

    void bind(const Task& task, SectionedTaskRowOptions options = {});
    const Task& task() const { return m_task; }
    const SectionedTaskRowOptions& options() const { return m_options; }

    // The row's operations (its checkbox, keys, taps and menu).
    void complete();
    void open();
    void showSectionMenu(QPoint globalPosition);
    // A drag of the task from here (the long press); also for tests.
    void startDrag(QPoint globalPosition);

    // State for views and tests.
    bool completing() const;
    bool hovered() const { return m_hovered; }
    bool dragging() const { return m_dragging; }
    const std::optional<QString>& descriptionPreview() const { return m_descriptionPreview; }
    TaskCompletionCheckbox* checkbox() const { return m_checkbox; }
    BurstOverlay* burst() const { return m_burst; }
    KeyboardRow* keyboardRow() const { return m_keys; }
    HighlightedText* titleView() const { return m_title; }
    HighlightedText* descriptionView() const { return m_description; }
    // The chips shown, left to right.
    QList<InlineChip*> shownChips() const;
    InlineChip* deadlineChip() const { return m_deadline; }
    InlineChip* dueChip() const { return m_due; }
    InlineChip* recurringChip() const { return m_recurring; }
    InlineChip* durationChip() const { return m_duration; }
    double strikeProgress() const;
    double flashProgress() const;
    double collapseProgress() const;
    // The card's fill now: base, completion flash and find mark.
    QColor cardColor() const;
    // The card under the pointer while `task` is dragged; `lift` 0 … 1 is how far its shadow has come in.
    static QPixmap dragCard(const Task& task, QWidget* context, double lift = 1.0);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The full height at `width`, before any collapse.
    int fullHeight(int width) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class SectionedRowBody;
    friend class SectionedRowCompletion;
    friend class SectionedRowStrike;

    void setHovered(bool hovered);
    void onCompletingChanged();
    void applyTitle();
    void applyChips();
    void applyLabels();
    void place();
    void heightChanged();
    void resetFeedback();
    // Runs the collapse; `done` runs when it ends, or at once when the row cannot show it.
    void collapse(std::function<void()> done);
    void onMenuChoice(const QString& value);
    void moveToSection(std::optional<QString> sectionId);
    void endDrag();
    void onSelectionPress();
    QRect cardRect() const;

    ProviderContainer& m_container;
    SectionedTaskRowHost m_host;
    Task m_task;
    SectionedTaskRowOptions m_options;
    std::optional<QString> m_descriptionPreview;
    bool m_bound = false;
    bool m_completing = false;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_longPressed = false;
    bool m_moved = false;
    bool m_dragging = false;
    QPoint m_pressGlobal;
    QPoint m_lastPointer;
    int m_measuredHeight = -1;

    KeyboardRow* m_keys;
    SectionedRowBody* m_body;
    BurstOverlay* m_burst;
    TaskCompletionCheckbox* m_checkbox;
    HighlightedText* m_title;
    SectionedRowStrike* m_strikeLayer;
    HighlightedText* m_description;
    QWidget* m_chipRow;
    InlineChip* m_deadline;
    InlineChip* m_due;
    InlineChip* m_recurring;
    InlineChip* m_duration;

    AnimationController* m_hover;
    AnimationController* m_strike;
    AnimationController* m_flash;
    AnimationController* m_collapse;
    QTimer* m_longPress;
    QTimer* m_selectionPress;
    std::function<void()> m_collapseDone;
    QPointer<DragSession> m_session;

    Subscription m_completingIds;
    Subscription m_today; // last: ends before the children go
};

} // namespace korvella
