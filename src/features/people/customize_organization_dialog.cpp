/*
 * Lets the user pick a colour and an icon for an organization and sends both as one update. The
 * dialog keeps the working choice in m_choice: a tile press goes through chooseColor() or
 * chooseIcon() to refresh(), which marks the tiles again and repaints the preview from that
 * choice. Save and Cancel only call the done callback and neither close nor send anything
 * themselves. The opener at the end supplies that callback, closes the overlay in it and sends the
 * request once the overlay reports that it has finished.
 */
#include "features/people/customize_organization_dialog.h"

#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "features/people/organization_mutations.h"
#include "features/people/organization_visuals.h"
#include "features/people/people_dialog_parts.h"
#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/layout/wrap_layout.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/shadow/shadow_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/text_painting.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace korvella {

namespace {

constexpr char32_t kCustomizeCheckGlyph = 0xE156;
constexpr int kCustomizeTileSide = 36;
// Room around each square for its glow; the squares stand 8 apart.
constexpr int kCustomizeTileInset = 4;
constexpr int kCustomizePadding = 24;

TextStyle customizeSectionStyle() {
    return TextStyle::make(11, 600, 1.2);
}

// The 80 by 80 preview: the working colour at 20 % with the icon or the initials in the colour.
class CustomizeOrganizationPreview : public QWidget {
public:
    // The dialog is both the parent and the source of the painted values. It is only read while
    // painting, because the constructor runs when the dialog itself is still being built.
    CustomizeOrganizationPreview(const CustomizeOrganizationDialog* dialog, QWidget* parent)
        : QWidget(parent)
        , m_dialog(dialog) {
        setFixedSize(80, 80);
        setAccessibleName(QStringLiteral("Preview"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Read afresh at each paint, so refresh() needs no more than an update() call to show a
        // new choice.
        const QColor color = m_dialog->choice().color;
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(color, 0.2));
        p.drawRoundedRect(QRectF(rect()), 16, 16);
        if (const std::optional<char32_t> icon = m_dialog->previewIcon()) {
            IconPainter::paint(p, QRectF(rect()), *icon, 40, color);
            return;
        }
        p.setFont(TextStyle::make(28, 600).font());
        p.setPen(color);
        p.drawText(rect(), Qt::AlignCenter, m_dialog->initials());
    }

private:
    const CustomizeOrganizationDialog* m_dialog;
};

// A grid of tiles wrapping at the content width.
QWidget* customizeTileGrid(const QList<CustomizeOrganizationTile*>& tiles, QWidget* parent) {
    auto* grid = new QWidget(parent);
    // No spacing between tiles: the inset of 4 on each side already puts two neighbouring squares
    // 8 apart.
    auto* layout = new WrapLayout(grid, 0);
    for (CustomizeOrganizationTile* tile : tiles)
        layout->addWidget(tile);
    // The grid is wider than the content by one inset per side: 320 + 8 = 328. Tiles are 44 wide,
    // so seven take 308 and an eighth would need 352 and wraps.
    const int width = CustomizeOrganizationDialog::contentWidth + 2 * kCustomizeTileInset;
    // Done after the tiles are added, since the height for a width depends on how many rows they
    // fill.
    grid->setFixedSize(width, layout->heightForWidth(width));
    return grid;
}

} // namespace

// ---- CustomizeOrganizationTile ---------------------------------------------------------------------------

CustomizeOrganizationTile::CustomizeOrganizationTile(Kind kind, QColor swatch, char32_t icon, QString initial,
                                                     std::function<void()> onPressed, QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_kind(kind)
    , m_swatch(std::move(swatch))
    , m_icon(icon)
    , m_initial(std::move(initial)) {
    // 36 + 2 * 4 = 44 on each side. The fixed size prevails in a layout over the 36 by 36 that
    // sizeHint() answers, which is the square alone.
    setFixedSize(kCustomizeTileSide + 2 * kCustomizeTileInset, kCustomizeTileSide + 2 * kCustomizeTileInset);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    if (kind == Kind::swatch)
        setAccessibleName(colorToHex(m_swatch));
    else if (kind == Kind::noIcon)
        setAccessibleName(QStringLiteral("No icon"));
    else
        setAccessibleName(QStringLiteral("Icon ") + QString::number(quint32(m_icon)));
}

void CustomizeOrganizationTile::setMarked(bool marked) {
    // refresh() calls this for each tile on every choice, so only the tiles whose mark changes ask
    // for a repaint here.
    if (marked == m_marked)
        return;
    m_marked = marked;
    update();
}

void CustomizeOrganizationTile::setWorkingColor(QColor color) {
    m_working = std::move(color);
    update();
}

void CustomizeOrganizationTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF square(kCustomizeTileInset, kCustomizeTileInset, kCustomizeTileSide, kCustomizeTileSide);
    if (m_kind == Kind::swatch) {
        // Painted before the swatch, which then covers the middle of the glow and leaves only what
        // shows around the square.
        if (m_marked)
            ShadowPainter::paint(p, square, 8, {BoxShadow{withOpacity(m_swatch, 0.4), QPointF(0, 0), 8, 0}});
        p.setPen(Qt::NoPen);
        p.setBrush(m_swatch);
        p.drawRoundedRect(square, 8, 8);
        if (m_marked) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(colors.textPrimary, 2));
            // A pen is centred on its path, so a ring 2 wide is drawn 1 further in to keep its
            // outer edge on the square. The corner radius shrinks with it, from 8 to 7.
            p.drawRoundedRect(square.adjusted(1, 1, -1, -1), 7, 7);
            IconPainter::paint(p, square, kCustomizeCheckGlyph, 18, Qt::white);
        }
    } else {
        const QColor ink = m_marked ? m_working : colors.textSecondary;
        p.setPen(m_marked ? QPen(m_working, 2) : QPen(withOpacity(colors.textPrimary, 0.08), 1));
        p.setBrush(m_marked ? withOpacity(m_working, 0.3) : colors.surfaceSunken);
        // Half the pen width, for the same reason: a marked tile has a pen of 2 and moves in by 1
        // (radius 7), an unmarked one has a pen of 1 and moves in by 0.5 (radius 7.5).
        const qreal in = m_marked ? 1 : 0.5;
        p.drawRoundedRect(square.adjusted(in, in, -in, -in), 8 - in, 8 - in);
        if (m_kind == Kind::noIcon) {
            p.setFont(TextStyle::make(14, 600).font());
            p.setPen(ink);
            p.drawText(square, Qt::AlignCenter, m_initial);
        } else {
            IconPainter::paint(p, square, m_icon, 18, ink);
        }
    }
    // The ring's rectangle lies 2 outside the square, from 2 to 42 in a widget 44 wide, so it fits
    // into the inset. Its radius of 10 is the square's 8 plus those 2.
    if (keyboardFocus())
        paintFocusRing(p, square.adjusted(-2, -2, 2, 2), 10);
}

// ---- CustomizeOrganizationDialog -------------------------------------------------------------------------

CustomizeOrganizationDialog::CustomizeOrganizationDialog(
    const Organization& organization, std::function<void(std::optional<CustomizeOrganizationChoice>)> done,
    QWidget* parent)
    : QWidget(parent)
    , m_choice(customizeOrganizationStart(organization))
    , m_initials(organizationInitials(organization.name()))
    , m_done(std::move(done)) {
    setObjectName(QStringLiteral("customizeOrganizationDialog"));
    setAccessibleName(QStringLiteral("Customize Organization"));
    auto* column = new QVBoxLayout(this);
    // The side margins give up the 4 that the grids carry themselves: 20 + 328 + 20 = 368, the
    // same width that sizeHint() answers.
    column->setContentsMargins(kCustomizePadding - kCustomizeTileInset, kCustomizePadding,
                               kCustomizePadding - kCustomizeTileInset, 16);
    column->setSpacing(0);
    // Texts line up with the squares, not with the room around them.
    const auto addInset = [column](QWidget* text) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(kCustomizeTileInset, 0, kCustomizeTileInset, 0);
        row->addWidget(text);
        column->addLayout(row);
    };

    addInset(new PeopleDialogText(QStringLiteral("Customize Organization"), TextStyle::make(22, 500),
                                  &AppColors::textPrimary, this));
    column->addSpacing(20);
    m_preview = new CustomizeOrganizationPreview(this, this);
    column->addWidget(m_preview, 0, Qt::AlignHCenter);
    column->addSpacing(24);

    addInset(new PeopleDialogText(QStringLiteral("COLOR"), customizeSectionStyle(), &AppColors::textSecondary, this));
    // The tiles' own inset of 4 completes the distance of 12 between the label and the squares.
    column->addSpacing(12 - kCustomizeTileInset);
    for (const QColor& color : organizationColorPalette()) {
        // Made without a parent: adding the tile to the grid's layout in customizeTileGrid() gives
        // it one. The callback holds its own copy of the colour, as the loop variable is gone when
        // the tile is pressed.
        auto* swatch = new CustomizeOrganizationTile(CustomizeOrganizationTile::Kind::swatch, color, 0, QString(),
                                                     [this, color] { chooseColor(color); });
        m_swatches.append(swatch);
    }
    column->addWidget(customizeTileGrid(m_swatches, this));
    column->addSpacing(20 - 2 * kCustomizeTileInset);

    addInset(new PeopleDialogText(QStringLiteral("ICON"), customizeSectionStyle(), &AppColors::textSecondary, this));
    column->addSpacing(12 - kCustomizeTileInset);
    // This tile must stay at index 0, where refresh() expects it. The initial is one character,
    // which takes two code units when it starts with a high surrogate; cutting after one would
    // leave half a character. at(0) needs m_initials to hold at least one code unit.
    m_iconTiles.append(new CustomizeOrganizationTile(CustomizeOrganizationTile::Kind::noIcon, QColor(), 0,
                                                     m_initials.left(m_initials.at(0).isHighSurrogate() ? 2 : 1),
                                                     [this] { chooseIcon(std::nullopt); }));
    // Tiles follow the table's order, so row i becomes tile i + 1. refresh() relies on that to
    // find a tile's row again.
    for (const OrganizationIconChoice& row : organizationIconTable()) {
        const QString text = customizeIconTileText(row);
        m_iconTiles.append(new CustomizeOrganizationTile(CustomizeOrganizationTile::Kind::icon, QColor(), row.icon,
                                                         QString(), [this, text] { chooseIcon(text); }));
    }
    column->addWidget(customizeTileGrid(m_iconTiles, this));
    column->addSpacing(20 - kCustomizeTileInset);

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    actions->addStretch(1);
    m_cancel = new PeopleDialogButton(
        QStringLiteral("Cancel"), &AppColors::textSecondary, [this] { cancel(); }, this);
    m_cancel->setObjectName(QStringLiteral("customizeOrganizationCancel"));
    m_save = new PeopleDialogButton(
        QStringLiteral("Save"), accentColor, [this] { save(); }, this);
    m_save->setObjectName(QStringLiteral("customizeOrganizationSave"));
    actions->addWidget(m_cancel);
    actions->addWidget(m_save);
    column->addLayout(actions);
    // Comes last because it walks both tile lists and uses m_preview; it marks the tiles that
    // match the starting choice.
    refresh();
}

std::optional<char32_t> CustomizeOrganizationDialog::previewIcon() const {
    if (!m_choice.icon)
        return std::nullopt;
    return customizePreviewIcon(m_choice.icon);
}

void CustomizeOrganizationDialog::chooseColor(const QColor& color) {
    m_choice.color = color;
    refresh();
}

void CustomizeOrganizationDialog::chooseIcon(std::optional<QString> icon) {
    m_choice.icon = std::move(icon);
    refresh();
}

void CustomizeOrganizationDialog::refresh() {
    // rgba() compares 8 bits per channel, so two colours that were built differently but look the
    // same still match. A colour outside the palette leaves every swatch unmarked.
    for (CustomizeOrganizationTile* swatch : m_swatches)
        swatch->setMarked(swatch->swatchColor().rgba() == m_choice.color.rgba());
    const auto table = organizationIconTable();
    for (int i = 0; i < m_iconTiles.size(); ++i) {
        CustomizeOrganizationTile* tile = m_iconTiles[i];
        tile->setWorkingColor(m_choice.color);
        // Tile 0 is marked when no icon is chosen; tile 1 is checked against table[0], tile 2
        // against table[1], and so on.
        tile->setMarked(i == 0 ? !m_choice.icon : customizeIconTileMarked(table[std::size_t(i - 1)], m_choice.icon));
    }
    m_preview->update();
}

void CustomizeOrganizationDialog::save() {
    // Hands out a copy of the working choice. The dialog stays open unless the callback closes it,
    // so a second press would call the callback again.
    if (m_done)
        m_done(m_choice);
}

void CustomizeOrganizationDialog::cancel() {
    if (m_done)
        m_done(std::nullopt);
}

QSize CustomizeOrganizationDialog::sizeHint() const {
    return {contentWidth + 2 * kCustomizePadding, layout()->sizeHint().height()};
}

// ---- openCustomizeOrganizationDialog ---------------------------------------------------------------------

namespace {

QCoro::Task<> sendCustomizedOrganization(std::shared_ptr<OrganizationMutations> mutations, QString id,
                                         UpdateOrganizationRequest request) {
    // The mutations and the request are parameters by value, so the coroutine keeps them alive
    // while it waits. The answer is dropped; a failure passes on to the caller's error toast.
    auto updating = mutations->update(std::move(id), std::move(request));
    co_await updating;
}

} // namespace

void openCustomizeOrganizationDialog(QWidget* context, ProviderContainer& container, Organization organization) {
    if (!context)
        return;
    // The dialog's callback has to be made before the overlay exists, so it gets a shared holder
    // that is filled once the dialog is shown.
    auto overlay = std::make_shared<QPointer<Overlay>>();
    // Carries the choice from the dialog's callback to the finished handler. It stays empty on
    // Cancel and on dismissal.
    auto chosen = std::make_shared<std::optional<CustomizeOrganizationChoice>>();
    auto* dialog =
        new CustomizeOrganizationDialog(organization, [overlay, chosen](std::optional<CustomizeOrganizationChoice> c) {
            // Ignores an answer that comes before the overlay is set or after it has closed, so a
            // repeated press cannot replace the choice. Cancel closes with true as well; only the
            // empty choice tells it from Save.
            if (!*overlay || !(*overlay)->isOpen())
                return;
            *chosen = std::move(c);
            (*overlay)->close(QVariant(true));
        });
    *overlay = showPeopleDialog(context, dialog, true);
    if (!*overlay)
        return;
    auto mutations = std::static_pointer_cast<OrganizationMutations>(
        container.read(organizationMutationsProvider.notifier()).shared_from_this());
    QPointer<QWidget> view = context;
    // With `context` as the receiver the connection ends when that widget is destroyed, and
    // nothing is sent then.
    QObject::connect(*overlay, &Overlay::finished, context,
                     [view, chosen, mutations, id = organization.id()](const QVariant&, bool dismissed) {
                         // Nothing is sent after a dismissal, after Cancel (no choice) or when the
                         // mutations are no longer mounted.
                         if (dismissed || !*chosen || !mutations->mounted())
                             return;
                         const UpdateOrganizationRequest request = customizeOrganizationRequest(**chosen);
                         std::function<QCoro::Task<>()> send = [mutations, id, request] {
                             return sendCustomizedOrganization(mutations, id, request);
                         };
                         detach(runWithErrorToast(view, std::move(send)), QStringLiteral("[CustomizeOrganization]"));
                     });
}

} // namespace korvella
