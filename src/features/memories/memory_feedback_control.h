#pragma once

#include "data/models/memory.h"
#include "shared/components/search/pressable_control.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class Overlay;

// A 44 by 44 toggle with one glyph: highlighted while selected; a disabled one ignores taps. Announced as a
// button with its label for the current state.
class FeedbackToggleButton : public PressableControl {
    Q_OBJECT
public:
    struct Look {
        char32_t selectedIcon = 0;
        char32_t icon = 0;
        QString selectedLabel;
        QString label;
    };

    FeedbackToggleButton(Look look, std::function<void()> action, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    char32_t shownIcon() const { return m_selected ? m_look.selectedIcon : m_look.icon; }
    QString spokenLabel() const { return m_selected ? m_look.selectedLabel : m_look.label; }

    QSize sizeHint() const override { return {44, 44}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateAccessibility();

    Look m_look;
    bool m_selected = false;
};

// The bottom sheet asking why a memory was not helpful: a title and one row per reason; a row closes the sheet
// with its reason.
class FeedbackReasonSheet : public QWidget {
    Q_OBJECT
public:
    explicit FeedbackReasonSheet(std::function<void(MemoryFeedbackReason)> onChosen, QWidget* parent = nullptr);
    QStringList labels() const;
    // Presses the row of `reason` (keyboard, tests).
    void choose(MemoryFeedbackReason reason);

private:
    std::function<void(MemoryFeedbackReason)> m_onChosen;
};

// Opens the reason sheet over `context`'s window (no width limit); it finishes with the reason's wire name, or
// dismissed. Nullptr outside a window.
Overlay* showFeedbackReasonSheet(QWidget* context);

// Helpful and not helpful for one memory. A tap runs at most one action at a time: both buttons are disabled until
// it ends (the reason sheet's time included). A negative rating always asks for a reason first, a positive one has
// none; tapping the selected button clears the rating.
class MemoryFeedbackControl : public QWidget {
    Q_OBJECT
public:
    using SetFeedback = std::function<QCoro::Task<>(MemoryFeedbackValue, std::optional<MemoryFeedbackReason>)>;
    using ClearFeedback = std::function<QCoro::Task<>()>;

    MemoryFeedbackControl(std::optional<MemoryFeedback> feedback, SetFeedback onSet, ClearFeedback onClear,
                          QWidget* parent = nullptr);
    // The rating shown now (the holder's rebuild); a running action goes on.
    void setFeedback(std::optional<MemoryFeedback> feedback);
    bool busy() const { return m_busy; }
    FeedbackToggleButton* helpfulButton() const { return m_helpful; }
    FeedbackToggleButton* notHelpfulButton() const { return m_notHelpful; }
    // The reason sheet while it is open.
    Overlay* reasonSheet() const { return m_reasonSheet; }

private:
    std::optional<MemoryFeedbackValue> current() const;
    void setBusy(bool busy);
    void onHelpful();
    void onNotHelpful();
    static QCoro::Task<> runHelpful(QPointer<MemoryFeedbackControl> self, bool wasPositive);
    static QCoro::Task<> runClear(QPointer<MemoryFeedbackControl> self);
    static QCoro::Task<> runNegative(QPointer<MemoryFeedbackControl> self);

    std::optional<MemoryFeedback> m_feedback;
    SetFeedback m_onSet;
    ClearFeedback m_onClear;
    bool m_busy = false;
    FeedbackToggleButton* m_helpful;
    FeedbackToggleButton* m_notHelpful;
    QPointer<Overlay> m_reasonSheet;
};

} // namespace korvella
