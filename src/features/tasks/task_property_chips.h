#pragma once

#include "core/time/clock.h"
#include "core/time/date.h"
#include "core/time/date_time.h"
#include "data/models/area.h"
#include "shared/components/search/pressable_control.h"

#include <QColor>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace korvella {

class AnimationController;

// Base of the quick-add toolbar's chips: an icon and an optional label, with a faint rounded fill that fades in
// over 100 ms while the pointer is over it; a tap calls `onTap`.
class TaskPropertyChip : public PressableControl {
    Q_OBJECT
public:
    TaskPropertyChip(std::function<void()> onTap, QWidget* parent = nullptr);

    char32_t glyph() const { return m_glyph; }
    const QString& label() const { return m_label; }
    // An invalid colour follows the theme's secondary text colour.
    QColor color() const { return m_color; }
    double hoverProgress() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void setContent(char32_t glyph, double iconSize, QString label, QColor color, double maxLabelWidth);
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t m_glyph = 0;
    double m_iconSize = 16;
    QString m_label;
    QColor m_color;
    double m_maxLabelWidth = 0;
    AnimationController* m_hover;
};

// The draft's schedule: a calendar (or repeat) icon and, with a date, Today, Tomorrow, a weekday, Yesterday or
// Mar 7, red before today, green today and coral later.
class SchedulePropertyChip : public TaskPropertyChip {
    Q_OBJECT
public:
    SchedulePropertyChip(std::function<void()> onTap, const Clock& clock = Clock::system(), QWidget* parent = nullptr);
    void setValue(const std::optional<DateTime>& date, bool isRecurring);

    // The label of `day` seen from `today`, counted in calendar days so a daylight-saving change never shifts it.
    static QString labelFor(Date today, Date day);
    static QColor colorFor(Date today, Date day);

private:
    const Clock& m_clock;
};

// The draft's priority: the icon the modal passes, in the colour it passes.
class PriorityPropertyChip : public TaskPropertyChip {
    Q_OBJECT
public:
    PriorityPropertyChip(char32_t icon, QColor color, std::function<void()> onTap, QWidget* parent = nullptr);
    void setValue(char32_t icon, QColor color);
};

// The draft's location: the project's (or area's) name and colour, found among the areas' top-level projects.
class LocationPropertyChip : public TaskPropertyChip {
    Q_OBJECT
public:
    explicit LocationPropertyChip(std::function<void()> onTap, QWidget* parent = nullptr);
    void setValue(const std::optional<QString>& areaId, const std::optional<QString>& projectId,
                  const QList<AreaWithProjects>& areas);

    struct Resolved {
        std::optional<QString> label;
        std::optional<QColor> color;
    };
    static Resolved resolve(const std::optional<QString>& areaId, const std::optional<QString>& projectId,
                            const QList<AreaWithProjects>& areas);
};

} // namespace korvella
