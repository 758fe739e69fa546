/*
 * Lets the user pick a parent organization from a list of candidates, choose to have none, or
 * cancel. showParentOrganizationPicker puts the dialog into an overlay; a pressed entry stores its
 * choice and closes the overlay, and the overlay's finished signal then hands the result to the
 * caller. Two levels of optional keep the outcomes apart: no choice at all means cancelled or
 * dismissed, a choice without an id means no parent, and a choice with an id names the
 * organization.
 */
#include "features/people/choose_parent_organization_dialog.h"

#include "features/people/organization_visuals.h"
#include "features/people/people_dialog_parts.h"
#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace korvella {

namespace {

constexpr char32_t kParentChooserNoneGlyph = 0xE0E1;
constexpr char32_t kParentCheckGlyph = 0xE156;
constexpr int kParentEntryHeight = 56;
// These distances are used both by the constructor's layout and by sizeHint(), which adds them up
// by hand, so a spacing changed in only one of the two makes the hint wrong.
constexpr int kParentPadding = 24;
constexpr int kParentTitleGap = 16;
constexpr int kParentActionsGap = 12;
// Past this the entries scroll.
constexpr int kParentListMaxHeight = 420;

// Shared by the title widget and sizeHint(), so the height reserved is that of the font drawn.
TextStyle parentTitleStyle() {
    return TextStyle::make(20, 600);
}

// Turns an empty domain into none, so the row is painted without a second text.
std::optional<QString> parentDomainOf(const Organization& organization) {
    if (!organization.domain() || organization.domain()->isEmpty())
        return std::nullopt;
    return organization.domain();
}

} // namespace

// ---- ParentOrganizationEntry -----------------------------------------------------------------------------

ParentOrganizationEntry::ParentOrganizationEntry(std::optional<Organization> candidate, bool marked,
                                                 std::function<void()> onPressed, QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_candidate(std::move(candidate))
    , m_marked(marked) {
    // Runs after the members are set, since title() depends on m_candidate. An entry without a
    // candidate is the "No parent" row and gets its own object name.
    setUpPeoplePickerRow(this, m_candidate ? QStringLiteral("parentCandidateEntry") : QStringLiteral("noParentEntry"),
                         title(), kParentEntryHeight);
}

QString ParentOrganizationEntry::title() const {
    return m_candidate ? m_candidate->name() : QStringLiteral("No parent");
}

QSize ParentOrganizationEntry::sizeHint() const {
    return {ChooseParentOrganizationDialog::listWidth, kParentEntryHeight};
}

// Paints from back to front: highlight, leading mark, texts, check mark and focus ring. Positions
// are mirrored by hand for right-to-left layouts.
void ParentOrganizationEntry::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    // The rows are stacked without spacing, so 2 px off the top and bottom leaves 4 px between two
    // neighbouring highlights.
    const QRectF box = QRectF(rect()).adjusted(0, 2, 0, -2);
    const bool lit = hovered() || pressed() || keyboardFocus();
    if (m_marked || lit) {
        p.setPen(Qt::NoPen);
        // The mark's accent tint wins over hover and press. Other rows get 0.08 while pressed and
        // 0.04 when merely hovered or focused.
        p.setBrush(m_marked ? withOpacity(accentColor, 0.12)
                            : withOpacity(colors.textPrimary, pressed() ? 0.08 : 0.04));
        p.drawRoundedRect(box, 10, 10);
    }
    const bool rtl = isRightToLeft();
    const double lead = 28;
    // In a row 400 wide and 56 high the box starts at x 12, or at 360 from right to left, and at y
    // 14.
    const QRectF leadBox(rtl ? width() - 12 - lead : 12, (height() - lead) / 2, lead, lead);
    const QColor titleColor = m_marked ? accentColor : colors.textPrimary;
    if (!m_candidate) {
        IconPainter::paint(p, leadBox, kParentChooserNoneGlyph, 20, m_marked ? accentColor : colors.textSecondary);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors.textSecondary, 0.15));
        p.drawEllipse(leadBox);
        p.setFont(TextStyle::make(11, 500).font());
        p.setPen(colors.textSecondary);
        p.drawText(leadBox, Qt::AlignCenter, organizationInitials(m_candidate->name()));
    }
    // The texts start after 12 + 28 + 12 = 52 px. At the other end 12 px stay free, or 38 when the
    // check mark and its 8 px gap need room.
    const double left = 12 + lead + 12;
    const double right = 12 + (m_marked ? 18 + 8 : 0);
    paintPeopleRowTexts(p, this, left, right, title(), TextStyle::make(15, 500), titleColor,
                        m_candidate ? parentDomainOf(*m_candidate) : std::nullopt);
    if (m_marked) {
        // At the trailing edge: for a width of 400 that is x 370, or 12 from right to left.
        const double x = rtl ? 12 : width() - 12 - 18;
        IconPainter::paint(p, QRectF(x, 0, 18, height()), kParentCheckGlyph, 18, accentColor);
    }
    if (keyboardFocus())
        paintFocusRing(p, box, 10);
}

// ---- ChooseParentOrganizationDialog ----------------------------------------------------------------------

ChooseParentOrganizationDialog::ChooseParentOrganizationDialog(
    const QList<Organization>& candidates, std::optional<QString> currentParentId,
    std::function<void(std::optional<ParentOrganizationChoice>)> done, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("chooseParentOrganizationDialog"));
    setAccessibleName(QStringLiteral("Choose parent organization"));
    // An empty id means the same as no parent, so that the "No parent" entry is the marked one.
    if (currentParentId && currentParentId->isEmpty())
        currentParentId.reset();
    // Every entry and the Cancel button need the same callback, so they share one object instead
    // of each holding a copy.
    auto answer = std::make_shared<std::function<void(std::optional<ParentOrganizationChoice>)>>(std::move(done));
    // Returns the press handler for one fixed choice. An empty callback is tolerated; the press
    // then only gives feedback.
    const auto choose = [answer](std::optional<ParentOrganizationChoice> choice) {
        return [answer, choice] {
            selectionFeedback();
            if (*answer)
                (*answer)(choice);
        };
    };

    auto* column = new QVBoxLayout(this);
    // The sides are 12 px short because rows inset their own content by 12: 12 + 12 gives the full
    // padding of 24 while highlights reach further out. The title row and divider add the 12
    // themselves.
    column->setContentsMargins(kParentPadding - 12, kParentPadding, kParentPadding - 12, 16);
    column->setSpacing(0);
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(12, 0, 12, 0);
    titleRow->addWidget(new PeopleDialogText(QStringLiteral("Choose parent organization"), parentTitleStyle(),
                                             &AppColors::textPrimary, this));
    column->addLayout(titleRow);
    column->addSpacing(kParentTitleGap);

    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("parentOrganizationEntries"));
    auto* rows = new QVBoxLayout(m_list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // This choice is present but holds no id, unlike Cancel's, which is no choice at all.
    auto* none = new ParentOrganizationEntry(std::nullopt, !currentParentId,
                                             choose(ParentOrganizationChoice{std::nullopt}), m_list);
    m_entries.append(none);
    rows->addWidget(none);
    auto* divider = new PeopleDialogDivider(0.08, m_list);
    auto* dividerRow = new QHBoxLayout;
    dividerRow->setContentsMargins(12, 4, 12, 4);
    dividerRow->addWidget(divider);
    rows->addLayout(dividerRow);
    for (const Organization& candidate : candidates) {
        // An unset current id equals no candidate. If the current parent is not among the
        // candidates, no entry is marked, not even "No parent".
        auto* entry = new ParentOrganizationEntry(candidate, currentParentId == candidate.id(),
                                                  choose(ParentOrganizationChoice{candidate.id()}), m_list);
        m_entries.append(entry);
        rows->addWidget(entry);
    }
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_list);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget, which switches the widget's background filling on.
    m_list->setAutoFillBackground(false);
    m_scroll->setMinimumHeight(kParentEntryHeight);
    m_scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(m_scroll, 1);
    column->addSpacing(kParentActionsGap);

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    actions->addStretch(1);
    m_cancel = new PeopleDialogButton(QStringLiteral("Cancel"), accentColor, choose(std::nullopt), this);
    m_cancel->setObjectName(QStringLiteral("chooseParentCancel"));
    actions->addWidget(m_cancel);
    column->addLayout(actions);
    fitList();
}

// Stops the scroll area from growing past its entries when the dialog is taller than needed; a
// smaller dialog makes it scroll.
void ChooseParentOrganizationDialog::fitList() {
    m_scroll->setMaximumHeight(m_list->sizeHint().height());
}

// Counts the list up to its limit: "No parent" and ten candidates are 616 px even without the
// divider, so 420 is used. The last 16 is the column's bottom margin.
QSize ChooseParentOrganizationDialog::sizeHint() const {
    const int list = std::min(m_list->sizeHint().height(), kParentListMaxHeight);
    const int title = int(std::ceil(parentTitleStyle().lineHeight()));
    const int h =
        kParentPadding + title + kParentTitleGap + list + kParentActionsGap + m_cancel->sizeHint().height() + 16;
    return {listWidth + 2 * kParentPadding, h};
}

void showParentOrganizationPicker(QWidget* context, QList<Organization> candidates,
                                  std::optional<QString> currentParentId,
                                  std::function<void(std::optional<ParentOrganizationChoice>)> onResult) {
    // Without a context nothing is shown and onResult is not called.
    if (!context)
        return;
    // The dialog's callback is made before the overlay exists, so it captures this holder, which
    // is filled once the overlay has been created.
    auto overlay = std::make_shared<QPointer<Overlay>>();
    auto chosen = std::make_shared<std::optional<ParentOrganizationChoice>>();
    auto* dialog = new ChooseParentOrganizationDialog(
        candidates, std::move(currentParentId), [overlay, chosen](std::optional<ParentOrganizationChoice> choice) {
            // An answer is dropped when the overlay is gone or no longer open. Otherwise the
            // choice is stored before closing, because the finished handler reads it.
            if (!*overlay || !(*overlay)->isOpen())
                return;
            *chosen = std::move(choice);
            (*overlay)->close(QVariant(true));
        });
    *overlay = showPeopleDialog(context, dialog, true);
    if (!*overlay)
        return;
    // With context as the receiver, the connection ends when that widget is destroyed, and
    // onResult is then not called. Cancel closes with a value but has stored an empty choice, so
    // the caller sees the same as for a dismissal.
    QObject::connect(*overlay, &Overlay::finished, context,
                     [chosen, onResult = std::move(onResult)](const QVariant&, bool dismissed) {
                         if (onResult)
                             onResult(dismissed ? std::nullopt : *chosen);
                     });
}

} // namespace korvella
