/*
 * Builds the popup menus that set the block style and the text or highlight colour, and applies
 * the choice to the editor state. A menu saves the selection and holds the editor's focus when
 * constructed, then goes up as an undecorated popup that paints its own card. Mouse and keyboard
 * meet in the same clicked signal, because handleKey clicks the hot item. A choice first takes the
 * saved selection, which also releases the hold, then runs the formatting command and closes the
 * overlay last. The selection can be taken just once, so a second choice changes nothing.
 */
#include "features/editor/toolbar/formatting_style_menus.h"

#include "features/editor/engine/editor_formatting.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/shadow/shadow_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace korvella {

namespace {

constexpr char32_t kStyleMenuCheckGlyph = 0xE156;
constexpr char32_t kStyleMenuRemoveColorGlyph = 0xE2B0;
// Room around a menu's card for its shadow.
constexpr int kStyleMenuShadowMargin = 8;

// An item is hot under the mouse or when setHot has set its "hot" property, so two items can be
// lit at once.
bool styleMenuItemHot(const QAbstractButton* item) {
    return item->underMouse() || item->property("hot").toBool();
}

void styleMenuPaintHover(QPainter& p, const QAbstractButton* item, qreal radius) {
    if (!styleMenuItemHot(item))
        return;
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(AppColors::of(item).textPrimary, item->isDown() ? 0.08 : 0.04));
    p.drawRoundedRect(QRectF(item->rect()), radius, radius);
}

// One 48-high row of the text style menu.
class TextStyleMenuItem final : public QAbstractButton {
public:
    TextStyleMenuItem(const QString& label, bool current, QWidget* parent)
        : QAbstractButton(parent)
        , m_current(current) {
        setText(label);
        setAccessibleName(label);
        setCheckable(true);
        setChecked(current);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(48);
        setMinimumWidth(168);
        // Makes Qt repaint the row when the mouse enters or leaves, which the underMouse() test in
        // paintEvent relies on.
        setAttribute(Qt::WA_Hover);
    }

protected:
    // A click would toggle a checkable button; doing nothing here keeps the checked state equal to
    // m_current.
    void nextCheckState() override {}
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        styleMenuPaintHover(p, this, 6);
        const AppColors& colors = AppColors::of(this);
        const QRectF check(12, (height() - 16) / 2.0, 16, 16);
        if (m_current)
            IconPainter::paint(p, check, kStyleMenuCheckGlyph, 16, accentColor);
        p.setFont(TextStyle::make(14, m_current ? 600 : 400).font());
        p.setPen(m_current ? accentColor : colors.textPrimary);
        // The check's 16 px stay reserved on rows without it, so labels line up: text starts at 28
        // + 8 = 36 and ends 12 px before the right edge.
        p.drawText(QRectF(check.right() + 8, 0, width() - check.right() - 20, height()),
                   Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    bool m_current;
};

// The colour menu's first row: "Remove color" or "Remove highlight".
class ColorMenuRemoveItem final : public QAbstractButton {
public:
    ColorMenuRemoveItem(const QString& label, QWidget* parent)
        : QAbstractButton(parent) {
        setText(label);
        setAccessibleName(label);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(48);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        styleMenuPaintHover(p, this, 6);
        const AppColors& colors = AppColors::of(this);
        const QRectF icon(8, (height() - 20) / 2.0, 20, 20);
        IconPainter::paint(p, icon, kStyleMenuRemoveColorGlyph, 20, colors.textSecondary);
        p.setFont(TextStyle::make(14, 400).font());
        p.setPen(colors.textPrimary);
        p.drawText(QRectF(icon.right() + 12, 0, width() - icon.right() - 12, height()),
                   Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

// A 28 px swatch with its letter "A".
class ColorMenuSwatch final : public QAbstractButton {
public:
    ColorMenuSwatch(std::uint32_t rgb, ColorMenuKind kind, QWidget* parent)
        : QAbstractButton(parent)
        , m_color(QColor::fromRgb(QRgb(0xFF000000u | rgb)))
        , m_kind(kind) {
        setFixedSize(28, 28);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(m_color.name(QColor::HexRgb).toUpper());
        setToolTip(accessibleName());
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        const bool text = m_kind == ColorMenuKind::text;
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(styleMenuItemHot(this) ? colors.borderStrong : colors.border, styleMenuItemHot(this) ? 2 : 1));
        p.setBrush(text ? colors.surfaceRaised : m_color);
        p.drawRoundedRect(box, 6, 6);
        p.setFont(TextStyle::make(13, 700).font());
        // On a highlight swatch the letter has a fixed dark colour, since the fill behind it does
        // not change with the theme.
        p.setPen(text ? m_color : QColor(0x1C, 0x1A, 0x19));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("A"));
    }

private:
    QColor m_color;
    ColorMenuKind m_kind;
};

Overlay* styleMenuShow(QWidget* button, FormattingMenuBase* menu) {
    OverlayHost* host = OverlayHost::of(button);
    // Measured from the button's top edge, then moved back by the shadow margin so that the card,
    // not the widget, lands there. A button at (100, 50) gives (92, 82), and the card is drawn at
    // (100, 90).
    const QPoint at =
        button->mapTo(host->window(), QPoint(0, 40)) - QPoint(kStyleMenuShadowMargin, kStyleMenuShadowMargin);
    OverlayOptions options = OverlayHost::popupDefaults();
    options.takesFocus = false;
    options.decorated = false;
    // Keeps the menu inside the bounds. The inner std::max matters when the menu is larger than
    // the bounds: std::clamp needs an upper limit no lower than the lower one, and the menu then
    // sits at the left or top edge.
    options.place = [at](QSize preferred, QRect bounds) {
        QRect r(at, preferred);
        r.moveLeft(std::clamp(r.left(), bounds.left(), std::max(bounds.left(), bounds.right() - r.width())));
        r.moveTop(std::clamp(r.top(), bounds.top(), std::max(bounds.top(), bounds.bottom() - r.height())));
        return r;
    };
    Overlay* overlay = host->showPopup(menu, at, options);
    // Without this, finish() has no overlay to close and the menu would stay up after a choice.
    menu->setOverlay(overlay);
    return overlay;
}

} // namespace

// ---- FormattingMenuBase -----------------------------------------------------------------------------------

FormattingMenuBase::FormattingMenuBase(EditorState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(&state)
    , m_saved(state.selection()) {
    // Paired with the releaseFocus() in takeSelection(), which each way of ending the menu goes
    // through.
    state.holdFocus();
    setFocusPolicy(Qt::NoFocus);
}

// Covers a menu destroyed without a choice or cancel; after either of those the call does nothing.
FormattingMenuBase::~FormattingMenuBase() {
    takeSelection();
}

// The outer optional is empty when the selection was already taken; the inner one is empty when
// the editor had no selection as the menu opened. Callers must test the outer one before using the
// inner.
std::optional<std::optional<EditorSelection>> FormattingMenuBase::takeSelection() {
    if (!m_open)
        return std::nullopt;
    // Cleared before the release, so a call that comes back in from releaseFocus() gets nothing
    // and cannot release twice.
    m_open = false;
    if (m_state)
        m_state->releaseFocus();
    std::optional<EditorSelection> saved = std::move(m_saved);
    // A moved-from optional still holds a value, so the reset is what makes savedSelection()
    // empty.
    m_saved.reset();
    return saved;
}

void FormattingMenuBase::cancel() {
    takeSelection();
    finish();
}

void FormattingMenuBase::finish() {
    if (m_overlay && m_overlay->isOpen())
        m_overlay->close();
}

void FormattingMenuBase::addItem(QAbstractButton* item) {
    m_items << item;
}

void FormattingMenuBase::setHot(int index) {
    for (int i = 0; i < m_items.size(); ++i) {
        // A changed dynamic property does not repaint a widget, hence the update() that follows.
        m_items[i]->setProperty("hot", i == index);
        m_items[i]->update();
    }
    m_hot = index;
}

// Returns true when the key was used. Up and Down step by one item just as Left and Right do, also
// among the swatches, in the order of the addItem calls.
bool FormattingMenuBase::handleKey(QKeyEvent* event) {
    if (m_items.isEmpty())
        return false;
    const int count = int(m_items.size());
    switch (event->key()) {
    case Qt::Key_Escape:
        cancel();
        return true;
    case Qt::Key_Down:
    case Qt::Key_Right:
        // Wraps at both ends: with four items, Down goes from 3 to 0, and Up goes to 3 from 0 or
        // from no hot item (-1).
        setHot(m_hot < 0 ? 0 : (m_hot + 1) % count);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Left:
        setHot(m_hot <= 0 ? count - 1 : m_hot - 1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter with nothing hot is left to the caller, and the menu stays open.
        if (m_hot < 0)
            return false;
        m_items[m_hot]->click();
        return true;
    default:
        return false;
    }
}

void FormattingMenuBase::paintEvent(QPaintEvent*) {
    const AppColors& colors = AppColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(kStyleMenuShadowMargin, kStyleMenuShadowMargin, -kStyleMenuShadowMargin,
                                                -kStyleMenuShadowMargin);
    // Painted before the card, which then covers the part of the shadow beneath it.
    ShadowPainter::paint(p, card, cornerRadius(), colors.cardShadow);
    p.setPen(QPen(colors.border, 1));
    p.setBrush(colors.surfaceRaised);
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius(), cornerRadius());
}

// ---- TextStyleMenu ----------------------------------------------------------------------------------------

TextStyleMenu::TextStyleMenu(EditorState& state, QWidget* parent)
    : FormattingMenuBase(state, parent) {
    setAccessibleName(QStringLiteral("Text style"));
    const BlockNode* start = formatting::startBlock(state);
    const bool heading = start && start->type == QLatin1String(BlockType::heading);
    const auto level = formatting::startHeadingLevel(state);
    // No start block, a block that is not a heading, or a heading without a level gives 0; levels
    // 1 to 3 give themselves; a level 4 heading gives none.
    m_checked = !heading || !level ? std::optional<int>(0) : (*level >= 1 && *level <= 3 ? level : std::nullopt);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kStyleMenuShadowMargin + 4, kStyleMenuShadowMargin + 4, kStyleMenuShadowMargin + 4,
                               kStyleMenuShadowMargin + 4);
    column->setSpacing(0);
    const QString labels[] = {QStringLiteral("Normal"), QStringLiteral("Heading 1"), QStringLiteral("Heading 2"),
                              QStringLiteral("Heading 3")};
    for (int i = 0; i < 4; ++i) {
        // The index doubles as the heading level, so the labels must stay in this order. An empty
        // m_checked equals no index, which leaves all rows unchecked.
        auto* item = new TextStyleMenuItem(labels[i], m_checked == i, this);
        connect(item, &QAbstractButton::clicked, this, [this, i] { choose(i); });
        column->addWidget(item);
        addItem(item);
    }
}

void TextStyleMenu::choose(int level) {
    const auto saved = takeSelection();
    // Level 0 is passed on as no heading level, and 2 as heading level 2. The saved selection goes
    // along even when it is empty.
    if (saved && m_state)
        formatting::applyHeadingLevel(*m_state, *saved, level == 0 ? std::nullopt : std::optional<int>(level));
    finish();
}

// ---- ColorMenu --------------------------------------------------------------------------------------------

ColorMenu::ColorMenu(EditorState& state, ColorMenuKind kind, QWidget* parent)
    : FormattingMenuBase(state, parent)
    , m_kind(kind) {
    const bool text = kind == ColorMenuKind::text;
    setAccessibleName(text ? QStringLiteral("Text color") : QStringLiteral("Highlight"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kStyleMenuShadowMargin + 8, kStyleMenuShadowMargin + 4, kStyleMenuShadowMargin + 8,
                               kStyleMenuShadowMargin + 12);
    column->setSpacing(0);
    auto* remove =
        new ColorMenuRemoveItem(text ? QStringLiteral("Remove color") : QStringLiteral("Remove highlight"), this);
    connect(remove, &QAbstractButton::clicked, this, [this] { choose(std::nullopt); });
    column->addWidget(remove);
    addItem(remove);
    column->addSpacing(16);
    auto* swatches = new QWidget(this);
    // Six 28 px swatches and five 6 px gaps take 198 px, so a row fits.
    swatches->setFixedWidth(200);
    auto* grid = new QGridLayout(swatches);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    const auto& colors = text ? formatting::textColorSwatches : formatting::highlightSwatches;
    for (int i = 0; i < int(colors.size()); ++i) {
        auto* swatch = new ColorMenuSwatch(colors[std::size_t(i)], kind, swatches);
        const std::uint32_t rgb = colors[std::size_t(i)];
        connect(swatch, &QAbstractButton::clicked, this, [this, rgb] { choose(rgb); });
        // Fills row by row: index 7 goes to row 1, column 1. The remove item is first in the key
        // order, so that swatch is item 8.
        grid->addWidget(swatch, i / 6, i % 6);
        addItem(swatch);
    }
    column->addWidget(swatches);
}

void ColorMenu::choose(std::optional<std::uint32_t> rgb) {
    const auto saved = takeSelection();
    if (saved && m_state) {
        // If no selection was saved, the editor's current one is used instead, unlike in
        // TextStyleMenu::choose.
        const std::optional<EditorSelection> selection = *saved ? *saved : m_state->selection();
        const char* key = m_kind == ColorMenuKind::text ? formatting::fontColorKey : formatting::backgroundColorKey;
        // Sets the alpha byte to opaque, so 0x112233 becomes 0xFF112233; the remove item passes no
        // colour.
        formatting::applyColor(*m_state, selection, key,
                               rgb ? std::optional<std::uint32_t>(0xFF000000u | *rgb) : std::nullopt);
    }
    finish();
}

TextStyleMenu* showTextStyleMenu(QWidget* button, EditorState& state) {
    // The constructor saves the selection and takes the focus hold, so this has to come before the
    // popup is shown.
    auto* menu = new TextStyleMenu(state);
    styleMenuShow(button, menu);
    return menu;
}

ColorMenu* showColorMenu(QWidget* button, EditorState& state, ColorMenuKind kind) {
    auto* menu = new ColorMenu(state, kind);
    styleMenuShow(button, menu);
    return menu;
}

} // namespace korvella
