/*
 * Shows the dialog that collects a name, an email and an organization, and turns them into a
 * create on the person mutations. The chip keeps its own copy of the active organizations and
 * resolves the dialog's chosen id against it, so the id and what the chip displays can differ.
 * Submitting reads the fields once and hands everything to a free coroutine that holds no pointer
 * to the dialog, since the dialog may be gone before the answer arrives. The result travels back
 * through the close callback, with a person after a create and with none after a cancel.
 */
#include "features/people/person_editor_dialog.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/people/organization_providers.h"
#include "features/people/organization_visuals.h"
#include "features/people/people_dialog_rules.h"
#include "features/people/people_dialogs.h"
#include "features/people/person_mutations.h"
#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/toast_channel.h"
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

const QString kPersonEditorTag = QStringLiteral("[PersonEditorDialog]");
constexpr char32_t kPersonEditorPersonGlyph = 0xE491;
constexpr char32_t kPersonEditorCloseGlyph = 0xE16A;
// sizeHint() and paintEvent() both count with these widths, so a change here reaches measuring and
// painting together. The plain gaps of 8 and 4 are written out in both methods and have to be
// changed in pairs.
constexpr int kPersonChipIcon = 14;
constexpr int kPersonChipClose = 12;
constexpr int kPersonChipMaxLabel = 180;

TextStyle personChipStyle() {
    return TextStyle::make(12, 500);
}

// Takes all it needs by value, so the coroutine frame owns it for the whole wait. A failed create
// throws at the co_await and goes on to whoever awaits this task.
QCoro::Task<std::optional<PeopleEditorCreated>>
createPersonFromEditor(std::shared_ptr<PersonMutations> mutations, CreatePersonRequest request,
                       std::function<void(std::optional<PersonWithOrg>)> close,
                       std::shared_ptr<CreateAttempt> attempt) {
    auto creating = mutations->create(std::move(request), std::move(attempt));
    const PersonWithOrg created = co_await creating;
    // The notifier can be unmounted during the wait. The answer is then none, although the create
    // itself went through.
    if (!mutations->mounted())
        co_return std::nullopt;
    // The view action holds the mutations weakly, so a toast or button that keeps it does not
    // prolong their life. The close action owns the callback and a copy of the person, and can
    // therefore run after this coroutine has ended.
    co_return PeopleEditorCreated{.name = created.name(),
                                  .onView = peopleRouteAction(std::weak_ptr<PersonMutations>(mutations),
                                                              QStringLiteral("/people/") + created.id()),
                                  .close = [close = std::move(close), created] {
                                      if (close)
                                          close(created);
                                  }};
}

} // namespace

// ---- EditorOrganizationChip ------------------------------------------------------------------------------

EditorOrganizationChip::EditorOrganizationChip(ProviderContainer& container, std::function<void()> onTap,
                                               QWidget* parent)
    : PressableControl(std::move(onTap), parent) {
    setObjectName(QStringLiteral("editorOrganizationChip"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Each delivery replaces the cached list and repeats the lookup. An organization that leaves
    // the active list turns the chip back to its placeholder while the id stays stored, and the
    // chip finds it again if it returns.
    m_organizations = watch(container, activeOrganizationsProvider, this, [this](const QList<Organization>& active) {
        m_active = active;
        lookUp();
    });
}

// The id is kept even when nothing matches yet, because the list may arrive later than the id.
void EditorOrganizationChip::setOrganizationId(std::optional<QString> organizationId) {
    m_organizationId = std::move(organizationId);
    lookUp();
}

// Resolves the id by a linear search through the cached list. A missing or empty id skips the
// search, so the chip then shows the placeholder.
void EditorOrganizationChip::lookUp() {
    std::optional<Organization> found;
    if (m_organizationId && !m_organizationId->isEmpty()) {
        for (const Organization& organization : m_active) {
            if (organization.id() == *m_organizationId) {
                found = organization;
                break;
            }
        }
    }
    m_shown = std::move(found);
    setAccessibleName(m_shown ? QStringLiteral("Organization: ") + m_shown->name() : QStringLiteral("Organization"));
    // The label decides the width in sizeHint(), and the fixed size policy makes the layout follow
    // that hint, so a repaint alone would leave the old width.
    updateGeometry();
    update();
}

QString EditorOrganizationChip::label() const {
    return m_shown ? m_shown->name() : QStringLiteral("Organization");
}

QColor EditorOrganizationChip::ink() const {
    return m_shown ? organizationColor(m_shown->color()) : AppColors::of(this).textSecondary;
}

// With an organization whose name measures 50.3, the width is 8 + 14 + 4 + 51 + 8 = 85, plus 4 +
// 12 for the close mark, so 101. A very long name counts as 180, which caps the chip at 230.
QSize EditorOrganizationChip::sizeHint() const {
    const double text =
        std::min<double>(kPersonChipMaxLabel, QFontMetricsF(personChipStyle().font()).horizontalAdvance(label()));
    double w = 8 + kPersonChipIcon + 4 + std::ceil(text) + 8;
    if (m_shown)
        w += 4 + kPersonChipClose;
    return {int(std::ceil(w)), 28};
}

void EditorOrganizationChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = ink();
    const QRectF box(rect());
    // A chosen organization keeps one fill whatever the pointer does. Only the placeholder reacts
    // to it, and pressed wins over hovered.
    if (m_shown) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(color, 0.15));
        p.drawRoundedRect(box, 4, 4);
    } else if (hovered() || pressed()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(color, pressed() ? 0.12 : 0.06));
        p.drawRoundedRect(box, 4, 4);
    }
    const bool rtl = isRightToLeft();
    // Laid out left to right, then mirrored for right-to-left text.
    const auto place = [&](double left, double w) {
        // In a chip 101 wide, the icon at left 8 with width 14 lands at 101 - 8 - 14 = 79 in
        // right-to-left layout.
        return rtl ? QRectF(width() - left - w, 0, w, height()) : QRectF(left, 0, w, height());
    };
    IconPainter::paint(p, place(8, kPersonChipIcon), organizationIcon, kPersonChipIcon, color);
    const double textLeft = 8 + kPersonChipIcon + 4;
    // The reverse of the sum in sizeHint(): 101 - 26 - 8 - 16 leaves the 51 that the name was
    // given there. The clamp to zero below covers a chip narrower than its fixed parts.
    double textWidth = width() - textLeft - 8;
    if (m_shown)
        textWidth -= 4 + kPersonChipClose;
    paintOneLine(p, place(textLeft, std::max(0.0, textWidth)), personChipStyle(), label(), color);
    if (m_shown)
        IconPainter::paint(p, place(width() - 8 - kPersonChipClose, kPersonChipClose), kPersonEditorCloseGlyph,
                           kPersonChipClose, withOpacity(color, 0.7));
    // Painted last so that the fill cannot cover the ring.
    if (keyboardFocus())
        paintFocusRing(p, box, 4);
}

// ---- PersonEditorDialog ----------------------------------------------------------------------------------

PersonEditorDialog::PersonEditorDialog(ProviderContainer& container, std::optional<QString> presetOrganizationId,
                                       std::function<void(std::optional<PersonWithOrg>)> close, QWidget* parent)
    : PeopleEditorDialogBase(container, maxWidth, kPersonEditorTag, parent)
    , m_close(std::move(close)) {
    setObjectName(QStringLiteral("personEditorDialog"));
    setAccessibleName(QStringLiteral("Add person"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(shadowMargin + 20, shadowMargin + 16, shadowMargin + 20, shadowMargin + 16);
    column->setSpacing(0);

    // The callback reads m_email when it runs, not now. The email field is created only a few
    // lines below, so the callback must not be called before that.
    m_name = new PeopleEditorField(
        QStringLiteral("Name"), TextStyle::make(16, 500), nameMaxLength,
        [this] { m_email->setFocus(Qt::TabFocusReason); }, this);
    m_name->setObjectName(QStringLiteral("personEditorName"));
    // Only edits of the name refresh the button; the email is optional and its edits do not.
    connect(m_name, &QLineEdit::textChanged, this, [this] { refreshButton(); });
    column->addWidget(m_name);
    column->addSpacing(4);
    m_email = new PeopleEditorField(
        QStringLiteral("Email (optional)"), TextStyle::make(14, 400), emailMaxLength, [this] { submit(); }, this);
    m_email->setObjectName(QStringLiteral("personEditorEmail"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    column->addWidget(m_email);
    column->addSpacing(12);
    column->addWidget(new PeopleDialogDivider(0.06, this));
    column->addSpacing(12);

    // The chip, the tag and the buttons are created without a parent and handed to the footer
    // below.
    m_chip = new EditorOrganizationChip(container, [this] { pickOrganization(); });
    auto* tag = new PeopleEditorKindTag(kPersonEditorPersonGlyph, QStringLiteral("Person"));
    m_cancel = new PeopleDialogButton(QStringLiteral("Cancel"), &AppColors::textSecondary, [this] { cancel(); });
    m_cancel->setObjectName(QStringLiteral("personEditorCancel"));
    m_add = new PeopleEditorAddButton(QStringLiteral("Add person"), [this] { submit(); });
    m_add->setObjectName(QStringLiteral("personEditorAdd"));
    // Narrow windows put the buttons in a row of their own, so neither the chip nor "Add person" is squeezed.
    m_footer = new PeopleEditorFooter({{m_chip, 0}, {tag, 8}}, {{m_cancel, 0}, {m_add, 8}}, this);
    column->addWidget(m_footer);

    setFocusProxy(m_name);
    // Has to come after the chip exists, because the setter passes the id on to it.
    setOrganizationId(std::move(presetOrganizationId));
    // No text change has been signalled yet, so the button's first state is set by hand.
    refreshButton();
}

// Turns an empty id into none, so m_organizationId is either none or a real text. The picker's ""
// thus ends as none, and the request and the chip see the same value.
void PersonEditorDialog::setOrganizationId(std::optional<QString> organizationId) {
    if (organizationId && organizationId->isEmpty())
        organizationId.reset();
    m_organizationId = std::move(organizationId);
    m_chip->setOrganizationId(m_organizationId);
}

void PersonEditorDialog::pickOrganization() {
    // Without registered dialogs, or without a picker among them, a tap on the chip does nothing.
    const std::shared_ptr<PeopleDialogs> dialogs = m_container.read(peopleDialogsProvider);
    if (!dialogs || !dialogs->organizationPicker)
        return;
    // The picker can answer after the dialog is destroyed, so the callback checks a guarded
    // pointer instead of using this.
    QPointer<PersonEditorDialog> self = this;
    dialogs->organizationPicker(this, m_container, m_organizationId, [self](std::optional<QString> chosen) {
        if (self && chosen)
            self->setOrganizationId(std::move(chosen));
    });
}

// The way out without a person. Calling an empty std::function would throw, hence the check.
void PersonEditorDialog::closeEmpty() {
    if (m_close)
        m_close(std::nullopt);
}

QCoro::Task<std::optional<PeopleEditorCreated>> PersonEditorDialog::startCreate() {
    // The mutations live as long as the container; the dialog may go while the create runs.
    auto mutations = std::static_pointer_cast<PersonMutations>(
        m_container.read(personMutationsProvider.notifier()).shared_from_this());
    // The texts and the organization are read here, before any wait, so later edits do not change
    // the request. The close callback is copied, as closeEmpty() may still need it, and the
    // attempt stays shared with the dialog.
    return createPersonFromEditor(std::move(mutations),
                                  personEditorRequest(m_name->text(), m_email->text(), m_organizationId), m_close,
                                  m_createAttempt);
}

void showPersonEditorDialog(QWidget* context, ProviderContainer& container, std::optional<QString> presetOrganizationId,
                            std::function<void(std::optional<PersonWithOrg>)> onResult) {
    // The factory borrows the container and the preset by reference and moves the preset out. It
    // therefore has to run before this function returns, and only once.
    openPeopleEditor<PersonWithOrg>(
        context,
        [&container, &presetOrganizationId](std::function<void(std::optional<PersonWithOrg>)> close) {
            return new PersonEditorDialog(container, std::move(presetOrganizationId), std::move(close));
        },
        std::move(onResult));
}

} // namespace korvella
