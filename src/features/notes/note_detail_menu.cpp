/*
 * Builds the "More options" menu of a note and shows it in a bottom sheet. A tap travels as a
 * string key: the menu calls back with it, the callback closes the overlay with the key as its
 * result, and `finished` then hands it to the caller. The caller's function thus runs only after
 * the sheet has finished, and a sheet closed without a choice never reaches it. The entries come
 * from a separate function that depends on the options alone.
 */
#include "features/notes/note_detail_menu.h"

#include "shared/components/frames/sheet_frame.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/theme/app_colors.h"

#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace korvella {

namespace {

constexpr char32_t kNoteMenuPinGlyph = 0xE4F4;         // push_pin
constexpr char32_t kNoteMenuFavoriteGlyph = 0xE5FA;    // star_border
constexpr char32_t kNoteMenuGraphGlyph = 0xE33C;       // hub
constexpr char32_t kNoteMenuHistoryGlyph = 0xE518;     // history
constexpr char32_t kNoteMenuCopyGlyph = 0xF66C;        // content_copy
constexpr char32_t kNoteMenuAttachmentsGlyph = 0xE0B1; // attach_file
constexpr char32_t kNoteMenuMoveGlyph = 0xE2C7;        // folder
constexpr char32_t kNoteMenuArchiveGlyph = 0xEE82;     // archive
constexpr char32_t kNoteMenuDeleteGlyph = 0xE1BB;      // delete_outline

} // namespace

// The keys, such as "version_history", are what the caller receives, so changing one means
// changing its handler too; the labels can change freely.
QList<ContextMenuEntry> noteDetailMenuEntries(const NoteDetailMenuOptions& options) {
    QList<ContextMenuEntry> entries;
    // Pin, favorite and graph are offered only in the narrow layout, the last two only when
    // available. The remaining entries do not depend on the options.
    if (options.narrow) {
        // Both forms send the key "pin"; only label and colour differ, so the handler has to know
        // from the note itself which way to switch.
        entries << (options.pinned ? contextMenuItem(kNoteMenuPinGlyph, QStringLiteral("Unpin"), QStringLiteral("pin"),
                                                     std::nullopt, accentColor)
                                   : contextMenuItem(kNoteMenuPinGlyph, QStringLiteral("Pin"), QStringLiteral("pin")));
        if (options.favoriteAvailable)
            entries << contextMenuItem(kNoteMenuFavoriteGlyph, QStringLiteral("Favorite"), QStringLiteral("favorite"));
        if (options.graphAvailable)
            entries << contextMenuItem(kNoteMenuGraphGlyph, QStringLiteral("View connections"),
                                       QStringLiteral("graph"));
    }
    entries << contextMenuItem(kNoteMenuHistoryGlyph, QStringLiteral("Version history"),
                               QStringLiteral("version_history"))
            << contextMenuItem(kNoteMenuCopyGlyph, QStringLiteral("Copy note"), QStringLiteral("copy"))
            << contextMenuItem(kNoteMenuAttachmentsGlyph, QStringLiteral("Attachments"), QStringLiteral("attachments"))
            << contextMenuItem(kNoteMenuMoveGlyph, QStringLiteral("Move to\u2026"), QStringLiteral("move"))
            << contextMenuDivider()
            << contextMenuItem(kNoteMenuArchiveGlyph, QStringLiteral("Archive"), QStringLiteral("archive"))
            << contextMenuItem(kNoteMenuDeleteGlyph, QStringLiteral("Delete"), QStringLiteral("delete"), warningRed,
                               warningRed);
    return entries;
}

// Reports the tapped key through `onChosen` and closes nothing itself; `showNoteDetailMenu`
// supplies a callback that does.
NoteDetailMenu::NoteDetailMenu(const NoteDetailMenuOptions& options, std::function<void(QString)> onChosen,
                               QWidget* parent)
    : QWidget(parent)
    , m_menu(new ContextMenu(noteDetailMenuEntries(options), std::move(onChosen))) {
    setObjectName(QStringLiteral("noteDetailMenu"));
    setAccessibleName(QStringLiteral("More options"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Adds 12 above and below the menu and nothing at the sides, so the entries can use the
    // frame's full width.
    column->addWidget(new SheetFrame(m_menu, QMargins(0, 12, 0, 12)));
}

Overlay* showNoteDetailMenu(QWidget* context, const NoteDetailMenuOptions& options,
                            std::function<void(QString)> onChosen) {
    if (!context)
        return nullptr;
    // The sheet's callback needs the overlay, which exists only once the sheet is shown. Both
    // sides share this holder: it is empty at first and filled below, and its `QPointer` turns
    // null if the overlay is destroyed.
    auto overlayRef = std::make_shared<QPointer<Overlay>>();
    auto* sheet = new NoteDetailMenu(options, [overlayRef](const QString& key) {
        // A second tap while the sheet is no longer open is dropped, so the first key stays the
        // result.
        if (*overlayRef && (*overlayRef)->isOpen())
            (*overlayRef)->close(key);
    });
    Overlay* overlay = showAppBottomSheet(context, sheet);
    if (!overlay)
        return nullptr;
    *overlayRef = overlay;
    // With `context` as the receiver, Qt drops the connection when that widget is destroyed, so
    // `onChosen` cannot run for a page that is gone.
    QObject::connect(overlay, &Overlay::finished, context,
                     [onChosen = std::move(onChosen)](const QVariant& result, bool dismissed) {
                         // A choice of "copy" arrives as a valid result with `dismissed` false. A
                         // dismissal, a close without a value or an empty `onChosen` ends here.
                         if (dismissed || !result.isValid() || !onChosen)
                             return;
                         onChosen(result.toString());
                     });
    return overlay;
}

} // namespace korvella
