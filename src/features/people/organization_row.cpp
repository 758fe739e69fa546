/*
 * Shows one organization as a list row and turns clicks, keys and long presses into opening,
 * archiving or deleting it. The outer widget takes the mouse events and runs the animations;
 * inside it a keyboard frame holds the body, which paints the texts and places the avatar and the
 * button. setOrganization() binds the row and may run again with another organization when the
 * list recycles it; until the first binding, actions do nothing. The hover and entrance
 * controllers drive applyHover() and applyFrame() through valueChanged. Menus and dialogs answer
 * later, so their callbacks first check that the row still shows the same organization.
 */
#include "features/people/organization_row.h"

#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/people/organization_mutations.h"
#include "features/people/organization_visuals.h"
#include "features/people/people_detail_parts.h"
#include "features/people/people_providers.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/animation/animation_timer.h"
#include "shared/components/frames/sheet_frame.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/rows/keyboard_row.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace korvella {

using namespace std::chrono_literals;

namespace {

const QString kOrganizationRowTag = QStringLiteral("[OrganizationRow]");
constexpr int kOrganizationRowTextGap = 14;
constexpr int kOrganizationRowWebsiteGap = 2;
constexpr int kOrganizationRowMore = 28;
constexpr int kOrganizationRowPillGap = 8;
constexpr int kOrganizationRowPillPadX = 8;
constexpr int kOrganizationRowPillPadY = 3;
constexpr int kOrganizationRowPillIcon = 12;
constexpr int kOrganizationRowPillIconGap = 4;
constexpr char32_t kOrganizationRowMoreGlyph = 0xE402;
constexpr char32_t kOrganizationRowPeopleGlyph = 0xE488;
constexpr char32_t kOrganizationSheetEditGlyph = 0xF00D;
constexpr char32_t kOrganizationSheetArchiveGlyph = 0xEE82;
constexpr char32_t kOrganizationSheetDeleteGlyph = 0xE1BB;

TextStyle organizationRowNameStyle() {
    return TextStyle::make(16, 500);
}
TextStyle organizationRowWebsiteStyle() {
    return TextStyle::make(12, 400);
}
TextStyle organizationRowCountStyle() {
    return TextStyle::make(11, 500);
}

// Rounded up so that a fractional line height isn't cut off: 19.2 takes 20 pixels. Measuring and
// painting both use it and so agree.
int organizationRowLine(const TextStyle& style) {
    return int(std::ceil(style.lineHeight()));
}

// Shares ownership of the notifier, so a running archive keeps it alive even when the row is gone.
// The cast is unchecked and relies on the provider's notifier being an OrganizationMutations.
std::shared_ptr<OrganizationMutations> organizationRowMutations(ProviderContainer& container) {
    return std::static_pointer_cast<OrganizationMutations>(
        container.read(organizationMutationsProvider.notifier()).shared_from_this());
}

// The row is still there and still shows the organization the flow began with.
bool organizationRowShows(const QPointer<OrganizationRow>& row, const QString& id) {
    return row && row->isBound() && row->organization().id() == id;
}

// All parameters are taken by value because the coroutine goes on after its caller has returned;
// references could dangle by then. An exception from the archive leaves at the await, so the
// success toast isn't shown.
QCoro::Task<> archiveOrganizationFromRow(std::shared_ptr<OrganizationMutations> mutations, QPointer<QWidget> context,
                                         QString id, QString name) {
    auto archiving = mutations->archive(id);
    co_await archiving;
    // A write queued offline counts as done: the same toast.
    if (!context)
        co_return;
    // Looked up only after the await, from a context known to still exist; without a container
    // there is simply no toast.
    if (ProviderContainer* container = providerContainerOf(context))
        showToast(*container, QStringLiteral("Archived ") + name);
}

} // namespace

std::chrono::milliseconds organizationRowEntranceDelay(int index) {
    // Staggers the rows by 50 ms each: index 3 waits 150 ms, and from index 10 on the wait stays
    // at 500 ms, so rows far down don't appear late. A negative index waits 0 ms.
    return 50ms * std::clamp(index, 0, 10);
}

QString organizationRowAccessibleName(const QString& name) {
    return QStringLiteral("Organization: ") + name;
}

QList<ContextMenuEntry> organizationRowSheetEntries() {
    // The last string of each entry is the choice that perform() compares, so both places must
    // change together.
    return {contextMenuItem(kOrganizationSheetEditGlyph, QStringLiteral("Edit"), QStringLiteral("edit")),
            contextMenuItem(kOrganizationSheetArchiveGlyph, QStringLiteral("Archive"), QStringLiteral("archive")),
            contextMenuItem(kOrganizationSheetDeleteGlyph, QStringLiteral("Delete"), QStringLiteral("delete"),
                            warningRed, warningRed)};
}

QString organizationPagePath(const QString& organizationId) {
    return QStringLiteral("/organizations/") + organizationId;
}

// The row's content inside its keyboard frame: the hover fill, the name, the website line and the pill painted;
// the avatar and "More options" placed as children.
class OrganizationRowBody : public QWidget {
public:
    explicit OrganizationRowBody(OrganizationRow* row)
        : QWidget(nullptr)
        , m_row(row) {
        // Qt doesn't fill the background, so whatever lies behind the row shows through wherever
        // the body paints nothing.
        setAttribute(Qt::WA_NoSystemBackground);
    }

    QRect boxRect() const {
        return rect().adjusted(OrganizationRow::kMarginX, OrganizationRow::kMarginY, -OrganizationRow::kMarginX,
                               -OrganizationRow::kMarginY);
    }
    QRect contentRect() const {
        return boxRect().adjusted(OrganizationRow::kPadding, OrganizationRow::kPadding, -OrganizationRow::kPadding,
                                  -OrganizationRow::kPadding);
    }
    static int textHeight(bool website) {
        int h = organizationRowLine(organizationRowNameStyle());
        if (website)
            h += kOrganizationRowWebsiteGap + organizationRowLine(organizationRowWebsiteStyle());
        return h;
    }
    // The taller of avatar and text decides the height, so the website line makes the row higher
    // only when both lines together exceed the avatar. textRect() uses the same textHeight(),
    // which keeps the text centred in the height reserved here.
    static int heightFor(bool website) {
        return 2 * (OrganizationRow::kMarginY + OrganizationRow::kPadding) +
               std::max(OrganizationRow::kAvatar, textHeight(website));
    }
    QSizeF pillSize() const {
        const QFontMetricsF metrics(organizationRowCountStyle().font());
        const double text = metrics.horizontalAdvance(QString::number(m_row->m_peopleCount));
        const double line =
            std::max<double>(kOrganizationRowPillIcon, organizationRowLine(organizationRowCountStyle()));
        // A number 13.2 wide gives 16 + 12 + 4 + 14 = 46 for the width; a line of 14 gives 6 + 14
        // = 20 for the height.
        return {2 * kOrganizationRowPillPadX + kOrganizationRowPillIcon + kOrganizationRowPillIconGap + std::ceil(text),
                2 * kOrganizationRowPillPadY + line};
    }
    // Mirrored in a right-to-left layout.
    QRectF placed(const QRectF& r) const {
        if (!isRightToLeft())
            return r;
        // Only the left edge changes: in a row 360 wide, a rectangle from 20 to 60 moves to start
        // at 300. The other geometry methods work left to right, and callers flip their result
        // once, at the end.
        return QRectF(width() - r.right(), r.top(), r.width(), r.height());
    }
    QRectF pillRect() const {
        const QRect content = contentRect();
        const QSizeF size = pillSize();
        // QRect::right() is the last pixel inside, so the 1 gives the real edge. With that edge at
        // 340, the pill ends at 340 - 28 - 8 = 304.
        const double right = content.right() + 1 - kOrganizationRowMore - kOrganizationRowPillGap;
        // QRect::center() names a whole pixel; the added 0.5 aims at the middle of that pixel.
        return QRectF(right - size.width(), content.center().y() + 0.5 - size.height() / 2, size.width(),
                      size.height());
    }
    QRectF textRect() const {
        const QRect content = contentRect();
        const double left = content.left() + OrganizationRow::kAvatar + kOrganizationRowTextGap;
        // Room for the button is kept even while it is hidden, so the text doesn't move or shorten
        // on hover.
        const double right = m_row->showsPeoplePill() ? pillRect().left() - kOrganizationRowPillGap
                                                      : content.right() + 1 - kOrganizationRowMore - 8;
        const bool website = m_row->websiteLine().has_value();
        const double h = textHeight(website);
        // In a very narrow row the right limit can fall left of the avatar's edge; the width then
        // becomes 0 instead of negative.
        return QRectF(left, content.center().y() + 0.5 - h / 2, std::max(0.0, right - left), h);
    }

    void place() {
        const QRect content = contentRect();
        const int midY = content.center().y();
        // The 1 makes up for center() rounding down with even sizes: in a content area 28 high
        // starting at 0, the centre is 13, and 13 - 14 + 1 puts a 28 pixel child at 0.
        m_row->m_avatar->setGeometry(placed(QRectF(content.left(), midY - OrganizationRow::kAvatar / 2 + 1,
                                                   OrganizationRow::kAvatar, OrganizationRow::kAvatar))
                                         .toRect());
        m_row->m_more->setGeometry(
            placed(QRectF(content.right() + 1 - kOrganizationRowMore, midY - kOrganizationRowMore / 2 + 1,
                          kOrganizationRowMore, kOrganizationRowMore))
                .toRect());
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        const QColor fill = m_row->backgroundColor();
        // Without hover the colour is fully transparent, so the fill is skipped.
        if (fill.alpha() > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(boxRect()), 8, 8);
        }
        const QRectF text = textRect();
        const Organization& organization = m_row->m_organization;
        const TextStyle name = organizationRowNameStyle();
        const double nameLine = organizationRowLine(name);
        // The name always starts at the top of the text block; the website line is placed from its
        // height, so the two can't overlap.
        paintOneLine(p, placed(QRectF(text.left(), text.top(), text.width(), nameLine)), name, organization.name(),
                     colors.textPrimary);
        if (const std::optional<QString> website = m_row->websiteLine()) {
            const TextStyle style = organizationRowWebsiteStyle();
            paintOneLine(p,
                         placed(QRectF(text.left(), text.top() + nameLine + kOrganizationRowWebsiteGap, text.width(),
                                       organizationRowLine(style))),
                         style, *website, colors.textSecondary);
        }
        if (m_row->showsPeoplePill()) {
            const QRectF pill = placed(pillRect());
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(colors.textSecondary, 0.12));
            p.drawRoundedRect(pill, 10, 10);
            const bool rtl = isRightToLeft();
            // placed() moves the pill as a whole but not what is inside it, so a right-to-left
            // layout swaps the icon and the number by hand here and below.
            const double iconX = rtl ? pill.right() - kOrganizationRowPillPadX - kOrganizationRowPillIcon
                                     : pill.left() + kOrganizationRowPillPadX;
            IconPainter::paint(p,
                               QRectF(iconX, pill.center().y() - kOrganizationRowPillIcon / 2.0,
                                      kOrganizationRowPillIcon, kOrganizationRowPillIcon),
                               kOrganizationRowPeopleGlyph, kOrganizationRowPillIcon, colors.textSecondary);
            const double textW =
                pill.width() - 2 * kOrganizationRowPillPadX - kOrganizationRowPillIcon - kOrganizationRowPillIconGap;
            const double textX = rtl ? pill.left() + kOrganizationRowPillPadX
                                     : iconX + kOrganizationRowPillIcon + kOrganizationRowPillIconGap;
            paintOneLine(p, QRectF(textX, pill.top(), textW + 1, pill.height()), organizationRowCountStyle(),
                         QString::number(m_row->m_peopleCount), colors.textSecondary);
        }
    }

private:
    OrganizationRow* m_row;
};

// The entrance controller starts at 1.0, so a row that never plays an entrance stands fully
// visible in its final place.
OrganizationRow::OrganizationRow(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_body(new OrganizationRowBody(this))
    , m_hover(new AnimationController(this, kHoverFade))
    , m_entrance(new AnimationController(this, kEntrance, std::nullopt, 1.0))
    , m_entranceDelay(new AnimationTimer(this))
    , m_longPressTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("organizationRow"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // The callbacks stay empty until setOrganization() supplies them, so keys do nothing on an
    // unbound row.
    m_keys = new KeyboardRow(m_body, KeyboardRow::Callbacks{}, this);
    m_keys->setFocusRadius(8);
    m_avatar = new OrganizationRowAvatar(container, m_body);
    // Presses on the avatar are the row's.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_more = new IconButton(
        kOrganizationRowMoreGlyph, 18, QSize(kOrganizationRowMore, kOrganizationRowMore),
        QStringLiteral("More options"), [this] { showMenu(); }, m_body);
    m_more->setObjectName(QStringLiteral("organizationRowMore"));
    m_more->setToolTip(QStringLiteral("More options"));
    // The keyboard focus stays with the row as a whole; the button would otherwise be an extra
    // stop in each row.
    m_more->setFocusPolicy(Qt::NoFocus);
    // Hidden until applyHover() sees a hover value above 0.
    m_more->hide();

    m_longPressTimer->setSingleShot(true);
    m_longPressTimer->setInterval(int(kLongPress.count()));
    connect(m_longPressTimer, &QTimer::timeout, this, [this] {
        // The press may have been given up before the timeout is handled; then there is nothing to
        // lift.
        if (!m_pressed)
            return;
        // Set before the action runs, so the release that ends this press doesn't open the
        // organization as well.
        m_longPressed = true;
        m_pressed = false;
        longPress(QCursor::pos());
    });
    connect(m_hover, &AnimationController::valueChanged, this, [this] { applyHover(); });
    connect(m_entrance, &AnimationController::valueChanged, this, [this] { applyFrame(); });
    m_counts = watch(m_container, peopleCountByOrganizationProvider, this, [this](const QHash<QString, int>& counts) {
        // An organization missing from the counts has no people, and an unbound row shows 0.
        const int count = m_bound ? counts.value(m_organization.id(), 0) : 0;
        if (count == m_peopleCount)
            return;
        m_peopleCount = count;
        // A repaint is enough, because the row's height doesn't depend on the count and the text
        // width is worked out anew while painting.
        m_body->update();
    });
}

OrganizationRow::~OrganizationRow() = default;

void OrganizationRow::setOrganization(const Organization& organization, OrganizationRowOptions options) {
    // Has to be worked out before m_organization is overwritten. An update of the same
    // organization, such as a new name, then keeps the press and plays no entrance.
    const bool same = m_bound && m_organization.id() == organization.id();
    m_organization = organization;
    m_options = std::move(options);
    m_bound = true;
    // Read directly because the watch in the constructor only reacts when the counts change, not
    // when the row gets another organization.
    m_peopleCount = m_container.read(peopleCountByOrganizationProvider).value(organization.id(), 0);
    m_avatar->setOrganization(organization);
    const QString label = organizationRowAccessibleName(organization.name());
    setAccessibleName(label);
    m_keys->setAccessibleName(label);
    m_keys->setCallbacks(KeyboardRow::Callbacks{
        .onOpen = [this] { open(); },
        .onToggle = {},
        .onDelete = [this] { confirmDelete(); },
        .onContextMenu = {},
    });
    if (!same) {
        // A recycled row shows another organization: no hover or press carried over.
        m_longPressTimer->stop();
        m_pressed = false;
        playEntrance();
    }
    // Comes after the new data is stored, since the height depends on whether the organization has
    // a domain.
    heightChanged();
    m_body->update();
}

void OrganizationRow::playEntrance() {
    // A delay still waiting from an earlier binding would otherwise start the entrance for the
    // wrong organization.
    m_entranceDelay->cancel();
    bool play = m_options.animateEntrance && !reduceMotionOf(this);
    if (play)
        play = m_options.entrances ? m_options.entrances->take(m_organization.id())
                                   : m_lastEntranceId != m_organization.id();
    m_lastEntranceId = m_organization.id();
    if (!play) {
        m_entrance->setValue(1.0);
        return;
    }
    // Set before the delay starts, so the row stays invisible while it waits instead of showing
    // and then vanishing.
    m_entrance->setValue(0.0);
    m_entranceDelay->start(m_options.entranceDelay, [this] {
        // Asked again because the motion setting may have changed during the delay.
        if (reduceMotionOf(this))
            m_entrance->setValue(1.0);
        else
            m_entrance->forward();
    });
}

double OrganizationRow::entranceProgress() const {
    return m_entrance->value();
}

// Moves and fades the keyboard frame inside the row; the row's own geometry stays put, so the list
// layout isn't disturbed by the animation.
void OrganizationRow::applyFrame() {
    const double t = Curves::easeOut()(m_entrance->value());
    const int full = heightForWidth(width());
    // Rises from a tenth of its height while it fades in.
    m_keys->setGeometry(0, int(std::lround(0.1 * full * (1.0 - t))), width(), full);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_keys->graphicsEffect());
    // The effect is dropped once the row is fully visible, so it no longer paints through an
    // offscreen image. Qt deletes the old effect when it is replaced by null.
    if (t >= 1.0) {
        if (effect)
            m_keys->setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(m_keys);
        m_keys->setGraphicsEffect(effect);
    }
    effect->setOpacity(std::clamp(t, 0.0, 1.0));
}

void OrganizationRow::heightChanged() {
    // The children are placed again even when the body's size stays the same, since no resize
    // event would do it then.
    m_body->place();
    const int full = heightForWidth(width());
    applyFrame();
    // The list is told only of a real change, so binding rows of equal height doesn't cause new
    // layouts. The new height is stored before the call, so coming back here from the list ends at
    // this test.
    if (full == m_measuredHeight)
        return;
    m_measuredHeight = full;
    updateGeometry();
    VirtualListView::rowSizeChanged(this);
}

double OrganizationRow::moreOptionsOpacity() const {
    return m_hover->value();
}

QColor OrganizationRow::backgroundColor() const {
    const double t = m_hover->value();
    if (t <= 0)
        return Qt::transparent;
    // Full hover tints the box with 3 % of the text colour, half way with 1.5 %.
    return withOpacity(AppColors::of(this).textPrimary, 0.03 * t);
}

void OrganizationRow::setHovered(bool hovered) {
    // An unbound row never counts as hovered, even with the pointer over it.
    hovered = hovered && m_bound;
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    if (reduceMotionOf(this))
        m_hover->setValue(hovered ? 1.0 : 0.0);
    else if (hovered)
        m_hover->forward();
    else
        m_hover->reverse();
    // Brings the button and the fill in line with the current value at once, without waiting for
    // the controller's next step.
    applyHover();
}

// Ties the button to the hover value: hidden and so not clickable at 0, faded by an effect in
// between, and painted without one at 1.
void OrganizationRow::applyHover() {
    const double t = m_hover->value();
    m_more->setVisible(t > 0);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_more->graphicsEffect());
    if (t >= 1.0 || t <= 0) {
        if (effect)
            m_more->setGraphicsEffect(nullptr);
    } else {
        if (!effect) {
            effect = new QGraphicsOpacityEffect(m_more);
            m_more->setGraphicsEffect(effect);
        }
        effect->setOpacity(t);
    }
    m_body->update();
}

// Finds a widget that stays when the row itself goes: archiving can take the row out of the list
// before the toast is due. Outside a list the row is its own context.
QWidget* OrganizationRow::actionContext() {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* list = qobject_cast<VirtualListView*>(w))
            return list;
    return this;
}

void OrganizationRow::open() {
    // With an empty id the path would end after "/organizations/", so nothing is pushed.
    if (m_bound && m_navigator && !m_organization.id().isEmpty())
        m_navigator->push(organizationPagePath(m_organization.id()));
}

void OrganizationRow::longPress(QPoint globalPos) {
    if (!m_bound)
        return;
    // A handler from the options replaces the menu; in such a list the menu is still reachable by
    // a right click or the button.
    if (m_options.onLongPress) {
        m_options.onLongPress(globalPos);
        return;
    }
    showMenu();
}

void OrganizationRow::showMenu() {
    if (!m_bound)
        return;
    lightImpactFeedback();
    // The sheet answers after this method has returned. By then the row may be deleted or show
    // another organization, so the answer is checked against a weak pointer and the id copied
    // here.
    QPointer<OrganizationRow> guard(this);
    const QString id = m_organization.id();
    showPeopleMenuSheet(this, organizationRowSheetEntries(), QStringLiteral("organizationRowSheet"),
                        QStringLiteral("Organization actions"), kAppSheetMaxWidth, [guard, id](const QString& choice) {
                            if (organizationRowShows(guard, id))
                                guard->perform(choice);
                        });
}

void OrganizationRow::perform(const QString& choice) {
    if (!m_bound)
        return;
    if (choice == QLatin1String("edit")) {
        // Editing has no form of its own here; it leads to the organization's page.
        open();
    } else if (choice == QLatin1String("archive")) {
        std::shared_ptr<OrganizationMutations> mutations = organizationRowMutations(m_container);
        // Everything the archive needs is copied out of the row, so it finishes with the right id
        // and name even if the row is recycled meanwhile.
        QPointer<QWidget> context(actionContext());
        const QString id = m_organization.id();
        const QString name = m_organization.name();
        // The lambda isn't a coroutine itself: it passes copies to one, so the running task
        // doesn't depend on the lambda's captures.
        std::function<QCoro::Task<>()> archive = [mutations, context, id, name] {
            return archiveOrganizationFromRow(mutations, context, id, name);
        };
        detach(runWithErrorToast(context, std::move(archive)), kOrganizationRowTag);
    } else if (choice == QLatin1String("delete")) {
        confirmDelete();
    }
}

void OrganizationRow::confirmDelete() {
    if (!m_bound)
        return;
    QPointer<OrganizationRow> guard(this);
    ProviderContainer* container = &m_container;
    // A full copy, because the deletion needs the organization as it was when the question was
    // asked.
    const Organization organization = m_organization;
    askChoice(this, QStringLiteral("Delete organization"),
              QStringLiteral("Are you sure you want to delete this organization?"),
              {DialogChoice{QStringLiteral("Cancel"), QStringLiteral("cancel")},
               DialogChoice{QStringLiteral("Delete"), QStringLiteral("delete"), warningRed, true}},
              [guard, container, organization](std::optional<QString> answer) {
                  // Closing the dialog without a choice gives no value, which differs from
                  // "delete" and so counts as Cancel. The container pointer is used only once the
                  // row is known to exist.
                  if (answer != QStringLiteral("delete") || !organizationRowShows(guard, organization.id()))
                      return;
                  lightImpactFeedback();
                  // Out of the list at once; the server hears of it once the toast's Undo has passed, and the Undo
                  // brings this same organization back, its people and children never having moved.
                  deleteOrganizationShowingUndo(*container, organization);
              });
}

QSize OrganizationRow::sizeHint() const {
    // Before the first layout the width is 0, so 360 stands in as the preferred width.
    const int w = width() > 0 ? width() : 360;
    return {w, heightForWidth(w)};
}

int OrganizationRow::heightForWidth(int) const {
    // The width is ignored because the texts stay on one line each. An unbound row is measured as
    // one without a website line.
    return OrganizationRowBody::heightFor(m_bound && m_organization.domain().has_value());
}

void OrganizationRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout manages the keyboard frame, so it gets its new size here, at the current step of
    // the entrance.
    applyFrame();
}

void OrganizationRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void OrganizationRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

void OrganizationRow::mousePressEvent(QMouseEvent* event) {
    m_pressPos = event->position().toPoint();
    // Each new press starts clean; a flag left from an earlier long press would swallow the next
    // click.
    m_longPressed = false;
    if (event->button() == Qt::LeftButton && m_bound) {
        m_pressed = true;
        m_longPressTimer->start();
    }
    // Accepted so that the press doesn't travel on to the parent and the matching release arrives
    // here.
    event->accept();
}

void OrganizationRow::mouseMoveEvent(QMouseEvent* event) {
    // The distance is the sum of both axes: with a drag distance of 10, a move of 6 across and 4
    // down already ends the press.
    if (m_pressed &&
        (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        // A press that wanders is no tap and no long press.
        m_pressed = false;
        m_longPressTimer->stop();
    }
    event->accept();
}

void OrganizationRow::mouseReleaseEvent(QMouseEvent* event) {
    // Saved before the flag is cleared, since the left click below needs to know whether the press
    // was still valid.
    const bool wasPressed = m_pressed;
    m_longPressTimer->stop();
    m_pressed = false;
    event->accept();
    // A long press has already acted, and letting go outside the row is a way to back out.
    if (m_longPressed || !rect().contains(event->position().toPoint()))
        return;
    // A secondary click opens the options, also where a long press lifts the row.
    if (event->button() == Qt::RightButton)
        showMenu();
    else if (event->button() == Qt::LeftButton && wasPressed)
        open();
}

} // namespace korvella
