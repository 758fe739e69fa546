/*
 * Implements the two row headers of a project's task list: one for a real section, one for the
 * tasks that have none. Both draw through the same line painter and size their rename field with
 * the same helper. A pointer release only starts a timer, and its timeout collapses or expands the
 * group, so a double click can stop it and rename instead. Section changes go out as detached
 * coroutine writes, and the row shows the result once setSection() brings the new data. The header
 * for unsectioned tasks calls its providers directly and redraws when they notify it.
 */
#include "features/projects/section_header.h"

#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "features/projects/add_task_drag_payload.h"
#include "features/projects/header_rename_field.h"
#include "features/projects/section_mutations.h"
#include "features/projects/section_providers.h"
#include "features/tasks/task_lists.h"
#include "features/tasks/task_organization.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/drag/drag_controller.h"
#include "shared/components/hooks/quick_add_hook.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/menus/context_menu.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/reorder_slots.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kSectionHeaderChevron = 0xE15F;
constexpr char32_t kSectionHeaderMore = 0xE402;
constexpr char32_t kSectionHeaderRename = 0xF00D;
constexpr char32_t kSectionHeaderDelete = 0xE1BB;
constexpr int kSectionHeaderInsetX = 16;
// The two vertical insets and the line height make a row of 10 + 24 + 10 = 44 pixels, which both
// sizeHint() methods return.
constexpr int kSectionHeaderInsetY = 10;
constexpr int kSectionHeaderLine = 24;
constexpr int kSectionHeaderChevronSize = 16;

QFont sectionHeaderNameFont(const QWidget* w) {
    QFont f = w->font();
    f.setPixelSize(15);
    f.setWeight(QFont::DemiBold);
    return f;
}

QFont sectionHeaderCountFont(const QWidget* w) {
    QFont f = w->font();
    f.setPixelSize(12);
    return f;
}

// The colour comes in by value, so the theme's own colour keeps its alpha.
QColor sectionHeaderAlpha(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c;
}

// The outermost view of the row's scope: it outlives the row, so a failure of a write the row started still
// finds a view to show its toast in.
QWidget* sectionRowToastView(QWidget* row) {
    // Starting from the row itself means that a row with no match above it gets itself back, and a
    // null row gives null.
    QWidget* view = row;
    // The walk does not stop at the first match: each later one replaces it, so the outermost
    // wins.
    for (QWidget* p = row ? row->parentWidget() : nullptr; p; p = p->parentWidget())
        if (providerContainerOf(p))
            view = p;
    return view;
}

// Chevron, the name (elided) from `x`, the thin line; returns where the name's room ends.
void paintSectionHeaderLine(QPainter& p, const QWidget* w, double turn, const QString& name, bool renaming,
                            double trailing) {
    const AppColors& colors = AppColors::of(w);
    const QRectF inner = QRectF(w->rect()).adjusted(kSectionHeaderInsetX, kSectionHeaderInsetY, -kSectionHeaderInsetX,
                                                    -kSectionHeaderInsetY);
    const double midY = inner.center().y();
    p.save();
    // The origin moves to the chevron's centre so that the rotation turns it in place. `turn` is a
    // share of a full circle: 0 leaves the icon as it is, 0.25 turns it by 90 degrees.
    p.translate(inner.left() + kSectionHeaderChevronSize / 2.0, midY);
    p.rotate(360.0 * turn);
    IconPainter::paint(p, QRectF(-8, -8, 16, 16), kSectionHeaderChevron, 16, colors.textSecondary);
    p.restore();
    double x = inner.left() + kSectionHeaderChevronSize + 4;
    const double lineEnd = inner.right() - trailing;
    double nameEnd = x;
    if (!renaming) {
        const QFont f = sectionHeaderNameFont(w);
        const QFontMetricsF fm(f);
        // Keeps 12 pixels between name and line and at least 24 for the line. In a row 400 wide
        // with no trailing space, x is 36 and lineEnd 384, so the name gets 312; a name filling
        // that ends at 348 and the line runs from 360 to 384. A very narrow row gives 0 instead of
        // a negative width.
        const double room = std::max(0.0, lineEnd - x - 12 - 24);
        const QString shown = fm.elidedText(name, Qt::ElideRight, room);
        p.setFont(f);
        p.setPen(colors.textPrimary);
        p.drawText(QRectF(x, inner.top(), room, inner.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
        nameEnd = x + fm.horizontalAdvance(shown);
    } else {
        // The field stands where the name would be, so the line starts from an assumed end of the
        // name: 220 pixels after x, or less when the row is too short to leave the gap and 24
        // pixels of line.
        nameEnd = std::min(lineEnd - 36, x + 220);
    }
    const double lineStart = nameEnd + 12;
    // In a narrow row the start can pass the end; the line is then left out, as its width would be
    // negative.
    if (lineEnd > lineStart) {
        p.setPen(Qt::NoPen);
        p.setBrush(sectionHeaderAlpha(colors.textSecondary, 0.3));
        // Rounding puts the line on a whole pixel; an odd row height has its middle on a half
        // pixel, where antialiasing would smear the line over two rows.
        p.drawRect(QRectF(lineStart, std::round(midY), lineEnd - lineStart, 1));
    }
}

QRect sectionHeaderFieldRect(const QWidget* w, int trailing) {
    const int x = kSectionHeaderInsetX + kSectionHeaderChevronSize + 4;
    const int right = w->width() - kSectionHeaderInsetX - trailing - 12;
    // The field is at most 240 wide, and the lower bound of 40 is applied last so it wins in a
    // narrow row. A row 200 wide with no trailing space has right = 172 and x = 36, which gives
    // 136.
    return {x - 2, kSectionHeaderInsetY, std::max(40, std::min(right - x, 240)), kSectionHeaderLine};
}

// The header's "More options" button.
class SectionHeaderMoreButton final : public PressableControl {
public:
    SectionHeaderMoreButton(std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent) {
        setFixedSize(SectionHeader::kMenuButtonSize, SectionHeader::kMenuButtonSize);
        setToolTip(QStringLiteral("More options"));
        setAccessibleName(QStringLiteral("More options"));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        if (hovered() || pressed()) {
            p.setPen(Qt::NoPen);
            // A press also counts while hovered, so it is tested first to get the stronger fill.
            p.setBrush(sectionHeaderAlpha(colors.textSecondary, pressed() ? 0.2 : 0.12));
            p.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        IconPainter::paint(p, QRectF(rect()), kSectionHeaderMore, 18, colors.textSecondary);
    }
};

// The strings are taken by value and the request is a local, so they live in the coroutine's frame
// until the write ends, even if the header shows another section by then. The container is only
// pointed to and must outlive the write.
QCoro::Task<> sectionHeaderRename(ProviderContainer* container, QString sectionId, QString projectId, QString name) {
    UpdateSectionRequest::Fields f;
    f.name = std::move(name);
    const UpdateSectionRequest request(std::move(f));
    auto running = container->read(sectionMutationsProvider.notifier()).updateSection(sectionId, projectId, request);
    co_await running;
}

// Holds its own copy of the task for the length of the write, for the same reason as the rename
// above.
QCoro::Task<> sectionHeaderMoveTask(ProviderContainer* container, Task task, QString sectionId) {
    auto running = container->read(taskOrganizationProvider.notifier()).moveTaskToSection(task, sectionId);
    co_await running;
}

} // namespace

void runSectionRowWrite(QWidget* row, std::function<QCoro::Task<>()> write, QString tag) {
    // The toast's view is looked up before the write starts, while the row is still in its parent
    // chain.
    detach(runWithErrorToast(sectionRowToastView(row), std::move(write)), std::move(tag));
}

QString sectionDeleteMessage(const QString& sectionName) {
    return QStringLiteral("Delete \"") + sectionName +
           QStringLiteral("\"? Tasks in this section will become unsectioned.");
}

// ---- SectionHeader ----------------------------------------------------------------------------------------

SectionHeader::SectionHeader(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_field(new HeaderRenameField(this))
    , m_menuButton(nullptr)
    , m_turn(new AnimationController(this, std::chrono::milliseconds(200), std::nullopt, 0.25))
    , m_drop(new AnimationController(this, std::chrono::milliseconds(150)))
    , m_tap(new QTimer(this)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    // The menu opens at the header's bottom edge, 40 pixels in from the right; the Menu key uses
    // the same point.
    m_menuButton =
        new SectionHeaderMoreButton([this] { showMenuAt(mapToGlobal(QPoint(width() - 40, height()))); }, this);
    m_menuButton->hide();
    m_tap->setSingleShot(true);
    m_tap->setInterval(QApplication::doubleClickInterval());
    // Only pointer taps come through here. The keyboard calls toggleCollapsed() directly, without
    // the delay and without selectionFeedback().
    connect(m_tap, &QTimer::timeout, this, [this] {
        selectionFeedback();
        toggleCollapsed();
    });
    m_field->onFinish = [this](bool commit) { finishRename(commit); };
    // paintEvent() reads the current value of both animations, so each step of either one needs a
    // repaint.
    connect(m_turn, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_drop, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
}

SectionHeader::~SectionHeader() = default;

void SectionHeader::setSection(const Section& section) {
    // Both flags compare with the old section and so must be worked out before m_section is
    // overwritten. The first call counts as another section.
    const bool other = !m_bound || section.id() != m_section.id();
    const bool collapsedChanged = !other && section.isCollapsed() != m_section.isCollapsed();
    m_section = section;
    // Collapsed is 0 and expanded is a quarter turn, the unit the line painter expects.
    const double turn = section.isCollapsed() ? 0.0 : 0.25;
    // A tap still waiting was meant for the previous section; left running, it would toggle the
    // new one, because toggleCollapsed() reads m_section when the timer fires.
    if (other) {
        // A recycled header shows its new section as it is: no rename carried over, no animation.
        m_tap->stop();
        if (m_field->active())
            m_field->drop();
        m_renaming = false;
        m_turn->setValue(turn);
        m_bound = true;
        watchCount();
    } else if (collapsedChanged) {
        m_turn->animateTo(turn);
    }
    setAccessibleName(section.name() + QStringLiteral(" section"));
    update();
}

// Must run after m_section is set, since the key is built from its project and section ids. The
// new subscription takes the place of the one for the previous section.
void SectionHeader::watchCount() {
    const auto key = std::make_pair(m_section.projectId(), m_section.id());
    m_count = m_container.listen(sectionTasksProvider(key), [this](const QList<Task>& tasks) {
        m_openCount = int(tasks.size());
        update();
    });
    // Reads the count once as well, so that it is right before the first change is reported.
    m_openCount = int(m_container.read(sectionTasksProvider(key)).size());
}

std::optional<int> SectionHeader::shownCount() const {
    if (!m_section.isCollapsed() || m_openCount <= 0)
        return std::nullopt;
    return m_openCount;
}

double SectionHeader::chevronTurn() const {
    return m_turn->value();
}

QLineEdit* SectionHeader::renameField() const {
    return m_field;
}

void SectionHeader::toggleCollapsed() {
    if (!m_bound)
        return;
    // The write captures the container's address and copies of the ids, not the header, because it
    // can outlast both the header and its binding to this section. Nothing changes here yet: the
    // chevron turns when setSection() delivers the new flag.
    ProviderContainer* container = &m_container;
    const QString id = m_section.id();
    const QString projectId = m_section.projectId();
    runSectionRowWrite(
        this,
        [container, id, projectId] {
            return container->read(sectionMutationsProvider.notifier()).toggleCollapsed(id, projectId);
        },
        QStringLiteral("SectionHeader.toggleCollapsed"));
}

void SectionHeader::startRename() {
    if (!m_bound || m_renaming)
        return;
    // Renaming can also start from F2 or the menu, and a tap still waiting would then collapse the
    // section under the open field.
    m_tap->stop();
    m_renaming = true;
    // Fits the field to the present width and hover state before it opens.
    place();
    m_field->begin(m_section.name());
    update();
}

void SectionHeader::finishRename(bool commit) {
    m_renaming = false;
    update();
    if (!commit)
        return;
    // Spaces around the name do not count: " Work " typed over "Work" writes nothing, and neither
    // does an empty field. After a real change the old name stays on show until setSection()
    // brings the new one.
    const QString name = m_field->text().trimmed();
    if (name.isEmpty() || name == m_section.name())
        return;
    ProviderContainer* container = &m_container;
    const QString id = m_section.id();
    const QString projectId = m_section.projectId();
    runSectionRowWrite(
        this, [container, id, projectId, name] { return sectionHeaderRename(container, id, projectId, name); },
        QStringLiteral("SectionHeader.rename"));
}

void SectionHeader::showMenuAt(QPoint globalPos) {
    if (!m_bound)
        return;
    const QColor danger = AppColors::of(this).danger;
    QList<ContextMenuEntry> entries{
        contextMenuItem(kSectionHeaderRename, QStringLiteral("Rename"), QStringLiteral("rename")),
        contextMenuItem(kSectionHeaderDelete, QStringLiteral("Delete"), QStringLiteral("delete"), danger, danger)};
    const QString id = m_section.id();
    showContextMenuAt(this, globalPos, std::move(entries), [this, id](std::optional<QString> value) {
        // The header may show another section by now.
        if (!value || m_section.id() != id)
            return;
        if (*value == QLatin1String("rename"))
            startRename();
        else if (*value == QLatin1String("delete"))
            askDelete();
    });
}

void SectionHeader::askDelete() {
    if (!m_bound)
        return;
    // The ids are taken when the question is asked, so a yes deletes the section named in the
    // message even if the header has been given another one meanwhile.
    ProviderContainer* container = &m_container;
    const QString id = m_section.id();
    const QString projectId = m_section.projectId();
    QList<DialogChoice> choices{{QStringLiteral("Cancel"), QStringLiteral("cancel"), std::nullopt, false},
                                {QStringLiteral("Delete"), QStringLiteral("delete"), warningRed, true}};
    askChoice(this, QStringLiteral("Delete Section"), sectionDeleteMessage(m_section.name()), std::move(choices),
              [this, container, id, projectId](std::optional<QString> answer) {
                  // A dialog closed without an answer gives an empty optional, which is unequal to
                  // "delete" and so deletes nothing.
                  if (answer != QStringLiteral("delete"))
                      return;
                  runSectionRowWrite(
                      this,
                      [container, id, projectId] {
                          return container->read(sectionMutationsProvider.notifier()).deleteSection(id, projectId);
                      },
                      QStringLiteral("SectionHeader.delete"));
              });
}

bool SectionHeader::acceptsDrag(const DragPayload& payload) const {
    if (!m_bound)
        return false;
    // A completed task keeps its place: only open ones move between sections.
    if (const Task* task = payload.as<Task>())
        return !task->completedAt();
    if (payload.as<AddTaskDragPayload>())
        return true;
    // A section can only be reordered within its own project, and dropping it on its own header
    // would move nothing.
    if (const auto* section = payload.as<SectionDragPayload>())
        return section->projectId == m_section.projectId() && section->sectionId != m_section.id();
    return false;
}

void SectionHeader::dragEntered(const DragPayload&) {
    setDropHover(true);
}

void SectionHeader::dragLeft() {
    setDropHover(false);
}

void SectionHeader::setDropHover(bool on) {
    // Repeated calls with the same state leave a running fade alone.
    if (m_dropHover == on)
        return;
    m_dropHover = on;
    m_drop->animateTo(on ? 1.0 : 0.0);
    update();
}

void SectionHeader::dropped(const DragPayload& payload, QPoint) {
    // The highlight is cleared for every kind of drop, including one that ends up writing nothing.
    setDropHover(false);
    ProviderContainer* container = &m_container;
    const QString id = m_section.id();
    const QString projectId = m_section.projectId();
    if (const Task* task = payload.as<Task>()) {
        // The payload is only borrowed for this call, so the write gets its own copy of the task.
        const Task moved = *task;
        runSectionRowWrite(
            this, [container, moved, id] { return sectionHeaderMoveTask(container, moved, id); },
            QStringLiteral("SectionHeader.dropTask"));
    } else if (const auto* add = payload.as<AddTaskDragPayload>()) {
        QuickAddPresets presets;
        presets.projectId = add->projectId;
        presets.sectionId = id;
        openQuickAdd(m_container, this, presets);
    } else if (const auto* section = payload.as<SectionDragPayload>()) {
        // The order is built from the sections as they are at the time of the drop and written as
        // a whole. With A, B and C, dropping C on A asks for C, A, B. If movedBefore() gives no
        // order, nothing is written.
        QStringList ids;
        for (const Section& s : m_container.read(sortedProjectSectionsProvider(projectId)))
            ids << s.id();
        const std::optional<QStringList> order = movedBefore(ids, section->sectionId, id);
        if (!order)
            return;
        const QStringList ordered = *order;
        runSectionRowWrite(
            this,
            [container, projectId, ordered] {
                return container->read(sectionMutationsProvider.notifier()).reorderSections(projectId, ordered);
            },
            QStringLiteral("SectionHeader.reorder"));
    }
}

void SectionHeader::startSectionDrag(QPoint globalPos) {
    // m_session goes null by itself when the session object is destroyed; until then a second drag
    // is refused.
    if (!m_bound || m_session)
        return;
    m_tap->stop();
    const QPixmap image = grab();
    // The last argument is the pointer's position inside the header, the spot where the row is
    // held.
    DragSession* session = DragController::of(this)->start(
        this, DragPayload::of(SectionDragPayload{m_section.id(), m_section.projectId()}), image, globalPos,
        mapFromGlobal(globalPos));
    // A session can already be over when start() returns. Storing it would make the check above
    // refuse further drags until the object was destroyed.
    if (session->hasEnded())
        return;
    m_session = session;
}

QSize SectionHeader::sizeHint() const {
    return {240, kSectionHeaderInsetY * 2 + kSectionHeaderLine};
}

void SectionHeader::place() {
    // Hovering reserves 24 + 4 = 28 pixels on the right for the button, which also shortens the
    // rename field. In a row of 400 by 44 the button sits at x = 360, y = 10. Call this after any
    // change of size, hover or binding that should show.
    const int trailing = m_hovered ? kMenuButtonSize + 4 : 0;
    m_field->setGeometry(sectionHeaderFieldRect(this, trailing));
    m_menuButton->move(width() - kSectionHeaderInsetX - kMenuButtonSize, (height() - kMenuButtonSize) / 2);
    m_menuButton->setVisible(m_hovered && m_bound);
}

void SectionHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void SectionHeader::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    m_hovered = true;
    place();
    update();
}

// Qt sends no leave event when the pointer moves on to a child widget, so the menu button stays
// visible while it is being used.
void SectionHeader::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    m_hovered = false;
    place();
    update();
}

void SectionHeader::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A left press is not passed to QWidget, which would ignore it and let it travel on to the
    // parent.
    m_pressed = true;
    m_pressGlobal = event->globalPosition().toPoint();
}

void SectionHeader::mouseMoveEvent(QMouseEvent* event) {
    // The distance is horizontal plus vertical travel, so 6 right and 4 down count as 10. Movement
    // during a rename never lifts the section.
    if (m_pressed && !m_renaming &&
        (event->globalPosition().toPoint() - m_pressGlobal).manhattanLength() >= QApplication::startDragDistance()) {
        // Clearing the flag makes the drag start once and keeps the release that follows from
        // counting as a tap.
        m_pressed = false;
        startSectionDrag(event->globalPosition().toPoint());
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void SectionHeader::mouseReleaseEvent(QMouseEvent* event) {
    const bool wasPressed = m_pressed;
    m_pressed = false;
    // Qt sends press, release, double click, release. This swallows the last release, which
    // belongs to the double click and must not start another tap.
    if (m_doubleClicked) {
        m_doubleClicked = false;
        return;
    }
    // A release outside the header cancels the tap, as does a press that turned into a drag.
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && !m_renaming)
        m_tap->start();
}

void SectionHeader::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // The first release of the double click has already started the timer. It is stopped here too
    // because startRename() returns early when a rename is running.
    m_tap->stop();
    m_pressed = false;
    m_doubleClicked = true;
    startRename();
}

void SectionHeader::contextMenuEvent(QContextMenuEvent* event) {
    // Otherwise a click just before the right click would collapse the section while its menu is
    // open.
    m_tap->stop();
    showMenuAt(event->globalPos());
}

void SectionHeader::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        toggleCollapsed();
        return;
    case Qt::Key_F2:
        startRename();
        return;
    case Qt::Key_Menu:
        showMenuAt(mapToGlobal(QPoint(width() - 40, height())));
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void SectionHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double drop = m_drop->value();
    // The animation's value is used as opacity, so the frame fades in and out; the fill reaches at
    // most 8 percent.
    if (drop > 0) {
        const QRectF box = QRectF(rect()).adjusted(4, 2, -4, -2);
        p.setPen(QPen(sectionHeaderAlpha(accentColor, drop), 1.5));
        p.setBrush(sectionHeaderAlpha(accentColor, 0.08 * drop));
        p.drawRoundedRect(box, 6, 6);
    }
    // Space is handed out from the right edge inwards: first the button, then the count, then the
    // line. Hovered at width 400 with a count 14 wide, the count spans 342 to 356, trailing
    // becomes 28 + 14 + 8 = 50 and the line ends at 334, 8 pixels before the count.
    double trailing = m_hovered ? kMenuButtonSize + 4 : 0;
    if (const std::optional<int> count = shownCount()) {
        const QFont f = sectionHeaderCountFont(this);
        const QString text = QString::number(*count);
        const double w = QFontMetricsF(f).horizontalAdvance(text);
        const double right = width() - kSectionHeaderInsetX - trailing;
        p.setFont(f);
        p.setPen(AppColors::of(this).textTertiary);
        p.drawText(QRectF(right - w, 0, w, height()), Qt::AlignVCenter | Qt::AlignRight, text);
        trailing += w + 8;
    }
    paintSectionHeaderLine(p, this, m_turn->value(), m_section.name(), m_renaming, trailing);
}

// ---- UnsectionedGroupHeader -------------------------------------------------------------------------------

UnsectionedGroupHeader::UnsectionedGroupHeader(ProviderContainer& container, QString projectId, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_projectId(std::move(projectId))
    , m_field(new HeaderRenameField(this))
    , m_turn(new AnimationController(this, std::chrono::milliseconds(200)))
    , m_tap(new QTimer(this)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    m_tap->setSingleShot(true);
    m_tap->setInterval(QApplication::doubleClickInterval());
    connect(m_tap, &QTimer::timeout, this, [this] {
        selectionFeedback();
        toggleCollapsed();
    });
    m_field->onFinish = [this](bool commit) { finishRename(commit); };
    connect(m_turn, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    // Set directly, so a header created for a collapsed group does not animate on first show.
    m_turn->setValue(collapsed() ? 0.0 : 0.25);
    // Both listeners ignore the value they are given; follow() asks the providers again for this
    // project's own label and flag.
    m_labels = m_container.listen(unsectionedLabelProvider, [this](const auto&) { follow(); });
    // Despite its name, m_collapsed holds this subscription; the flag itself comes from
    // collapsed().
    m_collapsed = m_container.listen(unsectionedCollapsedProvider, [this](const auto&) { follow(); });
    setAccessibleName(label());
}

UnsectionedGroupHeader::~UnsectionedGroupHeader() = default;

QString UnsectionedGroupHeader::label() const {
    // The label is read afresh on each call and no copy is kept, so painting and the accessible
    // name cannot drift apart from the provider.
    return m_container.read(unsectionedLabelProvider.notifier()).labelFor(m_projectId);
}

bool UnsectionedGroupHeader::collapsed() const {
    return m_container.read(unsectionedCollapsedProvider.notifier()).isCollapsed(m_projectId);
}

void UnsectionedGroupHeader::follow() {
    // A change of label comes through here as well, with the chevron's target unchanged.
    m_turn->animateTo(collapsed() ? 0.0 : 0.25);
    setAccessibleName(label());
    update();
}

double UnsectionedGroupHeader::chevronTurn() const {
    return m_turn->value();
}

QLineEdit* UnsectionedGroupHeader::renameField() const {
    return m_field;
}

void UnsectionedGroupHeader::toggleCollapsed() {
    // Runs directly, with no coroutine to detach and no error toast. The chevron moves when the
    // provider's notification reaches follow().
    m_container.read(unsectionedCollapsedProvider.notifier()).toggle(m_projectId);
}

void UnsectionedGroupHeader::startRename() {
    if (m_renaming)
        return;
    m_tap->stop();
    m_renaming = true;
    // This header has no menu button, so no trailing space is kept for one, hovered or not.
    m_field->setGeometry(sectionHeaderFieldRect(this, 0));
    m_field->begin(label());
    update();
}

void UnsectionedGroupHeader::finishRename(bool commit) {
    m_renaming = false;
    update();
    if (!commit)
        return;
    const QString text = m_field->text().trimmed();
    // Empty or blank text keeps the old label. Other text goes to setLabel(), even when it equals
    // the current label.
    if (text.isEmpty())
        return;
    m_container.read(unsectionedLabelProvider.notifier()).setLabel(m_projectId, text);
}

QSize UnsectionedGroupHeader::sizeHint() const {
    return {240, kSectionHeaderInsetY * 2 + kSectionHeaderLine};
}

void UnsectionedGroupHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_field->setGeometry(sectionHeaderFieldRect(this, 0));
}

void UnsectionedGroupHeader::mouseReleaseEvent(QMouseEvent* event) {
    // As in SectionHeader, the release that ends a double click must not start a new tap.
    if (m_doubleClicked) {
        m_doubleClicked = false;
        return;
    }
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && !m_renaming)
        m_tap->start();
}

void UnsectionedGroupHeader::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_doubleClicked = true;
    // startRename() also stops the timer that the first release of the double click started, so
    // the group does not collapse.
    startRename();
}

void UnsectionedGroupHeader::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        toggleCollapsed();
        return;
    case Qt::Key_F2:
        startRename();
        return;
    default:
        // Keys not handled here go to QWidget, which ignores them so that the parent can act on
        // them.
        QWidget::keyPressEvent(event);
    }
}

void UnsectionedGroupHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // There is neither a count nor a button here, so the line runs to the right inset.
    paintSectionHeaderLine(p, this, m_turn->value(), label(), m_renaming, 0);
}

} // namespace korvella
