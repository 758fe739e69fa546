/*
 * Shows where an organization stands in the hierarchy: a painted box for its parent and a column
 * of painted rows for its children. OrganizationParentSection feeds both from two subscriptions: a
 * change in the active organizations runs showParent, a change in the watched organization's
 * children runs showChildren. setOrganization chooses whose hierarchy is shown and must come
 * first; until then the box reads as having no parent. The name in the box and m_parentId, which a
 * press on that name opens, are set together in showParent so that they cannot disagree.
 */
#include "features/people/organization_parent_section.h"

#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/people/organization_providers.h"
#include "features/people/organization_visuals.h"
#include "features/people/people_detail_parts.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/text_painting.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kParentSectionNoneGlyph = 0xEE36;
constexpr char32_t kParentEditGlyph = 0xF00D;
constexpr char32_t kParentChevronGlyph = 0xE15F;
// Used by both nameRect and paintEvent, so the pressable area of the name and the drawn name start
// at the same place.
constexpr double kParentBoxPadX = 12;

// Measuring in nameRect and drawing in paintEvent share this style; with different ones the link
// area would no longer match the text.
TextStyle parentSectionTextStyle() {
    return TextStyle::make(14, 400);
}

} // namespace

// ---- OrganizationParentBox -------------------------------------------------------------------------

OrganizationParentBox::OrganizationParentBox(std::function<void()> onPick, std::function<void()> onOpenParent,
                                             QWidget* parent)
    : PressableControl({}, parent)
    , m_onPick(std::move(onPick))
    , m_onOpenParent(std::move(onOpenParent)) {
    setObjectName(QStringLiteral("organizationParentBox"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Without tracking, Qt reports moves only while a button is held, and the name could not
    // change colour under a hovering pointer.
    setMouseTracking(true);
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // No name is set yet, so this announces "No parent organization" until setParentName renews
    // it.
    setAccessibleName(text());
}

// The accessible name is separate from what is painted, so both have to be renewed when the parent
// changes.
void OrganizationParentBox::setParentName(std::optional<QString> name) {
    m_parentName = std::move(name);
    setAccessibleName(text());
    update();
}

QString OrganizationParentBox::text() const {
    return m_parentName.value_or(QStringLiteral("No parent organization"));
}

QRectF OrganizationParentBox::nameRect() const {
    if (!m_parentName)
        return {};
    // The icon's 18 and a gap of 10 follow the padding: 12 + 18 + 10 = 40. In a box 320 wide, 320
    // - 40 - 10 - 16 - 12 leaves 242 for the name, so a name 100 wide is a link from 40 to 140 and
    // one 300 wide stops at 282. The max keeps a very narrow box from giving a negative width.
    const double left = kParentBoxPadX + 18 + 10;
    const double room = std::max(0.0, width() - left - 10 - 16 - kParentBoxPadX);
    const double textWidth = std::min(room, TextBlock{parentSectionTextStyle(), *m_parentName}.measure(2000).width());
    return {left, 0, textWidth, double(height())};
}

// The position arrives in screen coordinates and is mapped into the box before the test. A press
// on the name returns even when no open callback is set, so it never falls through to picking
// another parent.
void OrganizationParentBox::activateAt(QPoint globalPos) {
    if (m_parentName && nameRect().contains(mapFromGlobal(globalPos))) {
        if (m_onOpenParent)
            m_onOpenParent();
        return;
    }
    if (m_onPick)
        m_onPick();
}

// The base class handles the move first. The position is then just stored and a repaint asked for;
// paintEvent decides whether it lies over the name.
void OrganizationParentBox::mouseMoveEvent(QMouseEvent* event) {
    PressableControl::mouseMoveEvent(event);
    m_pointer = event->position();
    update();
}

void OrganizationParentBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    // The faint outline keeps the box apart from a page of nearly the same colour.
    p.setPen(keyboardFocus() ? QPen(accentColor, 2) : QPen(colors.border, 1));
    p.setBrush(hovered() ? colors.surfaceRaised : colors.surface);
    // A pen 2 wide reaches 1 to each side of the outline, so the inset of 1 keeps the focus ring
    // from being cut off at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    const double mid = height() / 2.0;
    IconPainter::paint(p, QRectF(kParentBoxPadX, mid - 9, 18, 18),
                       m_parentName ? organizationIcon : kParentSectionNoneGlyph, 18, colors.textSecondary);
    const double left = kParentBoxPadX + 18 + 10;
    // The same left edge and room as in nameRect, which has to change along with this one. The
    // name is given the whole room here, not its measured width.
    const QRectF textBox(left, 0, std::max(0.0, width() - left - 10 - 16 - kParentBoxPadX), height());
    if (m_parentName) {
        // m_pointer keeps its last position after the pointer has left, so hovered() is needed as
        // well, or the name could stay in the accent colour.
        const bool overName = hovered() && nameRect().contains(m_pointer);
        paintOneLine(p, textBox, parentSectionTextStyle(), *m_parentName, overName ? accentColor : colors.textPrimary);
    } else {
        paintOneLine(p, textBox, parentSectionTextStyle(), text(), withOpacity(colors.textSecondary, 0.7));
    }
    // In a box 320 wide the mark spans 292 to 308, which leaves the gap of 10 after the text's end
    // at 282.
    IconPainter::paint(p, QRectF(width() - kParentBoxPadX - 16, mid - 8, 16, 16), kParentEditGlyph, 16,
                       withOpacity(colors.textSecondary, 0.6));
}

// ---- SubOrganizationRow ----------------------------------------------------------------------------

SubOrganizationRow::SubOrganizationRow(Organization organization, std::function<void(const QString&)> onOpen,
                                       QWidget* parent)
    : PressableControl({}, parent)
    , m_organization(std::move(organization))
    , m_initials(organizationInitials(m_organization.name())) {
    // The row works on its own copy of the organization, and its initials are worked out once; a
    // renamed child appears through the new rows that showChildren builds.
    setObjectName(QStringLiteral("subOrganizationRow"));
    setAccessibleName(m_organization.name());
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The callback may be empty, in which case a press does nothing. The id is read from the row's
    // own copy, so the caller passes one callback for all rows.
    setOnPressed([this, onOpen = std::move(onOpen)] {
        if (onOpen)
            onOpen(m_organization.id());
    });
}

void SubOrganizationRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    // At rest the row has no background. Hover adds the faint fill, and keyboard focus adds the
    // fill and the ring.
    if (hovered() || keyboardFocus()) {
        p.setPen(keyboardFocus() ? QPen(accentColor, 2) : QPen(Qt::NoPen));
        p.setBrush(withOpacity(colors.textPrimary, 0.04));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    }
    const double mid = height() / 2.0;
    const QRectF circle(12, mid - 12, 24, 24);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(colors.textSecondary, 0.15));
    p.drawEllipse(circle);
    const TextStyle initialsStyle = TextStyle::make(11, 500);
    // The text box is one line high and centred on the row's middle, which puts the initials in
    // the middle of the circle.
    TextBlock{initialsStyle, m_initials, Qt::AlignHCenter, 1}.paint(
        p, QRectF(circle.left(), mid - initialsStyle.lineHeight() / 2, circle.width(), initialsStyle.lineHeight()),
        colors.textSecondary);
    // Padding, circle and gap: 12 + 24 + 10 = 46. In a row 320 wide the name gets 320 - 46 - 12 -
    // 18 - 8 = 236 and ends at 282, 8 before the chevron at 290.
    const double left = 12 + 24 + 10;
    paintOneLine(p, QRectF(left, 0, std::max(0.0, width() - left - 12 - 18 - 8), height()), TextStyle::make(14, 400),
                 m_organization.name(), colors.textPrimary);
    const QRectF chevron(width() - 12 - 18, mid - 9, 18, 18);
    p.save();
    // Flips the chevron in place for right-to-left layouts: with the origin moved to its centre, a
    // point 4 to the right lands 4 to the left. The save and restore around it confine the flip to
    // this icon.
    if (layoutDirection() == Qt::RightToLeft) {
        p.translate(chevron.center());
        p.scale(-1, 1);
        p.translate(-chevron.center());
    }
    IconPainter::paint(p, chevron, kParentChevronGlyph, 18, withOpacity(colors.textSecondary, 0.5));
    p.restore();
}

// ---- OrganizationParentSection ---------------------------------------------------------------------

OrganizationParentSection::OrganizationParentSection(ProviderContainer& container, std::function<void()> onPickParent,
                                                     std::function<void(const QString&)> onOpenOrganization,
                                                     QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_onOpen(std::move(onOpenOrganization)) {
    setObjectName(QStringLiteral("organizationParentSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 8, 24, 8);
    column->setSpacing(0);
    column->addWidget(new PeopleSectionLabel(QStringLiteral("PARENT"), TextStyle::make(11, 600, 1.2), this));
    column->addSpacing(8);
    // The open callback looks up m_parentId when the name is pressed, so the box can be built once
    // and still open whichever parent showParent found last.
    m_box = new OrganizationParentBox(
        std::move(onPickParent),
        [this] {
            if (m_parentId && m_onOpen)
                m_onOpen(*m_parentId);
        },
        this);
    column->addWidget(m_box);

    m_childrenBlock = new QWidget(this);
    m_childrenBlock->setObjectName(QStringLiteral("subOrganizations"));
    auto* children = new QVBoxLayout(m_childrenBlock);
    // The gap of 20 above the heading belongs to the block itself, so it disappears along with the
    // block when there are no children.
    children->setContentsMargins(0, 20, 0, 0);
    children->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(
        new PeopleSectionLabel(QStringLiteral("SUB-ORGANIZATIONS"), TextStyle::make(11, 600, 1.2), m_childrenBlock));
    m_childCount = new PeopleCountPill(0, m_childrenBlock);
    header->addWidget(m_childCount);
    header->addStretch(1);
    children->addLayout(header);
    children->addSpacing(8);
    // Rows have a layout of their own, so showChildren can replace them without touching the
    // heading above.
    m_childColumn = new QVBoxLayout;
    m_childColumn->setSpacing(4);
    children->addLayout(m_childColumn);
    column->addWidget(m_childrenBlock);
    m_childrenBlock->hide();

    // Comes after the widgets are built because showParent writes to m_box. The list passed to the
    // callback is ignored; showParent reads it from the container, as it also does when called
    // from setOrganization.
    m_active = watch(m_container, activeOrganizationsProvider, this, [this](const auto&) { showParent(); });
}

void OrganizationParentSection::setOrganization(const Organization& organization) {
    m_organization = organization;
    // A fresh copy of the same organization keeps the running subscription; a different id
    // replaces it, so rows of the former organization are no longer followed.
    if (m_watchedId != organization.id()) {
        m_watchedId = organization.id();
        m_children = watch(m_container, childOrganizationsProvider(m_watchedId), this,
                           [this](const QList<Organization>& children) { showChildren(children); });
    }
    // Runs for an unchanged id too, since the new copy may name another parent.
    showParent();
}

void OrganizationParentSection::showParent() {
    // Cleared first, so when no organization is set, it has no parent or the parent is not among
    // the active ones, no earlier id stays behind the box.
    m_parentId.reset();
    std::optional<QString> name;
    if (m_organization && m_organization->parentOrganizationId()) {
        // Only an active parent shows: an archived or missing one reads as none.
        for (const Organization& candidate : m_container.read(activeOrganizationsProvider))
            if (candidate.id() == *m_organization->parentOrganizationId()) {
                m_parentId = candidate.id();
                name = candidate.name();
                break;
            }
    }
    m_box->setParentName(std::move(name));
}

void OrganizationParentSection::showChildren(const QList<Organization>& children) {
    // The old rows are hidden at once but deleted through the event loop, because a press on one
    // of them may have led here and its handler could still be running.
    for (SubOrganizationRow* row : m_rows) {
        m_childColumn->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    // Emptied before the new rows are added, so subOrganizationRows never returns rows that await
    // deletion.
    m_rows.clear();
    for (const Organization& child : children) {
        auto* row = new SubOrganizationRow(child, m_onOpen, m_childrenBlock);
        m_childColumn->addWidget(row);
        m_rows << row;
    }
    // The pill, the rows and the block's visibility are set from the same list, which keeps the
    // count equal to the rows shown.
    m_childCount->setCount(int(children.size()));
    m_childrenBlock->setVisible(!children.isEmpty());
}

// isHidden tells whether the block itself was hidden; isVisible would also be false while the
// section or its window is not shown yet.
bool OrganizationParentSection::showsSubOrganizations() const {
    return !m_childrenBlock->isHidden();
}

// Read from the pill, which starts at 0 and is set by showChildren.
int OrganizationParentSection::subOrganizationCount() const {
    return m_childCount->count();
}

} // namespace korvella
