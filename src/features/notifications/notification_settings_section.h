#pragma once

#include "core/state/subscription.h"
#include "shared/components/search/pressable_control.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace korvella {

class ProviderContainer;

// One selectable chip of a reminder row: accent when selected and enabled, outlined otherwise; inert while
// disabled.
class ReminderChip : public PressableControl {
    Q_OBJECT
public:
    ReminderChip(QString label, bool selected, bool enabled, std::function<void()> onTap, QWidget* parent = nullptr);
    const QString& label() const { return m_label; }
    bool selected() const { return m_selected; }
    bool chipEnabled() const { return m_enabled; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool takesPresses() const override { return m_enabled; }
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    bool m_selected;
    bool m_enabled;
};

// A value a chip row offers, and its label.
struct ReminderChipOption {
    qint64 value;
    QString label;
};

// A title, a subtitle and a wrap of chips; disabled, the title and the chips are muted and ignore taps.
class ReminderChipRow : public QWidget {
    Q_OBJECT
public:
    ReminderChipRow(const QString& title, const QString& subtitle, const QList<ReminderChipOption>& options,
                    std::function<bool(qint64)> isSelected, std::function<void(qint64)> onTap, bool enabled,
                    QWidget* parent = nullptr);
    QList<ReminderChip*> chips() const { return m_chips; }
    ReminderChip* chip(const QString& label) const;

private:
    QList<ReminderChip*> m_chips;
};

// The deadline time as a chip that is never drawn selected: a clock icon and the time ("9:00 AM").
class ReminderTimeButton : public PressableControl {
    Q_OBJECT
public:
    ReminderTimeButton(bool enabled, int hour, int minute, std::function<void()> onTap, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool takesPresses() const override { return m_enabled; }
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_enabled;
    QString m_text;
};

// The rows of the settings screen's notification card: the seven notification preferences, shown and changed
// through their notifiers; it saves nothing itself and is rebuilt from them after every change.
class NotificationSettingsSection : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* noteText =
        "Reminders fire only while Korvella is running. Open the app once after a restart to plan them again.";
    // Shown above that note while no notification server answers.
    static constexpr const char* noServerText =
        "No notification server is answering on this desktop, so reminders can't be shown. They come back on their "
        "own once one is running.";

    explicit NotificationSettingsSection(ProviderContainer& container, QWidget* parent = nullptr);

    // Opens the time picker for the deadline time; tests replace it to answer at once (nothing is a dismissal).
    using TimePicker = std::function<void(QWidget* context, int hour, int minute,
                                          std::function<void(std::optional<std::pair<int, int>>)> answer)>;
    void setTimePicker(TimePicker picker) { m_timePicker = std::move(picker); }

    // Builds the rows again from the current values; runs once after each batch of changes.
    void rebuild();

private:
    void scheduleRebuild();
    void tapDefaultOffset(qint64 minutes);
    void tapDeadlineDay(qint64 days);
    void pickDeadlineTime();

    ProviderContainer& m_container;
    QWidget* m_rows = nullptr;
    TimePicker m_timePicker;
    bool m_rebuildPending = false;
    std::vector<Subscription> m_watches; // last: ends before the children go
};

} // namespace korvella
