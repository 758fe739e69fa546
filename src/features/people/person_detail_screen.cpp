/*
 * Builds the page where one person is shown and edited in place. The page widget watches the
 * people list and, for a person found there, creates an editing screen or hands the newer copy to
 * the one already shown. The screen keeps two things apart: m_person, the stored record behind the
 * avatar, the organization line and the copy action, and m_form, the texts shown in the fields.
 * Typing goes to the base class through edited(), and overrides here turn the form into calls on
 * the mutations notifier. The free coroutines that await those calls own copies of their
 * arguments, so they touch no widget while suspended.
 */
#include "features/people/person_detail_screen.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "core/time/device_timezone.h"
#include "features/connections/aliases_editor.h"
#include "features/connections/connections_section.h"
#include "features/connections/creation_date_link.h"
#include "features/favorites/favorite_toggle_button.h"
#include "features/graph/graph_focus_route.h"
#include "features/people/organization_providers.h"
#include "features/people/organization_visuals.h"
#include "features/people/people_detail_parts.h"
#include "features/people/people_dialogs.h"
#include "features/people/people_notes_field.h"
#include "features/people/people_providers.h"
#include "features/people/person_avatar.h"
#include "features/people/person_mutations.h"
#include "features/tasks/task_link_refresh.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/frames/detail_page_layout.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/components/page_states/error_state_view.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/platform_clipboard.h"
#include "shared/utils/text_painting.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kPersonEmailGlyph = 0xE0BE;
constexpr char32_t kPersonPhoneGlyph = 0xE0CD;
constexpr char32_t kPersonRoleGlyph = 0xE6F2;
constexpr char32_t kPersonCopyGlyph = 0xF66C;
constexpr char32_t kPersonChevronGlyph = 0xE246;
constexpr char32_t kPersonNotFoundGlyph = 0xE497;
const QString kPersonDetailTag = QStringLiteral("PersonDetailScreen");
// The screen's top bar, its base class options and the page all take their fallback route from
// here, so the three stay the same.
const QString kPersonDetailFallback = QStringLiteral("/people");

// The result shares ownership of the notifier, so a task holding it keeps the notifier alive
// across a suspension, even if the container lets go of it meanwhile.
std::shared_ptr<PersonMutations> personDetailMutations(ProviderContainer& container) {
    return std::static_pointer_cast<PersonMutations>(
        container.read(personMutationsProvider.notifier()).shared_from_this());
}

// The parameters are taken by value because a coroutine keeps them in its own frame; references
// could dangle once the caller has returned. The result is the version of the updated person, or
// none when the update answers without one.
QCoro::Task<std::optional<qint64>> personDetailUpdate(std::shared_ptr<PersonMutations> mutations, QString id,
                                                      UpdatePersonRequest request) {
    auto running = mutations->update(std::move(id), std::move(request));
    const std::optional<PersonWithOrg> answer = co_await running;
    co_return answer ? std::optional<qint64>(answer->version()) : std::nullopt;
}

// Only the chosen branch runs, so `id` is moved once although both branches name it.
QCoro::Task<> personDetailArchive(std::shared_ptr<PersonMutations> mutations, QString id, bool archiving) {
    auto running = archiving ? mutations->archive(std::move(id)) : mutations->unarchive(std::move(id));
    co_await running;
}

QCoro::Task<> personDetailSetOrganization(std::shared_ptr<PersonMutations> mutations, QString personId,
                                          QString organizationId) {
    co_await mutations->setPersonOrganization(std::move(personId), std::move(organizationId));
}

// Looks the id up among the active organizations and returns a copy. An id that is absent, empty
// or not in that list gives none, so a person whose organization is archived is shown as having no
// organization.
std::optional<Organization> personDetailActiveOrganization(const QList<Organization>& active,
                                                           const std::optional<QString>& organizationId) {
    if (!organizationId || organizationId->isEmpty())
        return std::nullopt;
    for (const Organization& organization : active)
        if (organization.id() == *organizationId)
            return organization;
    return std::nullopt;
}

} // namespace

// ---- PersonDetailAvatar ----------------------------------------------------------------------------

PersonDetailAvatar::PersonDetailAvatar(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("personDetailAvatar"));
    setFixedSize(88, 88);
}

// The initials and the colour are worked out here once, so painting only reads stored values. They
// change only through this call, which also asks for the repaint.
void PersonDetailAvatar::setPerson(const QString& id, const QString& name) {
    m_initials = personInitials(name);
    m_color = avatarColorForId(id);
    setAccessibleName(name);
    update();
}

void PersonDetailAvatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(m_color, 0.15));
    p.drawEllipse(QRectF(rect()));
    const TextStyle style = TextStyle::make(28, 800, -0.7);
    // Centres one line by hand: with a line height of 34 the text would start at (88 - 34) / 2 =
    // 27.
    const double lineHeight = style.lineHeight();
    TextBlock{style, m_initials, Qt::AlignHCenter, 1}.paint(
        p, QRectF(0, (height() - lineHeight) / 2.0, width(), lineHeight), avatarInkFor(m_color, this));
}

// ---- PersonOrganizationLine ------------------------------------------------------------------------

PersonOrganizationLine::PersonOrganizationLine(std::function<void()> onPressed, QWidget* parent)
    : PressableControl(std::move(onPressed), parent) {
    setObjectName(QStringLiteral("personOrganizationLine"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // With both directions fixed, the layout gives the line exactly its sizeHint(), so the width
    // follows the text.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text());
}

void PersonOrganizationLine::setOrganization(std::optional<Organization> organization) {
    m_organization = std::move(organization);
    setAccessibleName(text());
    // The new text and the chevron change sizeHint(). Without this call the layout would keep the
    // old width and a longer name would not fit.
    updateGeometry();
    update();
}

QString PersonOrganizationLine::text() const {
    return m_organization ? m_organization->name() : QStringLiteral("Add organization");
}

// Adds up the same parts that paintEvent() places: for a label 100 wide the line is 8 + 16 + 6 +
// 100 + 20 + 8 = 158 with an organization and 138 without the chevron. Rounding up keeps a
// fractional label width from losing its last pixel. A change to any of these numbers must be made
// in both methods.
QSize PersonOrganizationLine::sizeHint() const {
    const QSizeF label = TextBlock{TextStyle::make(14, 500), text()}.measure(520);
    const double chevron = m_organization ? 4 + 16 : 0;
    return {int(std::ceil(8 + 16 + 6 + label.width() + chevron + 8)), 32};
}

void PersonOrganizationLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QColor color = m_organization ? (hovered() ? withOpacity(accentColor, 0.8) : accentColor)
                                        : (hovered() ? colors.textSecondary : withOpacity(colors.textSecondary, 0.6));
    if (keyboardFocus()) {
        // The pen is 2 wide and centred on its path, so insetting the path by 1 keeps the whole
        // ring inside the widget.
        p.setPen(QPen(accentColor, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
    const double chevron = m_organization ? 4 + 16 : 0;
    // The reverse of sizeHint(): a width of 158 with the chevron leaves 100 for the text. A line
    // narrower than its fixed parts gets 0 instead of a negative width.
    const double textWidth = std::max(0.0, width() - 8 - 16 - 6 - chevron - 8);
    const double mid = height() / 2.0;
    IconPainter::paint(p, QRectF(8, mid - 8, 16, 16), organizationIcon, 16, color);
    paintOneLine(p, QRectF(8 + 16 + 6, 0, textWidth, height()), TextStyle::make(14, 500), text(), color);
    if (m_organization)
        IconPainter::paint(p, QRectF(width() - 8 - 16, mid - 8, 16, 16), kPersonChevronGlyph, 16, color);
}

// ---- PersonContactField ----------------------------------------------------------------------------

PersonContactField::PersonContactField(char32_t glyph, QString label, bool copyable, Qt::InputMethodHints hints,
                                       QWidget* parent)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_label(std::move(label))
    , m_copyable(copyable)
    , m_field(new PeopleDetailLineEdit(TextStyle::make(15, 400), m_label,
                                       [](const AppColors& colors) { return colors.textPrimary; }))
    , m_highlight(new AnimationController(this, std::chrono::milliseconds(100))) {
    // `label` has been moved into m_label, so from here on m_label must be read. The initializer
    // of m_field can use it too, because m_label is declared before m_field in the class.
    setObjectName(QStringLiteral("personContact") + m_label);
    setAccessibleName(m_label);
    setFixedHeight(48);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The field was created without a parent; from here the row owns and deletes it.
    m_field->setParent(this);
    m_field->setInputMethodHints(hints);
    auto* row = new QHBoxLayout(this);
    // The row paints its own icon and copy mark, so the margins keep the field off them: 48 on the
    // left for the icon at 12 to 32 plus a gap of 16, and 36 on the right for the 16 wide mark, 12
    // from the edge, plus a gap of 8.
    row->setContentsMargins(12 + 20 + 16, 0, 12 + 16 + 8, 0);
    row->setSpacing(0);
    row->addWidget(m_field, 1);
    // Focus events go to the field and not to the row, so the row has to listen in to follow them.
    m_field->installEventFilter(this);
    // The icon's colour and the copy mark depend on whether the field is empty, and the row paints
    // both, so each text change must repaint the row as well as the field.
    connect(m_field, &QLineEdit::textChanged, this, qOverload<>(&QWidget::update));
    connect(m_highlight, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
}

void PersonContactField::setCanCopy(bool canCopy) {
    // A row built as not copyable stays that way whatever the caller passes.
    canCopy = canCopy && m_copyable;
    if (canCopy == m_canCopy)
        return;
    m_canCopy = canCopy;
    setCursor(m_canCopy ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

// Two texts count here: m_canCopy speaks of the stored value, the field of what is typed now. Text
// typed over an empty stored value shows no mark, since there is nothing stored to copy yet.
bool PersonContactField::showsCopyMark() const {
    return m_canCopy && !m_field->text().isEmpty();
}

// Hover and focus share one highlight, so it stays on when the pointer leaves a field that is
// being typed in and fades only once both are gone. With reduced motion the value jumps straight
// to its end.
void PersonContactField::followHighlight() {
    const bool on = m_hovered || m_field->hasFocus();
    if (reduceMotionOf(this))
        m_highlight->setValue(on ? 1 : 0);
    else
        m_highlight->animateTo(on ? 1 : 0);
}

void PersonContactField::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // The flag must change before followHighlight(), which reads it.
    m_hovered = true;
    followHighlight();
}

void PersonContactField::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    m_hovered = false;
    followHighlight();
}

bool PersonContactField::eventFilter(QObject* watched, QEvent* event) {
    // Qt moves the focus before it sends these events, so hasFocus() already gives the new state.
    // The event is not consumed here, and the field still handles it.
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        followHighlight();
    return QWidget::eventFilter(watched, event);
}

void PersonContactField::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // the position check lets the user cancel by dragging off the row. The test of onCopy matters
    // because calling an empty std::function throws.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_canCopy && onCopy)
        onCopy();
}

void PersonContactField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    if (const double highlight = m_highlight->value(); highlight > 0) {
        p.setPen(Qt::NoPen);
        // The tint follows the animation: halfway through, at 0.5, its opacity is 0.015, and it
        // ends at 0.03.
        p.setBrush(withOpacity(accentColor, 0.03 * highlight));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const double mid = height() / 2.0;
    const QColor iconColor = m_field->text().isEmpty() ? withOpacity(colors.textSecondary, 0.6) : colors.textPrimary;
    IconPainter::paint(p, QRectF(12, mid - 10, 20, 20), m_glyph, 20, iconColor);
    if (showsCopyMark())
        IconPainter::paint(p, QRectF(width() - 12 - 16, mid - 8, 16, 16), kPersonCopyGlyph, 16,
                           withOpacity(colors.textSecondary, 0.5));
}

// ---- PersonDetailScreen ----------------------------------------------------------------------------

PersonDetailScreen::PersonDetailScreen(ProviderContainer& container, RouteNavigator* navigator, PersonWithOrg person,
                                       QWidget* parent)
    : PeopleDetailScreenBase(container, navigator, 5,
                             {.tag = kPersonDetailTag,
                              .fallback = kPersonDetailFallback,
                              .nameRequired = QStringLiteral("Person name is required"),
                              .linkKind = QStringLiteral("person"),
                              .deleteTitle = QStringLiteral("Delete person")},
                             parent)
    , m_person(std::move(person)) {
    setObjectName(QStringLiteral("personDetailScreen"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_menu =
        new IconButton(kPeopleMoreGlyph, 22, QSize(40, 40), QStringLiteral("More options"), [this] { openMenu(); });
    m_menu->setObjectName(QStringLiteral("personDetailMenu"));
    root->addWidget(peopleDetailTopBar(
        m_navigator, kPersonDetailFallback,
        {new FavoriteToggleButton(m_container, m_person.id(), FavoriteType::person),
         viewConnectionsButton(
             QStringLiteral("personDetailConnections"),
             [this] { openGraphAroundItem(m_container, m_navigator, QStringLiteral("person"), m_person.id()); }),
         m_menu},
        this));

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("personDetailContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 32);
    column->setSpacing(0);

    m_avatar = new PersonDetailAvatar(content);
    column->addWidget(m_avatar, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    m_name = new PeopleDetailLineEdit(
        TextStyle::make(24, 500), QStringLiteral("Name"), [](const AppColors& colors) { return colors.textPrimary; },
        Qt::AlignHCenter, content);
    m_name->setObjectName(QStringLiteral("personDetailName"));
    // The Field value doubles as the index of the text in the form, so `name` stands for position
    // 0.
    m_name->onEdited = [this](const QString& text) { edited(name, text); };
    column->addWidget(m_name);
    column->addSpacing(4);
    m_organizationLine = new PersonOrganizationLine([this] { pickOrganization(); }, content);
    column->addWidget(m_organizationLine, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(new PeopleDetailDivider(0, content));
    column->addSpacing(8);

    const auto contact = [this, content, column](char32_t glyph, const char* label, bool copyable,
                                                 Qt::InputMethodHints hints, Field field) {
        auto* row = new PersonContactField(glyph, QString::fromLatin1(label), copyable, hints, content);
        // `field` is captured by value because these callbacks run long after the helper's
        // parameters are gone.
        row->field()->onEdited = [this, field](const QString& text) { edited(field, text); };
        row->onCopy = [this, field] { copyContact(field); };
        column->addWidget(row);
        return row;
    };
    m_email = contact(kPersonEmailGlyph, "Email", true, Qt::ImhEmailCharactersOnly, email);
    m_phone = contact(kPersonPhoneGlyph, "Phone", true, Qt::ImhDialableCharactersOnly, phone);
    m_role = contact(kPersonRoleGlyph, "Role", false, Qt::ImhNone, role);
    column->addSpacing(8);
    column->addWidget(new PeopleDetailDivider(0, content));
    column->addSpacing(16);
    column->addWidget(new PeopleSectionLabel(QStringLiteral("Notes"), TextStyle::make(12, 600, 0.5), content));
    column->addSpacing(8);
    m_notes = new PeopleNotesField(m_container, QStringLiteral("Add notes\u2026"), 3, content);
    m_notes->setObjectName(QStringLiteral("personDetailNotes"));
    m_notes->onEdited = [this](const QString& text) { edited(notes, text); };
    column->addWidget(m_notes);
    column->addSpacing(24);
    // The aliases, like the favorite button, the connections and the creation date, take their
    // person once, in this constructor. setPerson() does not pass them a new one, so a screen has
    // to stay with the same person id for its whole life.
    m_aliases = new AliasesEditor(m_container, {QStringLiteral("person"), m_person.id()}, content);
    column->addWidget(m_aliases);
    column->addSpacing(16);
    m_createdOn =
        new CreationDateLink(m_person.createdAt(), *m_container.read(timezoneServiceProvider), m_navigator, content);
    column->addWidget(m_createdOn, 0, Qt::AlignLeft);
    column->addStretch(1);

    auto* connections =
        new ConnectionsSection(m_container, m_navigator, EntityKey{QStringLiteral("person"), m_person.id()});
    root->addWidget(new DetailPageLayout(content, connections, 720, 24, this), 1);

    // The form must be filled before showFormTexts(), which copies from it into the fields, and
    // all the fields must exist by then.
    m_form.fill(textsOf(m_person), m_person.version());
    showFormTexts();
    // An organization can be renamed or archived while the person stays the same, so the line
    // under the name needs this watch besides setPerson(). The callback uses the avatar and the
    // rows, so the watch has to come after they are built.
    m_organizations =
        watch(m_container, activeOrganizationsProvider, this, [this](const QList<Organization>&) { applyPerson(); });
    guardEdits();
}

// The order must match the Field enum, because the lists are indexed with it: texts[phone] is
// entry 2. Absent values become empty strings, so the form makes no difference between a missing
// and an empty e-mail.
QStringList PersonDetailScreen::textsOf(const PersonWithOrg& person) {
    return {person.name(), person.email().value_or(QString()), person.phone().value_or(QString()),
            person.role().value_or(QString()), person.notes().value_or(QString())};
}

// The name and the notes are not contact rows and give null, so a caller that passes any Field
// must check the result.
PersonContactField* PersonDetailScreen::contactField(Field field) const {
    switch (field) {
    case email:
        return m_email;
    case phone:
        return m_phone;
    case role:
        return m_role;
    case name:
    case notes:
        break;
    }
    return nullptr;
}

void PersonDetailScreen::setPerson(const PersonWithOrg& person) {
    if (person == m_person)
        return;
    // The record is replaced before the two calls because applyPerson() and the record overrides
    // offered to the base class all read m_person.
    m_person = person;
    applyPerson();
    offerListed();
}

// Shows what is stored, not what is typed: the initials and the copy marks follow a saved change
// and leave the fields' texts alone.
void PersonDetailScreen::applyPerson() {
    m_avatar->setPerson(m_person.id(), m_person.name());
    m_organizationLine->setOrganization(
        personDetailActiveOrganization(m_container.read(activeOrganizationsProvider), m_person.organizationId()));
    m_email->setCanCopy(!m_person.email().value_or(QString()).isEmpty());
    m_phone->setCanCopy(!m_person.phone().value_or(QString()).isEmpty());
}

void PersonDetailScreen::showFormTexts() {
    const QStringList& texts = m_form.texts();
    // Setting an equal text would still move the cursor to the end and clear the undo history of a
    // line edit, so unchanged fields are skipped.
    if (m_name->text() != texts[name])
        m_name->setText(texts[name]);
    // These three values each have a row, so the result needs no null check.
    for (const Field field : {email, phone, role})
        if (contactField(field)->field()->text() != texts[field])
            contactField(field)->field()->setText(texts[field]);
    m_notes->setText(texts[notes]);
}

// Static and given a QPointer, so the screen may be destroyed while the save is waiting; the
// pointer then reads as null.
QCoro::Task<bool> PersonDetailScreen::savePendingEdits(QPointer<PersonDetailScreen> self) {
    return saveEdits(QPointer<PeopleDetailScreenBase>(self.data()));
}

QCoro::Task<std::optional<qint64>> PersonDetailScreen::startUpdate(const QStringList& trimmed, qint64 expectedVersion) {
    // An emptied field goes as "" (cleared); null would keep the old text while the field shows it saved.
    UpdatePersonRequest::Fields f;
    f.name = trimmed[name];
    f.email = trimmed[email];
    f.phone = trimmed[phone];
    f.role = trimmed[role];
    f.notes = trimmed[notes];
    f.expectedVersion = expectedVersion;
    // This is a plain function that returns a task: the request and the id are complete before the
    // coroutine starts, so later typing or a newer m_person cannot change what is sent.
    return personDetailUpdate(personDetailMutations(m_container), m_person.id(), UpdatePersonRequest(std::move(f)));
}

// The texts and the version come from the same listed copy, so they belong together. A person no
// longer found in the list gives none.
std::optional<std::pair<QStringList, qint64>> PersonDetailScreen::listedCopy(const QString& id) const {
    if (const std::optional<PersonWithOrg> listed = m_container.read(peopleProvider.notifier()).personById(id))
        return std::pair(textsOf(*listed), listed->version());
    return std::nullopt;
}

QCoro::Task<> PersonDetailScreen::startArchive(const QString& id, bool archiving) {
    // The coroutine takes the id by value, so the caller's reference need not outlive this call.
    return personDetailArchive(personDetailMutations(m_container), id, archiving);
}

bool PersonDetailScreen::startDeleteShowingUndo() {
    return deletePersonShowingUndo(m_container, m_person);
}

void PersonDetailScreen::openMenu() {
    showPeopleRecordMenuSheet(this, m_person.archivedAt().has_value(),
                              [this](const QString& value) { runMenuChoice(value); });
}

void PersonDetailScreen::deletePerson() {
    deleteRecord();
}

void PersonDetailScreen::pickOrganization() {
    // Either the dialogs or the picker may be missing; a tap then does nothing.
    const std::shared_ptr<PeopleDialogs> dialogs = m_container.read(peopleDialogsProvider);
    if (!dialogs || !dialogs->organizationPicker)
        return;
    // The answer may come after the screen is gone, so the callback checks a guarded pointer
    // instead of capturing `this`.
    QPointer<PersonDetailScreen> self(this);
    dialogs->organizationPicker(this, m_container, m_person.organizationId(), [self](std::optional<QString> answer) {
        // No answer leaves the organization as it is. An empty string still counts as an answer
        // and is sent on.
        if (!self || !answer)
            return;
        // The action carries its own copies and needs nothing from the screen when it runs. It is
        // an ordinary lambda that calls a free coroutine, so the arguments live in the coroutine's
        // frame; if the lambda itself were the coroutine, its captures would vanish with the
        // lambda object.
        std::function<QCoro::Task<>()> action = [mutations = personDetailMutations(self->m_container),
                                                 id = self->m_person.id(), organizationId = *answer] {
            return personDetailSetOrganization(mutations, id, organizationId);
        };
        detach(runWithErrorToast(self, std::move(action)), kPersonDetailTag);
    });
}

void PersonDetailScreen::copyContact(Field field) {
    PersonContactField* row = contactField(field);
    // Only the e-mail and the phone have a stored text here. The role has a row but no value, and
    // the name and the notes have neither, so for all three the method ends at the check below.
    const std::optional<QString> stored = field == email   ? m_person.email()
                                          : field == phone ? m_person.phone()
                                                           : std::nullopt;
    if (!row || !stored || stored->isEmpty())
        return;
    if (const std::shared_ptr<PlatformClipboard> clipboard = m_container.read(platformClipboardProvider))
        clipboard->setText(*stored);
    showToast(m_container, row->label() + QStringLiteral(" copied"));
}

// ---- PersonDetailPage ------------------------------------------------------------------------------

static_assert(int(PersonDetailPage::State::person) == int(PeopleDetailPageBase::Shows::record) &&
              int(PersonDetailPage::State::notFound) == int(PeopleDetailPageBase::Shows::notFound));

PersonDetailPage::PersonDetailPage(ProviderContainer& container, RouteNavigator* navigator, QString personId,
                                   QWidget* parent)
    : PeopleDetailPageBase(container, navigator, std::move(personId),
                           {.objectName = QStringLiteral("personDetailPage"),
                            .stateBodyName = QStringLiteral("personDetailStateBody"),
                            .fallback = kPersonDetailFallback,
                            .notFound = {.icon = kPersonNotFoundGlyph,
                                         .title = QStringLiteral("Person not found"),
                                         .subtitle = std::nullopt,
                                         .iconSize = 64}},
                           parent) {
    m_people = watch(m_container, peopleProvider, this, [this](const auto&) { changed(); });
    // Started here and not in the base constructor, because virtual calls made there would not yet
    // reach rebuild() and the other overrides of this class.
    start();
}

// Reads the list afresh each time instead of keeping a copy, so the page always works from the
// provider's current value.
void PersonDetailPage::rebuild() {
    showFromList(m_container.read(peopleProvider), [this](const PersonWithOrg& person) { showScreen(person); });
}

void PersonDetailPage::showScreen(const PersonWithOrg& person) {
    // A screen already showing the person is updated in place. Building a new one for each list
    // change would lose the typed text, the focus and the scroll position.
    if (screen() && state() == State::person) {
        screen()->setPerson(person);
        return;
    }
    dropBody();
    auto* shown = new PersonDetailScreen(m_container, m_navigator, person, this);
    // The handler is set before the screen is placed, so a shown screen already knows how to
    // leave.
    shown->setLeaveHandler([this] { leave(); });
    placeScreen(shown);
}

std::exception_ptr PersonDetailPage::listError() const {
    return m_container.read(peopleProvider).error();
}

void PersonDetailPage::reloadList() {
    // The provider is shared, so this affects its other readers too. The page hears of the change
    // through its m_people watch and not from this call.
    m_container.invalidate(peopleProvider);
}

} // namespace korvella
