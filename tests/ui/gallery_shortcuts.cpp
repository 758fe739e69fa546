// Gallery pages of the keyboard shortcuts card: on a tall window, and scrolled to its end under the header on a
// low one.
#include "app/app_theme.h"
#include "app/shell/keyboard_shortcuts_dialog.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/scope/provider_scope.h"
#include "support/shell_fakes.h"
#include "ui/gallery.h"

#include <QScrollArea>
#include <QScrollBar>

using namespace korvella;

namespace {

test::ShellContainer& shortcutsGalleryContainer() {
    static std::vector<std::unique_ptr<test::ShellContainer>> kept;
    kept.push_back(std::make_unique<test::ShellContainer>());
    return *kept.back();
}

KeyboardShortcutsDialog* showShortcutsCard(gallery::Page& page) {
    auto& s = shortcutsGalleryContainer();
    QWidget* window = page.canvas->window();
    AppTheme::forBrightness(page.dark ? Brightness::dark : Brightness::light).applyTo(window);
    setProviderScope(window, *s.container);
    Overlay* overlay = showKeyboardShortcutsDialog(page.canvas);
    return overlay ? qobject_cast<KeyboardShortcutsDialog*>(overlay->content()) : nullptr;
}

} // namespace

KORVELLA_GALLERY_PAGE(shell_keyboard_shortcuts, QSize(900, 760), [](gallery::Page& page) { showShortcutsCard(page); });

KORVELLA_GALLERY_PAGE(shell_keyboard_shortcuts_low, QSize(700, 420), [](gallery::Page& page) {
    if (KeyboardShortcutsDialog* dialog = showShortcutsCard(page)) {
        QScrollBar* bar = dialog->scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum()); // the system-wide rows at the end
    }
});
