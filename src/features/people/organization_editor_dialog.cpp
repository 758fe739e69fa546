/*
 * Builds a dialog for creating an organization from a name, an optional website, a color and an
 * icon, along with the chip control that its color and icon buttons use. Picker results go through
 * chooseColor and chooseIcon, which keep the dialog's stored choice and its chips in step.
 * Starting a create turns the current field values into a request and hands it to a free
 * coroutine, which owns everything it needs and so does not depend on the dialog surviving. The
 * caller's close callback receives the created organization, or an empty optional when the dialog
 * closes without one.
 */
#include "features/people/organization_editor_dialog.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "features/people/organization_mutations.h"
#include "features/people/organization_visuals.h"
#include "features/people/people_dialog_rules.h"
#include "features/people/people_dialogs.h"
#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/pickers/icon_color_pickers.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"
#include "shared/utils/text_utils.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace korvella {

namespace {

const QString kOrganizationEditorTag = QStringLiteral("[OrganizationEditorDialog]");
constexpr char32_t kOrganizationEditorPaletteGlyph = 0xF24F;
constexpr int kOrganizationChipIcon = 16;

TextStyle organizationChipStyle() {
    return TextStyle::make(12, 500);
}

// A free function rather than a member, so the coroutine frame holds its own copies of the
// request, callback and shared pointers and never touches the dialog after suspending. The result
// carries two follow-ups: one opens the new organization's route, the other reports it to the
// caller.
QCoro::Task<std::optional<PeopleEditorCreated>>
createOrganizationFromEditor(std::shared_ptr<OrganizationMutations> mutations, CreateOrganizationRequest request,
                             std::function<void(std::optional<Organization>)> close,
                             std::shared_ptr<CreateAttempt> attempt) {
    auto creating = mutations->create(std::move(request), std::move(attempt));
    const Organization created = co_await creating;
    // Mounted state can change while the create is suspended, so it is tested only after the
    // await. An unmounted notifier yields an empty result even though the create itself returned
    // an organization.
    if (!mutations->mounted())
        co_return std::nullopt;
    co_return PeopleEditorCreated{.name = created.name(),
                                  .onView = peopleRouteAction(std::weak_ptr<OrganizationMutations>(mutations),
                                                              QStringLiteral("/organizations/") + created.id()),
                                  .close = [close = std::move(close), created] {
                                      // The organization is captured by value because this
                                      // callback can run after the coroutine frame is gone. An
                                      // empty close function is allowed and simply does nothing.
                                      if (close)
                                          close(created);
                                  }};
}

} // namespace

// ---- OrganizationEditorChip ------------------------------------------------------------------------------

OrganizationEditorChip::OrganizationEditorChip(char32_t icon, QString label, std::function<void()> onPressed,
                                               QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_icon(icon)
    , m_label(std::move(label)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Only a repaint is needed: every icon is painted in the same 16-pixel slot, so the size hint
// cannot change.
void OrganizationEditorChip::setIcon(char32_t icon) {
    m_icon = icon;
    update();
}

void OrganizationEditorChip::setLabel(QString label) {
    if (label == m_label)
        return;
    m_label = std::move(label);
    // The size hint depends on the label's width and the size policy is fixed, so the layout must
    // be told to ask again; a repaint alone would leave the chip at its old width.
    updateGeometry();
    update();
}

// An empty optional returns the chip to the theme's secondary text color and removes its permanent
// fill.
void OrganizationEditorChip::setColor(std::optional<QColor> color) {
    m_color = std::move(color);
    update();
}

// Must agree with the offsets in paintEvent. Without a label the width is 8 + 16 + 8 = 32; a label
// 30 pixels wide adds 4 + 30, giving 66. Rounding the text width up keeps a fractional advance
// from being cut short.
QSize OrganizationEditorChip::sizeHint() const {
    double w = 8 + kOrganizationChipIcon + 8;
    if (!m_label.isEmpty())
        w += 4 + std::ceil(QFontMetricsF(organizationChipStyle().font()).horizontalAdvance(m_label));
    return {int(std::ceil(w)), 28};
}

void OrganizationEditorChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = m_color ? *m_color : AppColors::of(this).textSecondary;
    const QRectF box(rect());
    if (m_color || hovered() || pressed()) {
        p.setPen(Qt::NoPen);
        // A chosen color keeps a constant 0.15 tint, whatever the hover or press state. Without
        // one, pressing takes precedence over hovering, 0.12 against 0.06, and an idle chip has no
        // fill.
        p.setBrush(withOpacity(ink, m_color ? 0.15 : (pressed() ? 0.12 : 0.06)));
        p.drawRoundedRect(box, 4, 4);
    }
    const bool rtl = isRightToLeft();
    // Offsets are measured from the leading edge and mirrored for right-to-left layouts. In a
    // 66-pixel chip the icon's left offset of 8 becomes 66 - 8 - 16 = 42.
    const auto place = [&](double left, double w) {
        return rtl ? QRectF(width() - left - w, 0, w, height()) : QRectF(left, 0, w, height());
    };
    IconPainter::paint(p, place(8, kOrganizationChipIcon), m_icon, kOrganizationChipIcon, ink);
    if (!m_label.isEmpty()) {
        const double left = 8 + kOrganizationChipIcon + 4;
        // The label gets what remains after the trailing 8 pixels, clamped at zero so that a chip
        // squeezed below its hint never passes a negative width.
        paintOneLine(p, place(left, std::max(0.0, width() - left - 8)), organizationChipStyle(), m_label, ink);
    }
    if (keyboardFocus())
        paintFocusRing(p, box, 4);
}

// ---- OrganizationEditorDialog ----------------------------------------------------------------------------

OrganizationEditorDialog::OrganizationEditorDialog(ProviderContainer& container,
                                                   std::function<void(std::optional<Organization>)> close,
                                                   QWidget* parent)
    : PeopleEditorDialogBase(container, maxWidth, kOrganizationEditorTag, parent)
    , m_close(std::move(close))
    , m_icon(organizationIcon) {
    setObjectName(QStringLiteral("organizationEditorDialog"));
    setAccessibleName(QStringLiteral("Add organization"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(shadowMargin + 20, shadowMargin + 16, shadowMargin + 20, shadowMargin + 16);
    column->setSpacing(0);

    // The callback reads m_website through the captured dialog when it runs, so it may be written
    // here before that field is created.
    m_name = new PeopleEditorField(
        QStringLiteral("Organization name"), TextStyle::make(16, 600), nameMaxLength,
        [this] { m_website->setFocus(Qt::TabFocusReason); }, this);
    m_name->setObjectName(QStringLiteral("organizationEditorName"));
    connect(m_name, &QLineEdit::textChanged, this, [this] { refreshButton(); });
    column->addWidget(m_name);
    column->addSpacing(4);
    m_website = new PeopleEditorField(
        QStringLiteral("Website (optional)"), TextStyle::make(14, 400), websiteMaxLength, [this] { submit(); }, this);
    m_website->setObjectName(QStringLiteral("organizationEditorWebsite"));
    m_website->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    column->addWidget(m_website);
    column->addSpacing(12);
    column->addWidget(new PeopleDialogDivider(0.06, this));
    column->addSpacing(12);

    m_colorChip =
        new OrganizationEditorChip(kOrganizationEditorPaletteGlyph, QStringLiteral("Color"), [this] { pickColor(); });
    m_colorChip->setObjectName(QStringLiteral("organizationEditorColor"));
    m_colorChip->setAccessibleName(QStringLiteral("Color"));
    m_iconChip = new OrganizationEditorChip(m_icon, QStringLiteral("Icon"), [this] { pickIcon(); });
    m_iconChip->setObjectName(QStringLiteral("organizationEditorIcon"));
    m_iconChip->setAccessibleName(QStringLiteral("Icon"));
    // The tag uses the default organization icon, not m_icon, so it keeps marking the kind of
    // record when another icon is chosen.
    auto* tag = new PeopleEditorKindTag(organizationIcon, QStringLiteral("Organization"));

    m_cancel = new PeopleDialogButton(QStringLiteral("Cancel"), &AppColors::textSecondary, [this] { cancel(); });
    m_cancel->setObjectName(QStringLiteral("organizationEditorCancel"));
    m_add = new PeopleEditorAddButton(QStringLiteral("Add organization"), [this] { submit(); });
    m_add->setObjectName(QStringLiteral("organizationEditorAdd"));
    m_footer = new PeopleEditorFooter({{m_colorChip, 0}, {m_iconChip, 4}, {tag, 8}}, {{m_cancel, 0}, {m_add, 8}}, this);
    column->addWidget(m_footer);

    setFocusProxy(m_name);
    // Sets the button's initial state explicitly, since the textChanged connection only reacts to
    // later edits. It comes last, once the fields and the button exist.
    refreshButton();
}

// A chosen color tints both chips and drops the color chip's text, leaving a 32-pixel icon-only
// chip. Passing no color restores the "Color" label and the default ink. The accessible name is
// set separately, so it stays in place when the visible label goes.
void OrganizationEditorDialog::chooseColor(std::optional<QColor> color) {
    m_color = std::move(color);
    m_colorChip->setColor(m_color);
    m_colorChip->setLabel(m_color ? QString() : QStringLiteral("Color"));
    m_iconChip->setColor(m_color);
}

void OrganizationEditorDialog::chooseIcon(char32_t icon) {
    m_icon = icon;
    m_iconChip->setIcon(icon);
}

void OrganizationEditorDialog::pickColor() {
    QPointer<OrganizationEditorDialog> self = this;
    showColorPickerDialog(this, m_color, [self](std::optional<ColorPickerResult> result) {
        // The picker can answer after the dialog was destroyed or is no longer shown, hence the
        // guarded pointer and the shown check. An empty result leaves the current color alone.
        if (self && self->isShown() && result)
            self->chooseColor(result->color);
    });
}

void OrganizationEditorDialog::pickIcon() {
    QPointer<OrganizationEditorDialog> self = this;
    // The current color is passed along with the icon, while the answer changes the icon only. The
    // same guards apply as in pickColor.
    showIconPickerDialog(this, m_color, m_icon, [self](std::optional<char32_t> icon) {
        if (self && self->isShown() && icon)
            self->chooseIcon(*icon);
    });
}

void OrganizationEditorDialog::closeEmpty() {
    if (m_close)
        m_close(std::nullopt);
}

QCoro::Task<std::optional<PeopleEditorCreated>> OrganizationEditorDialog::startCreate() {
    // The mutations live as long as the container; the dialog may go while the create runs.
    auto mutations = std::static_pointer_cast<OrganizationMutations>(
        m_container.read(organizationMutationsProvider.notifier()).shared_from_this());
    // The fields, color and icon are read here, before the coroutine starts, so edits made while
    // it runs do not alter the request. The close callback is copied, leaving the dialog's own one
    // usable.
    return createOrganizationFromEditor(std::move(mutations),
                                        organizationEditorRequest(m_name->text(), m_website->text(), m_color, m_icon),
                                        m_close, m_createAttempt);
}

void showOrganizationEditorDialog(QWidget* context, ProviderContainer& container,
                                  std::function<void(std::optional<Organization>)> onResult) {
    // The factory captures the container by reference, and the dialog it builds goes on to use it,
    // so the container must outlive both.
    openPeopleEditor<Organization>(
        context,
        [&container](std::function<void(std::optional<Organization>)> close) {
            return new OrganizationEditorDialog(container, std::move(close));
        },
        std::move(onResult));
}

} // namespace korvella
