/*
 * Shows one organization with fields that are edited in place, its parent, its people and its
 * connections. OrganizationDetailPage watches the organization list and either builds a screen or
 * hands the newer record to the one it already shows. The screen keeps the name, website and notes
 * in m_form, so a newer record and the user's typing meet there and not in the widgets. Saving and
 * deleting go through the base screen, while the start methods build what is particular to
 * organizations. Work that outlives a press holds the mutations by shared pointer and the widget
 * by QPointer.
 */
#include "features/people/organization_detail_screen.h"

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
#include "features/notes/add_note_dialog.h"
#include "features/people/organization_mutations.h"
#include "features/people/organization_parent_section.h"
#include "features/people/organization_providers.h"
#include "features/people/organization_visuals.h"
#include "features/people/people_detail_parts.h"
#include "features/people/people_dialogs.h"
#include "features/people/people_notes_field.h"
#include "features/people/people_providers.h"
#include "features/people/person_mutations.h"
#include "features/people/person_row.h"
#include "features/tasks/task_link_refresh.h"
#include "shared/components/frames/detail_page_layout.h"
#include "shared/components/menus/context_menu.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/components/page_states/error_state_view.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/text_painting.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace korvella {

namespace {

constexpr char32_t kAddExistingPersonGlyph = 0xF278;
constexpr char32_t kCreatePersonGlyph = 0xE492;
const QString kOrganizationDetailTag = QStringLiteral("OrganizationDetailScreen");
const QString kOrganizationDetailFallback = QStringLiteral("/organizations");

// Answers an owning pointer, so a request under way keeps the mutations object alive even when the
// widget that started it is gone. The cast relies on this provider's notifier being an
// OrganizationMutations.
std::shared_ptr<OrganizationMutations> organizationDetailMutations(ProviderContainer& container) {
    return std::static_pointer_cast<OrganizationMutations>(
        container.read(organizationMutationsProvider.notifier()).shared_from_this());
}

QCoro::Task<> organizationDetailUpdate(std::shared_ptr<OrganizationMutations> mutations, QString id,
                                       UpdateOrganizationRequest request) {
    // For changes where only success or failure counts: the answer is dropped and an exception
    // travels on to the error toast. The parameters are taken by value, so they live as long as
    // the coroutine.
    co_await mutations->update(std::move(id), std::move(request));
}

QCoro::Task<std::optional<qint64>> organizationDetailSave(std::shared_ptr<OrganizationMutations> mutations, QString id,
                                                          UpdateOrganizationRequest request) {
    auto running = mutations->update(std::move(id), std::move(request));
    const std::optional<Organization> answer = co_await running;
    // Passes on only the version, which the form needs as the expected version of its next save.
    // An update without an answer gives none and not a version of 0.
    co_return answer ? std::optional<qint64>(answer->version()) : std::nullopt;
}

QCoro::Task<> organizationDetailArchive(std::shared_ptr<OrganizationMutations> mutations, QString id, bool archiving) {
    // Only the chosen branch is evaluated, so just one of the two requests is started.
    auto running = archiving ? mutations->archive(std::move(id)) : mutations->unarchive(std::move(id));
    co_await running;
}

QCoro::Task<> organizationDetailJoin(std::shared_ptr<PersonMutations> mutations, QString personId,
                                     UpdatePersonRequest request) {
    co_await mutations->update(std::move(personId), std::move(request));
}

// "No people yet", centred and faint.
class OrganizationNoPeopleText : public QWidget {
public:
    explicit OrganizationNoPeopleText(QWidget* parent = nullptr)
        : QWidget(parent) {
        setObjectName(QStringLiteral("organizationNoPeople"));
        setAccessibleName(QStringLiteral("No people yet"));
        // The 32 is the 16 above and the 16 below the text in paintEvent(); both places have to
        // change together.
        setFixedHeight(int(TextStyle::make(14, 400).lineHeight()) + 32);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TextStyle style = TextStyle::make(14, 400);
        TextBlock{style, QStringLiteral("No people yet"), Qt::AlignHCenter, 1}.paint(
            p, QRectF(24, 16, width() - 48, style.lineHeight()), withOpacity(AppColors::of(this).textSecondary, 0.5));
    }
};

} // namespace

// ---- AddPersonToOrganizationRow --------------------------------------------------------------------

AddPersonToOrganizationRow::AddPersonToOrganizationRow(ProviderContainer& container, QString organizationId,
                                                       std::function<void(const QString&)> openPerson, QWidget* parent)
    : AddEntityRow(
          QStringLiteral("Add person"), [this] { openMenu(); }, parent)
    , m_container(container)
    , m_organizationId(std::move(organizationId))
    , m_openPerson(std::move(openPerson)) {
    setObjectName(QStringLiteral("addPersonToOrganizationRow"));
}

void AddPersonToOrganizationRow::openMenu() {
    const QList<ContextMenuEntry> entries = {
        contextMenuItem(kAddExistingPersonGlyph, QStringLiteral("Add existing person"), QStringLiteral("existing")),
        contextMenuItem(kCreatePersonGlyph, QStringLiteral("Create new person"), QStringLiteral("create")),
    };
    // The menu opens at the row's lower edge, moved in by the row's own padding. Its answer is
    // empty when nothing was chosen, and then nothing runs.
    showContextMenuAt(this, mapToGlobal(QPoint(AddEntityRow::kPaddingX, height())), entries,
                      [this](std::optional<QString> value) {
                          if (value)
                              runChoice(*value);
                      });
}

void AddPersonToOrganizationRow::runChoice(const QString& value) {
    // Dialogs are looked up when a choice is made. Without them, or when the one needed is not
    // set, the choice does nothing.
    const std::shared_ptr<PeopleDialogs> dialogs = m_container.read(peopleDialogsProvider);
    if (!dialogs)
        return;
    // The dialogs answer later, when the row may already be gone. Their callbacks therefore hold
    // this guarded pointer and check it before they touch a member.
    QPointer<AddPersonToOrganizationRow> self(this);
    if (value == QLatin1String("existing") && dialogs->existingPersonPicker) {
        dialogs->existingPersonPicker(this, m_container, m_organizationId, [self](std::optional<PersonWithOrg> person) {
            if (!self || !person)
                return;
            // Only the organization is set here, so the request says nothing about the person's
            // other members.
            UpdatePersonRequest::Fields f;
            f.organizationId = self->m_organizationId;
            // The action owns all it needs: the mutations, the person's id and the request. It can
            // finish without the row, which is passed on only as a guarded pointer for the toast.
            std::function<QCoro::Task<>()> action =
                [mutations = std::static_pointer_cast<PersonMutations>(
                     self->m_container.read(personMutationsProvider.notifier()).shared_from_this()),
                 id = person->id(), request = UpdatePersonRequest(std::move(f))] {
                    return organizationDetailJoin(mutations, id, request);
                };
            detach(runWithErrorToast(self, std::move(action)), kOrganizationDetailTag);
        });
    } else if (value == QLatin1String("create") && dialogs->personEditor) {
        // The editor is given the organization id, so no join request follows on this path. Its
        // answer only opens the person's page, and an empty answer leaves the user here.
        dialogs->personEditor(this, m_container, m_organizationId, [self](std::optional<PersonWithOrg> person) {
            if (self && person && self->m_openPerson)
                self->m_openPerson(person->id());
        });
    }
}

// ---- OrganizationDetailScreen ----------------------------------------------------------------------

OrganizationDetailScreen::OrganizationDetailScreen(ProviderContainer& container, RouteNavigator* navigator,
                                                   Organization organization, QWidget* parent)
    : PeopleDetailScreenBase(container, navigator, 3,
                             {.tag = kOrganizationDetailTag,
                              .fallback = kOrganizationDetailFallback,
                              .nameRequired = QStringLiteral("Organization name is required"),
                              .linkKind = QStringLiteral("organization"),
                              .deleteTitle = QStringLiteral("Delete organization")},
                             parent)
    , m_organization(std::move(organization))
    , m_entrances(std::make_shared<PersonRowEntrances>()) {
    setObjectName(QStringLiteral("organizationDetailScreen"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_menu =
        new IconButton(kPeopleMoreGlyph, 22, QSize(40, 40), QStringLiteral("More options"), [this] { openMenu(); });
    m_menu->setObjectName(QStringLiteral("organizationDetailMenu"));
    root->addWidget(peopleDetailTopBar(
        m_navigator, kOrganizationDetailFallback,
        {new FavoriteToggleButton(m_container, m_organization.id(), FavoriteType::organization),
         viewConnectionsButton(QStringLiteral("organizationDetailConnections"),
                               [this] {
                                   openGraphAroundItem(m_container, m_navigator, QStringLiteral("organization"),
                                                       m_organization.id());
                               }),
         m_menu},
        this));

    // Has no parent yet; it is handed to the DetailPageLayout further down, once its column is
    // filled.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("organizationDetailContent"));
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 32);
    m_column->setSpacing(0);

    // The avatar beside the name and the website.
    auto* header = new QWidget(content);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(16);
    m_avatar = new OrganizationHeaderAvatar(m_container, header);
    m_avatar->setOnTap([this] { customize(); });
    headerRow->addWidget(m_avatar, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    m_name = new PeopleDetailTextArea({.style = TextStyle::make(22, 700),
                                       .hint = QStringLiteral("Organization name"),
                                       .minLines = 1,
                                       .bordered = false,
                                       .singleParagraph = true},
                                      header);
    m_name->setObjectName(QStringLiteral("organizationDetailName"));
    m_name->onEdited = [this](const QString& text) { edited(name, text); };
    names->addWidget(m_name);
    m_website = new PeopleDetailLineEdit(
        TextStyle::make(14, 400), QStringLiteral("Add website\u2026"),
        [](const AppColors& colors) { return colors.textSecondary; }, Qt::AlignLeft, header);
    m_website->setObjectName(QStringLiteral("organizationDetailWebsite"));
    m_website->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    m_website->onEdited = [this](const QString& text) { edited(website, text); };
    names->addWidget(m_website);
    headerRow->addLayout(names, 1);
    block(header, QMargins(24, 8, 24, 16));

    auto* notesBlock = new QWidget(content);
    auto* notesColumn = new QVBoxLayout(notesBlock);
    notesColumn->setContentsMargins(0, 0, 0, 0);
    notesColumn->setSpacing(8);
    notesColumn->addWidget(new PeopleSectionLabel(QStringLiteral("NOTES"), TextStyle::make(11, 600, 1.2), notesBlock));
    m_notes =
        new PeopleNotesField(m_container, QStringLiteral("Add notes about this organization\u2026"), 2, notesBlock);
    m_notes->setObjectName(QStringLiteral("organizationDetailNotes"));
    m_notes->onEdited = [this](const QString& text) { edited(notes, text); };
    notesColumn->addWidget(m_notes);
    block(notesBlock, QMargins(24, 0, 24, 16));
    // The editor takes the organization id once, as do the add-person row, the connections and the
    // watch on the people. setOrganization() does not renew any of them.
    m_aliases = new AliasesEditor(m_container, {QStringLiteral("organization"), m_organization.id()}, content);
    block(m_aliases, QMargins(24, 0, 24, 16));

    m_column->addWidget(new PeopleDetailDivider(24, content));
    m_parent = new OrganizationParentSection(
        m_container, [this] { pickParent(); }, [this](const QString& id) { openOrganization(id); }, content);
    m_column->addWidget(m_parent);
    m_column->addWidget(new PeopleDetailDivider(24, content));

    auto* peopleHeader = new QWidget(content);
    auto* peopleHeaderRow = new QHBoxLayout(peopleHeader);
    peopleHeaderRow->setContentsMargins(0, 0, 0, 0);
    peopleHeaderRow->setSpacing(8);
    peopleHeaderRow->addWidget(
        new PeopleSectionLabel(QStringLiteral("PEOPLE"), TextStyle::make(11, 600, 1.2), peopleHeader));
    m_peopleCount = new PeopleCountPill(0, peopleHeader);
    m_peopleCount->setObjectName(QStringLiteral("organizationPeopleCount"));
    peopleHeaderRow->addWidget(m_peopleCount);
    peopleHeaderRow->addStretch(1);
    block(peopleHeader, QMargins(24, 16, 24, 8));
    // Its parent stays the content widget, because it goes straight into the column and not
    // through block(). showPeople() uses that parent for the rows it makes.
    m_noPeople = new OrganizationNoPeopleText(content);
    m_peopleColumn = new QVBoxLayout;
    m_peopleColumn->setContentsMargins(8, 0, 8, 0);
    m_peopleColumn->setSpacing(0);
    // The rows' layout goes in before the empty text and the add row, so rows made later still
    // appear above both.
    m_column->addLayout(m_peopleColumn);
    m_column->addWidget(m_noPeople);
    m_addPerson = new AddPersonToOrganizationRow(
        m_container, m_organization.id(), [this](const QString& id) { openPerson(id); }, content);
    block(m_addPerson, QMargins(8, 0, 8, 0));
    // A new note is not linked to the organization: the row opens the note editor without a place.
    block(new AddNoteButton(m_container, m_navigator, content), QMargins(8, 0, 8, 0));
    m_createdOn = new CreationDateLink(m_organization.createdAt(), *m_container.read(timezoneServiceProvider),
                                       m_navigator, content);
    // block() answers the wrapper, whose layout is then told to keep the link at its own width on
    // the left. Without the alignment the link would be given the whole width.
    block(m_createdOn, QMargins(24, 16, 24, 0))->layout()->setAlignment(m_createdOn, Qt::AlignLeft);
    m_column->addStretch(1);

    auto* connections = new ConnectionsSection(m_container, m_navigator,
                                               EntityKey{QStringLiteral("organization"), m_organization.id()});
    root->addWidget(new DetailPageLayout(content, connections, 720, 0, this), 1);

    m_avatar->setOrganization(m_organization);
    m_parent->setOrganization(m_organization);
    // The form has to be filled before showFormTexts(), which reads the texts from it and not from
    // the organization.
    m_form.fill(textsOf(m_organization), m_organization.version());
    showFormTexts();
    // Set up after the rows' layout, the count and the empty text exist, since showPeople() uses
    // all of them.
    m_people = watch(m_container, peopleByOrgProvider(m_organization.id()), this,
                     [this](const QList<PersonWithOrg>& people) { showPeople(people); });
    guardEdits();
}

QWidget* OrganizationDetailScreen::block(QWidget* content, QMargins margins) {
    // The content's parent is read before the content moves: adding it to the wrapper's layout
    // makes the wrapper its new parent. Blocks appear in the order of the calls, as each one is
    // added at the end of the column.
    auto* wrapper = new QWidget(content->parentWidget());
    auto* layout = new QVBoxLayout(wrapper);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    layout->addWidget(content);
    m_column->addWidget(wrapper);
    return wrapper;
}

QStringList OrganizationDetailScreen::textsOf(const Organization& organization) {
    // The order has to match the indices name, website and notes and the field count of 3 given to
    // the base. Missing values become empty texts: an organization "Lab" without website or notes
    // gives {"Lab", "", ""}.
    return {organization.name(), organization.domain().value_or(QString()), organization.notes().value_or(QString())};
}

void OrganizationDetailScreen::setOrganization(const Organization& organization) {
    // An unchanged record ends here, so a list update about some other organization leaves this
    // screen alone. The record must be of the same organization, because several parts took its id
    // when the screen was built.
    if (organization == m_organization)
        return;
    m_organization = organization;
    m_avatar->setOrganization(m_organization);
    m_parent->setOrganization(m_organization);
    // The avatar and the parent show the new record at once, but the text fields may hold unsaved
    // typing. They are therefore not written here but left to the base's comparison with the form.
    offerListed();
}

void OrganizationDetailScreen::showFormTexts() {
    const QStringList& texts = m_form.texts();
    m_name->setText(texts[name]);
    // A website field that already shows the text is not set again.
    if (m_website->text() != texts[website])
        m_website->setText(texts[website]);
    m_notes->setText(texts[notes]);
}

int OrganizationDetailScreen::entranceDelayMs(int index) {
    // The first row does not wait and each next one waits a step longer, up to index
    // kEntranceSteps. Rows beyond it share that last delay, so a long list does not keep its end
    // back. A negative index counts as 0.
    return kEntranceStep * std::clamp(index, 0, kEntranceSteps);
}

// Fits the number of rows to the people and then binds every row. Going from five people to three
// removes the last two rows and binds the other three again; going on to four makes one new row.
void OrganizationDetailScreen::showPeople(const QList<PersonWithOrg>& people) {
    // Rows are bound again rather than made again, and each person enters once.
    while (m_personRows.size() > people.size()) {
        PersonRow* row = m_personRows.takeLast();
        m_peopleColumn->removeWidget(row);
        // removeWidget() only takes the row out of the layout, so it is hidden as well.
        // deleteLater() waits for the event loop, which matters when the change came from an event
        // the row itself is still handling.
        row->hide();
        row->deleteLater();
    }
    for (qsizetype index = 0; index < people.size(); ++index) {
        if (index == m_personRows.size()) {
            auto* row = new PersonRow(m_container, m_navigator, m_noPeople->parentWidget());
            m_peopleColumn->addWidget(row);
            m_personRows << row;
        }
        PersonRowOptions options;
        options.animateEntrance = true;
        options.entryDelay = std::chrono::milliseconds(entranceDelayMs(int(index)));
        // All rows share one record of entrances, because a person can land in a different row
        // when the list changes.
        options.entrances = m_entrances;
        m_personRows[index]->bind(people[index], std::move(options));
    }
    m_peopleCount->setCount(int(people.size()));
    // The count and the empty text take turns: with no people the count is hidden and the text
    // shown, otherwise the other way round.
    m_peopleCount->setVisible(!people.isEmpty());
    m_noPeople->setVisible(people.isEmpty());
}

std::optional<int> OrganizationDetailScreen::peopleCount() const {
    // isHidden() tells whether the widget itself was hidden, so the answer is also right while the
    // window is not on screen; isVisible() would be false then.
    if (m_peopleCount->isHidden())
        return std::nullopt;
    return m_peopleCount->count();
}

bool OrganizationDetailScreen::showsNoPeople() const {
    return !m_noPeople->isHidden();
}

QCoro::Task<bool> OrganizationDetailScreen::commitEdits(QPointer<OrganizationDetailScreen> self) {
    // Takes a guarded pointer because the screen can be destroyed while the save waits. If it is
    // already gone, the base gets a null pointer.
    return saveEdits(QPointer<PeopleDetailScreenBase>(self.data()));
}

QCoro::Task<std::optional<qint64>> OrganizationDetailScreen::startUpdate(const QStringList& trimmed,
                                                                         qint64 expectedVersion) {
    // An emptied website or notes goes as "" (cleared); null would keep the old text while the field shows it saved.
    UpdateOrganizationRequest::Fields f;
    f.name = trimmed[name];
    f.domain = trimmed[website];
    f.notes = trimmed[notes];
    // The version the texts were built on goes along, so that an edit made elsewhere in the
    // meantime is refused and not overwritten.
    f.expectedVersion = expectedVersion;
    // A save of the texts leaves the parent alone: no parent id is set and the flag to clear it is
    // off. pickParent() is the place that changes either.
    f.clearParentOrganization = false;
    return organizationDetailSave(organizationDetailMutations(m_container), m_organization.id(),
                                  UpdateOrganizationRequest(std::move(f)));
}

std::optional<std::pair<QStringList, qint64>> OrganizationDetailScreen::listedCopy(const QString& id) const {
    // Answers the texts in the order of textsOf() with their version, the same pair that the form
    // takes. None means that the list holds no organization with this id.
    if (const std::optional<Organization> listed =
            m_container.read(organizationsProvider.notifier()).organizationById(id))
        return std::pair(textsOf(*listed), listed->version());
    return std::nullopt;
}

QCoro::Task<> OrganizationDetailScreen::startArchive(const QString& id, bool archiving) {
    return organizationDetailArchive(organizationDetailMutations(m_container), id, archiving);
}

bool OrganizationDetailScreen::startDeleteShowingUndo() {
    return deleteOrganizationShowingUndo(m_container, m_organization);
}

void OrganizationDetailScreen::openOrganization(const QString& id) {
    if (m_navigator)
        m_navigator->push(QStringLiteral("/organizations/") + id);
}

void OrganizationDetailScreen::openPerson(const QString& id) {
    if (m_navigator)
        m_navigator->push(QStringLiteral("/people/") + id);
}

void OrganizationDetailScreen::openMenu() {
    const bool archived = m_organization.archivedAt().has_value();
    const QList<ContextMenuEntry> entries = {
        archived ? contextMenuItem(kPeopleUnarchiveGlyph, QStringLiteral("Unarchive"), QStringLiteral("archive"))
                 : contextMenuItem(kPeopleArchiveGlyph, QStringLiteral("Archive"), QStringLiteral("archive")),
        contextMenuItem(kPeopleDeleteGlyph, QStringLiteral("Delete"), QStringLiteral("delete"), kPeopleDestructiveColor,
                        kPeopleDestructiveColor),
    };
    // Opens below the button and to its left: with a button 40 wide the menu starts at 40 - 200 =
    // -160 from the button's left edge.
    const QPoint at = m_menu->mapToGlobal(QPoint(m_menu->width() - 200, m_menu->height()));
    showContextMenuAt(this, at, entries, [this](std::optional<QString> value) {
        if (value)
            runMenuChoice(*value);
    });
}

void OrganizationDetailScreen::deleteOrganization() {
    deleteRecord();
}

void OrganizationDetailScreen::pickParent() {
    const std::shared_ptr<PeopleDialogs> dialogs = m_container.read(peopleDialogsProvider);
    if (!dialogs || !dialogs->parentPicker)
        return;
    // Read when the dialog opens; they do not change while it is open.
    const QList<Organization> candidates = m_container.read(organizationParentCandidatesProvider(m_organization.id()));
    // The picker answers after this method has returned, so its callback must not rely on the
    // screen still being there.
    QPointer<OrganizationDetailScreen> self(this);
    dialogs->parentPicker(this, candidates, m_organization.parentOrganizationId(),
                          [self](std::optional<ParentOrganizationChoice> choice) {
                              // No choice means Cancel or dismissal and changes nothing. "No
                              // parent" is a choice too, one without a parent id, and goes on
                              // below.
                              if (!self || !choice)
                                  return;
                              // Sent even when it is the current parent: the user asked for it.
                              UpdateOrganizationRequest::Fields f;
                              f.parentOrganizationId = choice->parentId;
                              // The two members are set as a pair: a picked parent gives its id
                              // with the flag off, "No parent" gives no id with the flag on. A
                              // missing id alone would not do, since startUpdate() sends that to
                              // leave the parent as it is.
                              f.clearParentOrganization = !choice->parentId.has_value();
                              // The id and the request are copied into the action, so it no longer
                              // needs the screen once it has been made.
                              std::function<QCoro::Task<>()> action =
                                  [mutations = organizationDetailMutations(self->m_container),
                                   id = self->m_organization.id(), request = UpdateOrganizationRequest(std::move(f))] {
                                      return organizationDetailUpdate(mutations, id, request);
                                  };
                              detach(runWithErrorToast(self, std::move(action)), kOrganizationDetailTag);
                          });
}

void OrganizationDetailScreen::customize() {
    const std::shared_ptr<PeopleDialogs> dialogs = m_container.read(peopleDialogsProvider);
    // Nothing comes back to this method. A changed record reaches the screen as any other does,
    // from the list through the page to setOrganization().
    if (dialogs && dialogs->customizeOrganization)
        dialogs->customizeOrganization(this, m_container, m_organization);
}

// ---- OrganizationDetailPage ------------------------------------------------------------------------

static_assert(int(OrganizationDetailPage::State::organization) == int(PeopleDetailPageBase::Shows::record) &&
              int(OrganizationDetailPage::State::notFound) == int(PeopleDetailPageBase::Shows::notFound));

OrganizationDetailPage::OrganizationDetailPage(ProviderContainer& container, RouteNavigator* navigator,
                                               QString organizationId, QWidget* parent)
    : PeopleDetailPageBase(container, navigator, std::move(organizationId),
                           {.objectName = QStringLiteral("organizationDetailPage"),
                            .stateBodyName = QStringLiteral("organizationDetailStateBody"),
                            .fallback = kOrganizationDetailFallback,
                            .notFound = {.icon = organizationIcon,
                                         .title = QStringLiteral("Organization not found"),
                                         .subtitle = QStringLiteral("This organization may have been deleted"),
                                         .iconSize = 64}},
                           parent) {
    // The value is ignored because rebuild() reads the list again itself; the watch only tells
    // that something changed.
    m_organizations = watch(m_container, organizationsProvider, this, [this](const auto&) { changed(); });
    // Called from this constructor and not the base's, where virtual calls would not reach this
    // class's overrides yet.
    start();
}

void OrganizationDetailPage::rebuild() {
    showFromList(m_container.read(organizationsProvider),
                 [this](const Organization& organization) { showScreen(organization); });
}

void OrganizationDetailPage::showScreen(const Organization& organization) {
    // The screen on show is kept and given the new record, since a new one would lose unsaved
    // typing. A new screen is built only when there is none or when the page shows another state.
    if (screen() && state() == State::organization) {
        screen()->setOrganization(organization);
        return;
    }
    // The earlier body goes first, so the page does not hold two at once. The leave handler is set
    // before the screen is placed, so it is ready as soon as the user can act.
    dropBody();
    auto* shown = new OrganizationDetailScreen(m_container, m_navigator, organization, this);
    shown->setLeaveHandler([this] { leave(); });
    placeScreen(shown);
}

std::exception_ptr OrganizationDetailPage::listError() const {
    return m_container.read(organizationsProvider).error();
}

void OrganizationDetailPage::reloadList() {
    m_container.invalidate(organizationsProvider);
}

} // namespace korvella
