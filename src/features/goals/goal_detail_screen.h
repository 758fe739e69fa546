#pragma once

#include "core/state/subscription.h"
#include "data/models/goal.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace korvella {

class GoalChip;
class GoalInlineTextField;
class GoalPaintedButton;
class GoalProgressLog;
class GoalProgressPanel;
class GoalTasksSection;
class GoalTextLine;
class IconButton;
class Overlay;
class ProviderContainer;
class RouteNavigator;
class SubgoalsSection;

// The label and icon of a goal kind ("binary" is "Yes / No"); another text is its own label.
struct GoalKindDisplay {
    QString label;
    char32_t icon;
};
GoalKindDisplay goalKindDisplay(const QString& goalType);
// The status chip's label and colour: "Completed" whenever the goal is, else by status; none means the secondary
// text colour, `muted` the muted colour.
struct GoalStatusDisplay {
    QString label;
    std::optional<QColor> color;
    bool muted = false;
};
GoalStatusDisplay goalStatusDisplay(const Goal& goal);

// The cover picture of a goal page: the address's picture cropped to fill 180 px, or "Image failed to load"
// when it cannot be fetched. A double click opens the cover dialog.
class GoalCoverImage : public QWidget {
    Q_OBJECT
public:
    GoalCoverImage(ProviderContainer& container, std::function<void()> onDoubleTap, QWidget* parent = nullptr);
    void setUrl(const QString& url);
    const QString& url() const { return m_url; }
    bool showsPlaceholder() const { return m_failed; }
    bool showsImage() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    ProviderContainer& m_container;
    std::function<void()> m_onDoubleTap;
    QString m_url;
    QImage m_image;
    bool m_failed = false;
    Subscription m_watch;
};

// One goal on a page of its own, changed in place: cover, title, status and kind, target date, progress, the
// description, sub-goals, linked tasks and dates, with the menu of its edits and the completion button. Every
// change goes through the goal writes, which show it at once; a failed one comes back with the error toast.
class GoalDetailScreen : public QWidget {
    Q_OBJECT
public:
    GoalDetailScreen(ProviderContainer& container, RouteNavigator* navigator, Goal goal, QWidget* parent = nullptr);

    // The list's newer copy; the field texts stay as typed.
    void setGoal(const Goal& goal);
    const Goal& goal() const { return m_goal; }

    // The edits, as their controls run them; each reads the goal shown at that moment.
    void saveTitle();
    void saveDescription();
    void pickKind(const QString& goalType);
    void pickStatus(const QString& status);
    void complete();
    void reopen();
    void addSubgoal();
    // A menu value: "edit_target", "set_date", "cover_image" or "delete".
    void runMenuChoice(const QString& value);
    void editTarget();
    void pickTargetDate();
    void editCoverImage();
    void deleteGoal();

    // The pickers' sheets; a tap on a row closes the sheet, then applies the value.
    void openStatusPicker();
    void openKindPicker();
    void openMenu();

    GoalInlineTextField* titleField() const { return m_title; }
    GoalInlineTextField* descriptionField() const { return m_description; }
    GoalChip* statusChip() const { return m_statusChip; }
    GoalChip* kindChip() const { return m_kindChip; }
    GoalCoverImage* coverImage() const { return m_cover; }
    GoalProgressPanel* progressPanel() const { return m_panel; }
    GoalProgressLog* progressLog() const { return m_log; }
    GoalTasksSection* tasksSection() const { return m_tasks; }
    SubgoalsSection* subgoalsSection() const { return m_subgoals; }
    IconButton* menuButton() const { return m_more; }
    GoalPaintedButton* actionButton() const { return m_action; }
    // Whether a section is shown: "cover", "parent", "progress", "log", "targetDate".
    bool showsSection(const QString& name) const;
    QString targetDateText() const;
    QString parentLinkText() const;
    // The dates section's rows, as "<LABEL> <date>".
    QStringList dateRows() const;
    // The texts of the status picker's checked rows.
    QStringList checkedStatusRows() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* addBlock(QVBoxLayout* column, QWidget* section, int gap, bool padded = true);
    void applyGoal();
    void sendUpdate(UpdateGoalRequest request);
    void closePage();
    Overlay* showPickerSheet(const QString& header, QList<std::function<QWidget*(QWidget*)>> rows);

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    Goal m_goal;

    IconButton* m_more = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_coverBlock = nullptr;
    GoalCoverImage* m_cover = nullptr;
    QWidget* m_titleBlock = nullptr;
    GoalInlineTextField* m_title = nullptr;
    GoalChip* m_statusChip = nullptr;
    GoalChip* m_kindChip = nullptr;
    QWidget* m_parentBlock = nullptr;
    GoalPaintedButton* m_parentLink = nullptr;
    QString m_parentText;
    QWidget* m_panelBlock = nullptr;
    GoalProgressPanel* m_panel = nullptr;
    QWidget* m_logBlock = nullptr;
    GoalProgressLog* m_log = nullptr;
    QWidget* m_dateBlock = nullptr;
    GoalPaintedButton* m_dateRow = nullptr;
    GoalInlineTextField* m_description = nullptr;
    SubgoalsSection* m_subgoals = nullptr;
    GoalTasksSection* m_tasks = nullptr;
    QVBoxLayout* m_dates = nullptr;
    QStringList m_dateRows;
    GoalPaintedButton* m_action = nullptr;
    QVBoxLayout* m_column = nullptr;
    QString m_watchedParentId;
    Subscription m_parentWatch;
    Subscription m_subgoalsWatch;
};

// The page of "/goals/<id>": the goal from the list, else the server's copy; loading, the error with "Try
// again", "Goal not found", or a blank page while the goal is being deleted from its own page. A newer copy in
// the list reaches the shown screen.
class GoalDetailPage : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, error, goal, pendingDelete, notFound };

    GoalDetailPage(ProviderContainer& container, RouteNavigator* navigator, QString goalId, QWidget* parent = nullptr);

    State state() const { return m_state; }
    GoalDetailScreen* screen() const { return m_screen; }
    const QString& goalId() const { return m_goalId; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void showState(State state);
    void dropBody();

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    QString m_goalId;
    State m_state = State::loading;
    QVBoxLayout* m_root;
    QPointer<QWidget> m_body;
    QPointer<GoalDetailScreen> m_screen;
    Subscription m_goalWatch;
    Subscription m_pendingWatch;
};

} // namespace korvella
