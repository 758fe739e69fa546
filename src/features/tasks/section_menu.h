#pragma once

#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class Overlay;
class Section;

// One line of a section menu: an entry (glyph, label, the value it answers with, whether it can be chosen, its
// label in the secondary text colour) or a divider.
struct SectionMenuItem {
    char32_t glyph = 0;
    QString label;
    QString value;
    bool enabled = true;
    bool divider = false;
    bool secondaryText = false;
    friend bool operator==(const SectionMenuItem&, const SectionMenuItem&) = default;
};

// The menu of a sectioned task card: "Complete", "Open", a divider, "No Section" (only from a section), then one
// entry "move_<id>" per section of the project in order, each but the task's own.
QList<SectionMenuItem> sectionMenuItems(const QList<Section>& sections, const std::optional<QString>& sectionId);

// The menu's body: 36 px entries and 8 px dividers on a card with corners rounded 8. It only reports the chosen
// value; disabled entries take no press.
class SectionMenu : public QWidget {
    Q_OBJECT
public:
    SectionMenu(QList<SectionMenuItem> items, std::function<void(QString)> onChosen, QWidget* parent = nullptr);

    const QList<SectionMenuItem>& items() const { return m_items; }
    // Presses the entry answering `value` when it is enabled (keyboard, tests).
    void choose(const QString& value);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<SectionMenuItem> m_items;
    std::function<void(QString)> m_onChosen;
};

// Opens the menu with its top-left corner at `globalPos` (kept inside the window); `onResult` gets the chosen value,
// or nothing when the menu is dismissed, and runs only while `context` is still there.
Overlay* showSectionMenuAt(QWidget* context, QPoint globalPos, QList<SectionMenuItem> items,
                           std::function<void(std::optional<QString>)> onResult);

} // namespace korvella
