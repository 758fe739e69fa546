// Gallery pages of the editor's menus: the slash menu (every item, a filtered list, no match), the "@"
// suggestions at a caret, the link menu (plain, a long target, read-only), the link dialog (add, edit) and the
// inline chips.
#include "app/app_theme.h"
#include "core/state/provider_container.h"
#include "features/editor/engine/editor_commands.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "features/editor/menus/editor_inline_chips.h"
#include "features/editor/menus/editor_link_menu.h"
#include "features/editor/menus/editor_mention_popup.h"
#include "features/editor/menus/editor_slash_menu.h"
#include "features/editor/menus/link_dialog.h"
#include "features/mentions/mention_controller.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "support/editor_notation.h"
#include "support/fake_mention_search.h"
#include "support/manual_timers.h"
#include "ui/gallery.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>

using namespace korvella;
using namespace std::chrono_literals;

namespace {

// What a page keeps alive after its builder returns (the gallery takes the picture later).
struct EditorMenusRig {
    // The rig and the container's override share this one fake, so a page can set its answers
    // after the rig has been built.
    std::shared_ptr<test::FakeMentionSearch> search = std::make_shared<test::FakeMentionSearch>();
    ManualTimers timers;
    // Members are initialised in the order they are declared, and this one uses search and timers,
    // so it has to stay below both. It is also destroyed before them.
    ProviderContainer container{
        {mentionSearchProvider.overrideWithValue(search), mentionTimersProvider.overrideWithValue(&timers)}};
    // Null until keptEditorMenusRig has parsed the notation and made the controller.
    std::unique_ptr<UnifiedEditorController> controller;
};

// Makes a rig in a static list and returns a reference that stays valid as the list grows, since
// the list holds pointers. The JSON is made from the document alone, so the selection parsed from
// the notation is set on the controller's state in a separate step.
EditorMenusRig& keptEditorMenusRig(const char* notation) {
    static std::vector<std::unique_ptr<EditorMenusRig>> kept;
    kept.push_back(std::make_unique<EditorMenusRig>());
    auto& rig = *kept.back();
    auto noted = test::parseNotation(QString::fromUtf8(notation));
    UnifiedEditorController::Sources sources;
    sources.document = blockDocumentToJson(noted.document);
    rig.controller = UnifiedEditorController::create(std::move(sources));
    rig.controller->editorState().setSelection(noted.selection);
    return rig;
}

// A line of text with a caret where the menus open, standing in for the editor view.
class MenusCaretLine : public QWidget {
public:
    MenusCaretLine(QString text, QWidget* parent)
        : QWidget(parent)
        , m_text(std::move(text)) {
        setFocusPolicy(Qt::StrongFocus);
    }
    // Gives the caret's place in window coordinates, just after the text. The inset of 16, the top
    // of 8 and the font must match those in paintEvent, or the caret drifts away from the text.
    // With text 100 wide in a line placed at (8, 16) on a canvas at the window's origin, the
    // caret's left edge is 8 + 16 + 100 = 124 and its top is 16 + 8 = 24.
    QRect caretRect() const {
        const QFontMetrics metrics(TextStyle::make(16, 400).font());
        return QRect(mapTo(window(), QPoint(16 + metrics.horizontalAdvance(m_text), 8)), QSize(2, 24));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const AppColors& colors = AppColors::of(this);
        p.setFont(TextStyle::make(16, 400).font());
        p.setPen(colors.textPrimary);
        p.drawText(QRect(16, 8, width() - 32, 24), Qt::AlignLeft | Qt::AlignVCenter, m_text);
        // The painter works in the widget's own coordinates, so the widget's offset in the window
        // is taken off again.
        const QRect caret = caretRect().translated(-mapTo(window(), QPoint(0, 0)));
        p.fillRect(caret, accentColor);
    }

private:
    QString m_text;
};

// Applies the page's theme to the window, then places, shows and focuses the line. The line keeps
// 8 free at each side, so a page 420 wide gives it 404. The top can be moved down to leave little
// room under the caret.
MenusCaretLine* caretLine(gallery::Page& page, const QString& text, int top = 16) {
    AppTheme::forBrightness(page.dark ? Brightness::dark : Brightness::light).applyTo(page.canvas->window());
    auto* line = new MenusCaretLine(text, page.canvas);
    line->setGeometry(8, top, page.canvas->width() - 16, 40);
    line->show();
    page.canvas->window()->show();
    line->setFocus();
    return line;
}

// Opens the slash menu at the line's caret. The slash is only part of the text the line draws: the
// notation the pages pass has none. The rectangle is worked out whenever the menu asks for it, so
// the line must live as long as the menu may ask. Posted events are delivered before returning, so
// a page's next key or text comes after anything the opening has queued.
EditorSlashMenu* slashMenuOn(MenusCaretLine* line, EditorMenusRig& rig) {
    EditorSlashMenu::Options options;
    options.selectionRects = [line] { return QList<QRect>{line->caretRect()}; };
    auto* menu = new EditorSlashMenu(rig.controller->editorState(), line, std::move(options));
    menu->handleSlashTyped();
    QCoreApplication::sendPostedEvents();
    return menu;
}

// Hands the key straight to the menu, so it does not depend on which widget has the focus.
void slashKey(EditorSlashMenu* menu, Qt::Key key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    menu->handleKey(&event);
}

} // namespace

KORVELLA_GALLERY_PAGE(editor_slash_menu, QSize(420, 420), [](gallery::Page& page) {
    auto& rig = keptEditorMenusRig("p:Plan for the week |");
    auto* line = caretLine(page, QStringLiteral("Plan for the week /"));
    auto* menu = slashMenuOn(line, rig);
    slashKey(menu, Qt::Key_Down);
    page.advance(400ms);
});

KORVELLA_GALLERY_PAGE(editor_slash_menu_filtered, QSize(420, 420), [](gallery::Page& page) {
    auto& rig = keptEditorMenusRig("p:|");
    auto* line = caretLine(page, QStringLiteral("/list"));
    auto* menu = slashMenuOn(line, rig);
    // This changes the controller's document, not the drawn line, which has shown the whole
    // "/list" from the start. It comes after the menu is opened, so that the text counts as typed
    // into an open menu.
    EditorCommands::insertText(rig.controller->editorState(), QStringLiteral("list"));
    slashKey(menu, Qt::Key_Down);
    page.advance(400ms);
});

KORVELLA_GALLERY_PAGE(editor_slash_menu_no_match, QSize(420, 420), [](gallery::Page& page) {
    auto& rig = keptEditorMenusRig("p:|");
    auto* line = caretLine(page, QStringLiteral("/xyz"));
    slashMenuOn(line, rig);
    EditorCommands::insertText(rig.controller->editorState(), QStringLiteral("xyz"));
    page.advance(400ms);
});

KORVELLA_GALLERY_PAGE(editor_slash_menu_above, QSize(420, 420), [](gallery::Page& page) {
    auto& rig = keptEditorMenusRig("p:|");
    // The line spans 360 to 400 and the caret ends at 360 + 8 + 24 = 392, which leaves only 28 of
    // the page's 420 below it.
    auto* line = caretLine(page, QStringLiteral("/"), 360);
    slashMenuOn(line, rig);
    page.advance(400ms);
});

KORVELLA_GALLERY_PAGE(editor_mention_popup, QSize(460, 440), [](gallery::Page& page) {
    auto& rig = keptEditorMenusRig("p:Lunch with |");
    using test::mentionHit;
    // The answers must be in place before "@a" is inserted, since that text is what sets off the
    // search.
    rig.search->answerAtOnce =
        QList<SearchResult>{mentionHit("p1", "person", "Ann Lee", std::nullopt, QStringLiteral("Designer")),
                            mentionHit("o1", "organization", "Acme Corporation", QStringLiteral("ACME")),
                            mentionHit("t1", "task", "Prepare the quarterly planning review")};
    auto* line = caretLine(page, QStringLiteral("Lunch with @a"));
    EditorMentionPopup::Options options;
    options.selectionRects = [line] { return QList<QRect>{line->caretRect()}; };
    // The popup is made before the text goes in, so it is already there when the document changes.
    auto* popup = new EditorMentionPopup(rig.container, *rig.controller, line, std::move(options));
    EditorCommands::insertText(rig.controller->editorState(), QStringLiteral("@a"));
    QCoreApplication::sendPostedEvents();
    // The order matters: the insertion's queued events go out first, then the manual timers move
    // on, and the rounds after that deliver what the timers have set off. Down is sent last, when
    // there should be rows to move through.
    rig.timers.advance(150ms);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    popup->handleKey(&down);
    page.advance(400ms);
});

KORVELLA_GALLERY_PAGE(editor_link_menu, QSize(460, 300), [](gallery::Page& page) {
    auto& rig = keptEditorMenusRig("p:see <href=https://example.org/docs>the docs</>");
    auto* line = caretLine(page, QStringLiteral("see the docs"));
    auto* host = new EditorLinkMenuHost(rig.controller->editorState(), line, {});
    // The 4 is the offset at which the link begins in block 0, because "see " takes up four
    // characters.
    host->open({0}, 4, QPoint(40, 40), QStringLiteral("https://example.org/docs"));
    // Each menu gets a host of its own, and the points at 40, 120 and 220 set them one below
    // another. The target is passed in apart from the document, so one short link serves all
    // three.
    auto* longHost = new EditorLinkMenuHost(rig.controller->editorState(), page.canvas, {});
    longHost->open({0}, 4, QPoint(40, 120),
                   QStringLiteral("https://example.org/a/very/long/path/that/goes/on/and/on/until/it/needs/two/lines/"
                                  "and/then/some/more/so/that/it/is/cut?with=a&query=string"));
    auto* readOnly = new EditorLinkMenuHost(rig.controller->editorState(), page.canvas->window(), {.readOnly = true});
    readOnly->open({0}, 4, QPoint(40, 220), QStringLiteral("mailto:ada@example.org"));
    page.advance(400ms);
});

KORVELLA_GALLERY_PAGE(editor_link_dialog_add, QSize(480, 300), [](gallery::Page& page) {
    AppTheme::forBrightness(page.dark ? Brightness::dark : Brightness::light).applyTo(page.canvas->window());
    page.canvas->window()->show();
    // No address means a new link, while the edit page passes the one to change. The result is
    // dropped, as nobody confirms the dialog here.
    showLinkDialog(page.canvas, std::nullopt, [](LinkDialogResult) {});
    page.advance(400ms);
});

KORVELLA_GALLERY_PAGE(editor_link_dialog_edit, QSize(480, 300), [](gallery::Page& page) {
    AppTheme::forBrightness(page.dark ? Brightness::dark : Brightness::light).applyTo(page.canvas->window());
    page.canvas->window()->show();
    showLinkDialog(page.canvas, QStringLiteral("https://example.org/docs"), [](LinkDialogResult) {});
    page.advance(400ms);
});

namespace {

// Chips in a line of text, as the editor lays them out.
class InlineChipsSample : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const AppColors& colors = AppColors::of(this);
        const QFont body = TextStyle::make(16, 400).font();
        const QFontMetricsF metrics(body);
        // A piece is either text or a chip. The loop looks at the chip first, so the text of a
        // chip's piece stays empty.
        const std::vector<std::pair<QString, std::optional<InlineChipData>>> pieces = {
            {QStringLiteral("Ask "), std::nullopt},
            {{}, MentionChipData{QStringLiteral("Ann Lee"), QStringLiteral("person"), {}}},
            {QStringLiteral(" about "), std::nullopt},
            {{}, MentionChipData{QStringLiteral("Quarterly review"), QStringLiteral("task"), {}}},
            {QStringLiteral(" and "), std::nullopt},
            {{}, MentionChipData{QStringLiteral("Meeting notes"), QStringLiteral("note"), {}}},
        };
        // The tags cover a color written with a hash, one written as plain digits, and none at
        // all.
        const std::vector<std::pair<QString, std::optional<InlineChipData>>> second = {
            {QStringLiteral("Tagged "), std::nullopt},
            {{}, TagChipData{QStringLiteral("work"), QStringLiteral("#3E5766")}},
            {QStringLiteral(" "), std::nullopt},
            {{}, TagChipData{QStringLiteral("home"), QStringLiteral("4288522586")}},
            {QStringLiteral(" "), std::nullopt},
            {{}, TagChipData{QStringLiteral("plain"), std::nullopt}},
        };
        // There is no text between these chips, so any gap seen between them has to come from the
        // chips themselves.
        const std::vector<std::pair<QString, std::optional<InlineChipData>>> third = {
            {QStringLiteral("Priorities "), std::nullopt},    {{}, PriorityChipData{QStringLiteral("high")}},
            {{}, PriorityChipData{QStringLiteral("medium")}}, {{}, PriorityChipData{QStringLiteral("low")}},
            {{}, PriorityChipData{QStringLiteral("none")}},
        };
        // The three lines start at 16, 52 and 88, each 28 high with 8 between them. The last one
        // ends at 116, inside the page's height of 140.
        qreal y = 16;
        for (const auto* line : {&pieces, &second, &third}) {
            qreal x = 16;
            const qreal lineHeight = 28;
            for (const auto& [text, chip] : *line) {
                if (chip) {
                    const InlineChipLook look = inlineChipLook(*chip, colors);
                    const QSizeF size = inlineChipSize(look);
                    // The width is the chip's own but the height is the line's, so chips and text
                    // share the same band.
                    paintInlineChip(p, QRectF(x, y, size.width(), lineHeight), look);
                    x += size.width();
                    continue;
                }
                // Font and pen are set for every text piece, because the chips are painted with
                // the same painter in between.
                p.setFont(body);
                p.setPen(colors.textPrimary);
                p.drawText(QRectF(x, y, 400, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
                // The advance counts trailing spaces too, so "Ask " leaves its gap before the chip
                // that follows.
                x += metrics.horizontalAdvance(text);
            }
            y += lineHeight + 8;
        }
    }
};

} // namespace

KORVELLA_GALLERY_PAGE(editor_inline_chips, QSize(560, 140), [](gallery::Page& page) {
    AppTheme::forBrightness(page.dark ? Brightness::dark : Brightness::light).applyTo(page.canvas->window());
    auto* sample = new InlineChipsSample(page.canvas);
    sample->setGeometry(page.canvas->rect());
    sample->show();
    page.canvas->window()->show();
});
