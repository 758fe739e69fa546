#pragma once

#include "shared/components/overlay/popover_frame.h"

#include <QColor>
#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class Overlay;

// One entry of a context menu: its glyph, label, the value it answers with and optional colours (the secondary
// text colour for the glyph and the primary text colour for the label otherwise).
struct ContextMenuEntry {
    char32_t glyph = 0;
    QString label;
    QString value;
    std::optional<QColor> textColor;
    std::optional<QColor> iconColor;
    friend bool operator==(const ContextMenuEntry&, const ContextMenuEntry&) = default;
};

ContextMenuEntry contextMenuItem(char32_t glyph, QString label, QString value,
                                 std::optional<QColor> textColor = std::nullopt,
                                 std::optional<QColor> iconColor = std::nullopt);

// A thin line between groups of entries: an entry with neither label nor value.
ContextMenuEntry contextMenuDivider();

// The menu's body: one 48-high entry per item. It only reports the chosen value; the overlay closes with it.
class ContextMenu : public PopoverFrame {
    Q_OBJECT
public:
    ContextMenu(QList<ContextMenuEntry> entries, std::function<void(QString)> onChosen, QWidget* parent = nullptr);

    const QList<ContextMenuEntry>& entries() const { return m_entries; }
    // The entries' labels, dividers left out.
    QStringList labels() const;
    // Presses the entry that answers `value` (keyboard, tests).
    void choose(const QString& value);

private:
    QList<ContextMenuEntry> m_entries;
    std::function<void(QString)> m_onChosen;
};

// Opens a menu with its top-left corner at `globalPos` (kept inside the window) after the light feedback tick;
// `onResult` gets the chosen value, or nothing when the menu is dismissed (Escape, a click outside). It runs only
// while `context` is still there.
Overlay* showContextMenuAt(QWidget* context, QPoint globalPos, QList<ContextMenuEntry> entries,
                           std::function<void(std::optional<QString>)> onResult);

} // namespace korvella
