/*
 * Runs two searchable pick lists shown in dialogs, one for an organization or none, the other for
 * a person to add to an organization. Both build on a shared card that lays out the header,
 * search, fixed rows, scrolling rows and message. Data from the watched provider goes to rebuild,
 * which makes the rows; search text goes to refilter, which only shows or hides them and has the
 * card measured again. A pressed row calls back to the function that opened the dialog, which
 * closes the overlay, and the overlay's finished signal carries the outcome to the caller.
 */
#include "features/people/people_pickers.h"

#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/people/organization_providers.h"
#include "features/people/organization_visuals.h"
#include "features/people/people_dialog_rules.h"
#include "features/people/people_providers.h"
#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/search/search_field.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/focus_node.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_controller.h"
#include "shared/utils/text_painting.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace korvella {

namespace {

constexpr char32_t kPickerCheckGlyph = 0xE156;
constexpr char32_t kPickerCloseGlyph = 0xE16A;
constexpr char32_t kPickerNoOrganizationGlyph = 0xE0E1;
constexpr int kPickerRowHeight = 52;
constexpr int kPickerHeaderHeight = 52;
constexpr int kPickerRowInset = 16;
constexpr int kPickerLeading = 32;
constexpr int kPickerCheck = 18;

// A row's state tint under its content: hovered, pressed or focused from the keyboard.
void paintPickerRowTint(QPainter& p, const QWidget* row, bool lit, bool down) {
    if (!lit)
        return;
    p.setPen(Qt::NoPen);
    // A pressed row gets twice the tint of a hovered or focused one.
    p.setBrush(withOpacity(AppColors::of(row).textPrimary, down ? 0.08 : 0.04));
    p.drawRoundedRect(QRectF(row->rect()).adjusted(6, 1, -6, -1), 8, 8);
}

// The leading box or circle's rectangle, mirrored for right-to-left text.
QRectF pickerLeadingRect(const QWidget* row) {
    // In a row 52 high the box starts (52 - 32) / 2 = 10 from the top. In a row 400 wide its left
    // edge is at 16, or at 400 - 16 - 32 = 352 for right-to-left text.
    const double top = (row->height() - kPickerLeading) / 2.0;
    const double left = row->isRightToLeft() ? row->width() - kPickerRowInset - kPickerLeading : kPickerRowInset;
    return {left, top, double(kPickerLeading), double(kPickerLeading)};
}

// Treats an empty text like a missing one. An organization with an empty icon therefore falls back
// to its initials, one with an empty domain passes no second line, and an empty current id ticks
// the "No organization" row.
std::optional<QString> nonEmptyText(const std::optional<QString>& text) {
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

// ---- OrganizationPickerRow -------------------------------------------------------------------------------

OrganizationPickerRow::OrganizationPickerRow(std::optional<Organization> organization, bool current,
                                             std::function<void()> onPressed, QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_organization(std::move(organization))
    , m_current(current) {
    // title() reads m_organization, which the initializer list has filled by now; the parameter
    // itself has been moved from.
    setUpPeoplePickerRow(this,
                         m_organization ? QStringLiteral("organizationPickerRow") : QStringLiteral("noOrganizationRow"),
                         title(), kPickerRowHeight);
}

QString OrganizationPickerRow::title() const {
    return m_organization ? m_organization->name() : QStringLiteral("No organization");
}

QSize OrganizationPickerRow::sizeHint() const {
    return {PeoplePickerCard::maxWidth, kPickerRowHeight};
}

void OrganizationPickerRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    paintPickerRowTint(p, this, hovered() || pressed() || keyboardFocus(), pressed());
    const QRectF lead = pickerLeadingRect(this);
    const double left = kPickerRowInset + kPickerLeading + 12;
    // left and right are the leading and trailing insets, not fixed sides. Text starts 16 + 32 +
    // 12 = 60 in and stops 16 short of the far edge, or 16 + 18 + 8 = 42 short when the row
    // carries the check mark.
    const double right = kPickerRowInset + (m_current ? kPickerCheck + 8 : 0);
    if (!m_organization) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors.textSecondary, 0.1));
        p.drawRoundedRect(lead, 6, 6);
        IconPainter::paint(p, lead, kPickerNoOrganizationGlyph, 16, colors.textSecondary);
        TextStyle italic = TextStyle::make(14, 400);
        QFont font = italic.font();
        font.setItalic(true);
        p.setFont(font);
        p.setPen(colors.textSecondary);
        // A row narrower than both insets would give a negative width, so it is held at 0.
        const double width = std::max(0.0, this->width() - left - right);
        // Right to left, the trailing inset lies on the left, so the box starts at `right` and
        // keeps clear of the check mark there.
        const QRectF box = isRightToLeft() ? QRectF(right, 0, width, height()) : QRectF(left, 0, width, height());
        p.drawText(box, Qt::AlignVCenter | (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft),
                   QFontMetricsF(font).elidedText(title(), Qt::ElideRight, width));
    } else {
        const QColor color = organizationColor(m_organization->color());
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(color, 0.2));
        p.drawRoundedRect(lead, 6, 6);
        // The icon wins when there is one; otherwise the initials fill the same box in the same
        // colour.
        if (nonEmptyText(m_organization->icon())) {
            IconPainter::paint(p, lead, organizationIconFromCode(m_organization->icon()), 16, color);
        } else {
            p.setFont(TextStyle::make(11, 600).font());
            p.setPen(color);
            p.drawText(lead, Qt::AlignCenter, organizationInitials(m_organization->name()));
        }
        paintPeopleRowTexts(p, this, left, right, title(), TextStyle::make(14, 500), colors.textPrimary,
                            nonEmptyText(m_organization->domain()));
    }
    if (m_current) {
        // The mark sits at the trailing edge. In a left-to-right row 400 wide it starts at 400 -
        // 16 - 18 = 366, which is 8 past the end of the text at 358.
        const double x = isRightToLeft() ? kPickerRowInset : width() - kPickerRowInset - kPickerCheck;
        IconPainter::paint(p, QRectF(x, 0, kPickerCheck, height()), kPickerCheckGlyph, kPickerCheck, accentColor);
    }
    // Painted last so that neither the tint nor the content covers the ring, whose rectangle is
    // the tint's own.
    if (keyboardFocus())
        paintFocusRing(p, QRectF(rect()).adjusted(6, 1, -6, -1), 8);
}

// ---- ExistingPersonPickerRow -----------------------------------------------------------------------------

ExistingPersonPickerRow::ExistingPersonPickerRow(PersonWithOrg person, std::function<void()> onPressed, QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_person(std::move(person)) {
    setUpPeoplePickerRow(this, QStringLiteral("existingPersonPickerRow"), m_person.name(), kPickerRowHeight);
}

QSize ExistingPersonPickerRow::sizeHint() const {
    return {PeoplePickerCard::maxWidth, kPickerRowHeight};
}

void ExistingPersonPickerRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    paintPickerRowTint(p, this, hovered() || pressed() || keyboardFocus(), pressed());
    const QRectF lead = pickerLeadingRect(this);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(accentColor, 0.2));
    p.drawEllipse(lead);
    p.setFont(TextStyle::make(11, 600).font());
    p.setPen(accentColor);
    p.drawText(lead, Qt::AlignCenter, existingPersonInitial(m_person.name()));
    // These rows never carry a check mark, so the trailing inset is the plain 16.
    paintPeopleRowTexts(p, this, kPickerRowInset + kPickerLeading + 12, kPickerRowInset, m_person.name(),
                        TextStyle::make(14, 500), colors.textPrimary, existingPersonSubtitle(m_person));
    if (keyboardFocus())
        paintFocusRing(p, QRectF(rect()).adjusted(6, 1, -6, -1), 8);
}

// ---- PeoplePickerCard ------------------------------------------------------------------------------------

PeoplePickerCard::PeoplePickerCard(QString title, QString hint, bool focusSearch, std::function<void()> onClose,
                                   QWidget* parent)
    : PeopleDialogCard(12, parent)
    , m_controller(new TextController(QString(), this))
    , m_focus(new FocusNode(this)) {
    auto* column = new QVBoxLayout(this);
    // The card leaves shadowMargin free on all four sides. Every height taken from this layout
    // includes it twice, which fitHeight and sizeHint have to allow for.
    column->setContentsMargins(shadowMargin, shadowMargin, shadowMargin, shadowMargin);
    column->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setFixedHeight(kPickerHeaderHeight);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(20, 8, 10, 4);
    header->setSpacing(8);
    auto* heading = new PeopleDialogText(title, TextStyle::make(16, 600), &AppColors::textPrimary, m_header);
    header->addWidget(heading, 1);
    auto* close = new IconButton(
        kPickerCloseGlyph, 20, QSize(32, 32), QStringLiteral("Close"),
        [onClose = std::move(onClose)] {
            if (onClose)
                onClose();
        },
        m_header);
    close->setObjectName(QStringLiteral("peoplePickerClose"));
    close->setToolTip(QStringLiteral("Close"));
    header->addWidget(close);
    column->addWidget(m_header);

    SearchField::Options options;
    options.hintText = std::move(hint);
    options.variant = SearchFieldVariant::filled;
    options.autofocus = focusSearch;
    options.showClear = true;
    // The callback ignores the text it is handed: each picker has its own refilter, which reads
    // the controller through query(). Rows are not rebuilt while the user types.
    m_search = new SearchField(
        m_controller, m_focus, [this](const QString&) { refilter(); }, options, this);
    m_search->setObjectName(QStringLiteral("peoplePickerSearch"));
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 4, 16, 12);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);
    m_divider = new PeopleDialogDivider(0.1, this);
    column->addWidget(m_divider);

    // This layout lies outside the scroll area, so rows added through it neither scroll away nor
    // take part in the search.
    m_fixed = new QVBoxLayout;
    m_fixed->setContentsMargins(0, 6, 0, 0);
    m_fixed->setSpacing(0);
    column->addLayout(m_fixed);

    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("peoplePickerRows"));
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 6, 0, 6);
    m_rows->setSpacing(0);
    // Ties the list's minimum and maximum size to its layout, so they follow the rows as these are
    // added, hidden or deleted, and the resizable scroll area stays within them.
    m_rows->setSizeConstraint(QLayout::SetMinAndMaxSize);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the list here. Qt also turns on the widget's
    // autoFillBackground in this call, so switching it off below has to come afterwards or the
    // list would paint over the card.
    m_scroll->setWidget(list);
    m_scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    column->addWidget(m_scroll);

    m_message = new PeopleDialogText(QString(), TextStyle::make(14, 400), &AppColors::textSecondary, this);
    m_message->setObjectName(QStringLiteral("peoplePickerMessage"));
    m_message->setAlignment(Qt::AlignHCenter);
    // The fixed height makes the message count the same in fitHeight whatever its text.
    m_message->setFixedHeight(88);
    m_message->hide();
    column->addWidget(m_message);
}

QString PeoplePickerCard::query() const {
    return m_controller->text();
}

QString PeoplePickerCard::message() const {
    // isHidden reads the label's own flag, so the answer is right even before the card is on
    // screen, when isVisible would still be false.
    return m_message->isHidden() ? QString() : m_message->text();
}

void PeoplePickerCard::showMessage(const QString& text) {
    // The message and the rows take turns: a text hides the scroll area, an empty one brings it
    // back. The height is fitted in both cases, so both pickers end refilter with this call even
    // when there is nothing to say.
    m_message->setText(text);
    m_message->setVisible(!text.isEmpty());
    m_scroll->setVisible(text.isEmpty());
    fitHeight();
}

void PeoplePickerCard::fitHeight() {
    // The rows take what they need, up to the card's limit; past it they scroll under the fixed parts.
    const int wanted = m_scroll->widget()->layout()->sizeHint().height();
    // Collapsed first so that the layout's hint below measures only the other parts; the height
    // left from the last fit would otherwise be counted among them.
    m_scroll->setFixedHeight(0);
    // Drops the sizes the layout has cached, which may predate the collapse or a change of
    // message.
    layout()->invalidate();
    // maxHeight limits the card without its shadow, so the two margins come off the layout's hint.
    const int others = layout()->sizeHint().height() - 2 * shadowMargin;
    // If the other parts leave 300, three rows need 3 * 52 + 12 = 168 and get it, while ten need
    // 532, get 300 and scroll. Should the other parts alone exceed the limit, the rows get 0
    // rather than a negative height.
    m_scroll->setFixedHeight(std::max(0, std::min(wanted, maxHeight - others)));
    updateGeometry();
}

QSize PeoplePickerCard::sizeHint() const {
    // The limit has the two shadow margins added back, because the layout's hint includes them.
    return {maxWidth + 2 * shadowMargin, std::min(layout()->sizeHint().height(), maxHeight + 2 * shadowMargin)};
}

// ---- OrganizationPicker ----------------------------------------------------------------------------------

OrganizationPicker::OrganizationPicker(ProviderContainer& container, std::optional<QString> currentOrganizationId,
                                       std::function<void(QString)> onChosen, std::function<void()> onClose,
                                       QWidget* parent)
    : PeoplePickerCard(QStringLiteral("Select Organization"), QStringLiteral("Search organizations\u2026"), false,
                       std::move(onClose), parent)
    , m_current(nonEmptyText(currentOrganizationId))
    , m_onChosen(std::move(onChosen)) {
    setObjectName(QStringLiteral("organizationPicker"));
    setAccessibleName(QStringLiteral("Select Organization"));
    // m_current has been through nonEmptyText, so a missing and an empty id both tick this row. It
    // is made once and survives each rebuild, which touches only the rows in m_rowViews.
    m_none = new OrganizationPickerRow(std::nullopt, !m_current, [this] {
        selectionFeedback();
        if (m_onChosen)
            m_onChosen(QString(QLatin1String("")));
    });
    fixedRows()->addWidget(m_none);
    // Comes after the fixed row, so that any rebuild it sets off measures a card that already
    // contains it.
    m_active = watch(container, activeOrganizationsProvider, this,
                     [this](const QList<Organization>& organizations) { rebuild(organizations); });
}

void OrganizationPicker::rebuild(const QList<Organization>& organizations) {
    m_organizations = organizations;
    // Deleting a row widget also takes it out of its layout. The pointers left in the list are
    // dangling until clear(), and refilter walks that list, so both steps come before anything
    // else.
    qDeleteAll(m_rowViews);
    m_rowViews.clear();
    for (const Organization& organization : m_organizations) {
        // The handler keeps its own copy of the id, as the loop's reference does not last until a
        // press.
        const QString id = organization.id();
        auto* row = new OrganizationPickerRow(organization, m_current == id, [this, id] {
            selectionFeedback();
            if (m_onChosen)
                m_onChosen(id);
        });
        rows()->addWidget(row);
        m_rowViews.append(row);
    }
    // Applies the search already typed to the new rows, so a data change while the user searches
    // does not bring hidden entries back.
    refilter();
}

void OrganizationPicker::refilter() {
    QSet<QString> passing;
    for (const Organization& organization : filterOrganizations(m_organizations, query()))
        passing.insert(organization.id());
    // Rows are matched by id, not by position, so the order in which the filter returns its
    // results has no effect on the order shown.
    for (OrganizationPickerRow* row : m_rowViews)
        row->setVisible(passing.contains(row->organization()->id()));
    // Nothing passes either because there are no organizations or because none match; the query
    // lets the text tell the two apart. The "No organization" row stays available in both cases.
    showMessage(passing.isEmpty() ? organizationPickerEmptyText(query()) : QString());
}

QList<OrganizationPickerRow*> OrganizationPicker::shownRows() const {
    QList<OrganizationPickerRow*> out;
    for (OrganizationPickerRow* row : m_rowViews)
        if (!row->isHidden())
            out.append(row);
    return out;
}

// ---- AddExistingPersonPicker -----------------------------------------------------------------------------

AddExistingPersonPicker::AddExistingPersonPicker(ProviderContainer& container, QString organizationId,
                                                 std::function<void(PersonWithOrg)> onChosen,
                                                 std::function<void()> onClose, QWidget* parent)
    : PeoplePickerCard(QStringLiteral("Add Existing Person"), QStringLiteral("Search contacts\u2026"), true,
                       std::move(onClose), parent)
    , m_organizationId(std::move(organizationId))
    , m_onChosen(std::move(onChosen)) {
    setObjectName(QStringLiteral("addExistingPersonPicker"));
    setAccessibleName(QStringLiteral("Add Existing Person"));
    m_active =
        watch(container, activePeopleProvider, this, [this](const QList<PersonWithOrg>& people) { rebuild(people); });
}

void AddExistingPersonPicker::rebuild(const QList<PersonWithOrg>& people) {
    m_people = people;
    // The old rows go at once, before new ones are added, so the layout never holds two sets.
    qDeleteAll(m_rowViews);
    m_rowViews.clear();
    // The organization's own members never get a row.
    for (const PersonWithOrg& person : existingPersonCandidates(m_people, m_organizationId, QString())) {
        // The handler holds a copy of the whole person, so the choice reports the person as the
        // row showed them.
        auto* row = new ExistingPersonPickerRow(person, [this, person] {
            selectionFeedback();
            if (m_onChosen)
                m_onChosen(person);
        });
        rows()->addWidget(row);
        m_rowViews.append(row);
    }
    refilter();
}

void AddExistingPersonPicker::refilter() {
    QSet<QString> passing;
    // The same rule as in rebuild, this time with the typed text: rebuild decides who has a row,
    // this decides which of those rows are visible.
    for (const PersonWithOrg& person : existingPersonCandidates(m_people, m_organizationId, query()))
        passing.insert(person.id());
    for (ExistingPersonPickerRow* row : m_rowViews)
        row->setVisible(passing.contains(row->person().id()));
    showMessage(passing.isEmpty() ? existingPersonPickerEmptyText(query()) : QString());
}

QList<ExistingPersonPickerRow*> AddExistingPersonPicker::shownRows() const {
    QList<ExistingPersonPickerRow*> out;
    for (ExistingPersonPickerRow* row : m_rowViews)
        if (!row->isHidden())
            out.append(row);
    return out;
}

void AddExistingPersonPicker::open(QWidget* context, ProviderContainer& container, QString organizationId,
                                   std::function<void(std::optional<PersonWithOrg>)> onResult) {
    // Without a context nothing opens and onResult is never called, so a caller must not wait for
    // an answer in that case.
    if (!context)
        return;
    // The picker's callbacks need the overlay, but the overlay is made from the picker. They share
    // this holder, which is filled once the dialog is shown; the QPointer inside turns null when
    // the overlay is destroyed.
    auto overlay = std::make_shared<QPointer<Overlay>>();
    // The person travels beside the overlay's result, which is merely `true`. It is stored before
    // close(), so the finished handler finds it even if the signal comes during that call.
    auto chosen = std::make_shared<std::optional<PersonWithOrg>>();
    auto* picker = new AddExistingPersonPicker(
        container, std::move(organizationId),
        [overlay, chosen](PersonWithOrg person) {
            // A press counts only while the overlay is open, so a late one cannot replace the
            // person already chosen.
            if (!*overlay || !(*overlay)->isOpen())
                return;
            *chosen = std::move(person);
            (*overlay)->close(QVariant(true));
        },
        [overlay] {
            if (*overlay && (*overlay)->isOpen())
                (*overlay)->dismiss();
        });
    *overlay = showPeopleDialog(context, picker, false);
    // No dialog came up, so there is no finished signal to connect to and onResult stays uncalled.
    if (!*overlay)
        return;
    // With the context as receiver, the connection ends when the context is destroyed, and
    // onResult cannot run into a widget that is gone. The handler's share of `chosen` keeps the
    // person alive until then.
    QObject::connect(*overlay, &Overlay::finished, context,
                     [chosen, onResult = std::move(onResult)](const QVariant&, bool dismissed) {
                         if (onResult)
                             onResult(dismissed ? std::nullopt : *chosen);
                     });
}

// Gives the caller three outcomes: none when the dialog is dismissed, an empty text for "No
// organization", otherwise the id. A press on the row with id "o7" closes the overlay with "o7"
// and onResult receives "o7"; the Close button dismisses it and onResult receives none.
void showOrganizationPicker(QWidget* context, ProviderContainer& container,
                            std::optional<QString> currentOrganizationId,
                            std::function<void(std::optional<QString>)> onResult) {
    if (!context)
        return;
    // Shared with both callbacks and filled after the dialog is shown, as in
    // AddExistingPersonPicker::open. No second holder is needed, since an id fits into the
    // overlay's result.
    auto overlay = std::make_shared<QPointer<Overlay>>();
    // Organization ids are never empty, so the empty text stands for "No organization" in the overlay's result.
    auto* picker = new OrganizationPicker(
        container, std::move(currentOrganizationId),
        [overlay](QString id) {
            if (*overlay && (*overlay)->isOpen())
                (*overlay)->close(QVariant(id));
        },
        [overlay] {
            if (*overlay && (*overlay)->isOpen())
                (*overlay)->dismiss();
        });
    *overlay = showPeopleDialog(context, picker, false);
    if (!*overlay)
        return;
    QObject::connect(*overlay, &Overlay::finished, context,
                     [onResult = std::move(onResult)](const QVariant& result, bool dismissed) {
                         if (!onResult)
                             return;
                         // An invalid result counts as a dismissal too: its toString() would be
                         // empty and pass for the choice of "No organization".
                         if (dismissed || !result.isValid())
                             onResult(std::nullopt);
                         else
                             onResult(result.toString());
                     });
}

} // namespace korvella
