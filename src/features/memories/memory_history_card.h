#pragma once

#include "data/models/memory.h"
#include "shared/components/search/pressable_control.h"

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace korvella {

class AnimationController;
class MemoryFeedbackControl;
class MemoryMenuButton;
class ProviderContainer;
class RouteNavigator;

// "More from this day (<count>)" while collapsed, "Show less" while expanded, then a chevron that turns half a
// turn back as it expands.
class MoreFromThisDayToggle final : public PressableControl {
    Q_OBJECT
public:
    MoreFromThisDayToggle(qsizetype count, bool expanded, std::function<void()> onToggle, QWidget* parent = nullptr);

    QString text() const;
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded, bool animate);
    // The chevron's turn, 0 collapsed to -0.5 expanded.
    double turn() const;
    // A tap: selection feedback, then the owner flips the flag.
    void toggle() { activate(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qsizetype m_count;
    bool m_expanded;
    AnimationController* m_turn;
};

// The further items of a day under the toggle: their full height while expanded, none while collapsed, changing
// over 200 ms (at once when animations are off).
class MoreFromThisDayArea final : public QWidget {
    Q_OBJECT
public:
    MoreFromThisDayArea(QWidget* content, bool expanded, QWidget* parent = nullptr);
    void setExpanded(bool expanded, bool animate);
    bool expanded() const { return m_expanded; }
    // 0 collapsed to 1 expanded, after the curve.
    double openness() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void opennessChanged();
    QWidget* m_content;
    bool m_expanded;
    AnimationController* m_open;
};

// A memory of the history: a bordered panel with the header and its menu ("Remove from history"), the headline,
// the item it brings back, the day's further items behind a toggle and the helpful / not helpful control.
class MemoryHistoryCard final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const Memory&)> remove;
        // The expanded flag changed (the screen keeps it per memory, so a recycled card shows it again).
        std::function<void(const QString& memoryId, bool expanded)> expandedChanged;
    };

    MemoryHistoryCard(ProviderContainer& container, RouteNavigator* navigator, Callbacks callbacks,
                      QWidget* parent = nullptr);

    void bind(const Memory& memory, bool expanded);
    const Memory& memory() const { return m_memory; }
    bool expanded() const { return m_expanded; }
    MoreFromThisDayToggle* toggle() const { return m_toggle; }
    MoreFromThisDayArea* moreArea() const { return m_more; }
    MemoryMenuButton* menu() const { return m_menu; }
    MemoryFeedbackControl* feedbackControl() const { return m_feedback; }
    QWidget* content() const { return m_content; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // What the card's controls do; also for tests.
    void removeFromHistory();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void flipExpanded();

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    Callbacks m_callbacks;
    Memory m_memory;
    bool m_bound = false;
    bool m_expanded = false;
    QVBoxLayout* m_column;
    QWidget* m_content = nullptr;
    MoreFromThisDayToggle* m_toggle = nullptr;
    MoreFromThisDayArea* m_more = nullptr;
    MemoryMenuButton* m_menu = nullptr;
    MemoryFeedbackControl* m_feedback = nullptr;
    QPixmap m_panel;
    qreal m_panelRatio = 0;
    QColor m_panelFill;
    QColor m_panelBorder;
};

} // namespace korvella
