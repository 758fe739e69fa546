#include "features/tasks/task_row.h"

#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/services/service_providers.h"
#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/tasks/completing_task_ids.h"
#include "features/tasks/completion_checkbox.h"
#include "features/tasks/due_labels.h"
#include "features/tasks/task_item_actions.h"
#include "features/tasks/task_lists.h"
#include "features/tasks/task_metadata_view.h"
#include "features/tasks/task_mutations.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/task_row_accessories.h"
#include "features/tasks/task_row_trailing.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/animation/animation_timer.h"
#include "shared/components/animation/deferred_actions.h"
#include "shared/components/chips/inline_chip.h"
#include "shared/components/detail_panel/detail_panel_state.h"
#include "shared/components/list/virtual_list_model.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/painters/burst_overlay.h"
#include "shared/components/rows/keyboard_row.h"
#include "shared/components/rows/selection_checkbox.h"
#include "shared/components/rows/swipe_action_row.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/text/highlighted_text.h"
#include "shared/components/text/mention_rich_text.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/entity_kinds.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_utils.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace korvella {

using namespace std::chrono_literals;

namespace {

constexpr int kInsetX = 8;
constexpr int kInsetY = 2;
constexpr int kTaskRowPadX = 12;
constexpr int kTaskRowPadY = 8;
constexpr int kCheckBox = 28; // the checkbox's drawing box; its 44 px target reaches 8 px beyond it
constexpr int kIndent = 20;
constexpr int kTaskRowGap = 8;
constexpr int kMetadataGap = 2;
constexpr int kTitleLines = 2;
const QColor kPanelTint{0xE2, 0x72, 0x5B};

const QColor kFlashGreen{0x7A, 0x85, 0x60};
const QColor kRestoreSlate{0x3E, 0x57, 0x66};
constexpr char32_t kRestoreIcon = 0xE523;

TextStyle taskRowTitleStyle() {
    return TextStyle::make(14, 500);
}

double titleLineHeight() {
    return taskRowTitleStyle().lineHeight();
}

// The list measures the row that holds the widget again, through the wrappers between them.
void remeasureInList(QWidget* widget) {
    VirtualListView::rowSizeChanged(widget);
}

const Curve& collapseSizeCurve() {
    static const Curve curve = CubicBezierCurve(0.645, 0.045, 0.355, 1.0);
    return curve;
}

} // namespace

// ---- free functions ---------------------------------------------------------------------------------------

std::optional<QColor> taskPriorityColor(TaskPriority priority) {
    switch (priority) {
    case TaskPriority::high:
        return QColor(0xB0, 0x43, 0x2A);
    case TaskPriority::medium:
        return QColor(0xD9, 0x9C, 0x3B);
    case TaskPriority::low:
        return QColor(0x3E, 0x57, 0x66);
    case TaskPriority::none:
        break;
    }
    return std::nullopt;
}

QString taskRowSemanticsLabel(const Task& task, bool completedStyle, const std::optional<QString>& dueLabel) {
    QStringList parts{QStringLiteral("Task: ") + task.title()};
    switch (task.priority()) {
    case TaskPriority::high:
        parts << QStringLiteral("Priority: High");
        break;
    case TaskPriority::medium:
        parts << QStringLiteral("Priority: Medium");
        break;
    case TaskPriority::low:
        parts << QStringLiteral("Priority: Low");
        break;
    case TaskPriority::none:
        break;
    }
    if (task.dueDate() && dueLabel)
        parts << QStringLiteral("Due: ") + *dueLabel;
    parts << (!task.completedAt() && !completedStyle ? QStringLiteral("Not completed") : QStringLiteral("Completed"));
    return parts.join(QStringLiteral(", "));
}

std::chrono::milliseconds taskRowEntranceDelay(int position) {
    return 25ms * std::clamp(position, 0, 10);
}

// ---- the body: background, title, leading control, metadata ----------------------------------------------

// Over the title: the completed style's strike-through on every line, and the line that grows while the row
// completes its task.
class TitleStrike : public QWidget {
public:
    TitleStrike(TaskRow* row, QWidget* parent)
        : QWidget(parent)
        , m_row(row) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const PaintedRichText* title = m_row->titleView();
        if (!title || m_row->m_editing)
            return;
        const AppColors& colors = AppColors::of(this);
        QPainter p(this);
        p.setPen(QPen(colors.textSecondary, 1));
        const RichTextLayout& layout = title->layoutFor(title->width());
        if (m_row->m_options.completedStyle) {
            for (const RichFragment& f : layout.fragments) {
                const double mid = std::round(f.box.center().y()) + 0.5;
                p.drawLine(QPointF(f.box.left(), mid), QPointF(f.box.right(), mid));
            }
            return;
        }
        const double strike = m_row->strikeProgress();
        if (m_row->completing() && strike > 0) {
            const double mid = std::round(height() / 2.0) + 0.5;
            p.drawLine(QPointF(0, mid), QPointF(layout.widest * strike, mid));
        }
    }

private:
    TaskRow* m_row;
};

class TaskRowBody : public QWidget {
public:
    explicit TaskRowBody(TaskRow* row)
        : QWidget(nullptr)
        , m_row(row) {
        setAttribute(Qt::WA_NoSystemBackground);
    }

    QRect contentRect() const {
        return rect().adjusted(kInsetX + kTaskRowPadX, kInsetY + kTaskRowPadY, -kInsetX - kTaskRowPadX,
                               -kInsetY - kTaskRowPadY);
    }

    int leadingLeft() const { return contentRect().left() + (m_row->m_options.indented ? kIndent : 0); }
    int textLeft() const { return leadingLeft() + kCheckBox + kTaskRowGap; }
    int textWidth(int width) const {
        const int right = width - kInsetX - kTaskRowPadX;
        return std::max(
            0, right - (kInsetX + kTaskRowPadX + (m_row->m_options.indented ? kIndent : 0) + kCheckBox + kTaskRowGap));
    }
    // The first line keeps room for the trailing area whether or not the pointer is over the row, so hovering
    // never wraps the title again and never changes the row's height.
    int trailingReserve() const {
        TaskRowTrailingArea* trailing = m_row->m_trailing;
        if (!trailing)
            return 0;
        int reserve = 0;
        if (!m_row->m_options.completedStyle)
            reserve += trailing->hoverActions()->sizeHint().width();
        if (m_row->m_options.showLocation)
            reserve += trailing->breadcrumb()->sizeHint().width();
        return reserve > 0 ? reserve + kTaskRowGap : 0;
    }
    int titleWidth(int width) const { return std::max(0, textWidth(width) - trailingReserve()); }

    int titleHeight(int width) const {
        const PaintedRichText* title = m_row->titleView();
        const int h = title ? title->heightForWidth(std::max(1, titleWidth(width))) : 0;
        return std::max(h, int(std::ceil(titleLineHeight())));
    }

    int metadataHeight(int width) const {
        QWidget* meta = m_row->m_metadata;
        if (!meta || meta->isHidden())
            return 0;
        const int h = meta->hasHeightForWidth() ? meta->heightForWidth(textWidth(width)) : meta->sizeHint().height();
        return h > 0 ? h + kMetadataGap : 0;
    }

    int heightFor(int width) const {
        const int text = titleHeight(width) + metadataHeight(width);
        return kInsetY + kTaskRowPadY + std::max(kCheckBox + 1, text) + kTaskRowPadY + kInsetY;
    }

    QRect titleRect() const {
        return QRect(textLeft(), contentRect().top(), titleWidth(width()), titleHeight(width()));
    }
    // Where the title's text is drawn: a double-click there edits it.
    QRect titleTextRect() const {
        QRect r = titleRect();
        if (const PaintedRichText* title = m_row->titleView())
            r.setWidth(int(std::ceil(title->layoutFor(r.width()).widest)));
        return r;
    }

    void place() {
        const QRect content = contentRect();
        // The 20 px drawing sits 1 px below the content's top, centred in its 44 px target.
        const QPoint checkTopLeft(leadingLeft() - 8, content.top() + 1 - 12);
        m_row->m_burst->setGeometry(QRect(checkTopLeft, QSize(44, 44)));
        m_row->m_selection->setGeometry(QRect(checkTopLeft, QSize(44, 44)));
        const QRect title = titleRect();
        for (QWidget* view :
             {static_cast<QWidget*>(m_row->m_mentionTitle), static_cast<QWidget*>(m_row->m_highlightTitle),
              static_cast<QWidget*>(m_row->m_strikeLayer)})
            if (view)
                view->setGeometry(title);
        if (QWidget* meta = m_row->m_metadata) {
            const int h = metadataHeight(width()) - kMetadataGap;
            meta->setGeometry(title.left(), title.bottom() + 1 + kMetadataGap, textWidth(width()), std::max(0, h));
        }
        if (TaskRowTrailingArea* trailing = m_row->m_trailing) {
            const QSize hint = trailing->sizeHint();
            const int lineHeight = int(std::ceil(titleLineHeight()));
            trailing->setGeometry(content.right() + 1 - hint.width(), content.top() + (lineHeight - hint.height()) / 2,
                                  hint.width(), hint.height());
        }
        if (m_row->m_editor)
            m_row->m_editor->setGeometry(title.left(), title.top(), textWidth(width()),
                                         int(std::ceil(titleLineHeight())));
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

    void paintEvent(QPaintEvent*) override {
        const QColor fill = m_row->backgroundColor();
        if (fill.alpha() == 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(kInsetX, kInsetY, -kInsetX, -kInsetY), 8, 8);
    }

private:
    TaskRow* m_row;
};

// ---- the flow after the row's feedback --------------------------------------------------------------------

// Waits out the pause and the collapse, then says "Task completed" and sends the completion. It belongs to the
// container, so it carries on when the row goes; it never touches a row that went or shows another task.
class TaskRowCompletion : public QObject {
public:
    TaskRowCompletion(ProviderContainer& container, TaskRow* row, const Task& task, bool withSubtasks)
        : QObject(&container)
        , m_container(container)
        , m_row(row)
        , m_task(task)
        , m_withSubtasks(withSubtasks)
        , m_pause(new AnimationTimer(this)) {
        connect(row, &QObject::destroyed, this, [this] { continueAfterCollapse(); });
    }

    void start(bool reduceMotion) {
        if (reduceMotion) {
            finish();
            return;
        }
        m_pause->start(TaskRow::kCompletionPause, [this] {
            if (rowShowsTask()) {
                m_collapsing = true;
                m_row->collapse([this] { continueAfterCollapse(); });
                return;
            }
            continueAfterCollapse();
        });
    }

private:
    bool rowShowsTask() const { return m_row && m_row->m_bound && m_row->m_task.id() == m_task.id(); }

    void continueAfterCollapse() {
        if (m_finished)
            return;
        // A row bound to another task mid-collapse stops showing it, but the completion keeps the collapse's
        // time: it is sent when the collapse would have ended, never early.
        if (m_collapsing && m_row && !rowShowsTask()) {
            m_collapsing = false;
            const double left = std::clamp(1.0 - m_row->collapseProgress(), 0.0, 1.0);
            const auto wait = std::chrono::milliseconds(std::lround(left * double(TaskRow::kCollapseDuration.count())));
            m_pause->start(wait, [this] { finish(); });
            return;
        }
        // A row destroyed mid-collapse reports from its destructor: carry on after it.
        microtask(this, [this] { finish(); });
    }

    void finish() {
        if (m_finished)
            return;
        m_finished = true;
        ProviderContainer& container = m_container;
        // Shown first: a failing completion's error toast then takes its place, however early it fails.
        TaskItemActions::sendCompletion(container, m_row.data(), m_task, m_withSubtasks, QStringLiteral("[TaskRow]"));
        deleteLater();
    }

    ProviderContainer& m_container; // its parent: it goes with the container
    QPointer<TaskRow> m_row;
    Task m_task;
    bool m_withSubtasks;
    AnimationTimer* m_pause;
    bool m_collapsing = false;
    bool m_finished = false;
};

// ---- TaskRow ----------------------------------------------------------------------------------------------

TaskRow::TaskRow(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_body(new TaskRowBody(this))
    , m_entrance(new AnimationController(this, 250ms, std::nullopt, 1.0))
    , m_strike(new AnimationController(this, 120ms))
    , m_flash(new AnimationController(this, 300ms))
    , m_collapse(new AnimationController(this, kCollapseDuration))
    , m_entranceDelay(new AnimationTimer(this))
    , m_longPress(new QTimer(this))
    , m_pendingTap(new QTimer(this)) {
    m_keys = new KeyboardRow(m_body, KeyboardRow::Callbacks{});
    m_keys->setFocusRadius(12);
    m_swipe = new SwipeActionRow(m_keys, std::nullopt, std::nullopt, this);
    m_swipe->installEventFilter(this);
    m_checkbox = new TaskCompletionCheckbox();
    m_burst = new BurstOverlay(m_checkbox, accentColor, m_body);
    m_selection = new SelectionCheckbox(false, {}, m_body);
    m_selection->hide();
    m_mentionTitle = new MentionRichText(m_body);
    m_mentionTitle->setMaxLines(kTitleLines);
    m_mentionTitle->setOnTap([this](const MentionToken& token) {
        // A linked entity without a page of its own opens the start page.
        if (m_options.navigator)
            m_options.navigator->push(entityRoutePath(token.type, token.id).value_or(QStringLiteral("/")));
    });
    m_strikeLayer = new TitleStrike(this, m_body);
    m_metadata = new TaskRowMetadata(container, m_body);
    m_trailing = new TaskRowTrailingArea(container, nullptr,
                                         TaskRowTrailingArea::Handlers{
                                             .schedule = [this](QWidget* anchor) { scheduleFromRow(anchor); },
                                             .priority = [this](QWidget* anchor) { priorityFromRow(anchor); },
                                             .move = [this](QWidget*) { moveFromRow(); },
                                             .more = [this](QWidget*) { showContextMenu(); },
                                         },
                                         m_body);
    setMouseTracking(false);

    m_longPress->setSingleShot(true);
    m_longPress->setInterval(500);
    connect(m_longPress, &QTimer::timeout, this, [this] {
        m_longPressed = true;
        setPressed(false);
        if (m_options.onContextMenu)
            m_options.onContextMenu();
        else
            showContextMenu();
    });
    m_pendingTap->setSingleShot(true);
    connect(m_pendingTap, &QTimer::timeout, this, [this] { open(); });

    for (AnimationController* c : {m_entrance, m_collapse})
        connect(c, &AnimationController::valueChanged, this, [this] { applyFrame(); });
    connect(m_collapse, &AnimationController::valueChanged, this, [this] { heightChanged(); });
    connect(m_collapse, &AnimationController::statusChanged, this, [this](AnimationStatus status) {
        if (status == AnimationStatus::Completed && m_collapseDone)
            std::exchange(m_collapseDone, {})();
    });
    connect(m_flash, &AnimationController::valueChanged, m_body, qOverload<>(&QWidget::update));
    connect(m_strike, &AnimationController::valueChanged, m_strikeLayer, qOverload<>(&QWidget::update));
    // The metadata line and the trailing area change size as the task's details load; their requests for a new
    // layout reach the body.
    m_body->installEventFilter(this);

    m_completingIds =
        watch(container, completingTaskIdsProvider, this, [this](const QSet<QString>&) { onCompletingChanged(); });
    m_panelTask = watch(container, activeDetailPanelTaskIdProvider, this, [this](const std::optional<QString>& id) {
        m_panelTaskId = id;
        m_body->update();
    });
}

TaskRow::~TaskRow() {
    // A flow waiting on the collapse carries on without the row.
    m_collapseDone = {};
}

bool TaskRow::completing() const {
    return m_bound && m_completing;
}

void TaskRow::bind(const Task& task, TaskRowOptions options) {
    const bool sameTask = m_bound && m_task.id() == task.id();
    if (!sameTask && m_editing)
        cancelTitleEdit();
    m_task = task;
    m_options = std::move(options);
    m_bound = true;
    if (!sameTask) {
        resetFeedback();
        m_completing = m_container.read(completingTaskIdsProvider).contains(task.id());
        // A row bound to a task whose completion runs shows it as far as it got: checked, struck through.
        if (m_completing && !m_options.completedStyle)
            m_strike->setValue(1.0);
    }
    const std::optional<QColor> priority = m_options.completedStyle ? std::nullopt : taskPriorityColor(task.priority());
    m_checkbox->bind(task.completedAt().has_value() || m_completing, priority, [this] {
        if (m_options.completedStyle)
            restore();
        else
            complete();
    });
    m_burst->setColor(priority.value_or(accentColor));
    m_burst->setVisible(!m_options.selectionMode);
    m_selection->setVisible(m_options.selectionMode);
    m_selection->bind(m_options.selected, m_options.onTap);
    m_keys->setCallbacks(KeyboardRow::Callbacks{
        .onOpen = [this] { open(); },
        .onToggle =
            [this] {
                if (m_options.completedStyle)
                    restore();
                else
                    complete();
            },
        .onDelete = {},
        .onContextMenu = {},
    });
    m_keys->setRowEnabled(!m_options.selectionMode && !m_editing);
    if (m_options.completedStyle) {
        m_swipe->setActions(SwipeAction{kRestoreIcon, kRestoreSlate, [this] { restore(); }, QStringLiteral("Restore")},
                            std::nullopt);
    } else {
        m_swipe->setActions(std::nullopt, std::nullopt);
    }
    m_trailing->breadcrumb()->setNavigator(m_options.navigator);
    rebuildMetadata();
    applyTitle();
    if (!sameTask)
        playEntrance();
    applyLabels();
    applyFrame();
    m_body->place();
    m_body->update();
    m_measuredHeight = fullHeight(width());
    updateGeometry();
    // A recycled row shows another task, maybe of another height: its wrappers measure it afresh.
    VirtualListView::dropWrapperSizes(this);
}

void TaskRow::rebuildMetadata() {
    m_metadata->setTask(
        m_task, ChipColor::palette(&AppColors::textSecondary), m_options.completedStyle,
        m_options.completedStyle ? std::function<void()>{} : [this] { scheduleFromRow(nullptr); });
    m_trailing->setState(m_task, m_hovered, m_options.completedStyle, m_options.showLocation);
}

void TaskRow::applyTitle() {
    const bool secondary = completing() || m_options.completedStyle;
    TextStyle style = taskRowTitleStyle();
    // Without a colour the title takes the theme's primary text colour as it paints.
    if (secondary)
        style.color = AppColors::of(this).textSecondary;
    const bool highlight =
        !m_options.highlightQuery.trimmed().isEmpty() && matchesQuery(m_task.title(), m_options.highlightQuery);
    if (highlight) {
        if (!m_highlightTitle) {
            m_highlightTitle = new HighlightedText(m_body);
            m_highlightTitle->setMaxLines(kTitleLines);
            m_highlightTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        m_highlightTitle->setTextStyle(style);
        TextStyle marked = style.withWeight(700);
        marked.color = kPanelTint;
        m_highlightTitle->setHighlightStyle(marked);
        m_highlightTitle->setText(m_task.title());
        m_highlightTitle->setQuery(m_options.highlightQuery);
        m_mentionTitle->hide();
    } else {
        m_mentionTitle->setTextStyle(style);
        m_mentionTitle->setText(m_task.title());
        if (m_highlightTitle)
            m_highlightTitle->hide();
    }
    // The editor draws on a clear background: the painted title goes while it is open, so it is not seen twice.
    (highlight ? static_cast<QWidget*>(m_highlightTitle) : m_mentionTitle)->setVisible(!m_editing);
    m_strikeLayer->setVisible(!m_editing);
    m_strikeLayer->raise();
    m_strikeLayer->update();
}

PaintedRichText* TaskRow::titleView() const {
    if (m_highlightTitle && !m_highlightTitle->isHidden())
        return m_highlightTitle;
    return m_mentionTitle;
}

void TaskRow::applyLabels() {
    std::optional<QString> due;
    if (m_task.dueDate())
        due = formatDueLabel(*m_task.dueDate(), m_task.hasDueTime(), *m_container.read(taskClockProvider),
                             *m_container.read(timezoneServiceProvider));
    setAccessibleName(taskRowSemanticsLabel(m_task, m_options.completedStyle, due));
}

void TaskRow::playEntrance() {
    m_entranceDelay->cancel();
    bool play = m_options.animateEntrance;
    if (play) {
        if (m_options.entrances)
            play = m_options.entrances->take(m_task.id());
        else
            play = m_lastEntranceId != m_task.id();
    }
    m_lastEntranceId = m_task.id();
    if (!play) {
        m_entrance->setValue(1.0);
        return;
    }
    // The entrance plays under reduced motion too: it is short and carries no meaning.
    m_entrance->setValue(0.0);
    m_entranceDelay->start(m_options.entranceDelay, [this] { m_entrance->forward(); });
}

void TaskRow::resetFeedback() {
    m_strike->setValue(0.0);
    m_flash->setValue(0.0);
    // A flow waiting on the collapse hears first, while it can still read how far the collapse got.
    if (m_collapseDone)
        std::exchange(m_collapseDone, {})();
    m_collapse->setValue(0.0);
}

void TaskRow::onCompletingChanged() {
    if (!m_bound)
        return;
    const bool now = m_container.read(completingTaskIdsProvider).contains(m_task.id());
    if (now == m_completing)
        return;
    m_completing = now;
    if (!now) {
        // The completion ended and the task is still listed (a recurring task's next occurrence, or a failure
        // that put it back): the row shows it open again.
        resetFeedback();
        heightChanged();
    }
    m_checkbox->setValue(m_task.completedAt().has_value() || now);
    applyTitle();
    applyFrame();
    m_body->update();
}

void TaskRow::complete() {
    if (!m_bound || m_options.completedStyle)
        return;
    // Already completing from this row, or in flight from another view.
    if (m_completing || m_container.read(completingTaskIdsProvider).contains(m_task.id()))
        return;
    QList<Task> open;
    for (const Task& t : m_container.read(subtasksForProvider(m_task.id())))
        if (!t.completedAt())
            open << t;
    if (open.isEmpty()) {
        beginCompletion(false);
        return;
    }
    const qsizetype n = open.size();
    const QString text = QStringLiteral("It still has ") + QString::number(n) + QStringLiteral(" incomplete ") +
                         (n == 1 ? QStringLiteral("subtask") : QStringLiteral("subtasks")) +
                         QStringLiteral(". Complete them too, or just this task?");
    const QString id = m_task.id();
    askChoice(this, QStringLiteral("Complete this task?"), text,
              {DialogChoice{QStringLiteral("Cancel"), QStringLiteral("cancel")},
               DialogChoice{QStringLiteral("Complete anyway"), QStringLiteral("parentOnly")},
               DialogChoice{QStringLiteral("Complete all"), QStringLiteral("all"), std::nullopt, true}},
              [this, id](std::optional<QString> answer) {
                  if (!answer || *answer == QLatin1String("cancel"))
                      return;
                  // The row may show another task by now.
                  if (!m_bound || m_task.id() != id || m_completing)
                      return;
                  beginCompletion(*answer == QLatin1String("all"));
              });
}

void TaskRow::beginCompletion(bool withSubtasks) {
    if (!m_container.read(completingTaskIdsProvider.notifier()).tryBegin(m_task.id()))
        return;
    // The mark's listeners run on the next turn; the row shows its own completion at once.
    m_completing = true;
    m_checkbox->setValue(true);
    selectionFeedback();
    m_container.read(audioServiceProvider)->playBubble();
    const bool reduce = reduceMotionOf(this);
    if (!reduce) {
        m_strike->forward(0.0);
        m_flash->forward(0.0);
    }
    m_burst->burst();
    applyTitle();
    m_body->update();
    auto* flow = new TaskRowCompletion(m_container, this, m_task, withSubtasks);
    flow->start(reduce);
}

void TaskRow::collapse(std::function<void()> done) {
    if (!isVisible() || reduceMotionOf(this)) {
        m_collapse->setValue(1.0);
        done();
        return;
    }
    m_collapseDone = std::move(done);
    m_collapse->forward(0.0);
}

void TaskRow::restore() {
    if (!m_bound)
        return;
    selectionFeedback();
    auto mutations =
        std::static_pointer_cast<TaskMutations>(m_container.read(taskMutationsProvider.notifier()).shared_from_this());
    const QString id = m_task.id();
    detach(runWithErrorToast(this, [mutations, id] { return mutations->uncompleteTask(id); }),
           QStringLiteral("[TaskRow]"));
}

void TaskRow::open() {
    if (!m_bound)
        return;
    if (m_options.onTap) {
        m_options.onTap();
        return;
    }
    if (isDetailPanelDocked(m_container)) {
        DetailPanel::openTask(m_container, m_task.id());
        return;
    }
    if (m_options.navigator)
        m_options.navigator->push(QStringLiteral("/tasks/") + m_task.id());
}

void TaskRow::scheduleFromRow(QWidget* anchor) {
    if (m_bound)
        TaskItemActions::schedule(anchor ? anchor : m_trailing->scheduleAnchor(), this, m_container, m_task);
}

void TaskRow::priorityFromRow(QWidget* anchor) {
    if (m_bound)
        TaskItemActions::setPriority(anchor ? anchor : m_trailing->priorityAnchor(), this, m_container, m_task);
}

void TaskRow::moveFromRow() {
    if (m_bound)
        TaskItemActions::moveTask(this, m_container, m_task);
}

void TaskRow::heightChanged() {
    updateGeometry();
    emit heightChanging();
    remeasureInList(this);
}

void TaskRow::showContextMenu() {
    if (m_bound)
        TaskItemActions::showContextMenu(this, m_container, m_task, m_trailing->moreAnchor());
}

void TaskRow::showMenuAt(QPoint globalPosition) {
    if (m_bound)
        TaskItemActions::openMenu(this, globalPosition, m_container, m_task);
}

bool TaskRow::titleEditable() const {
    return m_bound && !m_options.completedStyle && !m_options.selectionMode && !m_completing;
}

void TaskRow::startTitleEdit() {
    if (!titleEditable() || m_editing)
        return;
    m_editing = true;
    if (!m_editor) {
        m_editor = new QLineEdit(m_body);
        m_editor->setFrame(false);
        m_editor->setTextMargins(0, 0, 0, 0);
        m_editor->setContentsMargins(0, 0, 0, 0);
        m_editor->setFont(TextStyle::make(14, 400).font());
        m_editor->setAttribute(Qt::WA_MacShowFocusRect, false);
        m_editor->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
        m_editor->installEventFilter(this);
        connect(m_editor, &QLineEdit::returnPressed, this, [this] { submitTitleEdit(); });
    }
    QPalette palette = m_editor->palette();
    palette.setColor(QPalette::Text, AppColors::of(this).textPrimary);
    m_editor->setPalette(palette);
    m_editor->setText(m_task.title());
    applyTitle();
    m_body->place();
    m_editor->show();
    m_keys->setRowEnabled(false);
    m_body->update();
    afterFrame(m_editor, [editor = m_editor] {
        editor->setFocus(Qt::OtherFocusReason);
        editor->selectAll();
    });
}

void TaskRow::cancelTitleEdit() {
    if (!m_editing)
        return;
    m_editing = false;
    m_editor->hide();
    m_editor->setText(m_task.title());
    applyTitle();
    m_keys->setRowEnabled(!m_options.selectionMode);
    m_body->update();
}

void TaskRow::submitTitleEdit() {
    if (!m_editing)
        return;
    const QString text = m_editor->text().trimmed();
    cancelTitleEdit();
    if (text.isEmpty() || text == m_task.title())
        return;
    auto mutations =
        std::static_pointer_cast<TaskMutations>(m_container.read(taskMutationsProvider.notifier()).shared_from_this());
    const QString id = m_task.id();
    // A refused edit goes back and says so, instead of losing the typed title without a word.
    detach(runWithErrorToast(this,
                             [mutations, id, text]() -> QCoro::Task<> {
                                 return TaskItemActions::discard(
                                     mutations->updateTask(id, UpdateTaskRequest({.title = text})));
                             }),
           QStringLiteral("[TaskRow]"));
}

QRect TaskRow::titleRect() const {
    return QRect(m_body->mapTo(this, m_body->titleRect().topLeft()), m_body->titleRect().size());
}

QRect TaskRow::titleTextRect() const {
    return QRect(m_body->mapTo(this, m_body->titleTextRect().topLeft()), m_body->titleTextRect().size());
}

double TaskRow::strikeProgress() const {
    return m_strike->value();
}
double TaskRow::flashProgress() const {
    return m_flash->value();
}
double TaskRow::collapseProgress() const {
    return m_collapse->value();
}
double TaskRow::entranceProgress() const {
    return m_entrance->value();
}

QColor TaskRow::backgroundColor() const {
    const AppColors& colors = AppColors::of(this);
    if (completing()) {
        const double f = m_flash->value();
        const double t = f <= 0.5 ? f * 2 : (1.0 - f) * 2;
        return withOpacity(kFlashGreen, 0.05 * std::clamp(t, 0.0, 1.0));
    }
    if (m_pressed)
        return withOpacity(colors.textPrimary, 0.06);
    if (m_hovered)
        return withOpacity(colors.textPrimary, 0.03);
    if (m_panelTaskId && *m_panelTaskId == m_task.id())
        return withOpacity(kPanelTint, 0.06);
    return Qt::transparent;
}

int TaskRow::fullHeight(int width) const {
    return m_body->heightFor(width);
}

QSize TaskRow::sizeHint() const {
    const int w = width() > 0 ? width() : 360;
    return {w, heightForWidth(w)};
}

int TaskRow::heightForWidth(int width) const {
    const double shown = 1.0 - collapseSizeCurve()(m_collapse->value());
    return int(std::lround(fullHeight(width) * std::clamp(shown, 0.0, 1.0)));
}

bool TaskRow::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        // The theme is the one above the row's new place.
        if (m_bound)
            applyTitle();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void TaskRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyFrame();
}

void TaskRow::applyFrame() {
    const double entrance = Curves::easeOutCubic()(m_entrance->value());
    const double c = m_collapse->value();
    const double collapseFade = 1.0 - Curves::easeOut()(std::min(1.0, c / 0.7));
    const double opacity = entrance * collapseFade * (m_options.completedStyle ? 0.6 : 1.0);
    const int full = fullHeight(width());
    // Anchored at the top: the collapse cuts the row off from below.
    m_swipe->setGeometry(0, int(std::lround(0.08 * full * (1.0 - entrance))), width(), full);
    if (opacity >= 1.0) {
        if (m_opacity) {
            m_swipe->setGraphicsEffect(nullptr);
            m_opacity = nullptr;
        }
        return;
    }
    if (!m_opacity) {
        m_opacity = new QGraphicsOpacityEffect(m_swipe);
        m_swipe->setGraphicsEffect(m_opacity);
    }
    m_opacity->setOpacity(std::clamp(opacity, 0.0, 1.0));
}

void TaskRow::setHovered(bool hovered) {
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    if (!hovered)
        setPressed(false);
    if (m_bound)
        m_trailing->setState(m_task, hovered, m_options.completedStyle, m_options.showLocation);
    m_body->place();
    m_body->update();
    if (m_options.onHoverChanged)
        m_options.onHoverChanged(hovered);
}

void TaskRow::setPressed(bool pressed) {
    if (pressed == m_pressed)
        return;
    m_pressed = pressed;
    m_body->update();
}

void TaskRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void TaskRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

bool TaskRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_editor) {
        if (event->type() == QEvent::FocusOut && m_editing) {
            // A tap outside the editor submits it.
            submitTitleEdit();
        } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
                   m_editing) {
            cancelTitleEdit();
            return true;
        }
        return false;
    }
    if (watched == m_body && event->type() == QEvent::LayoutRequest) {
        m_body->place();
        // Only a real change of height makes the list measure the row again.
        const int full = fullHeight(width());
        if (full != m_measuredHeight) {
            m_measuredHeight = full;
            heightChanged();
        }
        return false;
    }
    if (watched != m_swipe || !m_bound)
        return false;
    // The row's own gestures, seen on their way to the swipe row, which still gets them for the restore swipe.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        m_pressPos = e->position().toPoint();
        m_moved = false;
        m_longPressed = false;
        if (e->button() == Qt::LeftButton) {
            setPressed(true);
            m_longPress->start();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if ((e->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
            m_moved = true;
            m_longPress->stop();
            setPressed(false);
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        m_longPress->stop();
        setPressed(false);
        const bool inside = m_swipe->rect().contains(e->position().toPoint());
        if (m_moved || m_longPressed || !inside || m_swipe->gesture().dragging())
            break;
        if (e->button() == Qt::RightButton) {
            showMenuAt(e->globalPosition().toPoint());
        } else if (e->button() == Qt::LeftButton) {
            // Over an editable title a tap waits for a possible double-click.
            const QPoint at = m_swipe->mapTo(this, e->position().toPoint());
            if (titleEditable() && titleTextRect().contains(at))
                m_pendingTap->start(QApplication::doubleClickInterval());
            else
                open();
        }
        break;
    }
    case QEvent::MouseButtonDblClick: {
        auto* e = static_cast<QMouseEvent*>(event);
        m_pendingTap->stop();
        const QPoint at = m_swipe->mapTo(this, e->position().toPoint());
        if (e->button() == Qt::LeftButton && titleEditable() && titleTextRect().contains(at)) {
            m_longPress->stop();
            m_moved = true; // the release of this click opens nothing
            startTitleEdit();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace korvella
