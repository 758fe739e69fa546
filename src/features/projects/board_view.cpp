/*
 * Draws a project's sections as a sideways scrolling row of columns and turns clicks and drops on
 * them into writes. ProjectBoardView watches the board state and the current task drag, reuses
 * columns by key and lays them out itself. A column gives its tasks to a list model whose cells
 * hold a card and a drop slot; its header forwards clicks, renames and long presses to it. Changes
 * go to notifiers as detached coroutines, and the columns follow when new state arrives through
 * apply and setData. A task drag opens the slots and starts edge scrolling; its end stops both.
 */
#include "features/projects/board_view.h"

#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/projects/board_add_rows.h"
#include "features/projects/section_mutations.h"
#include "features/projects/section_providers.h"
#include "features/tasks/sectioned_task_row.h"
#include "features/tasks/task_item_actions.h"
#include "features/tasks/task_organization.h"
#include "features/tasks/tasks_notifier.h"
#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/animation/curves.h"
#include "shared/components/animation/deferred_actions.h"
#include "shared/components/drag/drag_controller.h"
#include "shared/components/drag/section_insertion_slot.h"
#include "shared/components/frames/page_dots.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/list/thin_scroll_bar.h"
#include "shared/components/list/virtual_list_model.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/menus/context_menu.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/painters/rounded_box_cache.h"
#include "shared/components/shadow/shadow_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/reorder_slots.h"
#include "shared/utils/text_painting.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace korvella {

namespace {

const QString kBoardViewSource = QStringLiteral("[BoardView]");
constexpr char32_t kBoardCollapseGlyph = 0xE15E; // chevron_left
constexpr char32_t kBoardExpandGlyph = 0xE15F;   // chevron_right
constexpr char32_t kBoardMenuGlyph = 0xE402;     // more_horiz
constexpr char32_t kBoardRenameGlyph = 0xF00D;   // edit
constexpr char32_t kBoardDeleteGlyph = 0xE1BB;   // delete_outline
constexpr char32_t kBoardDropGlyph = 0xE201;     // download
constexpr int kBoardHeaderHeight = 44;
constexpr int kBoardListInsetX = 8;
constexpr int kBoardListInsetY = 6;

TextStyle boardTitleStyle() {
    return TextStyle::make(14, 600);
}

TextStyle boardBadgeStyle() {
    return TextStyle::make(11, 600);
}

// Text plus 12 px of padding, but at least 20, the badge's height, so a narrow number gives a
// circle: 6 + 12 = 18 becomes 20, while 14 + 12 gives 26.
double boardBadgeWidth(int count) {
    return std::max(20.0, tabularFiguresWidth(boardBadgeStyle().font(), QString::number(count)) + 12);
}

// The rounded count badge of a header or strip; returns its width.
double paintBoardBadge(QPainter& p, QPointF topLeft, int count, const QWidget* context) {
    const TextStyle style = boardBadgeStyle();
    const QFont font = style.font();
    const QString text = QString::number(count);
    const double textWidth = tabularFiguresWidth(font, text);
    const double width = boardBadgeWidth(count);
    const AppColors& colors = AppColors::of(context);
    const QRectF box(topLeft, QSizeF(width, 20));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(colors.textSecondary, 0.12));
    p.drawRoundedRect(box, 10, 10);
    p.setPen(colors.textSecondary);
    const QFontMetricsF metrics(font);
    // Centres the span from ascent to descent in the box: an ascent of 10 and a descent of 3 in 20
    // px put the baseline (20 + 10 - 3) / 2 = 13.5 below the top.
    const double baseline = box.top() + (box.height() + metrics.ascent() - metrics.descent()) / 2.0;
    drawTabularFigures(p, QPointF(box.left() + (width - textWidth) / 2.0, baseline), font, text);
    p.restore();
    return width;
}

// The shared pointer lets a coroutine hold the notifier until its write ends, even if the widget
// that started it is gone. The cast relies on the provider building a SectionMutations.
std::shared_ptr<SectionMutations> boardSectionMutations(ProviderContainer& container) {
    return std::static_pointer_cast<SectionMutations>(
        container.read(sectionMutationsProvider.notifier()).shared_from_this());
}

std::shared_ptr<TaskOrganizationNotifier> boardOrganization(ProviderContainer& container) {
    return std::static_pointer_cast<TaskOrganizationNotifier>(
        container.read(taskOrganizationProvider.notifier()).shared_from_this());
}

// "No tasks yet", or while a task is dragged the accent "Drop here" box, centred in an empty column.
class BoardEmptyHint final : public QWidget {
public:
    explicit BoardEmptyHint(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("boardEmptyHint"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Set from BoardColumn::setTaskDragActive, so "Drop here" appears in manual and sorted boards
    // alike; the slots need manual order, a drop on the whole column does not.
    void setDropOffered(bool offered) {
        if (m_offered == offered)
            return;
        m_offered = offered;
        update();
    }
    bool dropOffered() const { return m_offered; }
    QString text() const { return m_offered ? QStringLiteral("Drop here") : QStringLiteral("No tasks yet"); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        const TextStyle style = TextStyle::make(13, m_offered ? 600 : 400);
        if (!m_offered) {
            const double textWidth = QFontMetricsF(style.font()).horizontalAdvance(text()) + 2;
            paintOneLine(p, QRectF((width() - textWidth) / 2.0, 0, textWidth, height()), style, text(),
                         colors.textTertiary);
            return;
        }
        // Example: 264 wide gives a 200 px box at x = 32; 150 wide gives 142 at x = 4. The 0.75 px
        // inset below is half the outline's width, which keeps the stroke inside the box.
        const double w = std::min(width() - 8.0, 200.0);
        const QRectF box((width() - w) / 2.0, (height() - 72) / 2.0, w, 72);
        RoundedBoxCache::paint(p, box.adjusted(0.75, 0.75, -0.75, -0.75),
                               RoundedBoxLook{.radius = 8,
                                              .fill = withOpacity(accentColor, 0.04),
                                              .outline = withOpacity(accentColor, 0.4),
                                              .outlineWidth = 1.5});
        IconPainter::paint(p, QRectF(box.left(), box.top() + 10, box.width(), 24), kBoardDropGlyph, 20, accentColor);
        const double textWidth = QFontMetricsF(style.font()).horizontalAdvance(text());
        paintOneLine(p, QRectF(box.center().x() - textWidth / 2.0 - 1, box.top() + 38, textWidth + 2, 22), style,
                     text(), accentColor);
    }

private:
    bool m_offered = false;
};

// The fading strip along an edge that hides more columns; the pointer passes through it.
class BoardEdgeFade final : public QWidget {
public:
    BoardEdgeFade(bool left, QWidget* parent)
        : QWidget(parent)
        , m_left(left) {
        setObjectName(left ? QStringLiteral("boardFadeLeft") : QStringLiteral("boardFadeRight"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor background = AppColors::of(this).background;
        const qreal dpr = devicePixelRatioF();
        // A tall gradient fill costs a pass per line on every paint; the strip is drawn once per size and colour.
        if (m_picture.isNull() || m_pictureColor != background || m_picture.devicePixelRatio() != dpr ||
            m_picture.deviceIndependentSize().toSize() != size()) {
            // The pixmap is sized in device pixels and told its ratio, so the painter below works
            // in widget units: a 32 x 600 strip at ratio 2 holds 64 x 1200 pixels.
            m_picture = QPixmap(size() * dpr);
            m_picture.setDevicePixelRatio(dpr);
            m_picture.fill(Qt::transparent);
            QPainter picture(&m_picture);
            QColor clear = background;
            clear.setAlpha(0);
            QLinearGradient gradient(0, 0, width(), 0);
            gradient.setColorAt(0, m_left ? background : clear);
            gradient.setColorAt(1, m_left ? clear : background);
            picture.fillRect(rect(), gradient);
            m_pictureColor = background;
        }
        p.drawPixmap(0, 0, m_picture);
    }

private:
    bool m_left;
    QPixmap m_picture;
    QColor m_pictureColor;
};

} // namespace

// ---- header -------------------------------------------------------------------------------------------------

// The top of an expanded column: collapse icon, title (or its name field while renaming), count badge and the menu
// button that shows while hovered. A long press drags the section.
class BoardColumnHeader final : public QWidget {
public:
    // The header calls its column for its actions and keeps pointer and fade state alone; the data
    // and the rename state belong to the column.
    explicit BoardColumnHeader(BoardColumn* column)
        : QWidget(column)
        , m_column(column)
        , m_menuFade(new AnimationController(this, 120ms))
        , m_longPress(new QTimer(this))
        , m_field(new QLineEdit(this)) {
        setObjectName(QStringLiteral("boardColumnHeader"));
        setMouseTracking(true);
        m_longPress->setSingleShot(true);
        m_longPress->setInterval(BoardColumn::kHeaderLongPress);
        connect(m_longPress, &QTimer::timeout, this, [this] {
            // Clearing the press first makes the release that ends the drag count as no click.
            m_pressed = false;
            m_column->startHeaderDrag(m_pressGlobal);
        });
        connect(m_menuFade, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
        m_field->setObjectName(QStringLiteral("boardColumnNameField"));
        m_field->setFrame(false);
        m_field->setFont(boardTitleStyle().font());
        m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
        m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
        m_field->installEventFilter(this);
        m_field->hide();
        connect(m_field, &QLineEdit::returnPressed, this, [this] { m_column->commitRename(); });
    }

    QLineEdit* field() const { return m_field; }
    bool isSection() const { return m_column->data().section.has_value(); }
    // The empty rectangle of a column without section contains no point, so hit tests against it
    // fail without a separate check.
    QRectF collapseRect() const { return isSection() ? QRectF(12, (height() - 20) / 2.0, 20, 20) : QRectF(); }
    QRectF menuRect() const {
        return isSection() ? QRectF(width() - 12 - 24, (height() - 24) / 2.0, 24, 24) : QRectF();
    }
    // Tells whether the button takes clicks, while menuOpacity tells how it is painted: during the
    // fade after the pointer leaves, it is still drawn but no longer reacts.
    bool menuShown() const { return isSection() && (m_hovered || isCompactWidth(this)); }
    double menuOpacity() const { return isCompactWidth(this) ? 1.0 : m_menuFade->value(); }
    // The header is laid out from the right and the title takes the rest. For a section 280 wide:
    // menu at 244, the badge's right edge at 242, a 20 px badge at 222, the title from 38 to 218.
    QRectF badgeRect() const {
        const double w = boardBadgeWidth(int(m_column->data().tasks.size()));
        const double right = isSection() ? menuRect().left() - 2 : width() - 12;
        return QRectF(right - w, (height() - 20) / 2.0, w, 20);
    }
    // While a column widens after being collapsed, the header is already visible in a narrow
    // width, so the title's width is held at 0 or more.
    QRectF titleRect() const {
        const double left = isSection() ? collapseRect().right() + 6 : 12;
        return QRectF(left, 0, std::max(0.0, badgeRect().left() - 4 - left), height());
    }

    // Also called from resizeEvent while the field is open, so the field follows the title. The
    // text colour is taken from the current theme on each call.
    void showField() {
        const QRectF title = titleRect();
        const int h = m_field->sizeHint().height();
        m_field->setGeometry(int(title.left()), (height() - h) / 2, int(title.width()), h);
        QPalette palette = m_field->palette();
        palette.setColor(QPalette::Text, AppColors::of(this).textPrimary);
        m_field->setPalette(palette);
        m_field->show();
        update();
    }
    void hideField() {
        m_field->hide();
        update();
    }

    void setHovered(bool hovered) {
        if (m_hovered == hovered)
            return;
        m_hovered = hovered;
        if (reduceMotionOf(this))
            m_menuFade->setValue(hovered ? 1 : 0);
        else if (hovered)
            m_menuFade->forward();
        else
            m_menuFade->reverse();
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            if (isSection() && !m_column->renaming() && titleRect().contains(help->pos()))
                QToolTip::showText(help->globalPos(), QStringLiteral("Double-click to rename"), this);
            else
                QToolTip::hideText();
            return true;
        }
        return QWidget::event(event);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The renaming check matters here: commitRename and cancelRename clear the flag before
        // hiding the field, so the focus loss caused by hiding does not commit a second time.
        if (watched == m_field && m_column->renaming()) {
            if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                m_column->cancelRename();
                return true;
            }
            if (event->type() == QEvent::FocusOut) {
                // Switching to another window or opening a popup, such as the field's own context
                // menu, keeps the rename open. A press elsewhere or Tab commits it.
                const auto reason = static_cast<QFocusEvent*>(event)->reason();
                if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                    m_column->commitRename();
            }
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_column->headerDragged())
            p.setOpacity(0.4);
        const AppColors& colors = AppColors::of(this);
        if (isSection())
            IconPainter::paint(p, collapseRect(), kBoardCollapseGlyph, 18, colors.textSecondary);
        // While renaming, the field lies over this place, and the name would show through its
        // transparent background.
        if (!m_column->renaming())
            paintOneLine(p, titleRect(), boardTitleStyle(), m_column->data().name(), colors.textPrimary);
        paintBoardBadge(p, badgeRect().topLeft(), int(m_column->data().tasks.size()), this);
        if (isSection() && menuOpacity() > 0) {
            p.save();
            p.setOpacity(p.opacity() * menuOpacity());
            IconPainter::paint(p, menuRect(), kBoardMenuGlyph, 18, colors.textSecondary);
            p.restore();
        }
    }

    void enterEvent(QEnterEvent* event) override {
        QWidget::enterEvent(event);
        setHovered(true);
    }
    void leaveEvent(QEvent* event) override {
        QWidget::leaveEvent(event);
        setHovered(false);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        const QPointF pos = event->position();
        setCursor(isSection() && titleRect().contains(pos) ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // Moving by the platform's drag distance (horizontal plus vertical) before the timer fires
        // gives up the long press; the header then starts no drag until the next press.
        if (m_pressed &&
            (event->globalPosition().toPoint() - m_pressGlobal).manhattanLength() >= QApplication::startDragDistance())
            m_longPress->stop();
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || m_column->renaming())
            return;
        m_pressed = true;
        m_pressGlobal = event->globalPosition().toPoint();
        const QPointF pos = event->position();
        // A press on a button does not start the timer, so holding a button down does not lift the
        // section.
        const bool onButton = collapseRect().contains(pos) || (menuShown() && menuRect().contains(pos));
        if (isSection() && !onButton)
            m_longPress->start();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Evaluated before stop(): an active timer means that the long press has neither fired nor
        // been given up by moving. A press on a button started no timer, so there the release
        // position decides.
        const bool wasPressed =
            m_pressed && (m_longPress->isActive() || !isSection() || collapseRect().contains(event->position()) ||
                          menuRect().contains(event->position()));
        m_longPress->stop();
        m_pressed = false;
        if (!wasPressed || event->button() != Qt::LeftButton)
            return;
        const QPointF pos = event->position();
        if (collapseRect().contains(pos))
            m_column->toggleCollapsed();
        else if (menuShown() && menuRect().contains(pos))
            m_column->openMenu();
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        // Qt sends this event in place of the second press, so that click starts no timer of its
        // own; clearing m_pressed makes the release that follows do nothing.
        m_longPress->stop();
        m_pressed = false;
        if (event->button() == Qt::LeftButton && isSection() && titleRect().contains(event->position()))
            m_column->startRename();
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (m_field->isVisible())
            showField();
    }

private:
    BoardColumn* m_column;
    AnimationController* m_menuFade;
    QTimer* m_longPress;
    QLineEdit* m_field;
    bool m_hovered = false;
    bool m_pressed = false;
    // Where the press began, in global coordinates: the origin for the move threshold and for the
    // drag.
    QPoint m_pressGlobal;
};

// ---- the column's list --------------------------------------------------------------------------------------

namespace {

// One row of a column's list: a task card, with the drop slot before it while slots are offered; the last row of
// a list with slots is the slot after the last card alone.
class BoardTaskCell final : public QWidget {
public:
    // `withCard` is false for the row after the last card, which holds a slot alone. The callbacks
    // read m_index when they run, since bind can give the cell another row.
    BoardTaskCell(BoardColumn* column, bool withCard, QWidget* parent)
        : QWidget(parent)
        , m_column(column) {
        m_slot = new SectionInsertionSlot([this] { m_column->setHoveredSlot(m_index); },
                                          [this] {
                                              // The next slot may report the pointer before this
                                              // one reports its leaving, so the value is cleared
                                              // only while it still names this slot.
                                              if (m_column->hoveredSlot() == m_index)
                                                  m_column->setHoveredSlot(std::nullopt);
                                          },
                                          [this](const Task& task) { m_column->dropOnSlot(m_index, task); }, this);
        m_slot->hide();
        if (withCard) {
            // The callbacks capture the container, not the cell. Setting boardDragProvider is how
            // the board learns of a task drag: onDrag then opens the slots in its columns.
            ProviderContainer* container = &m_column->container();
            const QPointer<ProjectBoardView> board = m_column->board();
            m_card = new SectionedTaskRow(
                *container,
                SectionedTaskRowHost{
                    .projectSections =
                        [container](const QString& projectId) {
                            return container->read(sortedProjectSectionsProvider(projectId));
                        },
                    .onDragStarted =
                        [container](const Task& task, const std::optional<QString>& sectionId) {
                            container->read(boardDragProvider.notifier()).setState(BoardDragState{task, sectionId});
                        },
                    .onDragEnded = [container] { container->read(boardDragProvider.notifier()).setState({}); },
                    .navigator = board ? board->navigator() : nullptr,
                },
                this);
        }
    }

    // `task` is null for the row with the slot alone. The slot's active state needs both flags, so
    // a hidden slot does not stay lit. The geometry comes last, because the slot's visibility
    // decides where the card starts.
    void bind(int index, const Task* task, bool slotShown, bool slotActive) {
        m_index = index;
        m_slot->setVisible(slotShown);
        m_slotShown = slotShown;
        m_slot->setActive(slotShown && slotActive);
        if (m_card && task) {
            SectionedTaskRowOptions options{.sectionId = m_column->data().sectionId(),
                                            .highlightQuery = m_column->findMarks().query(),
                                            .findMark = m_column->findMarks().markOf(task->id())};
            const SectionedTaskRowOptions& shown = m_card->options();
            // A card bound to the same task and marks keeps its state (a drag it stands in for among them).
            if (!(m_card->task() == *task && shown.sectionId == options.sectionId &&
                  shown.highlightQuery == options.highlightQuery && shown.findMark == options.findMark))
                m_card->bind(*task, std::move(options));
        }
        place();
    }

    void setSlotActive(bool active) { m_slot->setActive(m_slotShown && active); }
    int index() const { return m_index; }
    SectionedTaskRow* card() const { return m_card; }
    SectionInsertionSlot* slot() const { return m_slot; }

    bool hasHeightForWidth() const override { return true; }
    // place() splits the cell the same way, slot first and card below; the two must agree, or the
    // card is cut or stretched.
    int heightForWidth(int width) const override {
        return (m_slotShown ? m_slot->sizeHint().height() : 0) + (m_card ? m_card->heightForWidth(width) : 0);
    }
    QSize sizeHint() const override { return {width(), heightForWidth(width())}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place();
    }
    bool event(QEvent* event) override {
        // The cell has no layout object, so a child's changed size hint reaches it as a
        // LayoutRequest and is handled here.
        if (event->type() == QEvent::LayoutRequest)
            place();
        return QWidget::event(event);
    }

private:
    void place() {
        const int slotHeight = m_slotShown ? m_slot->sizeHint().height() : 0;
        m_slot->setGeometry(0, 0, width(), slotHeight);
        if (m_card)
            m_card->setGeometry(0, slotHeight, width(), std::max(0, height() - slotHeight));
    }

    BoardColumn* m_column;
    SectionInsertionSlot* m_slot;
    SectionedTaskRow* m_card = nullptr;
    int m_index = 0;
    // Kept apart from the slot's own isVisible(), which is false whenever the cell itself is
    // hidden.
    bool m_slotShown = false;
};

} // namespace

// The rows of a column's list: its cards, and while slots are offered one more row for the slot after the last.
class BoardColumnModel final : public VirtualListModel {
public:
    explicit BoardColumnModel(BoardColumn* column)
        : VirtualListModel(column)
        , m_column(column) {}

    // Five tasks give 5 rows, and 6 while slots are offered; row 5 then has kind 1 and holds the
    // slot after the last card.
    int rowCount() const override { return int(m_tasks.size()) + (m_slots ? 1 : 0); }
    int rowKind(int row) const override { return row < m_tasks.size() ? 0 : 1; }
    QWidget* createRow(int kind, QWidget* parent) override { return new BoardTaskCell(m_column, kind == 0, parent); }
    // The cast holds because createRow makes nothing but BoardTaskCells. The row number doubles as
    // the slot number, so slot 2 lies before the third card.
    void bindRow(QWidget* widget, int row) override {
        auto* cell = static_cast<BoardTaskCell*>(widget);
        cell->bind(row, row < m_tasks.size() ? &m_tasks[row] : nullptr, m_slots, m_column->hoveredSlot() == row);
    }
    int estimatedRowHeight() const override { return 58; }

    const QList<Task>& tasks() const { return m_tasks; }
    int rowOf(const QString& id) const {
        for (qsizetype i = 0; i < m_tasks.size(); ++i)
            if (m_tasks[i].id() == id)
                return int(i);
        return -1;
    }

    // A diff, never a reset: the rows both lists share at their start and end keep their widgets (and the list
    // its scroll position), the middle is removed and inserted.
    void setTasks(const QList<Task>& tasks) {
        const qsizetype oldN = m_tasks.size();
        const qsizetype newN = tasks.size();
        // Example: A B C D to A C B D gives head 1 (A) and tail 1 (D), so two rows are removed at
        // 1 and two inserted at 1.
        qsizetype head = 0;
        while (head < oldN && head < newN && m_tasks[head].id() == tasks[head].id())
            ++head;
        qsizetype tail = 0;
        // The limits subtract `head`, so no row is counted at both ends and neither count below
        // goes negative.
        while (tail < oldN - head && tail < newN - head && m_tasks[oldN - 1 - tail].id() == tasks[newN - 1 - tail].id())
            ++tail;
        const qsizetype removed = oldN - head - tail;
        const qsizetype inserted = newN - head - tail;
        QList<Task> old = m_tasks;
        if (removed > 0) {
            // m_tasks changes before each signal, so that a listener asking for rowCount() or
            // binding a row finds the list the signal describes; in the example it is now A D, the
            // shared ends alone.
            m_tasks = old.mid(0, head) + old.mid(oldN - tail);
            emit rowsRemoved(int(head), int(removed));
        }
        if (inserted > 0) {
            m_tasks = tasks;
            emit rowsInserted(int(head), int(inserted));
        }
        // The kept rows were matched by id alone. This brings in their new contents, also when
        // nothing was removed or inserted.
        m_tasks = tasks;
        bool changed = false;
        for (qsizetype i = 0; i < newN && !changed; ++i) {
            // Maps a kept row to its old index; -1 marks a new one. With 5 old rows, 6 new ones
            // and a tail of 2, row 5 maps to 5 - 6 + 5 = 4.
            const qsizetype from = i < head ? i : (i >= newN - tail ? i - newN + oldN : -1);
            changed = from >= 0 && !(old[from] == tasks[i]);
        }
        // One difference announces the whole list; BoardTaskCell::bind leaves cards with equal
        // content as they are.
        if (changed && newN > 0)
            emit rowsChanged(0, int(newN));
    }

    // Two things change: the card rows grow or shrink by the slot before them, and row n, the slot
    // after the last card, comes or goes. An empty column has that row alone.
    void setSlotsShown(bool shown) {
        if (m_slots == shown)
            return;
        m_slots = shown;
        const int n = int(m_tasks.size());
        if (n > 0)
            emit rowsChanged(0, n);
        if (shown)
            emit rowsInserted(n, 1);
        else
            emit rowsRemoved(n, 1);
    }
    void rebindAll() {
        if (rowCount() > 0)
            emit rowsChanged(0, rowCount());
    }

private:
    BoardColumn* m_column;
    QList<Task> m_tasks;
    bool m_slots = false;
};

// ---- column -------------------------------------------------------------------------------------------------

BoardColumn::BoardColumn(ProviderContainer& container, ProjectBoardView* board, QString projectId, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_board(board)
    , m_projectId(std::move(projectId))
    , m_collapse(new AnimationController(this, kCollapseDuration))
    , m_highlight(new AnimationController(this, 200ms)) {
    setObjectName(QStringLiteral("boardColumn"));
    m_header = new BoardColumnHeader(this);
    m_list = new VirtualListView(this);
    m_list->setObjectName(QStringLiteral("boardColumnList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_model = new BoardColumnModel(this);
    m_list->setModel(m_model);
    m_empty = new BoardEmptyHint(this);
    // A step of the collapse changes this column's width and so the position of the columns after
    // it, which is why the whole board is laid out again.
    connect(m_collapse, &AnimationController::valueChanged, this, [this] {
        if (m_board)
            m_board->layoutColumns();
        update();
    });
    connect(m_highlight, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
}

BoardColumn::~BoardColumn() = default;

QWidget* BoardColumn::headerWidget() const {
    return m_header;
}

QLineEdit* BoardColumn::nameField() const {
    return m_header->field();
}

void BoardColumn::setData(const BoardColumnData& data, bool manualOrder) {
    const bool first = !m_hasData;
    // The old collapsed and section state is read before m_data is replaced, as the checks below
    // compare old with new.
    const bool wasCollapsed = m_data.collapsed();
    const bool hadSection = m_data.section.has_value();
    m_data = data;
    m_hasData = true;
    m_manualOrder = manualOrder;
    // The add row takes its section when it is built and has no setter. apply() matches columns by
    // key, so a kept column keeps its section id, and a rebuild is due only when the column gains
    // or loses its section.
    if (!m_addTask || hadSection != m_data.section.has_value()) {
        delete m_addTask;
        m_addTask = new BoardAddTaskRow(m_container, m_projectId, m_data.sectionId(), this);
        m_addTask->show();
    }
    // A new column takes its final width at once; later a change of the collapsed state runs the
    // animation, unless motion is reduced.
    if (first || reduceMotionOf(this))
        m_collapse->setValue(collapsed() ? 1 : 0);
    else if (wasCollapsed != collapsed())
        m_collapse->animateTo(collapsed() ? 1 : 0);
    // The field lives in the header, which applyExpanded hides on collapse; without this the
    // column would stay in the renaming state with no field to end it.
    if (m_renaming && collapsed())
        cancelRename();
    m_model->setTasks(m_data.tasks);
    m_model->setSlotsShown(slotsShown());
    applyExpanded();
    setAccessibleName(collapsed() ? QString() : columnLabel());
    m_header->update();
    update();
}

QString BoardColumn::columnLabel() const {
    return m_data.name() + QStringLiteral(" column, ") + QString::number(m_data.tasks.size()) +
           QStringLiteral(" tasks");
}

// Blends between the full width and the 44 px strip: at an eased value of 0.5 a 300 px column is
// 300 + (44 - 300) * 0.5 = 172 wide.
double BoardColumn::shownWidth(double fullWidth) const {
    const double t = Curves::easeOut()(m_collapse->value());
    return fullWidth + (board::kCollapsedWidth - fullWidth) * t;
}

// In a sorted or filtered board this is false and the column takes a drop as a whole, without a
// place.
bool BoardColumn::slotsShown() const {
    return m_taskDragActive && m_manualOrder && !collapsed();
}

void BoardColumn::setTaskDragActive(bool active) {
    if (m_taskDragActive == active)
        return;
    m_taskDragActive = active;
    if (!active) {
        // Reset directly, without walking the cells: setSlotsShown below announces the rows as
        // changed, and bind turns their slots off.
        m_hoveredSlot.reset();
        setDropHover(false);
    }
    m_model->setSlotsShown(slotsShown());
    static_cast<BoardEmptyHint*>(m_empty)->setDropOffered(active);
    // The highlight needs both a running task drag and the pointer over this column, so a dragged
    // section lights nothing.
    m_highlight->animateTo(m_taskDragActive && m_dropHover ? 1 : 0);
}

void BoardColumn::setFindMarks(const FindMarks& marks) {
    if (m_marks == marks)
        return;
    m_marks = marks;
    m_model->rebindAll();
}

bool BoardColumn::revealTask(const QString& id) {
    if (collapsed())
        return false;
    const int row = m_model->rowOf(id);
    if (row < 0)
        return false;
    m_list->ensureVisible(row);
    // Rows measured on the way in move the target: look again once they are drawn.
    QPointer<VirtualListView> list = m_list;
    // Until the callback runs the view may be deleted or the list may shrink, hence both checks.
    // The row number is not looked up again.
    afterFrame(m_list, [list, row] {
        if (list && row < list->model()->rowCount())
            list->ensureVisible(row);
    });
    return true;
}

// When expanded, exactly one of list and hint is shown, by whether there are tasks. Collapsed, the
// children are hidden and the column paints the strip itself; the hand cursor marks it as
// clickable.
void BoardColumn::applyExpanded() {
    const bool expanded = !collapsed();
    m_header->setVisible(expanded);
    m_list->setVisible(expanded && !m_data.tasks.isEmpty());
    m_empty->setVisible(expanded && m_data.tasks.isEmpty());
    if (m_addTask)
        m_addTask->setVisible(expanded);
    setCursor(expanded ? Qt::ArrowCursor : Qt::PointingHandCursor);
    place();
}

void BoardColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void BoardColumn::place() {
    const int w = width();
    m_header->setGeometry(0, 0, w, kBoardHeaderHeight);
    const int addHeight = BoardAddTaskRow::kHeight;
    // For a height of 600 the list starts at 44 + 1 + 6 = 51 and gets 600 - 44 - 1 - 12 - 44 =
    // 499, ending 6 px above the add row. The 1 is the divider line.
    const QRect listArea(kBoardListInsetX, kBoardHeaderHeight + 1 + kBoardListInsetY, w - 2 * kBoardListInsetX,
                         std::max(0, height() - kBoardHeaderHeight - 1 - 2 * kBoardListInsetY - addHeight));
    m_list->setGeometry(listArea);
    m_empty->setGeometry(listArea);
    if (m_addTask)
        m_addTask->setGeometry(0, height() - addHeight, w, addHeight);
}

void BoardColumn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    const QColor neutral = withOpacity(colors.textSecondary, 0.04);
    // A width on its way between the strip and the full column is drawn as it goes, not kept.
    const bool settledWidth = m_collapse->value() == 0 || m_collapse->value() == 1;
    // The strip is drawn for a collapsed column from the first animation step on, and for an
    // expanding one while it is no wider than 45 px.
    if (collapsed() || width() <= board::kCollapsedWidth + 1) {
        RoundedBoxCache::paint(p, box,
                               RoundedBoxLook{.radius = 12,
                                              .fill = withOpacity(colors.textSecondary, 0.07),
                                              .outline = colors.border,
                                              .outlineWidth = 0.5},
                               settledWidth);
        const double cx = width() / 2.0;
        IconPainter::paint(p, QRectF(cx - 10, 8, 20, 20), kBoardExpandGlyph, 18, colors.textSecondary);
        const double badgeWidth = boardBadgeWidth(int(m_data.tasks.size()));
        paintBoardBadge(p, QPointF(cx - badgeWidth / 2.0, 36), int(m_data.tasks.size()), this);
        // The name turned a quarter clockwise, reading downwards.
        const double top = 36 + 20 + 12;
        const double length = std::max(0.0, height() - top - 12);
        p.save();
        // After the turn x runs down and y runs to the left, so the 20 px line box reaches from cx
        // + 10 to cx - 10, centred on the strip. A column 600 high leaves 600 - 68 - 12 = 520 for
        // the name.
        p.translate(cx + 10, top);
        p.rotate(90);
        paintOneLine(p, QRectF(0, 0, length, 20), boardTitleStyle(), m_data.name(), colors.textPrimary);
        p.restore();
        return;
    }
    // Every column of a size looks the same at rest, plain or highlighted: two cached pictures serve them all, and
    // the highlight's change fades from one to the other.
    const double t = m_highlight->value();
    const RoundedBoxLook plain{.radius = 12, .fill = neutral, .outline = colors.border, .outlineWidth = 0.5};
    const RoundedBoxLook lit{.radius = 12,
                             .fill = withOpacity(accentColor, 0.04),
                             .outline = withOpacity(accentColor, 0.3),
                             .outlineWidth = 1.5};
    p.save();
    if (t < 1) {
        p.setOpacity(1 - t);
        RoundedBoxCache::paint(p, box, plain, settledWidth);
    }
    if (t > 0) {
        p.setOpacity(t);
        RoundedBoxCache::paint(p, box, lit, settledWidth);
    }
    p.restore();
    p.setPen(QPen(colors.border, 1));
    p.drawLine(QPointF(1, kBoardHeaderHeight + 0.5), QPointF(width() - 1, kBoardHeaderHeight + 0.5));
}

// An expanded column is collapsed from its header; here a click anywhere on the strip opens it. A
// release outside the strip does nothing.
void BoardColumn::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && collapsed() && rect().contains(event->position().toPoint()))
        toggleCollapsed();
}

void BoardColumn::toggleCollapsed() {
    if (!m_data.section)
        return;
    // The write may outlast this column, so the lambda captures copies and the notifier's shared
    // pointer, not `this`. The column itself changes when the new state reaches setData.
    auto mutations = boardSectionMutations(m_container);
    const QString id = m_data.section->id();
    const QString projectId = m_projectId;
    detach(runWithErrorToast(this, [mutations, id, projectId] { return mutations->toggleCollapsed(id, projectId); }),
           kBoardViewSource);
}

// Reached from a double click on the title and from the menu. A collapsed column has no visible
// header to hold the field.
void BoardColumn::startRename() {
    if (!m_data.section || collapsed() || m_renaming)
        return;
    m_renaming = true;
    QLineEdit* field = m_header->field();
    field->setText(m_data.name());
    m_header->showField();
    // The focus is taken a frame later, after the event that led here, such as the double click or
    // the menu's choice, has been handled.
    afterFrame(field, [field] {
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
    });
}

void BoardColumn::cancelRename() {
    if (!m_renaming)
        return;
    m_renaming = false;
    m_header->field()->setText(m_data.name());
    m_header->hideField();
}

void BoardColumn::commitRename() {
    if (!m_renaming)
        return;
    // A blank or unchanged name ends the rename without a write. The flag is cleared before the
    // field is hidden, for the header's event filter.
    const QString text = m_header->field()->text().trimmed();
    m_renaming = false;
    m_header->hideField();
    if (text.isEmpty() || !m_data.section || text == m_data.section->name())
        return;
    auto mutations = boardSectionMutations(m_container);
    const QString id = m_data.section->id();
    const QString projectId = m_projectId;
    detach(runWithErrorToast(this,
                             [mutations, id, projectId, text]() -> QCoro::Task<> {
                                 UpdateSectionRequest::Fields fields;
                                 fields.name = text;
                                 UpdateSectionRequest request(std::move(fields));
                                 auto updating = mutations->updateSection(id, projectId, std::move(request));
                                 co_await updating;
                             }),
           kBoardViewSource);
}

void BoardColumn::openMenu() {
    if (!m_data.section)
        return;
    const QPoint at = m_header->mapToGlobal(m_header->menuRect().topLeft().toPoint() + QPoint(0, 32));
    QPointer<BoardColumn> self = this;
    showContextMenuAt(this, at,
                      {contextMenuItem(kBoardRenameGlyph, QStringLiteral("Rename"), QStringLiteral("rename")),
                       contextMenuItem(kBoardCollapseGlyph, QStringLiteral("Collapse"), QStringLiteral("collapse")),
                       contextMenuItem(kBoardDeleteGlyph, QStringLiteral("Delete"), QStringLiteral("delete"),
                                       warningRed, warningRed)},
                      [self](const std::optional<QString>& value) {
                          // The menu answers later, when the column may have been removed; no
                          // value means that nothing was chosen.
                          if (self && value)
                              self->choose(*value);
                      });
}

void BoardColumn::choose(const QString& value) {
    if (!m_data.section)
        return;
    if (value == QLatin1String("rename")) {
        startRename();
    } else if (value == QLatin1String("collapse")) {
        toggleCollapsed();
    } else if (value == QLatin1String("delete")) {
        const QString id = m_data.section->id();
        const QString projectId = m_projectId;
        QPointer<BoardColumn> self = this;
        askChoice(this, QStringLiteral("Delete Section"),
                  QStringLiteral("Delete \"") + m_data.section->name() +
                      QStringLiteral("\"? Tasks in this section will become unsectioned."),
                  {DialogChoice{QStringLiteral("Cancel"), QStringLiteral("cancel")},
                   DialogChoice{QStringLiteral("Delete"), QStringLiteral("delete"), warningRed, true}},
                  [self, id, projectId](const std::optional<QString>& answer) {
                      // No answer compares unequal to "delete" as well, so closing the dialog
                      // counts as Cancel.
                      if (!self || answer != QStringLiteral("delete"))
                          return;
                      auto mutations = boardSectionMutations(self->m_container);
                      detach(runWithErrorToast(
                                 self, [mutations, id, projectId] { return mutations->deleteSection(id, projectId); }),
                             kBoardViewSource);
                  });
    }
}

QPixmap BoardColumn::headerDragCard() const {
    const AppColors& colors = AppColors::of(this);
    const int w = std::max(120, width());
    // A transparent margin of 14 px around the card leaves room for the shadow; the point given to
    // the drag in startHeaderDrag includes the same 14.
    constexpr int m = 14;
    const qreal dpr = devicePixelRatioF();
    QPixmap image(QSize(w + 2 * m, kBoardHeaderHeight + 2 * m) * dpr);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card(m, m, w, kBoardHeaderHeight);
    ShadowPainter::paint(p, card, 12, colors.cardShadow);
    p.setPen(QPen(accentColor, 1.5));
    p.setBrush(colors.surface);
    p.drawRoundedRect(card.adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);
    const double badgeWidth = boardBadgeWidth(int(m_data.tasks.size()));
    paintBoardBadge(p, QPointF(card.right() - 12 - badgeWidth, card.center().y() - 10), int(m_data.tasks.size()), this);
    // The name ends 4 px before the badge: in a 280 px card with a 20 px badge it gets 280 - 24 -
    // 20 - 4 = 232.
    paintOneLine(p, QRectF(card.left() + 12, card.top(), w - 24 - badgeWidth - 4, card.height()), boardTitleStyle(),
                 m_data.name(), colors.textPrimary);
    return image;
}

void BoardColumn::startHeaderDrag(QPoint globalPos) {
    // The column without section has no place in the section order to change, and a second drag
    // cannot start while this column's session runs.
    if (!m_data.section || collapsed() || m_renaming || m_headerSession)
        return;
    DragSession* session = DragController::of(this)->start(this, DragPayload::of(*m_data.section), headerDragCard(),
                                                           globalPos, QPoint(14 + 24, 14 + kBoardHeaderHeight / 2));
    // A session can have ended by the time start returns; its ended signal would have come too
    // early for the connection below, and the session would stay recorded.
    if (session->hasEnded())
        return;
    lightImpactFeedback();
    m_headerSession = session;
    connect(session, &DragSession::ended, this, [this] {
        m_headerSession = nullptr;
        m_header->update();
    });
    m_header->update();
}

bool BoardColumn::acceptsDrag(const DragPayload& payload) const {
    // A task is accepted from its own column too; dropOnColumn then finds the section unchanged
    // and does nothing.
    if (payload.as<Task>())
        return !collapsed();
    // A section goes onto another section, collapsed or not; the column without section takes
    // none, as it is not part of the section order.
    if (const Section* section = payload.as<Section>())
        return m_data.section && section->id() != m_data.section->id();
    return false;
}

void BoardColumn::dragEntered(const DragPayload& payload) {
    if (payload.as<Task>())
        setDropHover(true);
}

void BoardColumn::dragLeft() {
    setDropHover(false);
}

void BoardColumn::setDropHover(bool hover) {
    if (m_dropHover == hover)
        return;
    m_dropHover = hover;
    m_highlight->animateTo(m_taskDragActive && m_dropHover ? 1 : 0);
}

void BoardColumn::setHoveredSlot(std::optional<int> slot) {
    if (m_hoveredSlot == slot)
        return;
    m_hoveredSlot = slot;
    // The visible rows are switched directly; rows bound later get the state from bindRow, which
    // compares with hoveredSlot(). A negative first row ends the loop at once.
    for (int row = m_list->visibleRange().first; row >= 0 && row <= m_list->visibleRange().second; ++row)
        if (auto* cell = static_cast<BoardTaskCell*>(m_list->widgetForRow(row)))
            cell->setSlotActive(m_hoveredSlot == cell->index());
}

// Gives nothing when the task has been removed during the drag; dropped and dropOnSlot then ignore
// the drop.
std::optional<Task> BoardColumn::resolvedTask(const Task& dragged) const {
    // The payload is the card's copy from when the drag began: the list holds the task as it is now.
    for (const Task& task : m_container.read(tasksProvider.notifier()).currentList())
        if (task.id() == dragged.id())
            return task;
    return std::nullopt;
}

void BoardColumn::dropped(const DragPayload& payload, QPoint) {
    if (const Task* dragged = payload.as<Task>()) {
        setDropHover(false);
        // A hovered slot handles the drop itself through dropOnSlot; moving the task here as well
        // would write twice.
        if (m_hoveredSlot)
            return;
        if (const std::optional<Task> task = resolvedTask(*dragged))
            dropOnColumn(*task);
        return;
    }
    if (const Section* dragged = payload.as<Section>()) {
        if (!m_data.section || !m_board)
            return;
        const QStringList ids = m_board->state().sectionIds();
        if (!ids.contains(dragged->id()))
            return;
        const std::optional<QStringList> order = movedBefore(ids, dragged->id(), m_data.section->id());
        if (!order)
            return;
        auto mutations = boardSectionMutations(m_container);
        const QString projectId = m_projectId;
        const QStringList sectionIds = *order;
        selectionFeedback();
        detach(runWithErrorToast(this, [mutations, projectId,
                                        sectionIds] { return mutations->reorderSections(projectId, sectionIds); }),
               kBoardViewSource);
    }
}

void BoardColumn::dropOnColumn(const Task& task) {
    const std::optional<QString> sectionId = m_data.sectionId();
    if (task.sectionId() == sectionId)
        return;
    auto organization = boardOrganization(m_container);
    QPointer<BoardColumn> self = this;
    const QString id = task.id();
    // On retry the task is looked up again, so a change made since the failure is kept; the copy
    // serves if it is no longer in the list.
    const auto retry = [self, task] {
        if (!self)
            return;
        self->dropOnColumn(self->resolvedTask(task).value_or(task));
    };
    detach(runWithErrorToast(
               this,
               [organization, task, sectionId]() -> QCoro::Task<> {
                   return TaskItemActions::discard(organization->moveTaskToSection(task, sectionId));
               },
               retry),
           kBoardViewSource);
}

// `slot` is the row the slot stands before: with three cards, 0 is before the first and 3 after
// the last.
void BoardColumn::dropOnSlot(int slot, const Task& dragged) {
    setHoveredSlot(std::nullopt);
    const std::optional<Task> found = resolvedTask(dragged);
    if (!found)
        return;
    const Task task = *found;
    const std::optional<QString> sectionId = m_data.sectionId();
    // The order as drawn at the drop, which `slot` counts in; later state must not change it under
    // the running write.
    const QList<Task> columnTasks = m_data.tasks;
    selectionFeedback();
    // Within a column the order alone changes, one write with a retry. From another column both
    // section and order change, which BoardTaskMoves runs and undoes as one.
    if (task.sectionId() == sectionId) {
        QPointer<BoardColumn> self = this;
        auto organization = boardOrganization(m_container);
        const auto retry = [self, slot, task] {
            if (self)
                self->dropOnSlot(slot, task);
        };
        detach(runWithErrorToast(
                   this,
                   [organization, task, slot, columnTasks] {
                       return organization->reorderTaskInList(task, slot, columnTasks);
                   },
                   retry),
               kBoardViewSource);
        return;
    }
    auto moves = std::static_pointer_cast<BoardTaskMoves>(
        m_container.read(boardTaskMovesProvider.notifier()).shared_from_this());
    detach(runWithErrorToast(this,
                             [moves, task, sectionId, slot, columnTasks] {
                                 return moves->moveTaskToBoardSlot(task, sectionId, slot, columnTasks);
                             }),
           kBoardViewSource);
}

// ---- board --------------------------------------------------------------------------------------------------

ProjectBoardView::ProjectBoardView(ProviderContainer& container, QString projectId, QString screenKey, QWidget* parent)
    : ProjectBodyView(parent)
    , m_container(container)
    , m_projectId(std::move(projectId))
    , m_screenKey(std::move(screenKey))
    , m_scroll(new QScrollArea(this))
    , m_row(new QWidget)
    , m_autoScroll(new QTimer(this)) {
    setObjectName(QStringLiteral("projectBoardView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_scroll, 1);
    m_scroll->setObjectName(QStringLiteral("boardScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The row's size is set by layoutColumns, so the scroll area must not stretch it.
    m_scroll->setWidgetResizable(false);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBar(new ThinScrollBar(Qt::Horizontal, m_scroll));
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_row->setObjectName(QStringLiteral("boardRow"));
    // Takes ownership of m_row, which was made without a parent, and switches its background
    // filling on, so the line that turns it off has to come after.
    m_scroll->setWidget(m_row);
    // The scroll area fills its widget with the palette's window colour; the board shows the screen's own.
    m_row->setAutoFillBackground(false);
    m_scroll->viewport()->installEventFilter(this);

    m_addColumn = new QWidget(m_row);
    m_addColumn->setObjectName(QStringLiteral("boardAddSectionColumn"));
    m_addSection = new BoardAddSectionRow(m_container, m_projectId, m_addColumn);

    // Children of the viewport, not of the row, so that they stay at its edges while the columns
    // scroll beneath.
    m_fadeLeft = new BoardEdgeFade(true, m_scroll->viewport());
    m_fadeRight = new BoardEdgeFade(false, m_scroll->viewport());
    m_fadeLeft->hide();
    m_fadeRight->hide();

    m_autoScroll->setTimerType(Qt::PreciseTimer);
    m_autoScroll->setInterval(kAutoScrollInterval);
    connect(m_autoScroll, &QTimer::timeout, this, [this] { autoScrollTick(); });
    // Both signals matter: the range also changes without scrolling, when columns come, go or
    // change width.
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateEdges(); });
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateEdges(); });

    m_drag = watch(m_container, boardDragProvider, this, [this](const BoardDragState& drag) { onDrag(drag); });
    m_watch = watch(m_container, projectBoardStateProvider(m_projectId), this,
                    [this](const ProjectBoardState& state) { apply(state); });
    afterFrame(this, [this] { updateEdges(); });
}

ProjectBoardView::~ProjectBoardView() {
    m_autoScroll->stop();
}

BoardColumn* ProjectBoardView::column(const QString& key) const {
    for (BoardColumn* c : m_columns)
        if (c->key() == key)
            return c;
    return nullptr;
}

void ProjectBoardView::apply(const ProjectBoardState& state) {
    m_state = state;
    // Existing columns are found by key and kept, so their scroll position, running animation and
    // rename survive a new state. take() leaves in `old` the columns that are no longer wanted.
    QHash<QString, BoardColumn*> old;
    for (BoardColumn* c : m_columns)
        old.insert(c->key(), c);
    QList<BoardColumn*> next;
    for (const BoardColumnData& data : m_state.columns) {
        BoardColumn* c = old.take(data.key());
        if (!c) {
            c = new BoardColumn(m_container, this, m_projectId, m_row);
            // A column that appears in the middle of a drag or a search missed the earlier calls,
            // so it gets the current drag state and marks here.
            c->setTaskDragActive(m_taskDragged);
            c->setFindMarks(m_marks);
            c->show();
        }
        c->setData(data, m_state.manualOrder);
        next.append(c);
    }
    // A column may be the one whose drop led here: it goes after the current event.
    for (BoardColumn* gone : old) {
        gone->hide();
        gone->deleteLater();
    }
    // Replaced after the loop: setData can lead to layoutColumns through the collapse animation,
    // and until here the old list still holds living columns, since deleteLater has not run.
    m_columns = next;
    const bool compact = isCompactWidth(this);
    m_compact = compact;
    // The + 1 counts the column without section, which arrangeBoard adds in either position.
    m_columnWidth = board::columnWidth(width(), int(m_state.sectionCount()) + 1, compact);
    layoutColumns();
    updateDots();
    emit itemsChanged();
}

void ProjectBoardView::layoutColumns() {
    const int inset = board::horizontalInset(m_compact);
    const int height = std::max(0, m_scroll->viewport()->height());
    const int columnHeight = std::max(0, height - 24);
    double x = inset;
    // Example with 280 px columns and an inset of 16, the second one collapsed: x = 16, then 308,
    // then 364, where the add-section column goes; the row is 364 + 280 + 16 = 660 wide.
    for (BoardColumn* c : m_columns) {
        const int w = int(std::lround(c->shownWidth(m_columnWidth)));
        const QRect geometry(int(std::lround(x)), 12, w, columnHeight);
        if (c->geometry() != geometry)
            c->setGeometry(geometry);
        x += w + board::kColumnGap;
    }
    const int addWidth = int(std::lround(m_columnWidth));
    m_addColumn->setGeometry(int(std::lround(x)), 12, addWidth, columnHeight);
    m_addSection->setGeometry(0, 0, addWidth, m_addSection->sizeHint().height());
    const QSize rowSize(int(std::lround(x)) + addWidth + inset, height);
    // Resizing the row can show or hide the scroll bar, which resizes the viewport and leads back
    // here through eventFilter; the comparison ends that round.
    if (m_row->size() != rowSize)
        m_row->resize(rowSize);
    updateEdges();
}

void ProjectBoardView::resizeEvent(QResizeEvent* event) {
    ProjectBodyView::resizeEvent(event);
    m_compact = isCompactWidth(this);
    m_columnWidth = board::columnWidth(width(), int(m_state.sectionCount()) + 1, m_compact);
    layoutColumns();
    updateDots();
}

bool ProjectBoardView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scroll->viewport()) {
        // The viewport can change height without the board being resized, for instance when the
        // scroll bar or the dots appear.
        if (event->type() == QEvent::Resize) {
            const QSize size = m_scroll->viewport()->size();
            m_fadeLeft->setGeometry(0, 0, board::kEdgeFadeWidth, size.height());
            m_fadeRight->setGeometry(size.width() - board::kEdgeFadeWidth, 0, board::kEdgeFadeWidth, size.height());
            layoutColumns();
        } else if (event->type() == QEvent::Wheel && m_compact) {
            // Compact boards move a page at a time.
            auto* wheel = static_cast<QWheelEvent*>(event);
            const QPoint delta = wheel->angleDelta();
            const int step = delta.x() != 0 ? delta.x() : delta.y();
            if (step != 0) {
                QScrollBar* bar = m_scroll->horizontalScrollBar();
                const int page = std::max(1, m_scroll->viewport()->width());
                const int current = int(std::lround(double(bar->value()) / page));
                // Rounds to the nearest page, then goes one on for a negative step and one back
                // for a positive one: at 400 with 360 px pages that is page 1, and the next is at
                // 720, or at the maximum if that is less.
                bar->setValue(std::clamp((current + (step < 0 ? 1 : -1)) * page, 0, bar->maximum()));
            }
            return true;
        }
    }
    return ProjectBodyView::eventFilter(watched, event);
}

void ProjectBoardView::updateEdges() {
    QScrollBar* bar = m_scroll->horizontalScrollBar();
    const board::ScrollEdges edges = board::scrollEdges(bar->value(), bar->maximum());
    // Only a change of either edge redraws anything.
    if (edges == m_edges && m_fadeLeft->isVisible() == (edges.canScrollLeft && !m_compact))
        return;
    m_edges = edges;
    m_fadeLeft->setVisible(edges.canScrollLeft && !m_compact);
    m_fadeRight->setVisible(edges.canScrollRight && !m_compact);
    m_fadeLeft->raise();
    m_fadeRight->raise();
}

void ProjectBoardView::updateDots() {
    const int count = int(m_state.sectionCount()) + 1;
    // One dot per column plus one for the add-section column: three sections give count 4 and 5
    // dots. A board without sections has count 1 and shows none.
    const bool wanted = m_compact && count >= 2;
    const double page = m_columnWidth + board::kColumnGap;
    if (!wanted) {
        delete m_dots;
        m_dots = nullptr;
        return;
    }
    // Dots with the same number and page width are kept; both are given to the constructor, so a
    // change of either builds new ones.
    if (m_dots && m_dotsCount == count + 1 && m_dotsPage == page)
        return;
    delete m_dots;
    m_dots = new PageDots(m_scroll->horizontalScrollBar(), count + 1, page, this);
    m_dots->setObjectName(QStringLiteral("boardPageDots"));
    m_dotsCount = count + 1;
    m_dotsPage = page;
    static_cast<QVBoxLayout*>(layout())->addWidget(m_dots, 0, Qt::AlignHCenter);
}

void ProjectBoardView::onDrag(const BoardDragState& drag) {
    const bool dragged = drag.task.has_value();
    // Acts on the start and the end of a drag alone. The timer then runs for the whole drag, and a
    // tick away from the edges scrolls nothing.
    if (dragged == m_taskDragged)
        return;
    m_taskDragged = dragged;
    m_autoScroll->stop();
    m_scrollRemainder = 0;
    if (dragged)
        m_autoScroll->start();
    for (BoardColumn* c : m_columns)
        c->setTaskDragActive(dragged);
}

bool ProjectBoardView::autoScrolling() const {
    return m_autoScroll->isActive();
}

void ProjectBoardView::autoScrollTick() {
    DragSession* session = DragController::of(this)->active();
    const std::optional<QPoint> pointer = session ? session->lastPointerPosition() : std::nullopt;
    if (!pointer)
        return;
    QWidget* viewport = m_scroll->viewport();
    const QPoint local = viewport->mapFromGlobal(*pointer);
    // Above or below the board nothing scrolls; past its left or right edge autoScrollDelta counts
    // the pointer as at the edge.
    if (local.y() < 0 || local.y() > viewport->height())
        return;
    QScrollBar* bar = m_scroll->horizontalScrollBar();
    // The bar holds whole pixels, so the fraction is carried over: bar 100 with remainder 0.6 and
    // a step of 0.5 gives 101.1, that is bar 101 and remainder 0.1. Without it, steps to the right
    // of less than one pixel would be lost.
    const double offset = bar->value() + m_scrollRemainder;
    const double delta = board::autoScrollDelta(local.x(), viewport->width(), offset, bar->maximum());
    if (delta == 0)
        return;
    const double target = std::clamp(offset + delta, 0.0, double(bar->maximum()));
    const double whole = std::floor(target);
    m_scrollRemainder = target - whole;
    if (int(whole) != bar->value()) {
        bar->setValue(int(whole));
        // The columns moved under a resting pointer: the drag finds its target again.
        session->moveTo(*pointer);
    }
}

FindItems ProjectBoardView::findItems(const QString& query) const {
    FindItems items;
    // Tasks in collapsed columns are left out, so find does not step to a card that revealItem
    // would skip. The matches keep the drawn order, column by column from top to bottom.
    for (const Task& task : m_state.drawnTasks()) {
        items.itemIds << task.id();
        if (taskMatchKind(task, query))
            items.matchIds << task.id();
    }
    return items;
}

void ProjectBoardView::setFindMarks(const FindMarks& marks) {
    m_marks = marks;
    for (BoardColumn* c : m_columns)
        c->setFindMarks(marks);
}

void ProjectBoardView::revealItem(const QString& id) {
    for (BoardColumn* c : m_columns) {
        if (c->collapsed())
            continue;
        const auto& tasks = c->data().tasks;
        if (std::none_of(tasks.begin(), tasks.end(), [&](const Task& t) { return t.id() == id; }))
            continue;
        // The column is scrolled into view sideways first, then its own list to the card. An id
        // that is in no expanded column leaves the board as it is.
        m_scroll->ensureWidgetVisible(c, board::horizontalInset(m_compact), 0);
        c->revealTask(id);
        return;
    }
}

ProjectBodyView* createProjectBoardView(ProviderContainer& container, const QString& projectId,
                                        const QString& screenKey, QWidget* parent) {
    return new ProjectBoardView(container, projectId, screenKey, parent);
}

} // namespace korvella
