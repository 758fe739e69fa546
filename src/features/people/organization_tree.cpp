/*
 * Turns a flat list of organizations into an indented hierarchy and lets a drag move one under
 * another or back to the top level. organizationTreeEntries() computes the lines; each
 * OrganizationTreeRow shows one of them around an OrganizationRow whose long press starts the
 * drag. While a drag runs, draggedOrganizationProvider holds the organization: rows watch it to
 * dim their own place, and the root zone watches it to open. A drop passes from dropped() to one
 * of the two dropOrganization… functions, which send the update as a detached task and report
 * failures as toasts. Nothing here reorders the rows after a move; they change when setEntry() is
 * called with new entries.
 */
#include "features/people/organization_tree.h"

#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/people/organization_mutations.h"
#include "features/people/organization_providers.h"
#include "features/people/organization_row.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/drag/drag_controller.h"
#include "shared/components/drag/row_drag_parts.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/shadow/shadow_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

const QString kOrganizationTreeTag = QStringLiteral("[OrganizationTree]");

TextStyle organizationRootZoneTextStyle() {
    return TextStyle::make(14, 500);
}

// Stable, so organizations whose names compare equal keep the order they came in and do not swap
// places between rebuilds.
void sortOrganizationTreeGroup(QList<Organization>& group) {
    std::stable_sort(group.begin(), group.end(), [](const Organization& a, const Organization& b) {
        return organizationNameLess(a.name(), b.name());
    });
}

// The ids of the organizations on a loop of parent links among `byId` (each one its own parent's descendant).
QSet<QString> organizationLoopMembers(const QHash<QString, const Organization*>& byId) {
    // Each organization has at most one parent, so a walk upwards is a single chain. "onPath"
    // marks the current chain and "done" the chains of earlier walks; only meeting an "onPath" id
    // means a loop.
    enum class Walk { fresh, onPath, done };
    QHash<QString, Walk> state;
    state.reserve(byId.size());
    QSet<QString> members;
    for (auto it = byId.cbegin(); it != byId.cend(); ++it) {
        QStringList path;
        std::optional<QString> at = it.key();
        // Ends at an organization without a parent, at a parent outside the list, or at an id
        // already seen. With A under B, B under C and C under B, the walk from A gives the path A,
        // B, C and stops at B; the loop starts at index 1, so B and C are members and A is not.
        while (at && byId.contains(*at) && state.value(*at, Walk::fresh) == Walk::fresh) {
            state.insert(*at, Walk::onPath);
            path << *at;
            at = byId.value(*at)->parentOrganizationId();
        }
        // The walk came back onto its own path: from there on, the path is a loop.
        if (at && byId.contains(*at) && state.value(*at) == Walk::onPath)
            for (qsizetype i = path.indexOf(*at); i >= 0 && i < path.size(); ++i)
                members.insert(path[i]);
        // Later walks stop at these ids, so each one is stepped through once and the whole search
        // stays linear in the number of organizations.
        for (const QString& id : path)
            state.insert(id, Walk::done);
    }
    return members;
}

// Takes its arguments by value because a coroutine's frame keeps its parameters: the mutations
// object, the id and the request must still exist when the update resumes after the caller has
// returned.
QCoro::Task<> sendOrganizationMove(std::shared_ptr<OrganizationMutations> mutations, QString id,
                                   UpdateOrganizationRequest request) {
    auto updating = mutations->update(std::move(id), std::move(request));
    co_await updating;
}

void runOrganizationMove(ProviderContainer& container, QWidget* view, const QString& id,
                         const UpdateOrganizationRequest& request) {
    // A shared pointer to the notifier, not a reference, so the notifier stays alive until the
    // detached update is over. The cast restores the concrete type that shared_from_this() does
    // not give.
    auto mutations = std::static_pointer_cast<OrganizationMutations>(
        container.read(organizationMutationsProvider.notifier()).shared_from_this());
    // Captures copies, since `id` and `request` belong to a caller that does not wait. The lambda
    // is no coroutine itself; it hands its captures by value to one, so the running task does not
    // depend on the lambda's lifetime.
    std::function<QCoro::Task<>()> move = [mutations, id, request] {
        return sendOrganizationMove(mutations, id, request);
    };
    detach(runWithErrorToast(view, std::move(move)), kOrganizationTreeTag);
}

// The nearest list around `widget` (which outlives a recycled row), else the widget.
QWidget* organizationTreeActionContext(QWidget* widget) {
    // Starts at the parent, so the widget itself is not tested, and the innermost list wins when
    // lists are nested.
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
        if (auto* list = qobject_cast<VirtualListView*>(w))
            return list;
    return widget;
}

// Elevation 8, as the other lifted rows.
QList<BoxShadow> organizationDragCardShadow() {
    // Three layers of black at about 20 %, 14 % and 12 % opacity (alpha 51, 36 and 31 of 255).
    return {{QColor(0, 0, 0, 51), QPointF(0, 5), 5, -3},
            {QColor(0, 0, 0, 36), QPointF(0, 8), 10, 1},
            {QColor(0, 0, 0, 31), QPointF(0, 3), 14, 2}};
}

} // namespace

QList<OrganizationTreeEntry> organizationTreeEntries(const QList<Organization>& organizations) {
    // Holds pointers into `organizations`, which must stay unchanged while this runs. When two
    // records share an id, the later one is kept here and decides the parent link followed by the
    // loop search.
    QHash<QString, const Organization*> byId;
    byId.reserve(organizations.size());
    for (const Organization& organization : organizations)
        byId.insert(organization.id(), &organization);
    // A loop has no top to hang from: each of its organizations starts at the top level, which breaks it.
    const QSet<QString> loops = organizationLoopMembers(byId);
    QList<Organization> top;
    QHash<QString, QList<Organization>> children;
    for (const Organization& organization : organizations) {
        const std::optional<QString>& parent = organization.parentOrganizationId();
        // Only the members of a loop are lifted to the top; what hangs below them stays their
        // child. With B and C each other's parent and A under B, the lines are B at 0, A at 1 and
        // C at 0.
        if (parent && byId.contains(*parent) && !loops.contains(organization.id()))
            children[*parent].append(organization);
        else
            top.append(organization);
    }
    sortOrganizationTreeGroup(top);
    for (auto it = children.begin(); it != children.end(); ++it)
        sortOrganizationTreeGroup(*it);

    QList<OrganizationTreeEntry> entries;
    entries.reserve(organizations.size());
    QSet<QString> emitted;
    // Depth first without recursion: a stack of (organization, depth), children pushed in reverse.
    QList<OrganizationTreeEntry> stack;
    // Pushed last to first because the stack is taken from its end. With X and Y at the top and P
    // and Q under X, the stack goes from (Y, X) to (Y, Q, P), and the lines come out as X, P, Q,
    // Y.
    for (auto it = top.crbegin(); it != top.crend(); ++it)
        stack.append({*it, 0});
    while (!stack.isEmpty()) {
        OrganizationTreeEntry entry = stack.takeLast();
        if (emitted.contains(entry.organization.id()))
            continue; // two records with one id show once
        // Marking an id before its children are pushed also means a group is expanded at most
        // once, so the loop ends whatever the parent links look like.
        emitted.insert(entry.organization.id());
        const QList<Organization> group = children.value(entry.organization.id());
        for (auto it = group.crbegin(); it != group.crend(); ++it)
            stack.append({*it, entry.depth + 1});
        // Moved last: the id and the depth are still read from the entry while its children are
        // looked up and pushed.
        entries.append(std::move(entry));
    }
    return entries;
}

// A quick test on the two records alone, fit for running while the pointer moves. It lets a deeper
// descendant of `dragged` through; that case is refused at the drop by
// dropOrganizationOnOrganization(). An organization without a parent compares unequal to any id,
// so the second condition holds for it.
bool organizationRowTakesDrop(const Organization& target, const Organization& dragged) {
    return dragged.id() != target.id() && dragged.parentOrganizationId() != target.id();
}

bool organizationRootTakesDrop(const Organization& dragged) {
    return dragged.parentOrganizationId().has_value();
}

void dropOrganizationOnOrganization(ProviderContainer& container, QWidget* view, const Organization& dragged,
                                    const Organization& target) {
    selectionFeedback();
    // Worked out from the organizations loaded at the moment of the drop, not from the entries the
    // rows were built with, so the check follows changes made during the drag.
    const QList<Organization> candidates =
        organizationParentCandidates(loadedOrganizationsOf(container.read(organizationsProvider)), dragged.id());
    const bool candidate = std::any_of(candidates.cbegin(), candidates.cend(),
                                       [&target](const Organization& o) { return o.id() == target.id(); });
    // Refusing ends here with a toast; no update is sent and the hierarchy stays as it was.
    if (!candidate) {
        showToast(container, QStringLiteral("Cannot make a descendant the parent"), ToastTone::warning);
        return;
    }
    runOrganizationMove(container, view, dragged.id(),
                        UpdateOrganizationRequest({.parentOrganizationId = target.id()}));
}

void dropOrganizationOnRoot(ProviderContainer& container, QWidget* view, const Organization& dragged) {
    selectionFeedback();
    // Removing the parent has a flag of its own in the request instead of being sent as an empty
    // parent id.
    runOrganizationMove(container, view, dragged.id(), UpdateOrganizationRequest({.clearParentOrganization = true}));
}

// ---- OrganizationTreeRow -----------------------------------------------------------------------------------

OrganizationTreeRow::OrganizationTreeRow(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_row(new OrganizationRow(container, navigator, this))
    , m_highlight(new AnimationController(this, kHighlightFade)) {
    setObjectName(QStringLiteral("organizationTreeRow"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The fill is painted by this widget, so each step of the fade has to repaint it. qOverload<>
    // picks the update() without arguments.
    connect(m_highlight, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    // Started after the row and the highlight exist, because applyDragged() works on the child
    // row.
    m_dragged = watch(m_container, draggedOrganizationProvider, this,
                      [this](const std::optional<Organization>& dragged) { applyDragged(dragged); });
}

void OrganizationTreeRow::setEntry(const OrganizationTreeEntry& entry,
                                   std::shared_ptr<OrganizationRowEntrances> entrances,
                                   std::chrono::milliseconds entranceDelay) {
    // Only a change of organization drops the highlight. A rebuild that gives the row the same
    // organization during a drag, say with a new depth, leaves the fill under the pointer alone.
    if (entry.organization.id() != m_entry.organization.id()) {
        m_hovering = false;
        m_highlight->setValue(0);
    }
    // Set before the calls below: applyDragged() compares this entry's id, and place() and the
    // size hints use its depth.
    m_entry = entry;
    OrganizationRowOptions options;
    options.animateEntrance = true;
    options.entranceDelay = entranceDelay;
    options.entrances = std::move(entrances);
    // In the hierarchy a long press lifts the row; "More options" and a secondary click still open the sheet.
    options.onLongPress = [this](QPoint at) { startDrag(at); };
    m_row->setOrganization(entry.organization, std::move(options));
    setAccessibleName(m_row->accessibleName());
    // The watch reports changes of the dragged organization, not of the entry. A recycled row may
    // be given the dragged organization, or lose it, while the provider stays the same, so the
    // dimming is worked out again here.
    applyDragged(m_container.read(draggedOrganizationProvider));
    place();
    updateGeometry();
    update();
}

// At depth 2 the guide line starts at 2 × 20 = 40 and is 2 wide, and after a gap of 8 the row
// starts at 50. At depth 0 there is no guide and the row takes the full width.
int OrganizationTreeRow::targetLeft() const {
    return m_entry.depth > 0 ? m_entry.depth * kIndent + kGuideWidth + kGuideGap : 0;
}

double OrganizationTreeRow::highlight() const {
    return m_highlight->value();
}

void OrganizationTreeRow::place() {
    const int left = targetLeft();
    const QRect target(left, 0, std::max(0, width() - left), height());
    // The target is computed left to right and mirrored for right-to-left layouts: at width 300
    // and depth 1 the row covers 30 to 300, or 0 to 270 when mirrored.
    m_row->setGeometry(QStyle::visualRect(layoutDirection(), rect(), target));
}

// Measures the row at the width place() gives it, without the inset; measuring at the full width
// could give a height that does not fit the narrower row.
int OrganizationTreeRow::heightForWidth(int width) const {
    return m_row->heightForWidth(std::max(0, width - targetLeft()));
}

QSize OrganizationTreeRow::sizeHint() const {
    // 360 stands in until the widget has been given a width.
    const int w = width() > 0 ? width() : 360;
    return {w, heightForWidth(w)};
}

void OrganizationTreeRow::resizeEvent(QResizeEvent*) {
    place();
}

// The hover flag is cleared together with the fill; left set, it would make setHovering() return
// early at the next drag and the highlight would not appear.
void OrganizationTreeRow::hideEvent(QHideEvent* event) {
    // A recycled row comes back without the last drag's fill.
    m_hovering = false;
    m_highlight->setValue(0);
    QWidget::hideEvent(event);
}

void OrganizationTreeRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const bool rtl = isRightToLeft();
    if (m_entry.depth > 0) {
        const double x = m_entry.depth * kIndent;
        // One line at the row's own depth, 4 px short of its top and bottom. At depth 1 and width
        // 300 it covers 20 to 22, or 278 to 280 from right to left.
        const QRectF guide(rtl ? width() - x - kGuideWidth : x, 4, kGuideWidth, std::max(0, height() - 8));
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors.textSecondary, 0.25));
        p.drawRoundedRect(guide, 1, 1);
    }
    const double t = m_highlight->value();
    if (t > 0) {
        p.setPen(Qt::NoPen);
        // Reaches 8 % of the accent at the end of the fade and 4 % halfway. A parent paints before
        // its children, so the fill lies beneath the row's content.
        p.setBrush(withOpacity(accentColor, 0.08 * t));
        p.drawRoundedRect(QRectF(m_row->geometry()), 10, 10);
    }
}

void OrganizationTreeRow::applyDragged(const std::optional<Organization>& dragged) {
    // An unbound row still holds a default entry, whose id must not be taken for a match.
    const bool away = dragged && m_row->isBound() && dragged->id() == m_entry.organization.id();
    if (away == m_draggedAway)
        return;
    m_draggedAway = away;
    if (away) {
        // The row takes ownership of the effect, and setting none deletes it. The early return
        // above keeps repeated notifications from building a new effect each time.
        auto* effect = new QGraphicsOpacityEffect(m_row);
        effect->setOpacity(kDraggedOpacity);
        m_row->setGraphicsEffect(effect);
    } else {
        m_row->setGraphicsEffect(nullptr);
    }
}

QPixmap OrganizationTreeRow::dragImage() {
    // A copy of the row at the card's width, so its name ellipsis and its controls sit as they would in a row.
    const int cardWidth = std::max(120, std::min(kCardMaxWidth, m_row->width() > 0 ? m_row->width() : kCardMaxWidth));
    // A child of this widget that is never shown, so it takes on the surroundings' font and
    // palette without appearing on screen.
    auto* copy = new OrganizationRow(m_container, nullptr, this);
    OrganizationRowOptions still;
    // An entrance would start the copy at its first frame, and the image is taken at once.
    still.animateEntrance = false;
    copy->setOrganization(m_entry.organization, still);
    const int cardHeight = copy->heightForWidth(cardWidth);
    copy->resize(cardWidth, cardHeight);

    constexpr int margin = DragCardCanvas::margin;
    const double dpr = devicePixelRatioF();
    // The pixmap is sized in device pixels and then told its ratio, so the painting below works in
    // logical units: 100 logical pixels are 200 device pixels at a ratio of 2. The margin leaves
    // room for the shadow around the card.
    QPixmap image(QSize(cardWidth + 2 * margin, cardHeight + 2 * margin) * dpr);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(margin, margin, cardWidth, cardHeight);
        ShadowPainter::paint(p, box, 12, organizationDragCardShadow());
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::of(this).surface);
        p.drawRoundedRect(box, 12, 12);
        QPainterPath clip;
        clip.addRoundedRect(box, 12, 12);
        p.setClipPath(clip);
        // Draws only the children, without a window background of the copy's own, which would
        // cover the surface painted above. The clip keeps the content inside the rounded corners.
        copy->render(&p, QPoint(margin, margin), QRegion(), QWidget::DrawChildren);
    }
    copy->deleteLater();
    return image;
}

void OrganizationTreeRow::startDrag(QPoint globalPos) {
    // A copy, so what is being dragged does not change if setEntry() gives this row another entry.
    const Organization organization = m_entry.organization;
    // One drag at a time: a long press while an organization is already on the move does nothing.
    if (organization.id().isEmpty() || m_container.read(draggedOrganizationProvider))
        return;
    lightImpactFeedback();
    const QPixmap image = dragImage();
    // The pointer keeps its place on the row, held inside the card.
    const QPoint local = m_row->mapFromGlobal(globalPos);
    const QSize card = image.deviceIndependentSize().toSize();
    // The image is larger than the card by the margin on each side, so the press is clamped to the
    // card and then shifted by one margin. On a card 280 wide, a press at 50 lands at 50 + margin,
    // and one at 400 at 280 + margin.
    const QPoint hotSpot(std::clamp(local.x(), 0, card.width() - 2 * DragCardCanvas::margin) + DragCardCanvas::margin,
                         std::clamp(local.y(), 0, card.height() - 2 * DragCardCanvas::margin) + DragCardCanvas::margin);
    DragSession* session =
        DragController::of(this)->start(this, DragPayload::of(organization), image, globalPos, hotSpot);
    // The provider is set only for a session that is running; with none, or one already over, no
    // end would follow to bring the rows and the root zone back to rest.
    if (!session || session->hasEnded())
        return;
    holdDraggedUntilEnd(m_container, draggedOrganizationProvider, organization, session);
}

// The payload gives null when it carries something other than an organization, which refuses the
// drag.
bool OrganizationTreeRow::acceptsDrag(const DragPayload& payload) const {
    const Organization* dragged = payload.as<Organization>();
    return dragged && m_row->isBound() && organizationRowTakesDrop(m_entry.organization, *dragged);
}

void OrganizationTreeRow::setHovering(bool hovering) {
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    // With reduced motion the fill jumps to its end value instead of fading.
    if (reduceMotionOf(this))
        m_highlight->setValue(hovering ? 1.0 : 0.0);
    else if (hovering)
        m_highlight->forward();
    else
        m_highlight->reverse();
    update();
}

void OrganizationTreeRow::dragEntered(const DragPayload&) {
    setHovering(true);
}

void OrganizationTreeRow::dragLeft() {
    setHovering(false);
}

void OrganizationTreeRow::dropped(const DragPayload& payload, QPoint) {
    // Cleared first, so the fill goes whether the drop is taken or refused. The payload is then
    // checked again, since the entry may have changed after the drag entered.
    setHovering(false);
    const Organization* dragged = payload.as<Organization>();
    if (!dragged || !acceptsDrag(payload))
        return;
    dropOrganizationOnOrganization(m_container, actionContext(), *dragged, m_entry.organization);
}

QWidget* OrganizationTreeRow::actionContext() {
    return organizationTreeActionContext(this);
}

// ---- OrganizationTreeRootDropZone --------------------------------------------------------------------------

OrganizationTreeRootDropZone::OrganizationTreeRootDropZone(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container) {
    setObjectName(QStringLiteral("organizationTreeRootDropZone"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(text());
    // Opens when the dragged organization has a parent and closes when the provider goes back to
    // none; dragging a top-level organization leaves the zone closed.
    m_dragged = watch(m_container, draggedOrganizationProvider, this,
                      [this](const std::optional<Organization>& d) { setOpen(d && organizationRootTakesDrop(*d)); });
}

QSize OrganizationTreeRootDropZone::sizeHint() const {
    if (!m_open)
        return {0, 0};
    // At least the height of the 16 px icon, with the line height rounded up so the text is not
    // cut. A line of 20 gives 8 + 20 + 20 = 48.
    const int content = std::max(16, int(std::ceil(organizationRootZoneTextStyle().lineHeight())));
    return {0, 2 * kOuterY + 2 * kInnerY + content};
}

void OrganizationTreeRootDropZone::setOpen(bool open) {
    if (m_open == open)
        return;
    m_open = open;
    // A closed zone takes no drag, so a hover left over from the last one must not show when it
    // opens again.
    if (!open)
        m_hovering = false;
    updateGeometry();
    // The list is told explicitly besides updateGeometry(), so that it gives the zone its new
    // height.
    VirtualListView::rowSizeChanged(this);
    update();
}

void OrganizationTreeRootDropZone::setHovering(bool hovering) {
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    update();
}

void OrganizationTreeRootDropZone::hideEvent(QHideEvent* event) {
    m_hovering = false;
    QWidget::hideEvent(event);
}

bool OrganizationTreeRootDropZone::acceptsDrag(const DragPayload& payload) const {
    const Organization* dragged = payload.as<Organization>();
    return m_open && dragged && organizationRootTakesDrop(*dragged);
}

void OrganizationTreeRootDropZone::dragEntered(const DragPayload&) {
    setHovering(true);
}

void OrganizationTreeRootDropZone::dragLeft() {
    setHovering(false);
}

void OrganizationTreeRootDropZone::dropped(const DragPayload& payload, QPoint) {
    setHovering(false);
    const Organization* dragged = payload.as<Organization>();
    if (!dragged || !acceptsDrag(payload))
        return;
    dropOrganizationOnRoot(m_container, actionContext(), *dragged);
}

QWidget* OrganizationTreeRootDropZone::actionContext() {
    return organizationTreeActionContext(this);
}

void OrganizationTreeRootDropZone::paintEvent(QPaintEvent*) {
    // Up to 8 px high there is nothing left between the outer margins to draw a bar in, as when
    // the zone is open but has not been laid out yet.
    if (!m_open || height() <= 2 * kOuterY)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    // The extra half pixel puts the middle of the 1 px outline on pixel centres, which keeps it
    // sharp and inside the margins.
    const QRectF bar = QRectF(rect()).adjusted(kOuterX + 0.5, kOuterY + 0.5, -kOuterX - 0.5, -kOuterY - 0.5);
    QColor ink = colors.textSecondary;
    if (m_hovering) {
        p.setPen(QPen(accentColor, 1));
        p.setBrush(withOpacity(accentColor, 0.08));
        ink = accentColor;
    } else {
        // While a drag is on elsewhere: where to drop, without the accent.
        QPen outline(withOpacity(colors.textSecondary, 0.45), 1, Qt::DashLine);
        p.setPen(outline);
        p.setBrush(Qt::NoBrush);
    }
    p.drawRoundedRect(bar, 10, 10);
    const TextStyle style = organizationRootZoneTextStyle();
    const QFontMetricsF metrics(style.font());
    // The text gets its own width plus 1 px of slack, or what is left after the padding, the 16 px
    // icon and the 8 px gap: a bar 300 wide leaves 300 − 24 − 24 = 252. In a very narrow bar this
    // goes negative, hence the clamps to 0 below.
    const double textWidth = std::min(metrics.horizontalAdvance(text()) + 1, bar.width() - 2 * kInnerX - 16 - 8);
    const double contentWidth = 16 + 8 + std::max(0.0, textWidth);
    const bool rtl = isRightToLeft();
    // Icon, gap and text are centred as one block. With a text width of 176 the block is 200 wide
    // and starts 100 left of the centre; from right to left the icon takes the block's last 16 px
    // and the text its start.
    const double left = bar.center().x() - contentWidth / 2;
    const QRectF icon(rtl ? left + contentWidth - 16 : left, bar.center().y() - 8, 16, 16);
    IconPainter::paint(p, icon, kGlyph, 16, ink);
    const QRectF label(rtl ? left : left + 16 + 8, bar.top(), std::max(0.0, textWidth), bar.height());
    paintOneLine(p, label, style, text(), ink);
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

// A const at namespace scope is local to its source file unless declared extern; the other users
// of the header need this one object. It starts as none, meaning no drag is on.
extern const StateProvider<std::optional<Organization>> draggedOrganizationProvider =
    StateProvider<std::optional<Organization>>([](Ref&) { return std::optional<Organization>{}; },
                                               ProviderOptions{.name = "draggedOrganization"});

} // namespace korvella
