#include "features/task_detail/task_subtasks.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/tags/tag_view_parts.h"
#include "features/tasks/completion_checkbox.h"
#include "features/tasks/task_lists.h"
#include "features/tasks/task_lookups.h"
#include "features/tasks/task_mutations.h"
#include "features/tasks/task_organization.h"
#include "features/tasks/task_row.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/animation/curves.h"
#include "shared/components/drag/drag_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/rows/swipe_action_row.h"
#include "shared/components/shadow/shadow_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/motion_settings.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace korvella {

using namespace std::chrono_literals;

namespace {

constexpr char32_t kChecklistGlyph = 0xEF46;
constexpr char32_t kTaskSubtasksAddGlyph = 0xE047;
constexpr char32_t kCircleGlyph = 0xE504;
constexpr char32_t kExpandGlyph = 0xE246;
constexpr char32_t kCollapsedGlyph = 0xE15F;
const QColor kCoral{0xE2, 0x72, 0x5B};
const QColor kAllDoneFill{0x7A, 0x85, 0x60};
const QColor kProgressFill{0x3E, 0x57, 0x66};
const QString kSource = QStringLiteral("[Subtasks]");

QColor withAlpha(QColor colour, double factor) {
    colour.setAlphaF(float(colour.alphaF() * factor));
    return colour;
}

std::shared_ptr<TaskMutations> taskSubtasksMutationsOf(ProviderContainer& container) {
    return std::static_pointer_cast<TaskMutations>(container.read(taskMutationsProvider.notifier()).shared_from_this());
}

std::shared_ptr<TaskOrganizationNotifier> organizationOf(ProviderContainer& container) {
    return std::static_pointer_cast<TaskOrganizationNotifier>(
        container.read(taskOrganizationProvider.notifier()).shared_from_this());
}

QCoro::Task<> runSubtaskCreate(QPointer<QLineEdit> input, std::shared_ptr<TaskMutations> mutations,
                               CreateTaskRequest request, std::function<void()> reopen) {
    const QString typed = request.title();
    std::exception_ptr failure;
    try {
        auto creating = mutations->createTask(std::move(request));
        co_await creating;
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (input && input->isVisible())
            input->setFocus(Qt::OtherFocusReason);
        co_return;
    }
    if (!input) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            logError(kSource, QStringLiteral("Subtask create failed"), error);
        }
        co_return;
    }
    // The text is the user's: it comes back unless they have started the next one.
    if (input->text().trimmed().isEmpty()) {
        input->setText(typed);
        if (reopen)
            reopen();
    }
    showMutationErrorToast(input, failure);
}

// One subtask write of a view, its failure shown while the view lives.
template <class F> void runShown(QWidget* view, F action) {
    detach(runWithErrorToast(view, std::move(action)), kSource);
}

// A painted icon followed by a label; a tap runs `onTap`. Colours are read when painting.
class IconLabelButton : public QWidget {
public:
    IconLabelButton(char32_t glyph, qreal iconSize, QString text, TextStyle style, std::function<QColor()> colour,
                    std::function<void()> onTap, QWidget* parent)
        : QWidget(parent)
        , m_glyph(glyph)
        , m_iconSize(iconSize)
        , m_text(std::move(text))
        , m_style(std::move(style))
        , m_colour(std::move(colour))
        , m_onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(m_text);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }

    void setText(const QString& text) {
        m_text = text;
        setAccessibleName(text);
        updateGeometry();
        update();
    }
    void setGlyph(char32_t glyph) {
        m_glyph = glyph;
        update();
    }
    void setRotation(double turns) {
        m_turns = turns;
        update();
    }
    const QString& text() const { return m_text; }

    QSize sizeHint() const override {
        const QFontMetrics fm(m_style.font());
        const int h = std::max(int(std::ceil(m_iconSize)), fm.height()) + 8;
        return {int(std::ceil(m_iconSize)) + kGap + fm.horizontalAdvance(m_text) + 2, h};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = m_colour();
        const QRectF icon(0, (height() - m_iconSize) / 2.0, m_iconSize, m_iconSize);
        p.save();
        p.translate(icon.center());
        p.rotate(m_turns * 360.0);
        p.translate(-icon.center());
        IconPainter::paint(p, icon, m_glyph, m_iconSize, colour);
        p.restore();
        p.setFont(m_style.font());
        p.setPen(colour);
        const QRect text = rect().adjusted(int(std::ceil(m_iconSize)) + kGap, 0, 0, 0);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(p.font()).elidedText(m_text, Qt::ElideRight, text.width()));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
            m_onTap) {
            m_onTap();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    static constexpr int kGap = 4;
    char32_t m_glyph;
    qreal m_iconSize;
    QString m_text;
    TextStyle m_style;
    std::function<QColor()> m_colour;
    std::function<void()> m_onTap;
    double m_turns = 0;
};

// A glyph alone, in a colour read when painting.
class GlyphView : public QWidget {
public:
    GlyphView(char32_t glyph, qreal size, std::function<QColor()> colour, QWidget* parent)
        : QWidget(parent)
        , m_glyph(glyph)
        , m_size(size)
        , m_colour(std::move(colour)) {
        setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        IconPainter::paint(p, QRectF(rect()), m_glyph, m_size, m_colour());
    }

private:
    char32_t m_glyph;
    qreal m_size;
    std::function<QColor()> m_colour;
};

// A bare one-line input in the theme's text colours.
QLineEdit* bareInput(const QString& hint, TextStyle style, QWidget* parent) {
    auto* input = new QLineEdit(parent);
    input->setFrame(false);
    input->setPlaceholderText(hint);
    input->setFont(style.font());
    input->setAttribute(Qt::WA_MacShowFocusRect, false);
    input->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    applyInputPalette(input);
    return input;
}

// Whether a press at `globalPos` falls outside `widget`.
bool pressedOutside(QEvent* event, const QWidget* widget) {
    if (event->type() != QEvent::MouseButtonPress || !widget->isVisible())
        return false;
    const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
    return !QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()).contains(at);
}

// Elevation 4: the shadow under a subtask while it is dragged.
QList<BoxShadow> elevation4() {
    return {{QColor(0, 0, 0, 51), QPointF(0, 2), 4, -1},
            {QColor(0, 0, 0, 36), QPointF(0, 4), 5, 0},
            {QColor(0, 0, 0, 31), QPointF(0, 1), 10, 0}};
}

// What a subtask drag carries: only the list of its parent takes it.
struct SubtaskDrag {
    QString parentId;
    QString taskId;
    int index = 0;
};

} // namespace

// ---- creation ---------------------------------------------------------------------------------------------

CreateTaskRequest subtaskCreateRequest(const QString& title, const QString& parentId, std::optional<QString> areaId,
                                       std::optional<QString> projectId) {
    CreateTaskRequest::Fields f;
    f.title = title;
    f.hasDueTime = false;
    f.priority = TaskPriority::none;
    f.reminderOffsets = {};
    f.parentId = parentId;
    f.areaId = std::move(areaId);
    f.projectId = std::move(projectId);
    return CreateTaskRequest(std::move(f));
}

bool subtasksJustAllDone(std::optional<std::pair<qint64, qint64>> before, std::pair<qint64, qint64> now) {
    const bool wasDone = before && before->second >= 1 && before->first == before->second;
    const bool isDone = now.second > 0 && now.first == now.second;
    return isDone && !wasDone;
}

namespace {
void createFrom(QLineEdit* input, ProviderContainer& container, CreateTaskRequest request,
                std::function<void()> reopen) {
    input->clear();
    detach(runSubtaskCreate(QPointer<QLineEdit>(input), taskSubtasksMutationsOf(container), std::move(request),
                            std::move(reopen)),
           kSource);
}
} // namespace

void createSubtaskFrom(QLineEdit* input, ProviderContainer& container, CreateTaskRequest request) {
    createFrom(input, container, std::move(request), {});
}

// ---- SubtaskProgressBar -----------------------------------------------------------------------------------

SubtaskProgressBar::SubtaskProgressBar(QWidget* parent)
    : QWidget(parent)
    , m_tween(new AnimationController(this, 200ms, std::nullopt, 1.0)) {
    setObjectName(QStringLiteral("subtaskProgressBar"));
    setFixedHeight(3);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_tween, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
}

void SubtaskProgressBar::setValue(double value, bool animate) {
    value = std::clamp(value, 0.0, 1.0);
    if (!animate || reduceMotionOf(this)) {
        m_from = m_to = value;
        m_tween->setValue(1.0);
        update();
        return;
    }
    m_from = shown();
    m_to = value;
    m_tween->forward(0.0);
}

double SubtaskProgressBar::shown() const {
    static const Curve curve = Curves::easeOut();
    return m_from + (m_to - m_from) * curve(m_tween->value());
}

QRectF SubtaskProgressBar::fillRect() const {
    const double w = width() * shown();
    return {(width() - w) / 2.0, 0, w, double(height())};
}

void SubtaskProgressBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double radius = height() / 2.0;
    p.setBrush(withAlpha(AppColors::of(this).textPrimary, 0.08));
    p.drawRoundedRect(QRectF(rect()), radius, radius);
    const QRectF fill = fillRect();
    if (fill.width() > 0) {
        p.setBrush(kCoral);
        p.drawRoundedRect(fill, radius, radius);
    }
}

// ---- TaskSubtaskRow ---------------------------------------------------------------------------------------

namespace {
constexpr int kCheckSize = 24;
constexpr int kRowGap = 4;
constexpr int kRowPadding = 4;
const TextStyle& subtaskTitleStyle() {
    static const TextStyle style = TextStyle::make(14, 400, 0, 1.3);
    return style;
}
} // namespace

TaskSubtaskRow::TaskSubtaskRow(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_checkbox(new CircleCheckbox(
          false, [this](bool) { toggle(); }, 18, 1.5, this)) {
    m_checkbox->setFixedSize(kCheckSize, kCheckSize);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void TaskSubtaskRow::setTask(const Task& task) {
    m_task = task;
    setObjectName(task.id());
    setAccessibleName(task.title());
    const bool done = task.completedAt().has_value();
    m_checkbox->setValue(done);
    updateGeometry();
    update();
}

void TaskSubtaskRow::toggle() {
    auto mutations = taskSubtasksMutationsOf(m_container);
    const QString id = m_task.id();
    if (m_task.completedAt())
        runShown(this, [mutations, id] { return mutations->uncompleteTask(id); });
    else
        runShown(this, [mutations, id] { return mutations->completeTask(id); });
}

QStringList TaskSubtaskRow::titleLines(int width) const {
    const QFont font = subtaskTitleStyle().font();
    const QFontMetrics fm(font);
    QStringList lines;
    if (width <= 0)
        return lines;
    QTextLayout layout(m_task.title(), font);
    layout.beginLayout();
    for (int n = 0; n < 2; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        lines << m_task.title().mid(line.textStart(), line.textLength()).trimmed();
        if (n == 1 && line.textStart() + line.textLength() < m_task.title().size())
            lines.last() = fm.elidedText(m_task.title().mid(line.textStart()), Qt::ElideRight, width);
    }
    layout.endLayout();
    return lines;
}

QRect TaskSubtaskRow::titleRect() const {
    const int x = kCheckSize + kRowGap;
    return {x, kRowPadding, std::max(0, width() - x), std::max(0, height() - 2 * kRowPadding)};
}

int TaskSubtaskRow::heightForWidth(int width) const {
    const int lines = std::max<int>(1, int(titleLines(width - kCheckSize - kRowGap).size()));
    const int text = int(std::ceil(lines * subtaskTitleStyle().lineHeight()));
    return std::max(kCheckSize, text) + 2 * kRowPadding;
}

QSize TaskSubtaskRow::sizeHint() const {
    return {240, heightForWidth(width() > 0 ? width() : 240)};
}

void TaskSubtaskRow::resizeEvent(QResizeEvent*) {
    const int lineHeight = int(std::ceil(subtaskTitleStyle().lineHeight()));
    m_checkbox->move(0, kRowPadding + std::max(0, (lineHeight - kCheckSize) / 2));
}

void TaskSubtaskRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const bool done = m_task.completedAt().has_value();
    QFont font = subtaskTitleStyle().font();
    font.setStrikeOut(done);
    p.setFont(font);
    p.setPen(done ? colors.textTertiary : colors.textPrimary);
    const QRect box = titleRect();
    const double lineHeight = subtaskTitleStyle().lineHeight();
    const QStringList lines = titleLines(box.width());
    for (int i = 0; i < lines.size(); ++i)
        p.drawText(QRectF(box.left(), box.top() + i * lineHeight, box.width(), lineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, lines.at(i));
}

// ---- CompletedSubtasksGroup -------------------------------------------------------------------------------

CompletedSubtasksGroup::CompletedSubtasksGroup(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_open(new AnimationController(this, 200ms))
    , m_turn(new AnimationController(this, 150ms)) {
    setObjectName(QStringLiteral("completedSubtasksGroup"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new IconLabelButton(
        kExpandGlyph, 14, QString(), TextStyle::make(11, 400), [this] { return AppColors::of(this).textTertiary; },
        [this] { toggle(); }, this);
    header->setObjectName(QStringLiteral("completedSubtasksHeader"));
    m_header = header;
    column->addWidget(m_header, 0, Qt::AlignLeft);
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("completedSubtasksBody"));
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(0);
    m_body->setFixedHeight(0);
    column->addWidget(m_body);
    connect(m_open, &AnimationController::valueChanged, this, [this] { applyHeight(); });
    connect(m_turn, &AnimationController::valueChanged, this, [this, header] {
        static const Curve curve = Curves::easeInOut();
        header->setRotation(0.5 * curve(m_turn->value()));
    });
}

void CompletedSubtasksGroup::setTasks(const QList<Task>& tasks) {
    m_count = int(tasks.size());
    static_cast<IconLabelButton*>(m_header)->setText(QString::number(m_count) + QStringLiteral(" completed"));
    QHash<QString, TaskSubtaskRow*> kept;
    for (const Task& t : tasks) {
        TaskSubtaskRow* row = m_rows.take(t.id());
        if (!row)
            row = new TaskSubtaskRow(m_container, m_body);
        row->setTask(t);
        m_bodyLayout->removeWidget(row);
        m_bodyLayout->addWidget(row);
        row->show();
        kept.insert(t.id(), row);
    }
    for (TaskSubtaskRow* gone : std::as_const(m_rows))
        gone->deleteLater();
    m_rows = std::move(kept);
    applyHeight();
}

void CompletedSubtasksGroup::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyHeight();
}

void CompletedSubtasksGroup::toggle() {
    m_expanded = !m_expanded;
    if (reduceMotionOf(this)) {
        m_open->setValue(m_expanded ? 1.0 : 0.0);
        m_turn->setValue(m_expanded ? 1.0 : 0.0);
    } else if (m_expanded) {
        m_open->forward();
        m_turn->forward();
    } else {
        m_open->reverse();
        m_turn->reverse();
    }
    applyHeight();
}

void CompletedSubtasksGroup::applyHeight() {
    static const Curve curve = Curves::easeInOut();
    // Measured from the rows themselves: a row not shown yet counts as empty to the layout.
    const int width = m_body->width() > 0 ? m_body->width() : this->width();
    int natural = 0;
    for (const TaskSubtaskRow* row : std::as_const(m_rows))
        natural += row->heightForWidth(width);
    m_body->setFixedHeight(int(std::lround(natural * curve(m_open->value()))));
}

// The detail page's quiet texts ("Add subtask", "n completed") and the new subtask's ring, over the section's
// colour: at half strength they fell under 3:1 on the light page.
constexpr double kDetailSubtaskQuietAlpha = 0.85;
constexpr double kDetailSubtaskRingAlpha = 0.6;

// ---- SubtasksSection --------------------------------------------------------------------------------------

namespace {
// The panel header: the checklist icon, "Subtasks" and the counts on the right.
class SubtasksHeader : public QWidget {
public:
    explicit SubtasksHeader(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(24);
    }
    void setCounts(QString text) {
        m_counts = std::move(text);
        update();
    }
    const QString& counts() const { return m_counts; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        IconPainter::paint(p, QRectF(0, (height() - 16) / 2.0, 16, 16), kChecklistGlyph, 16, colors.textSecondary);
        p.setFont(TextStyle::make(12, 600).font());
        p.setPen(colors.textSecondary);
        p.drawText(rect().adjusted(22, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Subtasks"));
        p.setFont(TextStyle::make(11, 600).font());
        p.setPen(colors.textSecondary);
        p.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, m_counts);
    }

private:
    QString m_counts;
};
} // namespace

SubtasksSection::SubtasksSection(ProviderContainer& container, QString parentId, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_parentId(std::move(parentId)) {
    setObjectName(QStringLiteral("subtasksSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new TagDivider(this));
    auto* header = new SubtasksHeader(this);
    m_counts = header;
    column->addWidget(header);
    m_bar = new SubtaskProgressBar(this);
    column->addWidget(m_bar);
    m_openRows = new QWidget(this);
    m_openLayout = new QVBoxLayout(m_openRows);
    m_openLayout->setContentsMargins(0, 0, 0, 0);
    m_openLayout->setSpacing(0);
    column->addWidget(m_openRows);
    m_completed = new CompletedSubtasksGroup(container, this);
    column->addWidget(m_completed);

    m_has = watch(container, hasSubtasksProvider(m_parentId), this, [this](bool has) { setVisible(has); });
    m_open = watch(container, subtasksForProvider(m_parentId), this, [this](const QList<Task>&) { rebuild(); });
    m_done = watch(container, completedSubtasksForProvider(m_parentId), this, [this](const QList<Task>& done) {
        m_completed->setTasks(done);
        m_completed->setVisible(!done.isEmpty());
    });
    m_progressWatch = watch(container, subtaskProgressProvider(m_parentId), this,
                            [this, header](const std::pair<qint64, qint64>& progress) {
                                m_progress = progress;
                                header->setCounts(countsText());
                                const double value =
                                    progress.second > 0 ? double(progress.first) / double(progress.second) : 0.0;
                                m_bar->setValue(value, m_shownOnce);
                                m_shownOnce = true;
                            });
}

QString SubtasksSection::countsText() const {
    return QString::number(m_progress.first) + QLatin1Char('/') + QString::number(m_progress.second);
}

void SubtasksSection::rebuild() {
    const QList<Task>& open = m_container.read(subtasksForProvider(m_parentId));
    QHash<QString, TaskSubtaskRow*> kept;
    for (const Task& t : open) {
        TaskSubtaskRow* row = m_rows.take(t.id());
        if (!row)
            row = new TaskSubtaskRow(m_container, m_openRows);
        row->setTask(t);
        m_openLayout->removeWidget(row);
        m_openLayout->addWidget(row);
        row->show();
        kept.insert(t.id(), row);
    }
    for (TaskSubtaskRow* gone : std::as_const(m_rows))
        gone->deleteLater();
    m_rows = std::move(kept);
}

// ---- AddSubtaskField --------------------------------------------------------------------------------------

AddSubtaskField::AddSubtaskField(ProviderContainer& container, QString parentId, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_parentId(std::move(parentId)) {
    setObjectName(QStringLiteral("addSubtaskField"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto muted = [this] { return AppColors::of(this).textSecondary; };
    m_idle = new IconLabelButton(
        kTaskSubtasksAddGlyph, 14, QStringLiteral("Add subtask"), TextStyle::make(12, 400), muted,
        [this] { startEditing(); }, this);
    m_idle->setObjectName(QStringLiteral("addSubtaskButton"));
    column->addWidget(m_idle, 0, Qt::AlignLeft);
    m_editor = new QWidget(this);
    auto* row = new QHBoxLayout(m_editor);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new GlyphView(kTaskSubtasksAddGlyph, 16, muted, m_editor));
    m_input = bareInput(QStringLiteral("Subtask name"), TextStyle::make(14, 400), m_editor);
    m_input->setObjectName(QStringLiteral("addSubtaskInput"));
    row->addWidget(m_input, 1);
    column->addWidget(m_editor);
    m_editor->hide();
    connect(m_input, &QLineEdit::returnPressed, this, [this] { submit(); });
}

AddSubtaskField::~AddSubtaskField() {
    qApp->removeEventFilter(this);
}

void AddSubtaskField::startEditing() {
    setEditing(true);
    m_input->setFocus(Qt::OtherFocusReason);
}

void AddSubtaskField::setEditing(bool editing) {
    if (m_editing == editing)
        return;
    m_editing = editing;
    m_idle->setVisible(!editing);
    m_editor->setVisible(editing);
    // A press anywhere else is seen only while the input is open.
    if (editing)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

void AddSubtaskField::submit() {
    const QString title = m_input->text().trimmed();
    if (title.isEmpty())
        return; // stays open
    QPointer<AddSubtaskField> self = this;
    createFrom(m_input, m_container, subtaskCreateRequest(title, m_parentId), [self] {
        if (self)
            self->setEditing(true);
    });
}

bool AddSubtaskField::eventFilter(QObject* watched, QEvent* event) {
    if (m_editing && pressedOutside(event, m_input) && m_input->text().trimmed().isEmpty())
        setEditing(false);
    return QWidget::eventFilter(watched, event);
}

// ---- DetailSubtasksSection --------------------------------------------------------------------------------

// "Subtasks", the counts and the bar, in the section's colour; the bar is drawn through the pulse.
class DetailSubtasksSection::Header : public QWidget {
public:
    explicit Header(DetailSubtasksSection* section)
        : QWidget(section)
        , m_section(section) {
        setFixedHeight(24);
    }
    void setProgress(std::pair<qint64, qint64> progress) {
        m_progress = progress;
        update();
    }
    // Where the bar is drawn at rest, in the header's coordinates (empty while there are no subtasks).
    QRectF barRect() const {
        if (m_progress.second <= 0)
            return {};
        const double x = labelWidth() + 8 + QFontMetricsF(countsFont()).horizontalAdvance(countsText()) + 8;
        return {x, (height() - 3) / 2.0, std::max(0.0, width() - x), 3.0};
    }
    QString countsText() const { return QString::number(m_progress.first) + "/" + QString::number(m_progress.second); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = m_section->m_colour;
        p.setFont(labelFont());
        p.setPen(colour);
        p.drawText(QRectF(0, 0, labelWidth() + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Subtasks"));
        if (m_progress.second <= 0)
            return;
        p.setFont(countsFont());
        p.setPen(withAlpha(colour, 0.7));
        p.drawText(QRectF(labelWidth() + 8, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, countsText());
        const QRectF bar = barRect();
        const double scale = m_section->pulseScale();
        p.translate(bar.center());
        p.scale(scale, scale);
        p.translate(-bar.center());
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(AppColors::of(this).textPrimary, 0.06));
        p.drawRoundedRect(bar, 2, 2);
        const bool allDone = m_progress.first == m_progress.second;
        const double value = std::clamp(double(m_progress.first) / double(m_progress.second), 0.0, 1.0);
        if (value > 0) {
            p.setBrush(allDone ? kAllDoneFill : kProgressFill);
            p.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * value, bar.height()), 2, 2);
        }
    }

private:
    static QFont labelFont() { return TextStyle::make(12, 600, 0.5).font(); }
    static QFont countsFont() { return TextStyle::make(11, 400).font(); }
    double labelWidth() const { return QFontMetricsF(labelFont()).horizontalAdvance(QStringLiteral("Subtasks")); }

    DetailSubtasksSection* m_section;
    std::pair<qint64, qint64> m_progress{0, 0};
};

DetailSubtasksSection::DetailSubtasksSection(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_pulse(new AnimationController(this, 450ms)) {
    setObjectName(QStringLiteral("detailSubtasksSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(indent, 0, 0, 0);
    column->setSpacing(4);
    m_header = new Header(this);
    column->addWidget(m_header);
    m_openHost = new QWidget(this);
    m_openLayout = new QVBoxLayout(m_openHost);
    m_openLayout->setContentsMargins(0, 0, 0, 0);
    m_openLayout->setSpacing(0);
    column->addWidget(m_openHost);

    m_addRow = new QWidget(this);
    m_addRow->setObjectName(QStringLiteral("detailAddSubtask"));
    auto* addColumn = new QVBoxLayout(m_addRow);
    addColumn->setContentsMargins(0, 4, 0, 4);
    addColumn->setSpacing(0);
    m_addIdle = new IconLabelButton(
        kTaskSubtasksAddGlyph, 18, QStringLiteral("Add subtask"), TextStyle::make(14, 400),
        [this] { return withAlpha(m_colour, kDetailSubtaskQuietAlpha); }, [this] { startAdding(); }, m_addRow);
    addColumn->addWidget(m_addIdle, 0, Qt::AlignLeft);
    m_addEditor = new QWidget(m_addRow);
    auto* editorRow = new QHBoxLayout(m_addEditor);
    editorRow->setContentsMargins(0, 0, 0, 0);
    editorRow->setSpacing(8);
    editorRow->addWidget(new GlyphView(
        kCircleGlyph, 18, [this] { return withAlpha(m_colour, kDetailSubtaskRingAlpha); }, m_addEditor));
    m_input = bareInput(QStringLiteral("Add subtask\u2026"), TextStyle::make(14, 400), m_addEditor);
    m_input->setObjectName(QStringLiteral("detailAddSubtaskInput"));
    editorRow->addWidget(m_input, 1);
    addColumn->addWidget(m_addEditor);
    m_addEditor->hide();
    column->addWidget(m_addRow);
    connect(m_input, &QLineEdit::returnPressed, this, [this] { submit(); });

    m_completedToggle = new IconLabelButton(
        kCollapsedGlyph, 16, QString(), TextStyle::make(11, 400),
        [this] { return withAlpha(m_colour, kDetailSubtaskQuietAlpha); }, [this] { toggleCompleted(); }, this);
    m_completedToggle->setObjectName(QStringLiteral("detailCompletedSubtasksToggle"));
    m_completedToggle->hide();
    column->addWidget(m_completedToggle, 0, Qt::AlignLeft);
    m_completedHost = new QWidget(this);
    m_completedLayout = new QVBoxLayout(m_completedHost);
    m_completedLayout->setContentsMargins(0, 0, 0, 0);
    m_completedLayout->setSpacing(0);
    m_completedHost->hide();
    column->addWidget(m_completedHost);

    connect(m_pulse, &AnimationController::valueChanged, m_header, qOverload<>(&QWidget::update));
}

DetailSubtasksSection::~DetailSubtasksSection() {
    qApp->removeEventFilter(this);
}

void DetailSubtasksSection::setParentTask(const Task& task, QColor colour) {
    const bool sameParent = task.id() == m_parent.id() && !m_parent.id().isEmpty();
    m_parent = task;
    m_colour = colour;
    update();
    m_header->update();
    if (sameParent)
        return;
    m_lastProgress.reset();
    m_openWatch = watch(m_container, subtasksForProvider(task.id()), this, [this](const QList<Task>& open) {
        m_openTasks = open;
        rebuildOpen();
    });
    m_doneWatch = watch(m_container, completedSubtasksForProvider(task.id()), this, [this](const QList<Task>& done) {
        m_doneTasks = done;
        rebuildCompleted();
    });
    m_progressWatch = watch(m_container, subtaskProgressProvider(task.id()), this,
                            [this](const std::pair<qint64, qint64>& now) { progressChanged(now); });
}

void DetailSubtasksSection::progressChanged(std::pair<qint64, qint64> now) {
    m_header->setProgress(now);
    // The first value is where the screen starts, not a change.
    const std::optional<std::pair<qint64, qint64>> before = std::exchange(m_lastProgress, now);
    if (!before || !subtasksJustAllDone(before, now))
        return;
    selectionFeedback();
    ++m_pulses;
    if (!reduceMotionOf(this))
        m_pulse->forward(0.0);
}

double DetailSubtasksSection::pulseScale() const {
    if (!m_pulse->isAnimating())
        return 1.0;
    static const Curve curve = Curves::easeOut();
    const double t = curve(m_pulse->value());
    return t < 0.4 ? 1.0 + 0.05 * (t / 0.4) : 1.05 - 0.05 * ((t - 0.4) / 0.6);
}

TaskRow* DetailSubtasksSection::rowFor(const Task& task, bool completed) {
    const QString key =
        (completed ? QStringLiteral("completed_subtask_") : QStringLiteral("detail_subtask_")) + task.id();
    QPointer<TaskRow> row = m_rows.value(key);
    if (!row) {
        row = new TaskRow(m_container, this);
        row->setObjectName(key);
        m_rows.insert(key, row);
    }
    TaskRowOptions options;
    options.completedStyle = completed;
    options.navigator = m_navigator;
    row->bind(task, std::move(options));
    return row;
}

void DetailSubtasksSection::rebuildOpen() {
    QList<TaskRow*> rows;
    QSet<QString> keys;
    for (const Task& t : std::as_const(m_openTasks)) {
        rows << rowFor(t, false);
        keys.insert(rows.last()->objectName());
    }
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (it.key().startsWith(QStringLiteral("detail_subtask_")) && !keys.contains(it.key())) {
            if (it.value())
                it.value()->deleteLater();
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    if (rows.size() >= 2) {
        if (!m_reorder) {
            m_reorder = new SubtaskReorderList(this, m_openHost);
            m_openLayout->addWidget(m_reorder);
        }
        m_reorder->setRows(rows);
        return;
    }
    if (m_reorder) {
        m_reorder->setRows({});
        m_reorder->deleteLater();
        m_reorder = nullptr;
    }
    for (TaskRow* row : rows) {
        row->setParent(m_openHost);
        m_openLayout->removeWidget(row);
        m_openLayout->addWidget(row);
        row->setCursor(Qt::ArrowCursor);
        row->show();
    }
}

void DetailSubtasksSection::rebuildCompleted() {
    const int n = int(m_doneTasks.size());
    auto* toggle = static_cast<IconLabelButton*>(m_completedToggle);
    toggle->setText(QString::number(n) + QStringLiteral(" completed"));
    toggle->setGlyph(m_showCompleted ? kExpandGlyph : kCollapsedGlyph);
    toggle->setVisible(n > 0);
    QSet<QString> keys;
    for (const Task& t : std::as_const(m_doneTasks)) {
        TaskRow* row = rowFor(t, true);
        keys.insert(row->objectName());
        row->setParent(m_completedHost);
        m_completedLayout->removeWidget(row);
        m_completedLayout->addWidget(row);
        row->show();
    }
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (it.key().startsWith(QStringLiteral("completed_subtask_")) && !keys.contains(it.key())) {
            if (it.value())
                it.value()->deleteLater();
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    m_completedHost->setVisible(m_showCompleted && n > 0);
}

void DetailSubtasksSection::toggleCompleted() {
    m_showCompleted = !m_showCompleted;
    rebuildCompleted();
}

bool DetailSubtasksSection::reorderable() const {
    return m_reorder != nullptr;
}

QList<TaskRow*> DetailSubtasksSection::openRows() const {
    QList<TaskRow*> rows;
    for (const Task& t : m_openTasks)
        if (TaskRow* row = m_rows.value(QStringLiteral("detail_subtask_") + t.id()))
            rows << row;
    return rows;
}

QList<TaskRow*> DetailSubtasksSection::completedRows() const {
    QList<TaskRow*> rows;
    for (const Task& t : m_doneTasks)
        if (TaskRow* row = m_rows.value(QStringLiteral("completed_subtask_") + t.id()))
            rows << row;
    return rows;
}

void DetailSubtasksSection::reorder(int oldIndex, int newIndex) {
    if (oldIndex < 0 || oldIndex >= m_openTasks.size())
        return;
    selectionFeedback();
    auto organization = organizationOf(m_container);
    runShown(this, [organization, task = m_openTasks.at(oldIndex), newIndex, visible = m_openTasks] {
        return organization->reorderTaskInList(task, newIndex, visible);
    });
}

void DetailSubtasksSection::startAdding() {
    selectionFeedback();
    setAdding(true);
    // The input shows with the next layout; it takes the focus after this frame.
    QTimer::singleShot(0, m_input, [input = m_input] { input->setFocus(Qt::OtherFocusReason); });
}

void DetailSubtasksSection::setAdding(bool adding) {
    if (m_adding == adding)
        return;
    m_adding = adding;
    m_addIdle->setVisible(!adding);
    m_addEditor->setVisible(adding);
    if (adding)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

void DetailSubtasksSection::submit() {
    const QString title = m_input->text().trimmed();
    if (title.isEmpty()) {
        m_input->clear();
        setAdding(false);
        return;
    }
    QPointer<DetailSubtasksSection> self = this;
    createFrom(m_input, m_container,
               subtaskCreateRequest(title, m_parent.id(), m_parent.areaId(), m_parent.projectId()), [self] {
                   if (self)
                       self->setAdding(true);
               });
}

bool DetailSubtasksSection::eventFilter(QObject* watched, QEvent* event) {
    if (m_adding && pressedOutside(event, m_input) && m_input->text().trimmed().isEmpty())
        setAdding(false);
    return QWidget::eventFilter(watched, event);
}

// ---- SubtaskReorderList -----------------------------------------------------------------------------------

SubtaskReorderList::SubtaskReorderList(DetailSubtasksSection* section, QWidget* parent)
    : QWidget(parent)
    , m_section(section)
    , m_layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("subtaskReorderList"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

void SubtaskReorderList::setRows(const QList<TaskRow*>& rows) {
    for (TaskRow* row : std::as_const(m_rows))
        if (row && row->swipeRow())
            row->swipeRow()->removeEventFilter(this);
    m_rows = rows;
    for (TaskRow* row : rows) {
        row->setParent(this);
        m_layout->removeWidget(row);
        m_layout->addWidget(row);
        // The whole row is its handle.
        row->setCursor(Qt::OpenHandCursor);
        row->swipeRow()->installEventFilter(this);
        row->show();
    }
}

int SubtaskReorderList::slotAt(int y) const {
    int slot = 0;
    for (TaskRow* row : m_rows) {
        if (y < row->geometry().center().y())
            return slot;
        ++slot;
    }
    return slot;
}

bool SubtaskReorderList::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            m_press = e->globalPosition().toPoint();
            m_pressed = watched;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!m_press || m_pressed != watched || !(e->buttons() & Qt::LeftButton))
            break;
        const QPoint moved = e->globalPosition().toPoint() - *m_press;
        // A vertical move starts the drag; a horizontal one is the row's swipe.
        if (std::abs(moved.y()) >= QApplication::startDragDistance() && std::abs(moved.y()) > std::abs(moved.x())) {
            const auto at = std::find_if(m_rows.begin(), m_rows.end(),
                                         [watched](TaskRow* row) { return row->swipeRow() == watched; });
            m_press.reset();
            if (at != m_rows.end())
                startDrag(int(at - m_rows.begin()), e->globalPosition().toPoint());
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        m_press.reset();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void SubtaskReorderList::startDrag(int index, QPoint globalPos) {
    if (index < 0 || index >= m_rows.size())
        return;
    TaskRow* row = m_rows.at(index);
    // The row itself floats on a transparent surface with a soft shadow.
    constexpr int margin = 12;
    const QPixmap face = row->grab();
    const double dpr = devicePixelRatioF();
    QPixmap image(QSize(row->width() + 2 * margin, row->height() + 2 * margin) * dpr);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(margin, margin, row->width(), row->height());
        ShadowPainter::paint(p, box, 8, elevation4());
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::of(this).surfaceRaised);
        p.drawRoundedRect(box, 8, 8);
        p.drawPixmap(QPointF(margin, margin), face);
    }
    const QPoint hotSpot = row->mapFromGlobal(globalPos) + QPoint(margin, margin);
    m_dragIndex = index;
    DragSession* session = DragController::of(this)->start(
        this, DragPayload::of(SubtaskDrag{row->task().parentId().value_or(QString()), row->task().id(), index}), image,
        globalPos, hotSpot);
    if (session->hasEnded()) {
        m_dragIndex.reset();
        return;
    }
    connect(session, &DragSession::ended, this, [this] {
        m_dragIndex.reset();
        m_slot.reset();
        update();
    });
}

bool SubtaskReorderList::acceptsDrag(const DragPayload& payload) const {
    const SubtaskDrag* drag = payload.as<SubtaskDrag>();
    return drag &&
           std::any_of(m_rows.begin(), m_rows.end(), [drag](TaskRow* row) { return row->task().id() == drag->taskId; });
}

void SubtaskReorderList::dragMoved(const DragPayload&, QPoint localPos) {
    const int slot = slotAt(localPos.y());
    if (m_slot != slot) {
        m_slot = slot;
        update();
    }
}

void SubtaskReorderList::dragLeft() {
    m_slot.reset();
    update();
}

void SubtaskReorderList::dropped(const DragPayload& payload, QPoint localPos) {
    m_slot.reset();
    update();
    const SubtaskDrag* drag = payload.as<SubtaskDrag>();
    if (!drag)
        return;
    const auto at =
        std::find_if(m_rows.begin(), m_rows.end(), [drag](TaskRow* row) { return row->task().id() == drag->taskId; });
    if (at == m_rows.end())
        return;
    m_section->reorder(int(at - m_rows.begin()), slotAt(localPos.y()));
}

void SubtaskReorderList::paintEvent(QPaintEvent*) {
    if (!m_slot || m_rows.isEmpty())
        return;
    // The line where the dragged subtask would land.
    const int y =
        *m_slot < m_rows.size() ? m_rows.at(*m_slot)->geometry().top() : m_rows.last()->geometry().bottom() + 1;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(accentColor);
    p.drawRoundedRect(QRectF(0, y - 1, width(), 2), 1, 1);
}

} // namespace korvella
