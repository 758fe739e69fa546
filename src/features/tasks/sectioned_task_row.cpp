#include "features/tasks/sectioned_task_row.h"

#include "core/async/detached.h"
#include "core/services/service_providers.h"
#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "core/time/device_timezone.h"
#include "features/tasks/completing_task_ids.h"
#include "features/tasks/completion_checkbox.h"
#include "features/tasks/due_labels.h"
#include "features/tasks/recurrence_text.h"
#include "features/tasks/section_menu.h"
#include "features/tasks/task_days.h"
#include "features/tasks/task_item_actions.h"
#include "features/tasks/task_mutations.h"
#include "features/tasks/task_organization.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/task_row.h"
#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/animation/animation_timer.h"
#include "shared/components/animation/curves.h"
#include "shared/components/animation/deferred_actions.h"
#include "shared/components/chips/inline_chip.h"
#include "shared/components/detail_panel/detail_panel_state.h"
#include "shared/components/drag/drag_controller.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/painters/burst_overlay.h"
#include "shared/components/painters/rounded_box_cache.h"
#include "shared/components/rows/keyboard_row.h"
#include "shared/components/shadow/shadow_painter.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/text/highlighted_text.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/box_shadow.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/date_labels.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"
#include "shared/utils/text_utils.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace korvella {

using namespace std::chrono_literals;

namespace {

constexpr int kSectionedPadLeft = 4;
constexpr int kSectionedPadRight = 10;
constexpr int kSectionedPadY = 6;
constexpr int kSectionedCheckBox = 24; // the checkbox's 20 px drawing with 2 px either side; its target is 44
constexpr int kSectionedCheckGap = 4;
constexpr int kSectionedTextLeft = kSectionedPadLeft + kSectionedCheckBox + kSectionedCheckGap;
constexpr int kSectionedTitleLines = 2;
constexpr int kSectionedPlaceholderHeight = 48;
constexpr int kSectionedDragMargin = 14; // room for the drag card's shadow

const QColor kSectionedFlashGreen{0x7A, 0x85, 0x60};
const QColor kSectionedApproaching{0xD9, 0x9C, 0x3B};

constexpr char32_t kSectionedUrgentDeadlineGlyph = 0xF4AE;
constexpr char32_t kSectionedDeadlineGlyph = 0xE28E;
constexpr char32_t kSectionedRepeatGlyph = 0xE3BB;
constexpr char32_t kSectionedDurationGlyph = 0xE662;

TextStyle sectionedTitleStyle() {
    return TextStyle::make(14, 500);
}

const Curve& sectionedCollapseCurve() {
    static const Curve curve = CubicBezierCurve(0.645, 0.045, 0.355, 1.0);
    return curve;
}

// The row widget a list holds: the ancestor whose parent is a list's viewport.
void remeasureSectionedRowInList(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        QWidget* viewport = w->parentWidget();
        if (viewport && qobject_cast<VirtualListView*>(viewport->parentWidget())) {
            VirtualListView::rowSizeChanged(w);
            return;
        }
    }
}

QList<BoxShadow> sectionedCardShadow(double hover) {
    const BoxShadow rest{QColor(0, 0, 0, 15), QPointF(0, 1), 3, 0};
    const BoxShadow raised{QColor(0, 0, 0, 26), QPointF(0, 2), 6, 0};
    return {lerpShadow(rest, raised, hover)};
}

// Elevation 6, its shadows coming in with `lift`.
QList<BoxShadow> sectionedDragShadow(double lift) {
    const auto at = [lift](int alpha, QPointF offset, qreal blur, qreal spread) {
        return BoxShadow{QColor(0, 0, 0, int(std::lround(alpha * lift))), offset * lift, blur * lift, spread};
    };
    return {at(51, QPointF(0, 3), 5, -1), at(36, QPointF(0, 6), 10, 0), at(31, QPointF(0, 1), 18, 0)};
}

} // namespace

// ---- free functions ---------------------------------------------------------------------------------------

std::optional<QString> collapseWhitespace(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return QString(trimmed).replace(blanks, QStringLiteral(" "));
}

QString sectionedDueDayLabel(const Task& task, Date today, const TimezoneService& zone) {
    if (!task.dueDate())
        return {};
    const Date day = dueDayOf(*task.dueDate(), !task.hasDueTime(), zone);
    const std::int64_t d = calendarDaysBetween(today, day);
    if (d == 0)
        return QStringLiteral("Today");
    if (d == 1)
        return QStringLiteral("Tomorrow");
    if (d == -1)
        return QStringLiteral("Yesterday");
    if (d < -1)
        return QString::number(-d) + QStringLiteral("d overdue");
    static const char* const weekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    if (d <= 7)
        return QString::fromLatin1(weekdays[day.weekday()]);
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return QString::fromLatin1(months[day.month() - 1]) + QLatin1Char(' ') + QString::number(day.day());
}

QString taskDurationText(qint64 minutes) {
    if (minutes < 60)
        return QString::number(minutes) + QLatin1Char('m');
    if (minutes % 60 == 0)
        return QString::number(minutes / 60) + QLatin1Char('h');
    return QString::number(minutes / 60) + QStringLiteral("h ") + QString::number(minutes % 60) + QLatin1Char('m');
}

QString sectionedTaskRowLabel(const Task& task, const QString& dueDayLabel) {
    QString label = task.title() + QStringLiteral(", ");
    switch (task.priority()) {
    case TaskPriority::high:
        label += QStringLiteral("high priority, ");
        break;
    case TaskPriority::medium:
        label += QStringLiteral("medium priority, ");
        break;
    case TaskPriority::low:
        label += QStringLiteral("low priority, ");
        break;
    case TaskPriority::none:
        break;
    }
    if (task.dueDate())
        label += QStringLiteral("due ") + dueDayLabel + QStringLiteral(", ");
    return label;
}

// ---- the card's parts -------------------------------------------------------------------------------------

// The card's content: checkbox, title, preview and chips. The row paints the card behind it.
class SectionedRowBody : public QWidget {
public:
    explicit SectionedRowBody(QWidget* parent = nullptr)
        : QWidget(parent) {
        setAttribute(Qt::WA_NoSystemBackground);
    }
};

// Over the title while the card completes: the line that grows with the strike animation.
class SectionedRowStrike : public QWidget {
public:
    SectionedRowStrike(SectionedTaskRow* row, QWidget* parent)
        : QWidget(parent)
        , m_row(row) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const double strike = m_row->strikeProgress();
        if (!m_row->completing() || strike <= 0)
            return;
        QPainter p(this);
        p.setPen(QPen(AppColors::of(this).textSecondary, 1));
        const RichTextLayout& layout = m_row->m_title->layoutFor(width());
        const double mid = std::round(height() / 2.0) + 0.5;
        p.drawLine(QPointF(0, mid), QPointF(layout.widest * strike, mid));
    }

private:
    SectionedTaskRow* m_row;
};

// ---- the flow after the card's feedback -------------------------------------------------------------------

// Waits out the pause and the collapse, then says "Task completed" and sends the completion. It belongs to the
// container, so it carries on when the card goes; it never touches a card that went or shows another task. A
// failing completion's error toast takes the place of "Task completed" (completeMarked shows it), so a failure
// is never reported as a success.
class SectionedRowCompletion : public QObject {
public:
    SectionedRowCompletion(ProviderContainer& container, SectionedTaskRow* row, const Task& task)
        : QObject(&container)
        , m_container(container)
        , m_row(row)
        , m_task(task)
        , m_pause(new AnimationTimer(this)) {
        connect(row, &QObject::destroyed, this, [this] { microtask(this, [this] { finish(); }); });
    }

    void start(bool reduceMotion) {
        if (reduceMotion) {
            finish();
            return;
        }
        m_pause->start(SectionedTaskRow::kCompletionPause, [this] {
            if (rowShowsTask()) {
                m_row->collapse([this] { microtask(this, [this] { finish(); }); });
                return;
            }
            finish();
        });
    }

private:
    bool rowShowsTask() const { return m_row && m_row->m_bound && m_row->m_task.id() == m_task.id(); }

    void finish() {
        if (m_finished)
            return;
        m_finished = true;
        TaskItemActions::sendCompletion(m_container, rowShowsTask() ? m_row.data() : nullptr, m_task, false,
                                        QStringLiteral("[SectionedTaskRow]"));
        deleteLater();
    }

    ProviderContainer& m_container; // its parent: it goes with the container
    QPointer<SectionedTaskRow> m_row;
    Task m_task;
    AnimationTimer* m_pause;
    bool m_finished = false;
};

// ---- SectionedTaskRow -------------------------------------------------------------------------------------

SectionedTaskRow::SectionedTaskRow(ProviderContainer& container, SectionedTaskRowHost host, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_host(std::move(host))
    , m_body(new SectionedRowBody)
    , m_hover(new AnimationController(this, 150ms))
    , m_strike(new AnimationController(this, 120ms))
    , m_flash(new AnimationController(this, 300ms))
    , m_collapse(new AnimationController(this, kCollapseDuration))
    , m_longPress(new QTimer(this))
    , m_selectionPress(new QTimer(this)) {
    setObjectName(QStringLiteral("sectionedTaskRow"));
    setAttribute(Qt::WA_NoSystemBackground);
    m_keys = new KeyboardRow(m_body, KeyboardRow::Callbacks{}, this);
    m_keys->setFocusRadius(8);
    setAccessibleRole(m_keys, QAccessible::Button);
    m_keys->setAccessibleDescription(QStringLiteral("Enter opens, Space completes, menu key moves to a section"));
    m_checkbox = new TaskCompletionCheckbox();
    m_burst = new BurstOverlay(m_checkbox, accentColor, m_body);
    m_title = new HighlightedText(m_body);
    m_title->setMaxLines(kSectionedTitleLines);
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_strikeLayer = new SectionedRowStrike(this, m_body);
    m_description = new HighlightedText(m_body);
    m_description->setMaxLines(2);
    m_description->setAttribute(Qt::WA_TransparentForMouseEvents);
    TextStyle preview = TextStyle::make(12, 400);
    m_description->setTextStyle(preview);
    m_chipRow = new QWidget(m_body);
    m_chipRow->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_deadline = new InlineChip(m_chipRow);
    m_due = new InlineChip(m_chipRow);
    m_recurring = new InlineChip(m_chipRow);
    m_duration = new InlineChip(m_chipRow);
    m_body->installEventFilter(this);

    m_longPress->setSingleShot(true);
    m_longPress->setInterval(int(kLongPress.count()));
    connect(m_longPress, &QTimer::timeout, this, [this] {
        m_longPressed = true;
        selectionFeedback();
        startDrag(m_lastPointer);
    });
    m_selectionPress->setSingleShot(true);
    m_selectionPress->setInterval(int(kSelectionPress.count()));
    connect(m_selectionPress, &QTimer::timeout, this, [this] { onSelectionPress(); });
    connect(m_hover, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_flash, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_strike, &AnimationController::valueChanged, m_strikeLayer, qOverload<>(&QWidget::update));
    connect(m_collapse, &AnimationController::valueChanged, this, [this](double value) {
        // Anchored at the top: the collapse cuts the card off from below while it fades.
        const double fade = 1.0 - Curves::easeOut()(std::min(1.0, value / 0.7));
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
        if (fade >= 1.0) {
            if (effect)
                setGraphicsEffect(nullptr);
        } else {
            if (!effect) {
                effect = new QGraphicsOpacityEffect(this);
                setGraphicsEffect(effect);
            }
            effect->setOpacity(std::clamp(fade, 0.0, 1.0));
        }
        heightChanged();
    });
    connect(m_collapse, &AnimationController::statusChanged, this, [this](AnimationStatus status) {
        if (status == AnimationStatus::Completed && m_collapseDone)
            std::exchange(m_collapseDone, {})();
    });

    m_completingIds =
        watch(container, completingTaskIdsProvider, this, [this](const QSet<QString>&) { onCompletingChanged(); });
    m_today = watch(container, todayAnchorProvider, this, [this](const Date&) {
        if (!m_bound)
            return;
        applyChips();
        applyLabels();
    });
}

SectionedTaskRow::~SectionedTaskRow() {
    // A flow waiting on the collapse carries on without the card.
    m_collapseDone = {};
}

bool SectionedTaskRow::completing() const {
    return m_bound && m_completing;
}

void SectionedTaskRow::bind(const Task& task, SectionedTaskRowOptions options) {
    const bool sameTask = m_bound && m_task.id() == task.id();
    const bool descriptionChanged = !sameTask || m_task.description() != task.description();
    m_task = task;
    m_options = std::move(options);
    m_bound = true;
    if (descriptionChanged)
        // The description is markdown: the row shows its text, not its escapes and marks.
        m_descriptionPreview = collapseWhitespace(
            task.description() ? std::optional<QString>(plainDescriptionPreview(*task.description())) : std::nullopt);
    if (!sameTask) {
        resetFeedback();
        // A recycled card stops standing in for a drag of its old task; that drag still ends on its own.
        m_dragging = false;
        m_keys->show();
        m_completing = m_container.read(completingTaskIdsProvider).contains(task.id());
        if (m_completing)
            m_strike->setValue(1.0);
    }
    const std::optional<QColor> priority = taskPriorityColor(task.priority());
    m_checkbox->bind(task.completedAt().has_value() || m_completing, priority, [this] { complete(); });
    m_burst->setColor(priority.value_or(accentColor));
    m_keys->setCallbacks(KeyboardRow::Callbacks{
        .onOpen = [this] { open(); },
        .onToggle = [this] { complete(); },
        .onDelete = {},
        .onContextMenu = [this](QPoint at) { showSectionMenu(at); },
    });
    applyTitle();
    applyChips();
    applyLabels();
    place();
    update();
    const int full = fullHeight(width() > 0 ? width() : 360);
    if (full != m_measuredHeight) {
        m_measuredHeight = full;
        heightChanged();
    }
}

void SectionedTaskRow::applyTitle() {
    TextStyle style = sectionedTitleStyle();
    // Without a colour the title takes the theme's primary text colour as it paints.
    if (completing())
        style.color = AppColors::of(this).textSecondary;
    m_title->setTextStyle(style);
    TextStyle marked = style.withWeight(700);
    marked.color = accentColor;
    m_title->setHighlightStyle(marked);
    m_title->setText(m_task.title());
    const bool highlight =
        !m_options.highlightQuery.trimmed().isEmpty() && matchesQuery(m_task.title(), m_options.highlightQuery);
    m_title->setQuery(highlight ? m_options.highlightQuery : QString());
    TextStyle preview = m_description->textStyle();
    preview.color = AppColors::of(this).textTertiary;
    m_description->setTextStyle(preview);
    m_description->setText(m_descriptionPreview.value_or(QString()));
    m_description->setVisible(m_descriptionPreview.has_value());
    m_strikeLayer->raise();
    m_strikeLayer->update();
}

void SectionedTaskRow::applyChips() {
    const TimezoneService& zone = *m_container.read(timezoneServiceProvider);
    const Date today = m_container.read(todayAnchorProvider);
    const DayLabelContext context{m_container.read(taskClockProvider), &zone};
    const ChipColor secondary = ChipColor::palette(&AppColors::textSecondary);
    const ChipColor tertiary = ChipColor::palette(&AppColors::textTertiary);
    const ChipColor raised = ChipColor::palette(&AppColors::surfaceRaised);

    InlineChip::Look deadline;
    if (m_task.deadline()) {
        const DeadlineUrgency urgency = deadlineUrgency(m_task, today);
        const bool urgent = urgency == DeadlineUrgency::past || urgency == DeadlineUrgency::approaching;
        deadline.glyph = urgent ? kSectionedUrgentDeadlineGlyph : kSectionedDeadlineGlyph;
        deadline.iconSize = 10;
        deadline.iconGap = 2;
        deadline.text = formatRelativeDate(m_task.deadline(), context);
        deadline.style = TextStyle::make(10, 500);
        deadline.radius = 4;
        deadline.padding = QMarginsF(6, 2, 6, 2);
        deadline.trailing = 6;
        if (urgency == DeadlineUrgency::past) {
            deadline.textColor = ChipColor(Qt::white);
            deadline.iconColor = ChipColor(Qt::white);
            deadline.fill = ChipColor(warningRed);
        } else if (urgency == DeadlineUrgency::approaching) {
            deadline.textColor = ChipColor(kSectionedApproaching);
            deadline.iconColor = ChipColor(kSectionedApproaching);
            deadline.fill = ChipColor(kSectionedApproaching, 0.12);
        } else {
            deadline.textColor = secondary;
            deadline.iconColor = secondary;
            deadline.fill = raised;
        }
    }
    m_deadline->setLook(deadline);
    m_deadline->setVisible(m_task.deadline().has_value());

    InlineChip::Look due;
    if (m_task.dueDate()) {
        due.text = sectionedDueDayLabel(m_task, today, zone);
        due.style = TextStyle::make(10, 500);
        due.radius = 4;
        due.padding = QMarginsF(6, 2, 6, 2);
        if (isOverdue(m_task, today, zone)) {
            due.textColor = ChipColor(warningRed);
            due.fill = ChipColor(warningRed, 0.12);
        } else if (isDueToday(m_task, today, zone)) {
            due.textColor = ChipColor(accentColor);
            due.fill = ChipColor(accentColor, 0.12);
        } else {
            due.textColor = secondary;
            due.fill = raised;
        }
    }
    m_due->setLook(due);
    m_due->setVisible(m_task.dueDate().has_value());

    InlineChip::Look recurring;
    recurring.glyph = kSectionedRepeatGlyph;
    recurring.iconSize = 13;
    recurring.iconColor = tertiary;
    m_recurring->setLook(recurring);
    m_recurring->setVisible(m_task.isRecurring());

    const qint64 minutes = m_task.durationMinutes().value_or(0);
    InlineChip::Look duration;
    if (minutes > 0) {
        duration.glyph = kSectionedDurationGlyph;
        duration.iconSize = 13;
        duration.iconGap = 2;
        duration.iconColor = tertiary;
        duration.text = taskDurationText(minutes);
        duration.style = TextStyle::make(11, 500);
        duration.textColor = tertiary;
    }
    m_duration->setLook(duration);
    m_duration->setVisible(minutes > 0);
    m_chipRow->setVisible(!shownChips().isEmpty());
}

void SectionedTaskRow::applyLabels() {
    const QString due = m_task.dueDate() ? sectionedDueDayLabel(m_task, m_container.read(todayAnchorProvider),
                                                                *m_container.read(timezoneServiceProvider))
                                         : QString();
    m_keys->setAccessibleName(sectionedTaskRowLabel(m_task, due));
    setAccessibleChecked(m_keys, m_task.completedAt().has_value());
    setAccessibleName(m_keys->accessibleName());
}

QList<InlineChip*> SectionedTaskRow::shownChips() const {
    QList<InlineChip*> out;
    for (InlineChip* chip : {m_deadline, m_due, m_recurring, m_duration})
        if (!chip->isHidden())
            out << chip;
    return out;
}

QRect SectionedTaskRow::cardRect() const {
    return QRect(0, 0, width(), std::max(0, fullHeight(width()) - kCardGap));
}

int SectionedTaskRow::fullHeight(int width) const {
    if (m_dragging)
        return kSectionedPlaceholderHeight + kCardGap;
    const int textWidth = std::max(1, width - kSectionedTextLeft - kSectionedPadRight);
    int text = std::max(m_title->heightForWidth(textWidth), int(std::ceil(sectionedTitleStyle().lineHeight())));
    if (m_descriptionPreview)
        text += 3 + m_description->heightForWidth(textWidth);
    const QList<InlineChip*> chips = shownChips();
    if (!chips.isEmpty()) {
        int chipHeight = 0;
        for (InlineChip* chip : chips)
            chipHeight = std::max(chipHeight, chip->sizeHint().height());
        text += 6 + chipHeight;
    }
    const int content = std::max(1 + 20, text);
    return kSectionedPadY + content + kSectionedPadY + kCardGap;
}

void SectionedTaskRow::place() {
    const QRect card = cardRect();
    m_keys->setGeometry(card);
    m_body->setGeometry(QRect(QPoint(0, 0), card.size()));
    const int textWidth = std::max(1, card.width() - kSectionedTextLeft - kSectionedPadRight);
    // The 20 px drawing sits 1 px below the content's top, centred in its 44 px target.
    const QPoint checkCentre(kSectionedPadLeft + kSectionedCheckBox / 2, kSectionedPadY + 1 + 10);
    m_burst->setGeometry(QRect(checkCentre - QPoint(22, 22), QSize(44, 44)));
    int y = kSectionedPadY;
    const int titleHeight =
        std::max(m_title->heightForWidth(textWidth), int(std::ceil(sectionedTitleStyle().lineHeight())));
    m_title->setGeometry(kSectionedTextLeft, y, textWidth, titleHeight);
    m_strikeLayer->setGeometry(m_title->geometry());
    y += titleHeight;
    if (m_descriptionPreview) {
        y += 3;
        const int h = m_description->heightForWidth(textWidth);
        m_description->setGeometry(kSectionedTextLeft, y, textWidth, h);
        y += h;
    }
    const QList<InlineChip*> chips = shownChips();
    if (!chips.isEmpty()) {
        y += 6;
        int chipHeight = 0;
        for (InlineChip* chip : chips)
            chipHeight = std::max(chipHeight, chip->sizeHint().height());
        m_chipRow->setGeometry(kSectionedTextLeft, y, textWidth, chipHeight);
        int x = 0;
        for (InlineChip* chip : chips) {
            // The recurrence mark and the duration keep 6 px before them; the deadline's 6 px after it are its own.
            if (chip == m_recurring || chip == m_duration)
                x += 6;
            const QSize hint = chip->sizeHint();
            const int w = std::min(hint.width(), std::max(0, textWidth - x));
            chip->setGeometry(x, (chipHeight - hint.height()) / 2, w, hint.height());
            x += w;
        }
    }
}

void SectionedTaskRow::heightChanged() {
    updateGeometry();
    remeasureSectionedRowInList(this);
}

QSize SectionedTaskRow::sizeHint() const {
    const int w = width() > 0 ? width() : 360;
    return {w, heightForWidth(w)};
}

int SectionedTaskRow::heightForWidth(int width) const {
    const double shown = 1.0 - sectionedCollapseCurve()(m_collapse->value());
    return int(std::lround(fullHeight(width) * std::clamp(shown, 0.0, 1.0)));
}

double SectionedTaskRow::strikeProgress() const {
    return m_strike->value();
}
double SectionedTaskRow::flashProgress() const {
    return m_flash->value();
}
double SectionedTaskRow::collapseProgress() const {
    return m_collapse->value();
}

QColor SectionedTaskRow::cardColor() const {
    const AppColors& colors = AppColors::of(this);
    QColor fill = m_hovered ? colors.surfaceRaised : colors.surface;
    if (completing()) {
        const double f = m_flash->value();
        const double t = std::clamp(f <= 0.5 ? f * 2 : (1.0 - f) * 2, 0.0, 1.0);
        fill = lerpColor(fill, kSectionedFlashGreen, 0.12 * t);
    }
    switch (m_options.findMark) {
    case FindMark::current:
        fill = lerpColor(fill, accentColor, 0.16);
        break;
    case FindMark::match:
        fill = lerpColor(fill, accentColor, 0.07);
        break;
    case FindMark::none:
        break;
    }
    return fill;
}

void SectionedTaskRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    if (m_dragging) {
        // The card's place while it is dragged.
        const QRectF box = QRectF(0, 0, width(), kSectionedPlaceholderHeight).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(withOpacity(accentColor, 0.3), 1));
        p.setBrush(withOpacity(colors.surface, 0.5));
        p.drawRoundedRect(box, 8, 8);
        return;
    }
    const QRectF card(cardRect());
    // A card at rest is a cached picture shared by the cards of its size; a lifting or flashing one is drawn as it
    // goes.
    const double hover = m_hover->value();
    RoundedBoxCache::paint(p, card,
                           RoundedBoxLook{.radius = 8,
                                          .fill = cardColor(),
                                          .outline = colors.border,
                                          .outlineWidth = 0.5,
                                          .outlineInset = 0.25,
                                          .shadow = sectionedCardShadow(hover).constFirst()},
                           !completing() && (hover == 0 || hover == 1));
}

void SectionedTaskRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

bool SectionedTaskRow::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        // The theme is the one above the card's new place.
        if (m_bound)
            applyTitle();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void SectionedTaskRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void SectionedTaskRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

void SectionedTaskRow::setHovered(bool hovered) {
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    if (hovered)
        m_hover->forward();
    else
        m_hover->reverse();
    update();
}

void SectionedTaskRow::onCompletingChanged() {
    if (!m_bound)
        return;
    const bool now = m_container.read(completingTaskIdsProvider).contains(m_task.id());
    if (now == m_completing)
        return;
    m_completing = now;
    if (!now) {
        // The completion ended and the task is still listed (a recurring task's next occurrence, or a failure
        // that put it back): the card shows it open again instead of staying struck and collapsed.
        resetFeedback();
        heightChanged();
    }
    m_checkbox->setValue(m_task.completedAt().has_value() || now);
    applyTitle();
    update();
}

void SectionedTaskRow::resetFeedback() {
    m_strike->setValue(0.0);
    m_flash->setValue(0.0);
    // A flow waiting on the collapse hears first.
    if (m_collapseDone)
        std::exchange(m_collapseDone, {})();
    m_collapse->setValue(0.0);
}

void SectionedTaskRow::complete() {
    if (!m_bound)
        return;
    // Already completing from this card, or in flight from another view.
    if (m_completing || m_container.read(completingTaskIdsProvider).contains(m_task.id()))
        return;
    if (!m_container.read(completingTaskIdsProvider.notifier()).tryBegin(m_task.id()))
        return;
    // The mark's listeners run on the next turn; the card shows its own completion at once.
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
    update();
    auto* flow = new SectionedRowCompletion(m_container, this, m_task);
    flow->start(reduce);
}

void SectionedTaskRow::collapse(std::function<void()> done) {
    if (!isVisible() || reduceMotionOf(this)) {
        m_collapse->setValue(1.0);
        done();
        return;
    }
    m_collapseDone = std::move(done);
    m_collapse->forward(0.0);
}

void SectionedTaskRow::open() {
    if (!m_bound)
        return;
    if (isDetailPanelDocked(m_container)) {
        DetailPanel::openTask(m_container, m_task.id());
        return;
    }
    if (m_host.navigator)
        m_host.navigator->push(QStringLiteral("/tasks/") + m_task.id());
}

void SectionedTaskRow::showSectionMenu(QPoint globalPosition) {
    if (!m_bound)
        return;
    const QList<Section> sections =
        m_host.projectSections ? m_host.projectSections(m_task.projectId().value_or(QString())) : QList<Section>{};
    const QString id = m_task.id();
    showSectionMenuAt(this, globalPosition, sectionMenuItems(sections, m_options.sectionId),
                      [this, id](const std::optional<QString>& value) {
                          // The card may show another task by now.
                          if (!value || !m_bound || m_task.id() != id)
                              return;
                          onMenuChoice(*value);
                      });
}

void SectionedTaskRow::onMenuChoice(const QString& value) {
    if (value == QLatin1String("complete")) {
        complete();
    } else if (value == QLatin1String("open")) {
        open();
    } else if (value == QLatin1String("move_unsectioned")) {
        moveToSection(std::nullopt);
    } else if (value.startsWith(QLatin1String("move_"))) {
        const QString sectionId = value.mid(5);
        // The task's own section is never offered; a stale menu still moves nothing there.
        if (sectionId != m_options.sectionId)
            moveToSection(sectionId);
    }
}

void SectionedTaskRow::moveToSection(std::optional<QString> sectionId) {
    auto organization = std::static_pointer_cast<TaskOrganizationNotifier>(
        m_container.read(taskOrganizationProvider.notifier()).shared_from_this());
    const Task task = m_task;
    detach(runWithErrorToast(this,
                             [organization, task, sectionId]() -> QCoro::Task<> {
                                 return TaskItemActions::discard(organization->moveTaskToSection(task, sectionId));
                             }),
           QStringLiteral("[SectionedTaskRow]"));
}

QPixmap SectionedTaskRow::dragCard(const Task& task, QWidget* context, double lift) {
    const AppColors& colors = AppColors::of(context);
    const TextStyle titleStyle = sectionedTitleStyle();
    const int cardHeight = 10 + std::max(20, int(std::ceil(titleStyle.lineHeight()))) + 10;
    const int m = kSectionedDragMargin;
    const qreal dpr = context ? context->devicePixelRatioF() : 1.0;
    QPixmap image(QSize(kDragCardWidth + 2 * m, cardHeight + 2 * m) * dpr);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card(m, m, kDragCardWidth, cardHeight);
    ShadowPainter::paint(p, card, 8, sectionedDragShadow(std::clamp(lift, 0.0, 1.0)));
    p.setPen(QPen(accentColor, 1.5));
    p.setBrush(colors.surface);
    p.drawRoundedRect(card.adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
    const QRectF bar(card.left() + 12, card.center().y() - 10, 3, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(taskPriorityColor(task.priority()).value_or(Qt::transparent));
    p.drawRect(bar);
    const QRectF text(bar.right() + 8, card.top() + 10, card.right() - 12 - bar.right() - 8, cardHeight - 20);
    paintOneLine(p, text, titleStyle, task.title(), colors.textPrimary);
    return image;
}

void SectionedTaskRow::startDrag(QPoint globalPosition) {
    if (!m_bound || m_dragging || m_task.id().isEmpty())
        return;
    const Task dragged = m_task;
    const QPixmap image = dragCard(dragged, this, 0.0);
    DragSession* session = DragController::of(this)->start(this, DragPayload::of(dragged), image, globalPosition);
    if (session->hasEnded())
        return;
    m_session = session;
    selectionFeedback();
    auto* lift = new AnimationController(session, 200ms);
    QPointer<QWidget> context = this;
    connect(lift, &AnimationController::valueChanged, session, [session, dragged, context](double t) {
        if (context)
            session->setImage(dragCard(dragged, context, t));
    });
    lift->forward();
    if (m_host.onDragStarted)
        m_host.onDragStarted(dragged, m_options.sectionId);
    // The container, not the card, hears the end: a card recycled or gone meanwhile must not leave the board's
    // drag state set.
    if (auto ended = m_host.onDragEnded)
        connect(session, &DragSession::ended, &m_container, [ended] { ended(); });
    connect(session, &DragSession::ended, this, [this] { endDrag(); });
    m_dragging = true;
    m_keys->hide();
    setHovered(false);
    heightChanged();
    update();
}

void SectionedTaskRow::onSelectionPress() {
    // The drag session holds the pointer from the lift on, so only it knows whether the pointer stayed still.
    if (!m_bound || !m_options.onLongPress)
        return;
    if (m_session) {
        const std::optional<QPoint> at = m_session->lastPointerPosition();
        if (m_session->hasEnded() ||
            (at && (*at - m_pressGlobal).manhattanLength() >= QApplication::startDragDistance()))
            return;
        m_session->cancel();
    } else if (m_moved || !m_pressed || m_longPressed) {
        // Moved, released, or a drag that already ended.
        return;
    }
    m_pressed = false;
    const std::function<void()> start = m_options.onLongPress;
    start();
}

void SectionedTaskRow::endDrag() {
    m_session = nullptr;
    m_selectionPress->stop();
    if (!m_dragging)
        return;
    m_dragging = false;
    m_keys->show();
    place();
    heightChanged();
    update();
}

bool SectionedTaskRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_body || !m_bound)
        return false;
    switch (event->type()) {
    case QEvent::LayoutRequest: {
        // A part changed its size (a chip's text, the title's font): lay out again, and only a real change of
        // height makes the list measure the card again.
        place();
        const int full = fullHeight(width());
        if (full != m_measuredHeight) {
            m_measuredHeight = full;
            heightChanged();
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        m_pressGlobal = e->globalPosition().toPoint();
        m_lastPointer = m_pressGlobal;
        m_moved = false;
        m_longPressed = false;
        m_pressed = e->button() == Qt::LeftButton;
        if (m_pressed) {
            m_longPress->start();
            if (m_options.onLongPress)
                m_selectionPress->start();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        m_lastPointer = e->globalPosition().toPoint();
        // Moving before the press has been held long enough is no drag: the list may scroll instead.
        if (!m_longPressed &&
            (e->globalPosition().toPoint() - m_pressGlobal).manhattanLength() >= QApplication::startDragDistance()) {
            m_moved = true;
            m_longPress->stop();
            m_selectionPress->stop();
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        m_longPress->stop();
        m_selectionPress->stop();
        const bool inside = m_body->rect().contains(e->position().toPoint());
        const bool wasPressed = m_pressed;
        m_pressed = false;
        if (m_moved || m_longPressed || !inside)
            break;
        if (e->button() == Qt::RightButton)
            showSectionMenu(e->globalPosition().toPoint());
        else if (e->button() == Qt::LeftButton && wasPressed)
            open();
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace korvella
