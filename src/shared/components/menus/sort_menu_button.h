#pragma once

#include "shared/components/search/pressable_control.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace korvella {

class Overlay;

// One choice of a sort menu as it is shown: its label and its icon's code point.
struct SortMenuOption {
    QString label;
    char32_t icon = 0;
    friend bool operator==(const SortMenuOption&, const SortMenuOption&) = default;
};

// The popup of a SortMenuButton: one line per option, the current one in the accent colour with a check mark.
// A line gives selection feedback and reports its index.
class SortMenuList : public QWidget {
    Q_OBJECT
public:
    SortMenuList(QList<SortMenuOption> options, int current, std::function<void(int index)> onChosen,
                 QWidget* parent = nullptr);

    const QList<SortMenuOption>& options() const { return m_options; }
    int current() const { return m_current; }
    // Picks the line at `index`, as a tap would; false when there is none.
    bool choose(int index);

private:
    QList<SortMenuOption> m_options;
    int m_current;
};

// A sort icon button (in the accent colour on an accent tint while highlighted) that opens the menu of its
// options under itself and reports the chosen option's index. The host keeps the current option and the
// highlight in step with its own state; the button never changes them by itself.
class SortMenuButton : public PressableControl {
    Q_OBJECT
public:
    SortMenuButton(QList<SortMenuOption> options, int current, QString tooltip, bool highlighted,
                   std::function<void(int index)> onChosen, QWidget* parent = nullptr);

    const QList<SortMenuOption>& options() const { return m_options; }
    int current() const { return m_current; }
    void setCurrent(int index);
    bool highlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    // Opens the menu; returns its overlay (none outside a window).
    Overlay* open();

    QSize sizeHint() const override { return {36, 36}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<SortMenuOption> m_options;
    int m_current;
    bool m_highlighted;
    std::function<void(int)> m_onChosen;
};

} // namespace korvella
