#pragma once

#include "features/notes/note_sort.h"
#include "shared/components/search/pressable_control.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class Overlay;

// One line of the note sort menu: a choosable option or a divider between the groups.
struct SortNotesMenuEntry {
    std::optional<NoteSortOption> option; // none: a divider
    QString label;
    QString description;
    char32_t glyph = 0;
    bool current = false; // accent colour, heavier label and a check mark
    friend bool operator==(const SortNotesMenuEntry&, const SortNotesMenuEntry&) = default;
};

// The menu's lines for the current option, top to bottom: every option in menu order, a divider where the group
// changes.
QList<SortNotesMenuEntry> sortNotesMenuEntries(NoteSortOption current);

// The popup's content: each option line gives selection feedback and reports its option.
class SortNotesMenuList : public QWidget {
    Q_OBJECT
public:
    SortNotesMenuList(NoteSortOption current, std::function<void(NoteSortOption)> onChosen, QWidget* parent = nullptr);
    const QList<SortNotesMenuEntry>& entries() const { return m_entries; }
    // Picks the line of `option`, as a tap would; false when there is none.
    bool choose(NoteSortOption option);

private:
    QList<SortNotesMenuEntry> m_entries;
};

// The "Sort notes" button of a notes list: the sort icon, tinted with the accent while the option is not manual;
// it opens the menu under itself and passes the choice to `onChosen`. The host keeps the current option in step.
class SortNotesMenu : public PressableControl {
    Q_OBJECT
public:
    SortNotesMenu(NoteSortOption current, std::function<void(NoteSortOption)> onChosen, QWidget* parent = nullptr);

    NoteSortOption current() const { return m_current; }
    void setCurrent(NoteSortOption option);
    // Whether the button shows the tinted look (every option but manual).
    bool tinted() const { return m_current != NoteSortOption::manual; }
    // Opens the menu; returns its overlay.
    Overlay* open();

    QSize sizeHint() const override { return {36, 36}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NoteSortOption m_current;
    std::function<void(NoteSortOption)> m_onChosen;
};

} // namespace korvella
