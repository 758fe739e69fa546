#pragma once

#include "core/services/hotkey_preset.h"
#include "core/services/hotkey_service.h"
#include "core/state/subscription.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QComboBox;
class QVBoxLayout;

namespace korvella {

class ProviderContainer;
class RouteNavigator;

// What a shortcut row says under its title.
QString hotkeyRowSubtitle(const QString& description, bool active, bool supported);

// One global shortcut's row: its title, what it does (or why it is not active) and the presets to choose from.
// The choice is always offered, also while the shortcut is not active: choosing retries the registration.
class HotkeyShortcutRow : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString title;
        QString description;
        QList<HotkeyPreset> presets;
        HotkeyPreset current;
        bool active = false;
        // False where the platform has no global shortcuts at all (the row says so, not "another app").
        bool supported = true;
        std::function<void(const HotkeyPreset&)> onChange;
    };
    explicit HotkeyShortcutRow(Inputs inputs, QWidget* parent = nullptr);
    QComboBox* presetList() const { return m_list; }
    QString subtitle() const;

private:
    Inputs m_inputs;
    QComboBox* m_list;
};

// The two shortcut rows of the settings, each rebuilt when its binding or the availability changes.
class HotkeyShortcutRowHost : public QWidget {
    Q_OBJECT
public:
    enum class Shortcut { createTask, scratchPad };
    HotkeyShortcutRowHost(ProviderContainer& container, Shortcut shortcut, QWidget* parent = nullptr);
    HotkeyShortcutRow* row() const { return m_row; }

private:
    void rebuild();

    ProviderContainer& m_container;
    Shortcut m_shortcut;
    QVBoxLayout* m_column;
    QPointer<HotkeyShortcutRow> m_row;
    Subscription m_binding;
};

// The note under the switches says what closing the window does: it hides to the tray while the tray is on and a
// tray host is there (Quit ends the reminders), else it quits.
QString quickCaptureTrayNoteText(bool trayEnabled, bool trayHostPresent);
QWidget* quickCaptureTrayNote(const QString& text);
// The note that follows the tray switch.
QWidget* quickCaptureTrayNote(ProviderContainer& container);

// The "Quick capture" card's rows: the tray and start-at-login switches, the tray note and the two shortcuts.
QList<QWidget*> quickCaptureSettingsRows(ProviderContainer& container, RouteNavigator* navigator);

} // namespace korvella
