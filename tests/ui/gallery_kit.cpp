// Gallery pages of the widget kit: tokens, icons, shadows, layout builder, overlays and the long list.
#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/icon/icon_table.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/layout/layout_builder.h"
#include "shared/components/list/virtual_list_model.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/overlay_placement.h"
#include "shared/components/overlay/toast_layer.h"
#include "shared/components/shadow/shadow_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/bundled_fonts.h"
#include "shared/components/theme/theme.h"
#include "shared/components/theme/theme_metrics.h"
#include "ui/gallery.h"

#include <QBoxLayout>
#include <QPainter>
#include <QSvgRenderer>

using namespace korvella;
using namespace korvella::layout;

namespace {

// One line of text in a text style; the colour follows a palette slot unless given.
class Text : public QWidget {
public:
    // The colour is kept as a pointer to a palette member and looked up at each paint, so one Text
    // works with any palette. The text is drawn by hand, so the accessible name is what tells
    // assistive tools what it says; it is read from m_text because the parameter has been moved
    // from by then.
    Text(QString text, TextStyle style, QColor AppColors::*slot = &AppColors::textPrimary, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_text(std::move(text))
        , m_style(std::move(style))
        , m_slot(slot) {
        setAccessibleName(m_text);
    }
    // Rounds up and adds 2 pixels so the last letter is not cut off: an advance of 83.2 gives a
    // width of 86. The height is the style's line height and not the font's own, which keeps rows
    // at the spacing of the type scale.
    QSize sizeHint() const override {
        const QFontMetricsF fm(m_style.font());
        return {int(std::ceil(fm.horizontalAdvance(m_text))) + 2, int(std::ceil(m_style.lineHeight()))};
    }

protected:
    // Draws on a single line without wrapping; text wider than the widget is clipped, so layouts
    // should respect the size hint.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(m_style.font());
        p.setPen(AppColors::of(this).*m_slot);
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, m_text);
    }

private:
    QString m_text;
    TextStyle m_style;
    QColor AppColors::*m_slot;
};

// A raised surface card painted with the palette's card shadows.
class Card : public QWidget {
public:
    // The radius shapes both the surface and its shadow. The widget has no size hint of its own,
    // so it takes its size from a fixed size or from the layout attached to it.
    explicit Card(qreal radius = tokens::radius.card, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& c = AppColors::of(this);
        // Painting is clipped to the widget, so the surface is inset to leave room for the shadow,
        // most of it below. A card of 160 by 110 gets a surface of 136 by 82 starting at (12, 8).
        const QRectF r = QRectF(rect()).adjusted(12, 8, -12, -20);
        // The shadow goes first, since the surface painted next must cover the part that lies
        // under it.
        ShadowPainter::paint(p, r, m_radius, c.cardShadow);
        p.setPen(QPen(c.border, 1));
        p.setBrush(c.surface);
        p.drawRoundedRect(r, m_radius, m_radius);
    }

private:
    qreal m_radius;
};

// Looks up a style in the theme that applies to w. Callers pass the canvas, because the widgets
// they are about to make have no parent yet from which a theme could be found.
const TextStyle& role(const QWidget* w, TextRole r) {
    return Theme::of(w).text.role(r);
}

// Attaching installs the column as the canvas's layout, so a canvas is filled once; overlays and
// hand-placed children come on top of it.
void fillWith(QWidget* canvas, const Column& column) {
    column.attachTo(canvas);
}

KORVELLA_GALLERY_PAGE(palette, QSize(720, 470), [](gallery::Page& page) {
    // Pairs a label with a pointer to a palette member, so a single table reads its colours from
    // whichever palette applies at paint time.
    struct Slot {
        const char* name;
        QColor AppColors::*slot;
    };
    // Static, because a class declared inside a function may use the function's static variables
    // but not its ordinary locals.
    static const Slot paletteSlots[] = {
        {"background", &AppColors::background},
        {"surfaceSunken", &AppColors::surfaceSunken},
        {"surface", &AppColors::surface},
        {"surfaceRaised", &AppColors::surfaceRaised},
        {"textPrimary", &AppColors::textPrimary},
        {"textBody", &AppColors::textBody},
        {"textSecondary", &AppColors::textSecondary},
        {"textTertiary", &AppColors::textTertiary},
        {"textFaint", &AppColors::textFaint},
        {"border", &AppColors::border},
        {"borderStrong", &AppColors::borderStrong},
        {"accentSoft", &AppColors::accentSoft},
        {"info", &AppColors::info},
        {"danger", &AppColors::danger},
        {"infoSoft", &AppColors::infoSoft},
        {"controlRing", &AppColors::controlRing},
    };
    class Swatches : public QWidget {
    public:
        using QWidget::QWidget;

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const AppColors& c = AppColors::of(this);
            const TextStyle label = Theme::of(this).text.labelMedium;
            const TextStyle hex = Theme::of(this).text.bodySmall;
            for (int i = 0; i <= 15; ++i) {
                // Four cells to a row, with steps of 172 and 108 that leave gaps of 16 and 12.
                // Cell 5 sits in column 1 of row 1, at (196, 128). The last column ends at 696,
                // which leaves the same 24 on the right as on the left.
                const QRectF cell(24 + (i % 4) * 172, 20 + (i / 4) * 108, 156, 96);
                const QColor col = i < 15 ? c.*(paletteSlots[i].slot) : accentColor;
                p.setPen(QPen(c.borderStrong, 1));
                p.setBrush(col);
                // The colour fills the upper 52 of the cell's 96 pixels; the name starts at 58 and
                // the hex value at 76.
                p.drawRoundedRect(QRectF(cell.left(), cell.top(), cell.width(), 52), 10, 10);
                p.setFont(label.font());
                p.setPen(c.textPrimary);
                p.drawText(QRectF(cell.left(), cell.top() + 58, cell.width(), 18),
                           i < 15 ? paletteSlots[i].name : "accentColor");
                p.setFont(hex.font());
                p.setPen(c.textTertiary);
                // Opaque colours print as #RRGGBB. Others put the alpha in front, so black at half
                // strength reads #80000000 and can't be mistaken for solid black.
                p.drawText(QRectF(cell.left(), cell.top() + 76, cell.width(), 16),
                           col.alpha() == 255 ? col.name(QColor::HexRgb).toUpper()
                                              : col.name(QColor::HexArgb).toUpper());
            }
        }
    };
    auto* swatches = new Swatches;
    fillWith(page.canvas, Column{swatches});
});

KORVELLA_GALLERY_PAGE(type_scale, QSize(760, 760), [](gallery::Page& page) {
    static const std::pair<TextRole, const char*> roles[] = {
        {TextRole::displayLarge, "Display large"},     {TextRole::displayMedium, "Display medium"},
        {TextRole::displaySmall, "Display small"},     {TextRole::headlineLarge, "Headline large"},
        {TextRole::headlineMedium, "Headline medium"}, {TextRole::headlineSmall, "Headline small"},
        {TextRole::titleLarge, "Title large"},         {TextRole::titleMedium, "Title medium"},
        {TextRole::titleSmall, "Title small"},         {TextRole::bodyLarge, "Body large"},
        {TextRole::bodyMedium, "Body medium"},         {TextRole::bodySmall, "Body small"},
        {TextRole::labelLarge, "Label large"},         {TextRole::labelMedium, "Label medium"},
        {TextRole::labelSmall, "Label small"},
    };
    // A plain Qt layout, since the rows come from a loop over the table. It has no parent until
    // setLayout below hands it and its widgets to the canvas.
    auto* col = new QVBoxLayout;
    col->setContentsMargins(24, 16, 24, 16);
    col->setSpacing(2);
    for (const auto& [r, name] : roles) {
        const TextStyle& s = role(page.canvas, r);
        // Each line is set in the style it names and also prints its size and weight: a "Title
        // medium" of size 16 and weight 600 reads "Title medium · 16/600". Filling the markers one
        // after another works because no name contains a percent sign.
        col->addWidget(new Text(QStringLiteral("%1 · %2/%3").arg(name).arg(s.size).arg(s.weight), s));
    }
    col->addStretch();
    page.canvas->setLayout(col);
});

KORVELLA_GALLERY_PAGE(icons, QSize(1240, 1110), [](gallery::Page& page) {
    class Grid : public QWidget {
    public:
        using QWidget::QWidget;

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const AppColors& c = AppColors::of(this);
            QFont small = Theme::of(this).text.labelSmall.withSize(9).font();
            const auto table = iconTable();
            const int columns = 20;
            int i = 0;
            for (const IconEntry& e : table) {
                // Twenty cells to a row, 61 apart across and 78 down. Entry 45 lands in column 5
                // of row 2, at (315, 166). The page height of 1110 holds 14 full rows, 280 cells,
                // and the placeholder after the loop takes one of them; a longer table needs a
                // taller page.
                const QRectF cell(10 + (i % columns) * 61, 10 + (i / columns) * 78, 58, 74);
                IconPainter::paint(p, QRectF(cell.left(), cell.top() + 2, cell.width(), 30), e.codePoint, 24,
                                   c.textPrimary);
                p.setFont(small);
                p.setPen(c.textTertiary);
                p.drawText(QRectF(cell.left(), cell.top() + 34, cell.width(), 12), Qt::AlignHCenter,
                           QString::number(uint(e.codePoint), 16).toUpper());
                p.setPen(c.textFaint);
                // Names have no spaces to break at, so they may wrap at any letter. The box
                // reaches 2 pixels past the cell on both sides, using the 3 pixel gap between
                // cells.
                p.drawText(QRectF(cell.left() - 2, cell.top() + 46, cell.width() + 4, 26),
                           Qt::AlignHCenter | Qt::TextWrapAnywhere, QString::fromLatin1(e.name));
                ++i;
            }
            // An unknown code point shows the placeholder.
            const QRectF cell(10 + (i % columns) * 61, 10 + (i / columns) * 78, 58, 74);
            IconPainter::paint(p, QRectF(cell.left(), cell.top() + 2, cell.width(), 30), 0xE000, 24, c.textPrimary);
            p.setFont(small);
            p.setPen(c.danger);
            p.drawText(QRectF(cell.left(), cell.top() + 34, cell.width(), 12), Qt::AlignHCenter, "unknown");
        }
    };
    fillWith(page.canvas, Column{new Grid});
});

KORVELLA_GALLERY_PAGE(cards_and_focus, QSize(760, 330), [](gallery::Page& page) {
    auto* small = new Card(tokens::radius.lg);
    small->setFixedSize(160, 110);
    auto* large = new Card(tokens::radius.card);
    large->setFixedSize(300, 220);
    class Focused : public QWidget {
    public:
        using QWidget::QWidget;
        // A widget that only paints has no preferred size, and the stretch below it in the column
        // would leave it no height.
        QSize sizeHint() const override { return {200, 64}; }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const AppColors& c = AppColors::of(this);
            const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
            p.setPen(Qt::NoPen);
            p.setBrush(c.surfaceRaised);
            p.drawRoundedRect(r, 12, 12);
            IconPainter::paint(p, QRectF(r.left() + 12, r.top(), 24, r.height()), 0xE15A, 20, c.textSecondary);
            p.setFont(Theme::of(this).text.bodyMedium.font());
            p.setPen(c.textPrimary);
            // The text starts 44 in: 12 before the icon, 24 for the icon's box and 8 of gap.
            p.drawText(r.adjusted(44, 0, 0, 0), Qt::AlignVCenter, "Keyboard focus");
            // Drawn on every paint, whether or not the widget has the focus, so the page needs no
            // key press. The ring's rectangle lies 3 pixels outside the body's on each side, and
            // its radius of 14 against 12 keeps the corners roughly parallel.
            paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 14);
        }
    };
    // The icons get a widget of their own to carry the row, which then goes into the column as one
    // item.
    auto* icons = new QWidget;
    Row{Spacing{10},
        new IconView(0xE5F9, 24),
        new IconView(0xF091, 24),
        new IconView(0xE567, 24),
        new IconView(0xE16A, 24),
        new IconView(0xE092, 24)}
        .attachTo(icons);
    // The inner stretches keep the cards and the column at their own sizes, in the upper left of
    // the page.
    fillWith(page.canvas,
             Column{Margins{24}, Spacing{16},
                    Row{Spacing{24}, small, large, Column{Spacing{16}, new Focused, icons, Stretch{}}, Stretch{}},
                    Stretch{}});
});

KORVELLA_GALLERY_PAGE(layout_builder, QSize(520, 260), [](gallery::Page& page) {
    auto* card = new Card;
    auto* title = new Text("New project", role(page.canvas, TextRole::titleLarge));
    auto* hint = new Text("Row and Column with spacing, stretch and margins", role(page.canvas, TextRole::bodyMedium),
                          &AppColors::textSecondary);
    auto* left = new Text("Left", role(page.canvas, TextRole::labelLarge), &AppColors::textBody);
    auto* right = new Text("Right", role(page.canvas, TextRole::labelLarge), &AppColors::textBody);
    // The margins count from the widget's edge and not from the painted surface. Less the card's
    // insets of 12, 8, 12 and 20, the content keeps 24 at the sides and 20 at top and bottom
    // inside the surface.
    Column{Margins{36, 28, 36, 40},
           Spacing{10},
           title,
           hint,
           Row{new IconView(0xF091, 20), Space{8}, left, Stretch{}, right, Space{8}, new IconView(0xE15F, 20)},
           Stretch{}}
        .attachTo(card);
    fillWith(page.canvas, Column{Margins{24}, card});
});

// A small page behind the overlays, so the barrier has something to dim.
void pageBehind(gallery::Page& page) {
    // Called before the overlay is shown, as it installs the canvas's own layout.
    auto* heading = new Text("Today", role(page.canvas, TextRole::headlineSmall));
    auto* body =
        new Text("Three tasks due, one overdue", role(page.canvas, TextRole::bodyMedium), &AppColors::textSecondary);
    fillWith(page.canvas, Column{Margins{32}, Spacing{8}, heading, body, Stretch{}});
}

// The body has no parent while it is built, so its fonts come from the light theme directly. The
// colours are still found at paint time, when the body sits inside the dialog and takes the
// palette that applies there.
QWidget* dialogBody(const QString& titleText, const QString& bodyText) {
    auto* content = new QWidget;
    content->setAccessibleName(titleText);
    auto* title = new Text(titleText, Theme::light().text.titleLarge);
    auto* body = new Text(bodyText, Theme::light().text.bodyMedium, &AppColors::textSecondary);
    Column{Margins{24}, Spacing{12}, title, body, Stretch{}}.attachTo(content);
    // Fixes the dialog's content at 380 by 150, so its size does not depend on the length of the
    // two texts.
    content->setFixedSize(380, 150);
    return content;
}

KORVELLA_GALLERY_PAGE(dialog, QSize(720, 420), [](gallery::Page& page) {
    pageBehind(page);
    OverlayHost::of(page.canvas)->showDialog(dialogBody("Delete project?", "Its tasks move to the Inbox."));
});

KORVELLA_GALLERY_PAGE(bottom_sheet, QSize(900, 480), [](gallery::Page& page) {
    pageBehind(page);
    auto* sheet = new QWidget;
    class Handle : public QWidget {
    public:
        // The radius of 2 used in painting is half of this height, which makes the ends of the bar
        // round.
        Handle() { setFixedSize(36, 4); }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::of(this).border);
            p.drawRoundedRect(rect(), 2, 2);
        }
    };
    // The handle has a fixed width of 36, so it is centred as an item; the texts below start at
    // the left margin.
    Column{Margins{24, 12, 24, 24}, Spacing{12}, Item(new Handle).align(Qt::AlignHCenter),
           new Text("What's new", Theme::light().text.titleLarge),
           new Text("Sheets rise from the bottom, at most 520 wide here.", Theme::light().text.bodyMedium,
                    &AppColors::textSecondary)}
        .attachTo(sheet);
    sheet->setMinimumHeight(200);
    OverlayOptions options;
    // Well below the page's width of 900, so the limit can be seen at work.
    options.maxWidth = 520;
    OverlayHost::of(page.canvas)->showBottomSheet(sheet, options);
});

KORVELLA_GALLERY_PAGE(popup_menu, QSize(520, 360), [](gallery::Page& page) {
    pageBehind(page);
    // Placed by hand as a child of the canvas and outside its layout. A child added to a parent
    // that is already visible stays hidden until it is shown, and the popup needs it in place as
    // its anchor.
    auto* anchor = new IconView(0xE404, 24, page.canvas);
    anchor->move(420, 30);
    anchor->show();
    class Menu : public QWidget {
    public:
        // Three rows of 48 with 8 above and 8 below, 160 in all. The rows start at 8, 56 and 104
        // and end at 152; another entry needs the 3 raised with it.
        QSize sizeHint() const override { return {220, 3 * 48 + 16}; }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            const AppColors& c = AppColors::of(this);
            const std::pair<char32_t, const char*> entries[] = {
                {0xE1BB, "Delete"}, {0xEE82, "Archive"}, {0xF00D, "Edit"}};
            int y = 8;
            for (const auto& [glyph, label] : entries) {
                IconPainter::paint(p, QRectF(16, y, 20, 48), glyph, 20, c.textFaint);
                p.setFont(Theme::of(this).text.bodyMedium.font());
                p.setPen(c.textPrimary);
                p.drawText(QRectF(48, y, 160, 48), Qt::AlignVCenter, label);
                y += 48;
            }
        }
    };
    OverlayHost::of(page.canvas)->showPopup(new Menu, anchor);
});

KORVELLA_GALLERY_PAGE(toast_undo, QSize(560, 240), [](gallery::Page& page) {
    pageBehind(page);
    // The undo button is there for its look, and its action is empty.
    OverlayHost::of(page.canvas)
        ->toastLayer()
        ->show(
            {.message = "Task deleted", .look = ToastLook::destructive(), .button = ToastButton::undo, .onAction = [] {
             }});
    page.advance(std::chrono::milliseconds(1000)); // the ring has run down a quarter
});

KORVELLA_GALLERY_PAGE(toast_error, QSize(560, 240), [](gallery::Page& page) {
    pageBehind(page);
    // The message is a long one, to show how the toast fits it in beside a button. Time is not
    // moved on here, so the toast is seen as it stands right after being shown.
    OverlayHost::of(page.canvas)
        ->toastLayer()
        ->show({.message = "Couldn't save that change — check your connection and try again.",
                .look = ToastLook::error(),
                .button = ToastButton::retry,
                .onAction = [] {}});
});

KORVELLA_GALLERY_PAGE(toast_tones, QSize(560, 300), [](gallery::Page& page) {
    // The five tone icons as the toast draws them.
    class Tones : public QWidget {
    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            const AppColors& c = AppColors::of(this);
            const std::pair<ToastLook, const char*> looks[] = {{ToastLook::success(), "success"},
                                                               {ToastLook::destructive(), "destructive"},
                                                               {ToastLook::info(), "info"},
                                                               {ToastLook::warning(), "warning"},
                                                               {ToastLook::error(), "error"}};
            int y = 20;
            for (const auto& [look, name] : looks) {
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                // The bar takes the text colour and the label takes the background colour, so the
                // two contrast in any palette where text is readable on the background.
                p.setBrush(c.textPrimary);
                p.drawRoundedRect(QRectF(24, y, 400, 44), 12, 12);
                IconPainter::paint(p, QRectF(40, y, 20, 44), look.glyph, 20, look.color);
                p.setFont(Theme::of(this).text.bodyMedium.font());
                p.setPen(c.background);
                p.drawText(QRectF(72, y, 300, 44), Qt::AlignVCenter, name);
                // Bars of 44 with gaps of 10: the fifth starts at 236 and ends at 280, inside the
                // page's 300.
                y += 54;
            }
        }
    };
    fillWith(page.canvas, Column{new Tones});
});

KORVELLA_GALLERY_PAGE(hover_card, QSize(600, 260), [](gallery::Page& page) {
    auto* chip = new Text("@Quarterly review", role(page.canvas, TextRole::labelLarge));
    // The canvas has no layout on this page, so position and visibility are set by hand. Showing
    // the chip also gives it the size of its hint, which the placement below reads, so that call
    // must come after it.
    chip->setParent(page.canvas);
    chip->move(40, 150);
    chip->show();
    class HoverCard : public QWidget {
    public:
        // Larger than the card painted at its upper left corner: 24 more to the right and 26 below
        // its height of 64 leave room for the shadow.
        HoverCard() { setFixedSize(int(hoverCardWidth) + 24, 90); }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const AppColors& c = AppColors::of(this);
            const QRectF card(0, 0, hoverCardWidth, 64);
            ShadowPainter::paint(p, card, 8, {BoxShadow{QColor(0, 0, 0, 38), {0, 4}, 12, 0}});
            p.setPen(QPen(c.border, 1));
            p.setBrush(c.surface);
            // A line one pixel wide is centred on its path, so moving the path in by half a pixel
            // puts it on whole pixels and keeps it sharp.
            p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
            // Works on a copy, so the shared accent stays opaque and can colour the icon on top of
            // its own tint at 12 percent.
            QColor tint = accentColor;
            tint.setAlphaF(0.12f);
            p.setPen(Qt::NoPen);
            p.setBrush(tint);
            p.drawRoundedRect(QRectF(12, 14, 36, 36), 8, 8);
            IconPainter::paint(p, QRectF(12, 14, 36, 36), 0xF634, 20, accentColor);
            p.setFont(Theme::of(this).text.titleSmall.withWeight(600).font());
            p.setPen(c.textPrimary);
            p.drawText(QRectF(58, 14, 120, 20), Qt::AlignVCenter, "Quarterly review");
            p.setFont(Theme::of(this).text.labelSmall.font());
            p.setPen(c.textSecondary);
            p.drawText(QRectF(58, 34, 120, 16), Qt::AlignVCenter, "Task");
            QColor arrow = c.textSecondary;
            arrow.setAlphaF(0.5f);
            IconPainter::paint(p, QRectF(176, 14, 16, 36), 0xE09C, 12, arrow);
        }
    };
    // The chip's position is relative to the canvas, so the canvas's width is the matching bound,
    // and the result can go to the overlay host as it is.
    const QPointF at = placeHoverCard(chip->pos(), chip->size(), page.canvas->width());
    OverlayHost::of(page.canvas)->showHoverCard(new HoverCard, at.toPoint());
});

// Rows with an icon, a title and, on every third row, a second line; the current row is tinted.
class DemoRow : public QWidget {
public:
    using QWidget::QWidget;
    // Set by DemoModel when it binds the row; it decides the height, the icon and the text, so a
    // change calls for a repaint.
    int row = 0;
    bool current = false;
    // Rows 0, 3, 6 and so on are tall, at 64 against 44, which gives the list rows of unequal
    // height to work with.
    bool tall() const { return row % 3 == 0; }
    QSize sizeHint() const override { return {300, tall() ? 64 : 44}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& c = AppColors::of(this);
        if (current) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.accentSoft);
            p.drawRoundedRect(QRectF(rect()).adjusted(8, 2, -8, -2), 9, 9);
        }
        IconPainter::paint(p, QRectF(20, 0, 20, height()), row % 2 ? 0xE504 : 0xE159, 20,
                           row % 2 ? c.textSecondary : QColor(0x7A, 0x85, 0x60));
        p.setFont(Theme::of(this).text.bodyMedium.font());
        p.setPen(c.textPrimary);
        const QRectF text(52, tall() ? 10 : 0, width() - 64, tall() ? 22 : height());
        p.drawText(text, Qt::AlignVCenter, QStringLiteral("Task number %1").arg(row + 1));
        if (tall()) {
            p.setFont(Theme::of(this).text.bodySmall.font());
            p.setPen(c.textTertiary);
            p.drawText(QRectF(52, 34, width() - 64, 18), Qt::AlignVCenter, "Project · due tomorrow");
        }
        p.setPen(QPen(c.border, 1));
        // Half a pixel up from the bottom edge puts the line on the last pixel row; it starts at
        // 52, in line with the text.
        p.drawLine(QPointF(52, height() - 0.5), QPointF(width() - 12, height() - 0.5));
    }
};

// Feeds the list ten thousand rows without storing any: what a row shows is worked out from its
// index when it is bound.
class DemoModel : public VirtualListModel {
public:
    int rowCount() const override { return 10000; }
    // The index is ignored, as all rows use the same kind of widget and get their content in
    // bindRow.
    QWidget* createRow(int, QWidget* parent) override { return new DemoRow(parent); }
    // The cast holds because createRow makes nothing but DemoRow. Every value that depends on the
    // index is set again here, the accessible name included, so a widget bound to another row
    // keeps nothing of the old one. The current mark is left to setRowCurrent.
    void bindRow(QWidget* w, int row) override {
        auto* r = static_cast<DemoRow*>(w);
        r->row = row;
        r->setAccessibleName(QStringLiteral("Task number %1").arg(row + 1));
        r->update();
    }
    void setRowCurrent(QWidget* w, bool current) override {
        static_cast<DemoRow*>(w)->current = current;
        w->update();
    }
};

KORVELLA_GALLERY_PAGE(virtual_list, QSize(420, 420), [](gallery::Page& page) {
    auto* model = new DemoModel;
    auto* list = new VirtualListView;
    // Makes the list the model's owner, so both go away together with the canvas.
    model->setParent(list);
    list->setModel(model);
    fillWith(page.canvas, Column{list});
    // Gives the list its real size now and not at the next layout event; scrolling and the visible
    // range below both depend on its height.
    page.canvas->layout()->activate();
    list->scrollTo(2000);
    // Counted from the first visible row after scrolling, so the tinted row is in view: three rows
    // before it take at most 152 of the 420 pixels.
    list->setCurrentRow(list->visibleRange().first + 3);
});

KORVELLA_GALLERY_PAGE(logo, QSize(300, 300), [](gallery::Page& page) {
    class Logo : public QWidget {
    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            QSvgRenderer svg(QString::fromLatin1(logoResourcePath));
            // A square of 256 with 22 on every side fills the 300 by 300 page evenly.
            svg.render(&p, QRectF(22, 22, 256, 256));
        }
    };
    fillWith(page.canvas, Column{new Logo});
});

} // namespace
