#include "features/people/person_detail_screen.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "core/state/watch.h"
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
const QString kPersonDetailFallback = QStringLiteral("/people");

std::shared_ptr<PersonMutations> personDetailMutations(ProviderContainer& container) {
    return std::static_pointer_cast<PersonMutations>(
        container.read(personMutationsProvider.notifier()).shared_from_this());
}

bool personDetailIsConflict(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& error) {
        return error.statusCode() == 409;
    } catch (...) {
        return false;
    }
}

QCoro::Task<> personDetailSetOrganization(std::shared_ptr<PersonMutations> mutations, QString personId,
                                          QString organizationId) {
    co_await mutations->setPersonOrganization(std::move(personId), std::move(organizationId));
}

std::optional<Organization> personDetailActiveOrganization(const QList<Organization>& active,
                                                           const std::optional<QString>& organizationId) {
    if (!organizationId || organizationId->isEmpty())
        return std::nullopt;
    for (const Organization& organization : active)
        if (organization.id() == *organizationId)
            return organization;
    return std::nullopt;
}

std::optional<PersonWithOrg> personDetailListed(const AsyncValue<QList<PersonWithOrg>>& value, const QString& id) {
    if (const QList<PersonWithOrg>* people = value.valuePtr())
        for (const PersonWithOrg& person : *people)
            if (person.id() == id)
                return person;
    return std::nullopt;
}

} // namespace

// ---- PersonDetailAvatar ----------------------------------------------------------------------------

PersonDetailAvatar::PersonDetailAvatar(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("personDetailAvatar"));
    setFixedSize(88, 88);
}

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
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text());
}

void PersonOrganizationLine::setOrganization(std::optional<Organization> organization) {
    m_organization = std::move(organization);
    setAccessibleName(text());
    updateGeometry();
    update();
}

QString PersonOrganizationLine::text() const {
    return m_organization ? m_organization->name() : QStringLiteral("Add organization");
}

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
        p.setPen(QPen(accentColor, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
    const double chevron = m_organization ? 4 + 16 : 0;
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
    setObjectName(QStringLiteral("personContact") + m_label);
    setAccessibleName(m_label);
    setFixedHeight(48);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_field->setParent(this);
    m_field->setInputMethodHints(hints);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12 + 20 + 16, 0, 12 + 16 + 8, 0);
    row->setSpacing(0);
    row->addWidget(m_field, 1);
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::textChanged, this, qOverload<>(&QWidget::update));
    connect(m_highlight, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
}

void PersonContactField::setCanCopy(bool canCopy) {
    canCopy = canCopy && m_copyable;
    if (canCopy == m_canCopy)
        return;
    m_canCopy = canCopy;
    setCursor(m_canCopy ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

bool PersonContactField::showsCopyMark() const {
    return m_canCopy && !m_field->text().isEmpty();
}

void PersonContactField::followHighlight() {
    const bool on = m_hovered || m_field->hasFocus();
    if (reduceMotionOf(this))
        m_highlight->setValue(on ? 1 : 0);
    else
        m_highlight->animateTo(on ? 1 : 0);
}

void PersonContactField::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    m_hovered = true;
    followHighlight();
}

void PersonContactField::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    m_hovered = false;
    followHighlight();
}

bool PersonContactField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        followHighlight();
    return QWidget::eventFilter(watched, event);
}

void PersonContactField::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_canCopy && onCopy)
        onCopy();
}

void PersonContactField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    if (const double highlight = m_highlight->value(); highlight > 0) {
        p.setPen(Qt::NoPen);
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
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_location(navigator ? navigator->location() : QString())
    , m_person(std::move(person)) {
    setObjectName(QStringLiteral("personDetailScreen"));
    m_leave = [this] { leave(); };
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_menu =
        new IconButton(kPeopleMoreGlyph, 22, QSize(40, 40), QStringLiteral("More options"), [this] { openMenu(); });
    m_menu->setObjectName(QStringLiteral("personDetailMenu"));
    root->addWidget(peopleDetailTopBar(m_navigator, kPersonDetailFallback, {m_menu}, this));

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
    column->addStretch(1);

    // The connections section takes its place beside the column once it is built.
    root->addWidget(new DetailPageLayout(content, nullptr, 720, 24, this), 1);

    m_form.fill(textsOf(m_person), m_person.version());
    showFormTexts();
    m_organizations =
        watch(m_container, activeOrganizationsProvider, this, [this](const QList<Organization>&) { applyPerson(); });
    if (m_navigator)
        m_leaveGuard =
            m_navigator->installLeaveGuard(m_location, [this](Leaving way) { return leaveGuardRun(this, way); });
    if (const std::shared_ptr<QuitSaves> saves = m_container.read(quitSavesProvider))
        m_quitSave = saves->add([self = QPointer(this)] { return saveOnQuit(self); });
}

QStringList PersonDetailScreen::textsOf(const PersonWithOrg& person) {
    return {person.name(), person.email().value_or(QString()), person.phone().value_or(QString()),
            person.role().value_or(QString()), person.notes().value_or(QString())};
}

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
    m_person = person;
    applyPerson();
    offerListed();
}

void PersonDetailScreen::applyPerson() {
    m_avatar->setPerson(m_person.id(), m_person.name());
    m_organizationLine->setOrganization(
        personDetailActiveOrganization(m_container.read(activeOrganizationsProvider), m_person.organizationId()));
    m_email->setCanCopy(!m_person.email().value_or(QString()).isEmpty());
    m_phone->setCanCopy(!m_person.phone().value_or(QString()).isEmpty());
}

void PersonDetailScreen::offerListed() {
    // A save on its way shows its outcome first; the copy is offered again once it answered.
    if (m_saving)
        return;
    if (m_form.offer(textsOf(m_person), m_person.version()))
        showFormTexts();
}

void PersonDetailScreen::showFormTexts() {
    const QStringList& texts = m_form.texts();
    if (m_name->text() != texts[name])
        m_name->setText(texts[name]);
    for (const Field field : {email, phone, role})
        if (contactField(field)->field()->text() != texts[field])
            contactField(field)->field()->setText(texts[field]);
    m_notes->setText(texts[notes]);
}

void PersonDetailScreen::edited(Field field, const QString& text) {
    m_form.setText(field, text);
}

void PersonDetailScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::of(this).background);
}

QCoro::Task<bool> PersonDetailScreen::savePendingEdits(QPointer<PersonDetailScreen> self) {
    if (!self || !self->m_form.isDirty())
        co_return true;
    // One save at a time: the way out that started it leaves once it is done.
    if (self->m_saving)
        co_return false;
    const QStringList sent = self->m_form.texts();
    const QStringList trimmed = DetailTextForm::trimmed(sent);
    if (trimmed[name].isEmpty()) {
        showErrorToast(self->m_container, QStringLiteral("Person name is required"));
        co_return false;
    }
    // An emptied field goes as "" (cleared); null would keep the old text while the field shows it saved.
    UpdatePersonRequest::Fields f;
    f.name = trimmed[name];
    f.email = trimmed[email];
    f.phone = trimmed[phone];
    f.role = trimmed[role];
    f.notes = trimmed[notes];
    f.expectedVersion = self->m_form.version();
    UpdatePersonRequest request(std::move(f));
    const QString id = self->m_person.id();
    std::shared_ptr<PersonMutations> mutations = personDetailMutations(self->m_container);
    self->m_saving = true;
    std::optional<PersonWithOrg> answer;
    std::exception_ptr failure;
    try {
        auto running = mutations->update(id, std::move(request));
        answer = co_await running;
    } catch (const CancelledError&) {
        if (self)
            self->m_saving = false;
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return !failure;
    self->m_saving = false;
    if (failure) {
        // Changed elsewhere: the list holds the server's copy now. The user is told and keeps the text; the next
        // save builds on that copy.
        if (personDetailIsConflict(failure))
            if (const std::optional<PersonWithOrg> server =
                    self->m_container.read(peopleProvider.notifier()).personById(id))
                self->m_form.rebase(textsOf(*server), server->version());
        showMutationErrorToast(self, failure);
        self->offerListed();
        co_return false;
    }
    invalidateEntityLinkProviders(self->m_container, QStringLiteral("person"), id);
    self->m_form.markSaved(sent, answer ? answer->version() : self->m_form.version());
    self->offerListed();
    co_return true;
}

QCoro::Task<> PersonDetailScreen::saveOnQuit(QPointer<PersonDetailScreen> self) {
    co_await savePendingEdits(self);
}

QCoro::Task<bool> PersonDetailScreen::leaveGuardRun(QPointer<PersonDetailScreen> self, Leaving) {
    // Every way out saves first (back, the sidebar, a link, the palette); a failed save keeps the page.
    if (!self || self->m_discarded)
        co_return true;
    const bool saved = co_await savePendingEdits(self);
    co_return saved;
}

void PersonDetailScreen::leave() {
    leavePeopleDetailPage(m_navigator, m_location, kPersonDetailFallback);
}

void PersonDetailScreen::openMenu() {
    showPeopleRecordMenuSheet(this, m_person.archivedAt().has_value(),
                              [this](const QString& value) { runMenuChoice(value); });
}

void PersonDetailScreen::runMenuChoice(const QString& value) {
    if (value == QLatin1String("archive"))
        toggleArchive();
    else if (value == QLatin1String("delete"))
        confirmDelete();
}

void PersonDetailScreen::toggleArchive() {
    detach(toggleArchiveRun(QPointer<PersonDetailScreen>(this)), kPersonDetailTag);
}

QCoro::Task<> PersonDetailScreen::toggleArchiveRun(QPointer<PersonDetailScreen> self) {
    const bool saved = co_await savePendingEdits(self);
    if (!self || !saved)
        co_return;
    const QString id = self->m_person.id();
    const QString shownName = self->m_person.name();
    const bool archiving = !self->m_person.archivedAt().has_value();
    std::shared_ptr<PersonMutations> mutations = personDetailMutations(self->m_container);
    std::exception_ptr failure;
    try {
        auto running = archiving ? mutations->archive(id) : mutations->unarchive(id);
        co_await running;
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        showMutationErrorToast(self, failure);
        co_return;
    }
    showToast(self->m_container, (archiving ? QStringLiteral("Archived ") : QStringLiteral("Restored ")) + shownName);
    if (archiving && self->m_leave)
        self->m_leave();
}

void PersonDetailScreen::confirmDelete() {
    askChoice(this, QStringLiteral("Delete person"),
              QStringLiteral("Are you sure you want to delete ") + m_person.name() + QStringLiteral("?"),
              {DialogChoice{QStringLiteral("Cancel"), QStringLiteral("cancel")},
               DialogChoice{QStringLiteral("Delete"), QStringLiteral("delete"), kPeopleDestructiveColor}},
              [this](std::optional<QString> answer) {
                  if (answer == QStringLiteral("delete"))
                      deletePerson();
              });
}

void PersonDetailScreen::deletePerson() {
    // The edits go with the person; Undo brings back the same record, as it was saved.
    m_discarded = true;
    if (!deletePersonShowingUndo(m_container, m_person)) {
        m_discarded = false;
        return;
    }
    if (m_leave)
        m_leave();
}

void PersonDetailScreen::pickOrganization() {
    const std::shared_ptr<PeopleDialogs> dialogs = m_container.read(peopleDialogsProvider);
    if (!dialogs || !dialogs->organizationPicker)
        return;
    QPointer<PersonDetailScreen> self(this);
    dialogs->organizationPicker(this, m_container, m_person.organizationId(), [self](std::optional<QString> answer) {
        if (!self || !answer)
            return;
        std::function<QCoro::Task<>()> action = [mutations = personDetailMutations(self->m_container),
                                                 id = self->m_person.id(), organizationId = *answer] {
            return personDetailSetOrganization(mutations, id, organizationId);
        };
        detach(runWithErrorToast(self, std::move(action)), kPersonDetailTag);
    });
}

void PersonDetailScreen::copyContact(Field field) {
    PersonContactField* row = contactField(field);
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

PersonDetailPage::PersonDetailPage(ProviderContainer& container, RouteNavigator* navigator, QString personId,
                                   QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_personId(std::move(personId))
    , m_location(navigator ? navigator->location() : QString())
    , m_root(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("personDetailPage"));
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);
    const auto changed = [this](const auto&) {
        if (m_ready)
            rebuild();
    };
    m_pending = watch(m_container, pendingDeleteIdsProvider, this, changed);
    m_people = watch(m_container, peopleProvider, this, changed);
    m_ready = true;
    rebuild();
}

void PersonDetailPage::rebuild() {
    const AsyncValue<QList<PersonWithOrg>>& value = m_container.read(peopleProvider);
    if (value.valuePtr()) {
        if (const std::optional<PersonWithOrg> listed = personDetailListed(value, m_personId)) {
            showScreen(*listed);
            return;
        }
        // Deleted from its own page, or its delete waiting out the Undo window: a spinner, never "not found".
        const bool deleting = m_left || m_container.read(pendingDeleteIdsProvider).contains(m_personId);
        showState(deleting ? State::pendingDelete : State::notFound);
        return;
    }
    showState(value.hasError() ? State::error : State::loading);
}

void PersonDetailPage::showScreen(const PersonWithOrg& person) {
    if (m_screen && m_state == State::person) {
        m_screen->setPerson(person);
        return;
    }
    dropBody();
    m_state = State::person;
    m_screen = new PersonDetailScreen(m_container, m_navigator, person, this);
    m_screen->setLeaveHandler([this] { leave(); });
    m_body = m_screen.data();
    m_root->addWidget(m_screen);
    m_screen->show();
}

void PersonDetailPage::leave() {
    m_left = true;
    leavePeopleDetailPage(m_navigator, m_location, kPersonDetailFallback);
}

void PersonDetailPage::dropBody() {
    // Later, not now: the change may come from inside the screen's own handler.
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = nullptr;
    m_screen = nullptr;
}

void PersonDetailPage::showState(State state) {
    if (state == m_state && m_body && state != State::person)
        return;
    dropBody();
    m_state = state;
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("personDetailStateBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(peopleDetailTopBar(m_navigator, kPersonDetailFallback, {}, body));
    switch (state) {
    case State::loading:
    case State::pendingDelete:
        column->addWidget(centredLoadingSpinner(32), 1);
        break;
    case State::error: {
        const std::exception_ptr error = m_container.read(peopleProvider).error();
        column->addWidget(new ErrorStateView(error, [this] { m_container.invalidate(peopleProvider); }), 1);
        break;
    }
    case State::notFound:
        column->addWidget(new EmptyState({.icon = kPersonNotFoundGlyph,
                                          .title = QStringLiteral("Person not found"),
                                          .subtitle = std::nullopt,
                                          .iconSize = 64}),
                          1);
        break;
    case State::person:
        break;
    }
    m_body = body;
    m_root->addWidget(body);
    body->show();
}

void PersonDetailPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::of(this).background);
}

} // namespace korvella
