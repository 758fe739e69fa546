// Gallery pages of the tiles, the hover card, the compact button and the painted rich texts.
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/text/highlighted_text.h"
#include "shared/components/text/mention_rich_text.h"
#include "shared/components/text/mention_text_controller.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/tiles/command_menu_item.h"
#include "shared/components/tiles/compact_icon_button.h"
#include "shared/components/tiles/entity_hover_card.h"
#include "shared/components/tiles/suggestion_tile.h"
#include "shared/utils/entity_kinds.h"
#include "ui/gallery.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

using namespace std::chrono_literals;

using namespace korvella;

namespace {

QLabel* tilesCaption(const QString& text, const QWidget* context) {
    auto* label = new QLabel(text);
    QFont f(QStringLiteral("Satoshi"));
    f.setPixelSize(12);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, AppColors::of(context).textSecondary);
    label->setPalette(pal);
    return label;
}

void enter(QWidget* w) {
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(w, &e);
}

void moveTo(QWidget* w, QPointF at) {
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
}

MentionRichText* mentionText(const QString& text, int maxLines, int width) {
    auto* view = new MentionRichText(text, TextStyle::make(14, 500, 0, 1.43), maxLines);
    view->setFixedWidth(width);
    view->setOnTap([](const MentionToken&) {});
    return view;
}

} // namespace

KORVELLA_GALLERY_PAGE(mention_text, QSize(520, 520), [](gallery::Page& page) {
    auto* column = new QVBoxLayout(page.canvas);
    column->setSpacing(6);
    const auto add = [&](const QString& label, QWidget* view) {
        column->addWidget(tilesCaption(label, page.canvas));
        column->addWidget(view);
    };
    add(QStringLiteral("plain title"), mentionText(QStringLiteral("Buy milk and bread"), 2, 360));
    add(QStringLiteral("person, tag and note links"),
        mentionText(QStringLiteral("Call [@Ann Lee](person:p1) about [#launch](tag:t1) and [[[Roadmap]]](note:n1)"), 2,
                    460));
    add(QStringLiteral("task, project, goal, habit, organization"),
        mentionText(QStringLiteral("[@Draft](task:1) [@Home](project:2) [@Run 5k](goal:3) [@Read](habit:4) "
                                   "[@Acme](organization:5)"),
                    2, 460));
    add(QStringLiteral("two lines, then an ellipsis (260 px)"),
        mentionText(QStringLiteral("Send [@Ann Lee](person:p1) the quarterly report, the slides, the budget and the "
                                   "minutes of the last three planning meetings before Friday"),
                    2, 260));
    add(QStringLiteral("overlapping links"), mentionText(QStringLiteral("[@x [#t](tag:1)](person:2) end"), 1, 360));
    auto* hovered = mentionText(QStringLiteral("Hovered: ask [@Ben](person:p2) first"), 1, 360);
    add(QStringLiteral("chip under the pointer"), hovered);
    add(QStringLiteral("highlighted query \"plan\""),
        new HighlightedText(QStringLiteral("Plan the launch plan with the PLANNING group"), QStringLiteral("plan"),
                            TextStyle::make(14, 500, 0, 1.43).withColor(AppColors::of(page.canvas).textPrimary), 2));
    auto* highlightAccent = new HighlightedText(QStringLiteral("\u0130stanbul trip, then another trip"),
                                                QStringLiteral("TRIP"), TextStyle::make(14, 500, 0, 1.43), 1);
    highlightAccent->setHighlightStyle(TextStyle::make(14, 700, 0, 1.43).withColor(accentColor));
    add(QStringLiteral("highlight in the accent"), highlightAccent);

    auto* field = new QLineEdit(QStringLiteral("Lunch with @Ann tomorrow"));
    field->setFixedWidth(360);
    auto* controller = new MentionTextController(field->text(), field);
    controller->setTokens(
        {{QStringLiteral("p1"), QStringLiteral("person"), QStringLiteral("Ann"), 11, 15, MentionTriggerType::At}});
    controller->setHighlights({{16, 24, accentColor}});
    field->setCursorPosition(0);
    add(QStringLiteral("mention-aware field: reference and highlighted date"), field);
    applyMentionFormats(*field, *controller, TextStyle::make(14, 400));
    column->addStretch();

    page.advance(10ms);
    for (const RichFragment& f : hovered->currentLayout().fragments) {
        if (f.chip == 0)
            moveTo(hovered, f.box.center());
    }
    page.advance(200ms);
});

KORVELLA_GALLERY_PAGE(entity_hover_card, QSize(560, 320), [](gallery::Page& page) {
    auto* note = tilesCaption(QStringLiteral("cards for chips: at the left edge, centred, near the top (goes below)"),
                              page.canvas);
    note->setParent(page.canvas);
    note->move(8, 290);
    note->adjustSize();
    note->show();
    const struct {
        const char* text;
        QPoint at;
    } chips[] = {
        {"[@Ann Lee](person:p1)", {4, 215}},
        {"[@Prepare the quarterly planning review for the whole team](task:t1)", {290, 215}},
        {"[@Read 20 pages](habit:h1)", {330, 30}},
    };
    const int windowWidth = page.canvas->window()->width();
    for (const auto& c : chips) {
        auto* chip = mentionText(QString::fromLatin1(c.text), 1, 110);
        chip->setParent(page.canvas);
        chip->move(c.at);
        chip->show();
        const RichTextLayout& layout = chip->currentLayout();
        const RichFragment& f = layout.fragments.front();
        const QPointF anchor = QPointF(chip->mapTo(page.canvas->window(), f.box.topLeft().toPoint()));
        const MentionToken& token = chip->tokens().front();
        // The overlay host keeps one hover card at a time; the page shows three, so they are placed by hand.
        auto* card = new EntityHoverCard({token.type, token.name}, entityKindColor(token.type), anchor, f.box.size(),
                                         page.canvas);
        card->move(page.canvas->mapFrom(page.canvas->window(), card->widgetPosition(windowWidth)));
        card->show();
        card->raise();
    }
});

KORVELLA_GALLERY_PAGE(suggestion_tiles_and_menu_items, QSize(420, 420), [](gallery::Page& page) {
    auto* column = new QVBoxLayout(page.canvas);
    column->setSpacing(0);
    column->addWidget(
        tilesCaption(QStringLiteral("suggestion tiles: resting, under the pointer, long text"), page.canvas));
    column->addWidget(new SuggestionTile({QStringLiteral("Plan my week"), 0xE646}, [](const QString&) {}));
    auto* hovered = new SuggestionTile({QStringLiteral("What did I finish yesterday?"), 0xE159}, [](const QString&) {});
    column->addWidget(hovered);
    column->addWidget(new SuggestionTile(
        {QStringLiteral("Summarise everything I wrote about the launch plan this month, with open questions"), 0xE1BF},
        [](const QString&) {}));
    column->addWidget(
        tilesCaption(QStringLiteral("command menu items: resting, selected, under the pointer, long"), page.canvas));
    column->addWidget(new CommandMenuItem({QStringLiteral("Heading 1"), QStringLiteral("Big section heading"), 0xE1BF},
                                          false, [] {}));
    column->addWidget(new CommandMenuItem(
        {QStringLiteral("To-do list"), QStringLiteral("Track tasks with a checklist"), 0xE159}, true, [] {}));
    auto* hoveredItem =
        new CommandMenuItem({QStringLiteral("Quote"), QStringLiteral("Capture a quotation"), 0xE646}, false, [] {});
    column->addWidget(hoveredItem);
    column->addWidget(new CommandMenuItem(
        {QStringLiteral("A command with a very long title that does not fit"),
         QStringLiteral("And a description that is much longer than the menu is wide, cut at the end"), 0xE380},
        false, [] {}));
    column->addStretch();
    enter(hovered);
    enter(hoveredItem);
    page.advance(200ms);
});

KORVELLA_GALLERY_PAGE(compact_icon_buttons, QSize(360, 120), [](gallery::Page& page) {
    auto* column = new QVBoxLayout(page.canvas);
    const AppColors& c = AppColors::of(page.canvas);
    auto* row = new QHBoxLayout;
    row->addWidget(new CompactIconButton(
        0xE15E, 20, c.textSecondary, [] {}, QStringLiteral("Previous month")));
    row->addWidget(new CompactIconButton(
        0xE66A, 18, accentColor, [] {}, QStringLiteral("This month")));
    auto* next = new CompactIconButton(
        0xE15F, 20, c.textSecondary, [] {}, QStringLiteral("Next month"));
    next->setMirroredInRightToLeft(true);
    row->addWidget(next);
    row->addWidget(new CompactIconButton(0xE16A, 14, c.textPrimary, [] {}));
    row->addStretch();
    column->addWidget(tilesCaption(QStringLiteral("previous · this month · next · close (14 px)"), page.canvas));
    column->addLayout(row);
    auto* rtl = new QHBoxLayout;
    auto* mirrored = new CompactIconButton(0xE15F, 20, c.textSecondary, [] {});
    mirrored->setMirroredInRightToLeft(true);
    mirrored->setLayoutDirection(Qt::RightToLeft);
    rtl->addWidget(mirrored);
    rtl->addWidget(tilesCaption(QStringLiteral("next, right to left"), page.canvas));
    rtl->addStretch();
    column->addLayout(rtl);
    column->addStretch();
});
