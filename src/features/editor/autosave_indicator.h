#pragma once

#include "core/async/timer.h"
#include "core/time/clock.h"
#include "shared/components/theme/text_style.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace korvella {

// The one-line label beside an editor that shows the last autosave outcome: "Saving…", or "Saved · " and how long
// ago. Without a saved time it hides itself, so it takes no room in a layout. While it shows a saved time, a 30 s
// timer keeps the age current; the timer stops while it is hidden, saving or has nothing to show.
class AutosaveIndicator final : public QWidget {
public:
    explicit AutosaveIndicator(TimerFactory& timers = systemTimers(), const Clock& clock = Clock::system(),
                               QWidget* parent = nullptr);
    ~AutosaveIndicator() override;

    void setSaving(bool saving);
    void setLastSavedAt(std::optional<DateTime> savedAt);
    // Shown instead of the saved time while not saving (a save kept offline or failed), which would read as if the
    // latest text had reached the server. Empty: the saved time again.
    void setNotice(const QString& notice);
    // Without a style the theme's small secondary text is used.
    void setTextStyle(std::optional<TextStyle> style);

    bool saving() const { return m_saving; }
    std::optional<DateTime> lastSavedAt() const { return m_savedAt; }
    // What the label reads now (empty when it shows nothing).
    QString text() const { return m_text; }
    bool refreshRunning() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    void rebuild();
    QString currentText() const;
    void updateRefresh();
    TextStyle effectiveStyle() const;

    const Clock& m_clock;
    bool m_saving = false;
    std::optional<DateTime> m_savedAt;
    QString m_notice;
    std::optional<TextStyle> m_style;
    QString m_text;
    std::unique_ptr<Timer> m_refresh;
};

} // namespace korvella
