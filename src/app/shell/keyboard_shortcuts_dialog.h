#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QScrollArea;

namespace korvella {

class Overlay;
class PreferencesStore;
struct HotkeyPreset;

// One line of the shortcuts card: what it does and the key names drawn on its caps, in order.
struct ShortcutEntry {
    QString label;
    QStringList keys;
    friend bool operator==(const ShortcutEntry&, const ShortcutEntry&) = default;
};

// A titled group of the card.
struct ShortcutSection {
    QString title;
    QList<ShortcutEntry> entries;
    friend bool operator==(const ShortcutSection&, const ShortcutSection&) = default;
};

// The card's four sections. The two system-wide rows name the given hotkey presets.
QList<ShortcutSection> keyboardShortcutSections(const HotkeyPreset& scratchPad, const HotkeyPreset& createTask);
// The same with the presets the stored preferences chose (the first of each table when unset or unreadable), the
// ones start-up registers.
QList<ShortcutSection> keyboardShortcutSections(PreferencesStore* store);

// One key name in a small raised box, in a monospace face.
class KeyCap : public QWidget {
    Q_OBJECT
public:
    explicit KeyCap(QString key, QWidget* parent = nullptr);
    const QString& key() const { return m_key; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_key;
};

// One entry: its label taking the width, then its keys as caps joined by "+".
class ShortcutRow : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutRow(ShortcutEntry entry, QWidget* parent = nullptr);
    const ShortcutEntry& entry() const { return m_entry; }

private:
    ShortcutEntry m_entry;
};

// A section: its title in capitals, then one row per entry.
class ShortcutSectionView : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutSectionView(const ShortcutSection& section, QWidget* parent = nullptr);
    // The title as shown.
    QString shownTitle() const { return m_shownTitle; }
    QList<ShortcutRow*> rows() const { return m_rows; }

private:
    QString m_shownTitle;
    QList<ShortcutRow*> m_rows;
};

// The reference card of the keyboard shortcuts: a fixed header with the title and a close button above the
// sections, which scroll when the window is too low for them. At most 500 wide and 600 high.
class KeyboardShortcutsDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 500;
    static constexpr int maxHeight = 600;

    KeyboardShortcutsDialog(const QList<ShortcutSection>& sections, std::function<void()> close,
                            QWidget* parent = nullptr);

    QWidget* header() const { return m_header; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QList<ShortcutSectionView*> sectionViews() const { return m_sections; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_header;
    QWidget* m_divider;
    QScrollArea* m_scroll;
    QWidget* m_body;
    QList<ShortcutSectionView*> m_sections;
};

// Shows the card as a modal dialog over `context`'s window; a click outside, Escape or "Close" closes it. The
// overlay finishes when it is closed.
Overlay* showKeyboardShortcutsDialog(QWidget* context);

} // namespace korvella
