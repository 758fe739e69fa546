#pragma once

#include "core/async/timer.h"
#include "core/state/subscription.h"
#include "core/time/date_time.h"
#include "data/models/note.h"
#include "shared/components/search/pressable_control.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QGraphicsOpacityEffect;

namespace korvella {

class AnimationController;
class IconView;
class LoadingSpinner;
class ProviderContainer;
class RouteNavigator;

// The preview text under the "Today's note" title: at most three lines, the last cut with an ellipsis. Its height
// follows `reveal` (0 … 1), so the body can open and close smoothly.
class TodayNotePreview final : public QWidget {
    Q_OBJECT
public:
    explicit TodayNotePreview(QWidget* parent = nullptr);
    void setText(const QString& text, bool prompt);
    const QString& text() const { return m_text; }
    bool isPrompt() const { return m_prompt; }
    void setReveal(double reveal);
    // The lines drawn at `width` (for tests: how the text was cut).
    QStringList linesAt(int width) const;
    static constexpr int maxLines = 3;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont textFont() const;
    int naturalHeight(int width) const;
    QString m_text;
    bool m_prompt = false;
    double m_reveal = 1.0;
};

// The collapse chevron of the "Today's note" card, a tap target of its own: upright while the card is open,
// turned a quarter turn anticlockwise while it is collapsed, turning over 200 ms.
class TodayNoteChevron final : public PressableControl {
    Q_OBJECT
public:
    TodayNoteChevron(std::function<void()> onPressed, QWidget* parent = nullptr);
    void setCollapsed(bool collapsed, bool animate);
    bool collapsed() const { return m_collapsed; }
    // The angle drawn now, in degrees (0 upright, −90 collapsed).
    double angle() const;
    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AnimationController* m_turn;
    bool m_collapsed = false;
};

// The "Today's note" card above the day's tasks: the daily note mark, the title, when it was last edited and its
// first three lines (or "Tap to start writing…"); a tap opens the note. Collapsible on compact windows, where the
// chevron folds the body away (a tap on the folded card does nothing); on wider ones it shows the open arrow.
// Takes no room while the daily note is off, failed to load or the server gave none.
class TodayNoteCard final : public PressableControl {
    Q_OBJECT
public:
    TodayNoteCard(ProviderContainer& container, RouteNavigator* navigator, bool collapsible, QWidget* parent = nullptr);
    ~TodayNoteCard() override;

    // The text after "Last edited ": "just now" under a minute (and for a time ahead), then whole minutes, hours,
    // days and, from seven days, weeks ("5m ago", "23h ago", "6d ago", "1w ago").
    static QString relativeEditedTime(const DateTime& now, const DateTime& editedAt);

    bool collapsible() const { return m_collapsible; }
    bool collapsed() const { return m_collapsed; }
    bool hasText() const { return m_hasText; }
    // "Last edited …", or empty when not shown.
    QString lastEditedText() const;
    TodayNotePreview* preview() const { return m_preview; }
    TodayNoteChevron* chevron() const { return m_chevron; }
    IconView* openArrow() const { return m_openArrow; }
    // The background's hover mix (0 … 1) and the entry's progress (0 … 1).
    double hoverProgress() const;
    double entryProgress() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    QRectF pressArea() const override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void refresh();
    void openNote();
    void toggleCollapsed();
    void placeContent();
    void notifySizeChanged();
    void applyReveal();

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    bool m_collapsible;
    bool m_collapsed = false;
    bool m_hasText = false;
    bool m_shownOnce = false;
    std::optional<Note> m_note;
    std::optional<DateTime> m_editedAt;
    QWidget* m_content;
    QGraphicsOpacityEffect* m_opacity;
    QLabel* m_lastEdited;
    IconView* m_openArrow = nullptr;
    TodayNoteChevron* m_chevron = nullptr;
    TodayNotePreview* m_preview;
    AnimationController* m_hover;
    AnimationController* m_entry;
    AnimationController* m_body;
    std::unique_ptr<Timer> m_minuteTimer;
    Subscription m_enabledWatch;
    Subscription m_noteWatch;
    Subscription m_collapsedWatch;
};

// The notes screen's "Daily Note" entry card: the mark, "Daily Note" over today's day label, and at the end a ring
// while the note loads, else the chevron (after a dot when the note has text). A tap opens today's note (the last
// one held while it loads again or after a failed load). Takes no room while the daily note is off.
class DailyNoteCard : public PressableControl {
    Q_OBJECT
public:
    DailyNoteCard(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);
    ~DailyNoteCard() override;

    QString dayLabel() const;
    bool showsDot() const { return m_hasText; }
    bool showsRing() const;
    IconView* chevron() const { return m_chevron; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void openNote();

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    std::optional<Note> m_lastNote;
    bool m_hasText = false;
    QLabel* m_day;
    QWidget* m_dot;
    LoadingSpinner* m_ring;
    IconView* m_chevron;
    Subscription m_enabledWatch;
    Subscription m_noteWatch;
};

} // namespace korvella
