#include "features/tasks/task_metadata_view.h"

#include "core/state/watch.h"
#include "core/time/device_timezone.h"
#include "data/text/mention_markup.h"
#include "features/tags/tag_chip_list.h"
#include "features/tags/tag_providers.h"
#include "features/tasks/due_labels.h"
#include "features/tasks/task_days.h"
#include "features/tasks/task_lists.h"
#include "features/tasks/task_lookups.h"
#include "features/tasks/task_providers.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kTaskMetadataViewRepeatGlyph = 0xE3BB;
constexpr char32_t kBellGlyph = 0xF0027;
constexpr char32_t kSubtaskGlyph = 0xE615;
constexpr char32_t kTaskMetadataViewFlagGlyph = 0xE28E;
constexpr char32_t kTaskMetadataViewDeadlineGlyph = 0xF07B;
constexpr char32_t kTaskMetadataViewChecklistGlyph = 0xEF46;
constexpr char32_t kTaskMetadataViewDoneGlyph = 0xE159;
constexpr char32_t kParentGlyph = 0xE2A3;

const QColor kDeadlineAmber{0xD9, 0x9C, 0x3B};
const QColor kReminderSlate{0x3E, 0x57, 0x66};
const QColor kTaskMetadataViewDoneGreen{0x7A, 0x85, 0x60};

const TextStyle kPreviewStyle = TextStyle::make(12, 400, 0, 1.3);

// The schedule group: the repeat mark and the due label side by side, vertically centred.
class ScheduleGroup : public QWidget {
public:
    ScheduleGroup(InlineChip* repeat, DueChip* due)
        : m_repeat(repeat)
        , m_due(due) {
        m_repeat->setParent(this);
        m_due->setParent(this);
    }
    QSize sizeHint() const override {
        const QSize r = m_repeat->isHidden() ? QSize() : m_repeat->sizeHint();
        const QSize d = m_due->isHidden() ? QSize() : m_due->sizeHint();
        return {r.width() + d.width(), std::max(r.height(), d.height())};
    }
    QSize minimumSizeHint() const override {
        const QSize r = m_repeat->isHidden() ? QSize() : m_repeat->sizeHint();
        return {r.width() + (m_due->isHidden() ? 0 : m_due->minimumSizeHint().width()), sizeHint().height()};
    }

    void arrange() {
        const QSize r = m_repeat->isHidden() ? QSize() : m_repeat->sizeHint();
        m_repeat->setGeometry(0, (height() - r.height()) / 2, r.width(), r.height());
        const int dueHeight = m_due->sizeHint().height();
        m_due->setGeometry(r.width(), (height() - dueHeight) / 2, std::max(0, width() - r.width()), dueHeight);
    }

protected:
    void resizeEvent(QResizeEvent*) override { arrange(); }

private:
    InlineChip* m_repeat;
    DueChip* m_due;
};

ChipColor scaled(ChipColor color, double opacity) {
    color.opacity *= opacity;
    return color;
}

DayLabelContext dayContext(ProviderContainer& container) {
    return DayLabelContext{container.read(taskClockProvider), container.read(timezoneServiceProvider)};
}

} // namespace

// ---- DueChip ---------------------------------------------------------------------------------------------

DueChip::DueChip(QWidget* parent)
    : InlineChip(parent) {}

void DueChip::setTask(const Task& task, const ChipColor& defaultColor, const DayLabelContext& context) {
    Look look;
    if (task.dueDate()) {
        const bool overdue =
            dueChipColor(*task.dueDate(), task.hasDueTime(), QColor(), *context.clock, *context.zone) == kOverdueRed;
        m_overdueMark = overdue && !task.completedAt();
        look.text = formatDueLabel(*task.dueDate(), task.hasDueTime(), *context.clock, *context.zone);
        look.style = TextStyle::make(11, m_overdueMark ? 600 : 500);
        look.textColor = overdue && !task.completedAt() ? ChipColor(kOverdueRed) : defaultColor;
        if (m_overdueMark) {
            look.dotColor = ChipColor(kOverdueRed);
            look.dotSize = 4;
            look.dotGap = 3;
        }
    } else {
        m_overdueMark = false;
    }
    setLook(std::move(look));
}

// ---- DeadlineChip ----------------------------------------------------------------------------------------

DeadlineChip::DeadlineChip(QWidget* parent)
    : InlineChip(parent) {}

DeadlineChip::Urgency DeadlineChip::urgencyOf(const DateTime& deadline, bool completed, const Clock& clock) {
    if (completed)
        return Urgency::normal;
    const std::int64_t d = clock.today().daysTo(allDayDateOf(deadline));
    return d < 0 ? Urgency::past : d <= 3 ? Urgency::approaching : Urgency::normal;
}

void DeadlineChip::setDeadline(const std::optional<DateTime>& deadline, bool completed,
                               const DayLabelContext& context) {
    Look look;
    if (deadline) {
        m_urgency = urgencyOf(*deadline, completed, *context.clock);
        look.text = formatRelativeDate(deadline, context);
        look.style = TextStyle::make(11, 500);
        look.iconSize = 12;
        look.iconGap = 2;
        switch (m_urgency) {
        case Urgency::past:
            look.glyph = kTaskMetadataViewFlagGlyph;
            look.iconColor = ChipColor(Qt::white);
            look.textColor = ChipColor(Qt::white);
            look.fill = ChipColor(kOverdueRed);
            look.radius = 6;
            look.padding = QMarginsF(8, 4, 8, 4);
            break;
        case Urgency::approaching:
            look.glyph = kTaskMetadataViewFlagGlyph;
            look.iconColor = ChipColor(kDeadlineAmber);
            look.textColor = ChipColor(kDeadlineAmber);
            break;
        case Urgency::normal:
            look.glyph = kTaskMetadataViewDeadlineGlyph;
            look.iconColor = ChipColor::palette(&AppColors::textSecondary);
            look.textColor = ChipColor::palette(&AppColors::textSecondary);
            break;
        }
    } else {
        m_urgency = Urgency::normal;
    }
    setLook(std::move(look));
}

// ---- SubtaskProgressChip ---------------------------------------------------------------------------------

SubtaskProgressChip::SubtaskProgressChip(ProviderContainer& container, QWidget* parent)
    : InlineChip(parent)
    , m_container(container) {}

void SubtaskProgressChip::setTask(const QString& taskId, const ChipColor& color) {
    m_color = color;
    if (taskId != m_taskId || !m_hasWatch.active()) {
        m_taskId = taskId;
        m_progressWatch.close();
        m_hasSubtasks = false;
        m_hasWatch = watch(m_container, hasSubtasksProvider(taskId), this, [this](bool has) {
            m_hasSubtasks = has;
            // The counts are asked of the server only for a task that has subtasks.
            if (has && !m_progressWatch.active())
                m_progressWatch = watch(m_container, subtaskProgressProvider(m_taskId), this,
                                        [this](const std::pair<qint64, qint64>& progress) {
                                            m_progress = progress;
                                            refresh();
                                        });
            else if (!has)
                m_progressWatch.close();
            refresh();
        });
    }
    refresh();
}

void SubtaskProgressChip::refresh() {
    Look look;
    if (m_hasSubtasks) {
        const auto [done, total] = m_progress;
        const bool allDone = total > 0 && done == total;
        look.glyph = allDone ? kTaskMetadataViewDoneGlyph : kTaskMetadataViewChecklistGlyph;
        look.iconSize = 11;
        look.iconGap = 2;
        look.text = QStringLiteral("%1/%2").arg(done).arg(total);
        look.style = TextStyle::make(11, 500);
        const ChipColor color = allDone ? ChipColor(kTaskMetadataViewDoneGreen) : scaled(m_color, 0.6);
        look.iconColor = color;
        look.textColor = color;
        look.trailing = 6;
    }
    const bool shown = !look.text.isEmpty();
    if (look == this->look() && shown == !isHidden())
        return;
    setLook(std::move(look));
    setVisible(shown);
    emit changed();
}

// ---- MetadataChip ----------------------------------------------------------------------------------------

MetadataChip::MetadataChip(QWidget* child, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_child(child) {
    if (m_child)
        m_child->setParent(this);
    setOnTap(std::move(onTap));
}

void MetadataChip::setOnTap(std::function<void()> onTap) {
    m_onTap = std::move(onTap);
    if (m_onTap) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    } else {
        unsetCursor();
        m_hovered = false;
        m_pressed = false;
    }
    updateGeometry();
    relayout();
    update();
}

QMargins MetadataChip::inset() const {
    return tappable() ? QMargins(4, 2, 4, 2) : QMargins();
}

int MetadataChip::after() const {
    return tappable() ? 4 : 8;
}

QSize MetadataChip::sizeHint() const {
    const QSize child = m_child ? m_child->sizeHint() : QSize();
    const QMargins m = inset();
    return {child.width() + m.left() + m.right() + after(), child.height() + m.top() + m.bottom()};
}

QSize MetadataChip::minimumSizeHint() const {
    const QSize child = m_child ? m_child->minimumSizeHint() : QSize();
    const QMargins m = inset();
    return {child.width() + m.left() + m.right() + after(), sizeHint().height()};
}

void MetadataChip::resizeEvent(QResizeEvent*) {
    relayout();
}

void MetadataChip::relayout() {
    if (!m_child)
        return;
    const QMargins m = inset();
    m_child->setGeometry(m.left(), m.top(), std::max(0, width() - after() - m.left() - m.right()),
                         std::max(0, height() - m.top() - m.bottom()));
}

void MetadataChip::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (tappable()) {
        m_hovered = true;
        update();
    }
}

void MetadataChip::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    m_hovered = false;
    m_pressed = false;
    update();
}

void MetadataChip::mousePressEvent(QMouseEvent* event) {
    if (!tappable() || event->button() != Qt::LeftButton) {
        event->ignore(); // the row under it takes the press
        return;
    }
    m_pressed = true;
    event->accept();
}

void MetadataChip::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_pressed) {
        event->ignore();
        return;
    }
    m_pressed = false;
    event->accept();
    if (tappable() && rect().contains(event->position().toPoint())) {
        selectionFeedback();
        auto tap = m_onTap; // the tap may rebind this chip
        tap();
    }
}

void MetadataChip::paintEvent(QPaintEvent*) {
    if (!tappable() || !m_hovered)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(accentColor, 0.10));
    p.drawRoundedRect(QRectF(0, 0, width() - after(), height()), 4, 4);
}

// ---- TaskRowMetadata -------------------------------------------------------------------------------------

TaskRowMetadata::TaskRowMetadata(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_parentItem(new InlineChip(this))
    , m_deadlineChip(new DeadlineChip())
    , m_deadline(new MetadataChip(m_deadlineChip, {}, this))
    , m_repeat(new InlineChip())
    , m_due(new DueChip())
    , m_reminder(new InlineChip(this))
    , m_progress(new SubtaskProgressChip(container, this))
    , m_tags(new TagChipList({}, this)) {
    setObjectName(QStringLiteral("taskRowMetadata"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The repeat mark and the due label form one tappable group.
    m_schedule = new MetadataChip(new ScheduleGroup(m_repeat, m_due), {}, this);
    connect(m_progress, &SubtaskProgressChip::changed, this, [this] {
        updateGeometry();
        place(width(), true);
    });
    m_todayWatch = watch(container, todayAnchorProvider, this, [this](const Date&) { refresh(); });
}

TaskRowMetadata::~TaskRowMetadata() = default;

bool TaskRowMetadata::hasContent(const Task& task, bool hasSubtasks, bool parentKnown) {
    return task.deadline() || task.dueDate() || task.isRecurring() || !task.reminderOffsets().isEmpty() ||
           (task.description() && !task.description()->isEmpty()) || hasSubtasks || (task.parentId() && parentKnown);
}

void TaskRowMetadata::setTask(const Task& task, const ChipColor& color, bool completedStyle,
                              std::function<void()> onSchedule) {
    const bool rebinding = !m_task || m_task->id() != task.id() || m_task->parentId() != task.parentId();
    m_task = task;
    m_color = color;
    m_completedStyle = completedStyle;
    m_onSchedule = std::move(onSchedule);
    if (rebinding)
        rebind(task);
    refresh();
}

void TaskRowMetadata::rebind(const Task& task) {
    m_parent.reset();
    m_parentWatch.close();
    m_hasSubtasks = false;
    m_hasSubtasksWatch = watch(m_container, hasSubtasksProvider(task.id()), this, [this](bool has) {
        if (has == m_hasSubtasks)
            return;
        m_hasSubtasks = has;
        refresh();
    });
    if (task.parentId())
        m_parentWatch =
            watch(m_container, taskByIdProvider(*task.parentId()), this, [this](const std::optional<Task>& parent) {
                m_parent = parent;
                refresh();
            });
    m_tagsWatch = watch(m_container, entityTagsFromCacheProvider(task.id()), this, [this](const QList<Tag>& tags) {
        m_tags->setTags(tags);
        m_tags->setVisible(!tags.isEmpty());
        updateGeometry();
        place(width(), true);
    });
}

void TaskRowMetadata::refresh() {
    if (!m_task)
        return;
    const Task& task = *m_task;
    const DayLabelContext context = dayContext(m_container);
    const bool open = !task.completedAt();

    m_empty = !hasContent(task, m_hasSubtasks, m_parent.has_value());

    InlineChip::Look parentLook;
    if (task.parentId() && m_parent) {
        parentLook.glyph = kSubtaskGlyph;
        parentLook.iconSize = 11;
        parentLook.iconGap = 2;
        parentLook.iconColor = scaled(m_color, 0.6);
        parentLook.text = MentionMarkup::toPlainText(m_parent->title());
        parentLook.style = TextStyle::make(11, 500);
        parentLook.textColor = scaled(m_color, 0.6);
        parentLook.maxTextWidth = 120;
        parentLook.trailing = 6;
    }
    m_parentItem->setLook(parentLook);
    m_parentItem->setVisible(!parentLook.text.isEmpty());

    m_deadlineChip->setDeadline(task.deadline(), !open, context);
    m_deadline->updateGeometry();
    m_deadline->setVisible(task.deadline().has_value());

    InlineChip::Look repeatLook;
    if (task.isRecurring()) {
        repeatLook.glyph = kTaskMetadataViewRepeatGlyph;
        repeatLook.iconSize = 10;
        repeatLook.iconColor = m_color;
        repeatLook.trailing = task.dueDate() ? 2 : 0;
    }
    m_repeat->setLook(repeatLook);
    m_repeat->setVisible(task.isRecurring());
    m_due->setTask(task, m_color, context);
    m_due->setVisible(task.dueDate().has_value());
    m_schedule->child()->updateGeometry();
    m_schedule->setOnTap(m_completedStyle ? std::function<void()>() : m_onSchedule);
    m_schedule->setVisible(task.dueDate() || task.isRecurring());

    InlineChip::Look bellLook;
    if (!task.reminderOffsets().isEmpty() && open) {
        bellLook.glyph = kBellGlyph;
        bellLook.iconSize = 11;
        bellLook.iconColor = ChipColor(kReminderSlate, 0.7);
        bellLook.trailing = 6;
    }
    m_reminder->setLook(bellLook);
    m_reminder->setVisible(bellLook.glyph != 0);

    m_progress->setTask(task.id(), m_color);

    QString preview =
        task.description() && !task.description()->isEmpty() ? plainDescriptionPreview(*task.description()) : QString();
    if (preview != m_preview) {
        m_preview = std::move(preview);
        m_previewLineWidth = -1;
    }
    setVisible(!m_empty);
    updateGeometry();
    place(width(), true);
    update();
}

QList<QWidget*> TaskRowMetadata::flowItems() const {
    return {m_parentItem, m_deadline, m_schedule, m_reminder, m_progress, m_tags};
}

int TaskRowMetadata::place(int width, bool apply) const {
    if (m_empty)
        return 0;
    constexpr int top = 4; // below the title
    int x = 0;
    int y = top;
    int lineHeight = 0;
    // One line at a time: collect the items that fit, then centre them vertically.
    struct Placed {
        QWidget* widget;
        int x;
        int width;
        int height;
    };
    QList<Placed> line;
    const auto flush = [&] {
        if (apply)
            for (const Placed& item : line)
                item.widget->setGeometry(item.x, y + (lineHeight - item.height) / 2 + (item.widget == m_tags ? 2 : 0),
                                         item.width, item.height);
        line.clear();
    };
    for (QWidget* item : flowItems()) {
        if (item->isHidden())
            continue;
        const bool isTags = item == m_tags;
        int w = isTags ? m_tags->sizeHint().width() : item->sizeHint().width();
        w = std::min(w, std::max(width, 1));
        const int h = isTags ? m_tags->heightForWidth(w) + 4 : item->sizeHint().height();
        if (x > 0 && x + w > width) {
            flush();
            y += lineHeight + 4;
            x = 0;
            lineHeight = 0;
        }
        line.append({item, x, w, isTags ? h - 4 : h});
        x += w;
        lineHeight = std::max(lineHeight, h);
    }
    flush();
    if (apply) {
        m_deadline->relayout();
        m_schedule->relayout();
        static_cast<ScheduleGroup*>(m_schedule->child())->arrange();
    }
    y += lineHeight;
    if (!m_preview.isEmpty())
        y += 2 + int(std::ceil(kPreviewStyle.lineHeight()));
    return y;
}

int TaskRowMetadata::heightForWidth(int width) const {
    return place(width, false);
}

QSize TaskRowMetadata::sizeHint() const {
    if (m_empty)
        return {0, 0};
    int w = 0;
    for (QWidget* item : flowItems())
        if (!item->isHidden())
            w += item->sizeHint().width();
    const int width = std::max(w, 200);
    return {width, heightForWidth(width)};
}

QSize TaskRowMetadata::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

void TaskRowMetadata::resizeEvent(QResizeEvent*) {
    place(width(), true);
}

void TaskRowMetadata::paintEvent(QPaintEvent*) {
    if (m_preview.isEmpty())
        return;
    QPainter p(this);
    const double line = std::ceil(kPreviewStyle.lineHeight());
    const QRectF box(0, height() - line, width(), line);
    const QFont font = kPreviewStyle.font();
    p.setFont(font);
    p.setPen(scaled(m_color, 0.5).resolve(this));
    if (m_previewLineWidth != box.width() || m_previewLineFont != font) {
        m_previewLine = QFontMetricsF(font).elidedText(m_preview.simplified(), Qt::ElideRight, box.width());
        m_previewLineWidth = box.width();
        m_previewLineFont = font;
    }
    p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, m_previewLine);
}

QString TaskRowMetadata::parentText() const {
    return m_parentItem->isHidden() ? QString() : m_parentItem->text();
}

QString TaskRowMetadata::dueText() const {
    return m_due->isHidden() ? QString() : m_due->text();
}

bool TaskRowMetadata::showsReminder() const {
    return !m_reminder->isHidden();
}

bool TaskRowMetadata::showsRepeat() const {
    return !m_repeat->isHidden();
}

QStringList TaskRowMetadata::tagTexts() const {
    return m_tags->isHidden() ? QStringList() : m_tags->chipTexts();
}

// ---- ParentTaskLink --------------------------------------------------------------------------------------

ParentTaskLink::ParentTaskLink(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator) {
    setObjectName(QStringLiteral("parentTaskLink"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    hide();
}

void ParentTaskLink::setTask(const Task& task, const ChipColor& color) {
    m_color = color;
    if (task.parentId() == m_parentId && (m_parentWatch.active() || !m_parentId))
        return update();
    m_parentId = task.parentId();
    m_parent.reset();
    m_parentWatch.close();
    if (m_parentId)
        m_parentWatch =
            watch(m_container, taskByIdProvider(*m_parentId), this, [this](const std::optional<Task>& parent) {
                m_parent = parent;
                setAccessibleName(text());
                setVisible(m_parent.has_value());
                updateGeometry();
                update();
            });
    setVisible(m_parent.has_value());
}

QString ParentTaskLink::text() const {
    return m_parent ? QStringLiteral("Parent: ") + MentionMarkup::toPlainText(m_parent->title()) : QString();
}

void ParentTaskLink::activate() {
    if (!m_parent || !m_navigator)
        return;
    selectionFeedback();
    m_navigator->push(QStringLiteral("/tasks/") + m_parent->id());
}

QSize ParentTaskLink::sizeHint() const {
    if (!m_parent)
        return {0, 0};
    const QFontMetricsF fm(TextStyle::make(11, 500).font());
    return {60 + 14 + 6 + int(std::ceil(fm.horizontalAdvance(text()))) + 8, 24};
}

QSize ParentTaskLink::minimumSizeHint() const {
    return {m_parent ? 60 + 14 + 6 + 20 : 0, m_parent ? 24 : 0};
}

void ParentTaskLink::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    update();
}

void ParentTaskLink::mouseReleaseEvent(QMouseEvent* event) {
    const bool was = m_pressed;
    m_pressed = false;
    update();
    if (was && rect().contains(event->position().toPoint()))
        activate();
}

void ParentTaskLink::paintEvent(QPaintEvent*) {
    if (!m_parent)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(60 - 6, 0, width() - 60 + 6, height());
    if (m_pressed) {
        p.setPen(Qt::NoPen);
        p.setBrush(scaled(m_color, 0.08).resolve(this));
        p.drawRoundedRect(box, 6, 6);
    }
    IconPainter::paint(p, QRectF(60, (height() - 14) / 2.0, 14, 14), kParentGlyph, 14,
                       scaled(m_color, 0.5).resolve(this));
    const QFont font = TextStyle::make(11, 500).font();
    p.setFont(font);
    p.setPen(kReminderSlate);
    const QRectF textBox(60 + 14 + 6, 0, width() - 60 - 14 - 6 - 4, height());
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(font).elidedText(text(), Qt::ElideRight, textBox.width()));
}

} // namespace korvella
