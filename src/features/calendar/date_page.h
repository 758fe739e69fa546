#pragma once

#include "core/state/subscription.h"
#include "data/models/date_entities.h"
#include "features/calendar/event_agenda_parts.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace korvella {

class ProviderContainer;
class PullToRefresh;
class RouteNavigator;
class SelectionScaffold;

// The group order of the page: task 0, task_completed 1, note 2, person 3, organization 4, project 5, area 6,
// any other kind 99.
int dateEntityRank(const QString& type);

struct DateEntityGroup {
    QString type;
    QString label;
    char32_t icon = 0;
    QColor color;
    bool mirrored = false; // the icon flips in right-to-left text
    QList<DateEntity> entities;
};

// The entities grouped by type, answer order kept inside each group, groups by rank (equal ranks by first
// appearance).
QList<DateEntityGroup> dateEntityGroups(const QList<DateEntity>& entities);

// "March 1, 2025" for a "yyyy-MM-dd" text, else the text itself.
QString datePageTitle(const QString& segment);
// "Saturday" for a "yyyy-MM-dd" text, else none.
std::optional<QString> datePageWeekday(const QString& segment);
// The creation time in the machine's local time: "9:05 AM", "12:00 PM".
QString dateEntityTimeText(const DateTime& createdAt);
// Where a tap on the entity goes: its kind's route, a completed task's being the task's; none for other kinds.
std::optional<QString> dateEntityRoute(const QString& type, const QString& id);

// The large calendar icon, the date title and the weekday under it.
class DatePageHeader : public QWidget {
    Q_OBJECT
public:
    explicit DatePageHeader(const QString& segment, QWidget* parent = nullptr);
    QString title() const { return m_title; }
    std::optional<QString> weekday() const { return m_weekday; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    std::optional<QString> m_weekday;
};

// One entity: its title on at most two lines and its creation time under it.
class DateEntityRow : public EventPressRow {
    Q_OBJECT
public:
    DateEntityRow(DateEntity entity, QWidget* parent = nullptr);
    const DateEntity& entity() const { return m_entity; }
    QString timeText() const { return m_time; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DateEntity m_entity;
    QString m_time;
};

// A group's header: the kind's icon, its label and "(count)".
class DateEntityGroupHeader : public QWidget {
    Q_OBJECT
public:
    DateEntityGroupHeader(DateEntityGroup group, QWidget* parent = nullptr);
    QString label() const { return m_group.label; }
    QString countText() const;
    char32_t icon() const { return m_group.icon; }
    QSize sizeHint() const override { return {320, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DateEntityGroup m_group;
};

// The page of "/dates/:date": what was created, and which tasks were completed, on that date, grouped by kind.
// A segment that is not "yyyy-MM-dd" asks nothing and says so.
class DatePage : public QWidget {
    Q_OBJECT
public:
    DatePage(ProviderContainer& container, RouteNavigator* navigator, QString dateSegment, QWidget* parent = nullptr);
    ~DatePage() override;

    enum class State { notADate, loading, failed, empty, loaded };
    State state() const { return m_state; }
    const QString& listKey() const { return m_listKey; }
    DatePageHeader* header() const { return m_header; }
    SelectionScaffold* scaffold() const { return m_scaffold; }
    QList<DateEntityGroupHeader*> groupHeaders() const;
    QList<DateEntityRow*> rows() const;
    // The centred text of the loading, failed, empty and not-a-date states.
    QString messageText() const;
    // What pulling the failed state down does.
    void retry();

private:
    void rebuild();
    void showMessage(const QString& text);
    void openEntity(const DateEntity& entity);

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    QString m_segment;
    QString m_listKey;
    bool m_valid;
    State m_state = State::loading;
    DatePageHeader* m_header;
    SelectionScaffold* m_scaffold = nullptr;
    QScrollArea* m_scroll;
    QWidget* m_body;
    QVBoxLayout* m_bodyLayout;
    QLabel* m_message = nullptr;
    PullToRefresh* m_pull = nullptr;
    std::vector<Subscription> m_watches; // last: end before the children go
};

} // namespace korvella
