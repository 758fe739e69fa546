// The settings' "Quick capture" card: the tray and start-at-login switches, the tray note, a shortcut that is
// active and one another application holds.
#include "app/hotkey_presets.h"
#include "app/settings/quick_capture_settings.h"
#include "features/settings/settings_blocks.h"
#include "ui/gallery.h"

#include <QVBoxLayout>

using namespace korvella;

namespace {
// Builds one settings card from fixed values and puts it on the canvas, with no settings store or
// real hotkeys behind it. Two pages share it at different widths: less the margins of 24, the card
// column has 592 pixels on the wide page and 372 on the narrow one.
void galleryQuickCaptureCard(gallery::Page& page) {
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(24, 16, 24, 24);
    // The values are positional, so they must keep the order of the struct's fields. `first()`
    // needs a preset list that is not empty.
    HotkeyShortcutRow::Inputs scratch{QStringLiteral("Scratch pad shortcut"),
                                      QStringLiteral("Opens the scratch pad from anywhere."),
                                      scratchPadHotkeyPresets(),
                                      scratchPadHotkeyPresets().first(),
                                      true,
                                      true,
                                      {}};
    // Differs from the row above in its first flag, which is false here. `at(1)` needs at least
    // two presets.
    HotkeyShortcutRow::Inputs create{QStringLiteral("Create task shortcut"),
                                     QStringLiteral("Opens quick add task from anywhere."),
                                     createTaskHotkeyPresets(),
                                     createTaskHotkeyPresets().at(1),
                                     false,
                                     true,
                                     {}};
    // The switch callbacks are empty, so flipping a switch stores nothing.
    column->addWidget(new SettingsSection(
        QStringLiteral("General"), 0xE57F,
        {new SettingsCard(
            QStringLiteral("Quick capture"), std::nullopt,
            {new SettingsSwitchRow(QStringLiteral("System tray icon"),
                                   QStringLiteral("Show Korvella in the system tray."), true, [](bool) {}),
             new SettingsSwitchRow(QStringLiteral("Launch at startup"),
                                   QStringLiteral("Start Korvella at login so reminders arrive on time."), false,
                                   [](bool) {}),
             quickCaptureTrayNote(quickCaptureTrayNoteText(true, true)), new HotkeyShortcutRow(scratch),
             new HotkeyShortcutRow(create)})}));
    // Takes up the spare height, which keeps the card at the top.
    column->addStretch(1);
    // Both steps are zero long, so the page's time does not move on.
    page.advance(std::chrono::milliseconds(0));
    page.advance(std::chrono::milliseconds(0));
}
} // namespace

KORVELLA_GALLERY_PAGE(settings_quick_capture, QSize(640, 640),
                      [](gallery::Page& page) { galleryQuickCaptureCard(page); });
KORVELLA_GALLERY_PAGE(settings_quick_capture_narrow, QSize(420, 760),
                      [](gallery::Page& page) { galleryQuickCaptureCard(page); });
