// The settings building blocks: a section of cards with every kind of row.
#include "features/settings/settings_blocks.h"
#include "ui/gallery.h"

#include <QComboBox>
#include <QVBoxLayout>

using namespace korvella;

namespace {
// Stacks two settings sections on the canvas, with rows nested in cards and cards in sections, and
// lets the layout settle before the page is taken. The callbacks are empty, so a switch or link
// changes nothing beyond itself. Both pages share this column and differ in width only, which
// shows how the same rows adapt.
QWidget* gallerySettingsColumn(gallery::Page& page) {
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(24);
    // The second card passes no title and no description, so the section shows a card with a
    // heading next to one without.
    auto* general = new SettingsSection(
        QStringLiteral("Assistant"), 0xE5C5,
        {new SettingsCard(QStringLiteral("Data access"),
                          QStringLiteral("Choose what the assistant may read on the server."),
                          {new SettingsSwitchRow(QStringLiteral("Tasks"), QStringLiteral("Titles, notes and due dates"),
                                                 true, [](bool) {}),
                           new SettingsSwitchRow(QStringLiteral("People"), QStringLiteral("Contacts and mentions"),
                                                 false, [](bool) {})}),
         new SettingsCard(std::nullopt, std::nullopt,
                          {new SettingsLinkRow(0xE683, QStringLiteral("Customize sidebar"), nullptr, [] {}),
                           new SettingsActionRow(0xE9BA, QStringLiteral("Sign out"), [] {})})});
    column->addWidget(general);
    // Made ahead of the section because the control row takes a finished widget.
    auto* zone = new QComboBox;
    zone->addItem(QStringLiteral("Europe/Berlin"));
    auto* account = new SettingsSection(
        QStringLiteral("Account"), 0xE491,
        {new SettingsCard(std::nullopt, std::nullopt,
                          {new SettingsInfoRow(QStringLiteral("Email"), QStringLiteral("ada@example.com")),
                           new SettingsControlRow(QStringLiteral("Time zone"),
                                                  QStringLiteral("Used for due dates and reminders"), zone)})});
    column->addWidget(account);
    // Takes up the spare height, so the sections keep their own height at the top.
    column->addStretch(1);
    // The control row learns the window's width when shown; the cards then lay out again over two turns.
    page.advance(std::chrono::milliseconds(0));
    page.advance(std::chrono::milliseconds(0));
    return general;
}
} // namespace

KORVELLA_GALLERY_PAGE(settings_blocks, QSize(560, 640), [](gallery::Page& page) { gallerySettingsColumn(page); });

// With side margins of 24 the sections get 352 here, against 512 on the wider page.
KORVELLA_GALLERY_PAGE(settings_blocks_narrow, QSize(400, 640),
                      [](gallery::Page& page) { gallerySettingsColumn(page); });
