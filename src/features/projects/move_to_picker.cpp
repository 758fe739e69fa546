#include "features/projects/move_to_picker.h"

#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/projects/location_search.h"
#include "features/projects/location_view_parts.h"
#include "features/projects/project_providers.h"
#include "features/tasks/task_lists.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/frames/sheet_frame.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/icon/material_icon_resolver.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/search/search_field.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_controller.h"
#include "shared/utils/text_utils.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace korvella {

namespace {

constexpr int kMoveToPickerRowHeight = 20 + 2 * 10; // icon plus the inner spacing above and below
constexpr int kAreaIndent = 24;

// "Other", upper-cased in small letter-spaced type.
class OtherHeading : public QWidget {
public:
    explicit OtherHeading(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(32);
        setAccessibleName(QStringLiteral("Other"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(TextStyle::make(11, 600, 1.0).font());
        p.setPen(AppColors::of(this).textSecondary);
        p.drawText(QRectF(20, 8, width() - 40, height() - 8), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("Other").toUpper());
    }
};

class SheetTitle : public QWidget {
public:
    explicit SheetTitle(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(32);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(TextStyle::make(18, 700).font());
        p.setPen(AppColors::of(this).textPrimary);
        p.drawText(QRectF(rect()).adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Move to"));
    }
};

} // namespace

QList<MoveToPickerEntry> moveToPickerEntries(const QList<AreaWithProjects>& areas, const QList<Project>& standalone,
                                             const QHash<QString, int>& projectCounts, qsizetype inboxCount,
                                             const QString& query) {
    using Kind = MoveToPickerEntry::Kind;
    QList<MoveToPickerEntry> out;
    if (matchesQuery(QStringLiteral("inbox"), query))
        out.append(MoveToPickerEntry{Kind::inbox, QStringLiteral("Inbox"), LocationChoice::inbox(), std::nullopt,
                                     kLocationInboxGlyph, int(inboxCount), 0});
    const bool blank = query.trimmed().isEmpty();
    const auto countOf = [&](const QString& id) { return projectCounts.value(id, 0); };
    for (const AreaWithProjects& area : areas) {
        const auto& projects = area.projects();
        const bool anyProject = std::any_of(projects.begin(), projects.end(), [&](const ProjectWithSubprojects& p) {
            return matchesQuery(p.name(), query);
        });
        if (!blank && !matchesQuery(area.name(), query) && !anyProject)
            continue;
        out.append(MoveToPickerEntry{Kind::area, area.name(), LocationChoice::area(area.id()),
                                     parseHexColor(area.color()), resolveMaterialIcon(area.icon()), 0, 0});
        for (const ProjectWithSubprojects& project : projects) {
            if (!matchesQuery(project.name(), query))
                continue;
            out.append(MoveToPickerEntry{Kind::project, project.name(), LocationChoice::project(project.id()),
                                         parseHexColor(project.color()), std::nullopt, countOf(project.id()),
                                         kAreaIndent});
        }
    }
    QList<MoveToPickerEntry> others;
    for (const Project& project : standalone) {
        if (matchesQuery(project.name(), query))
            others.append(MoveToPickerEntry{Kind::project, project.name(), LocationChoice::project(project.id()),
                                            parseHexColor(project.color()), std::nullopt, countOf(project.id()), 0});
    }
    if (!others.isEmpty()) {
        out.append(MoveToPickerEntry{Kind::header, QStringLiteral("Other"), {}, std::nullopt, std::nullopt, 0, 0});
        out.append(others);
    }
    return out;
}

// ---- MoveToLocationRow ----------------------------------------------------------------------------------

MoveToLocationRow::MoveToLocationRow(QString label, std::optional<QColor> color, std::optional<char32_t> icon,
                                     int count, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_label(std::move(label))
    , m_color(color)
    , m_icon(icon)
    , m_count(count)
    , m_onTap(std::move(onTap))
    , m_hover(new AnimationController(this, std::chrono::milliseconds(150))) {
    setObjectName(QStringLiteral("moveToLocationRow"));
    setAccessibleName(m_label);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(kMoveToPickerRowHeight + 2);
    connect(m_hover, &AnimationController::valueChanged, this, [this] { update(); });
}

QSize MoveToLocationRow::sizeHint() const {
    return {320, kMoveToPickerRowHeight + 2};
}

void MoveToLocationRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF box = QRectF(rect()).adjusted(8, 1, -8, -1); // the row's margin
    if (m_hover->value() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors.textPrimary, 0.03 * m_hover->value()));
        p.drawRoundedRect(box, 8, 8);
    }
    const QColor markColor = m_color.value_or(colors.textSecondary);
    qreal x = box.left() + 12;
    if (m_icon) {
        IconPainter::paint(p, QRectF(x, box.top(), 20, box.height()), *m_icon, 20, markColor);
        x += 20;
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(markColor);
        p.drawEllipse(QRectF(x + 5, box.center().y() - 5, 10, 10));
        x += 20;
    }
    x += 12;
    qreal right = box.right() - 12;
    if (m_count > 0) {
        const QFont pillFont = TextStyle::make(11, 500).font();
        const QString number = QString::number(m_count);
        const qreal pillWidth = std::max<qreal>(22, QFontMetricsF(pillFont).horizontalAdvance(number) + 14);
        const QRectF pill(right - pillWidth, box.center().y() - 10, pillWidth, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors.textSecondary, 0.15));
        p.drawRoundedRect(pill, 10, 10);
        p.setFont(pillFont);
        p.setPen(colors.textSecondary);
        p.drawText(pill, Qt::AlignCenter, number);
        right = pill.left() - 8;
    }
    const QFont font = TextStyle::make(14, 400).font();
    p.setFont(font);
    p.setPen(colors.textPrimary);
    const QRectF label(x, box.top(), std::max<qreal>(0, right - x), box.height());
    p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(font).elidedText(m_label, Qt::ElideRight, label.width()));
}

void MoveToLocationRow::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    m_hover->forward();
    QWidget::enterEvent(event);
}

void MoveToLocationRow::leaveEvent(QEvent* event) {
    m_hovered = false;
    m_pressed = false;
    m_hover->reverse();
    QWidget::leaveEvent(event);
}

void MoveToLocationRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void MoveToLocationRow::mouseReleaseEvent(QMouseEvent* event) {
    const bool wasPressed = m_pressed;
    m_pressed = false;
    if (event->button() == Qt::LeftButton && wasPressed && rect().contains(event->position().toPoint())) {
        event->accept();
        if (m_onTap)
            m_onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// ---- MoveToPicker ---------------------------------------------------------------------------------------

MoveToPicker::MoveToPicker(ProviderContainer& container, std::function<void(const LocationChoice&)> onChosen,
                           QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_onChosen(std::move(onChosen))
    , m_text(new TextController({}, this)) {
    setObjectName(QStringLiteral("moveToPicker"));
    setAccessibleName(QStringLiteral("Move to"));
    // The sheet's frame lines its content up at the leading edge; the picker spans the sheet.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new SheetTitle(this));
    m_search = new SearchField(
        m_text, nullptr,
        [this](const QString& text) {
            m_query = text;
            rebuild();
        },
        SearchField::Options{.hintText = QStringLiteral("Search…")}, this);
    column->addWidget(m_search);
    m_body = new QWidget;
    m_column = new QVBoxLayout(m_body);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_scroll = makeLocationScrollArea(m_body, this);
    column->addWidget(m_scroll, 1);

    const auto rebuildOnChange = [this](const auto&) { rebuild(); };
    m_areas = watch(container, areasWithProjectsProvider, this, rebuildOnChange);
    m_standalone = watch(container, standaloneProjectsProvider, this, rebuildOnChange);
    m_counts = watch(container, projectTaskCountsProvider, this, rebuildOnChange);
    m_inboxCount = watch(container, inboxCountProvider, this, rebuildOnChange);
}

MoveToPicker::~MoveToPicker() = default;

void MoveToPicker::choose(const MoveToPickerEntry& entry) {
    if (entry.kind == MoveToPickerEntry::Kind::header)
        return;
    selectionFeedback();
    if (m_onChosen)
        m_onChosen(entry.choice);
}

void MoveToPicker::rebuild() {
    if (!m_column)
        return; // the search field reports its first text before the list exists
    // The lists read as empty while they load or after a failure.
    const QList<AreaWithProjects> areas = m_container.read(areasWithProjectsProvider).valueOr({});
    const QList<Project> standalone = m_container.read(standaloneProjectsProvider);
    const QHash<QString, int> counts = m_container.read(projectTaskCountsProvider);
    const qsizetype inboxCount = m_container.read(inboxCountProvider);
    QList<MoveToPickerEntry> entries = moveToPickerEntries(areas, standalone, counts, inboxCount, m_query);
    if (entries == m_entries && !m_rows.isEmpty())
        return;
    m_entries = std::move(entries);
    for (MoveToLocationRow* row : m_rows) {
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (QWidget* w = item->widget(); w && !qobject_cast<MoveToLocationRow*>(w)) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (const MoveToPickerEntry& entry : m_entries) {
        if (entry.kind == MoveToPickerEntry::Kind::header) {
            m_column->addWidget(new OtherHeading(m_body));
            continue;
        }
        auto* row = new MoveToLocationRow(
            entry.label, entry.color, entry.icon, entry.count, [this, entry] { choose(entry); }, m_body);
        if (entry.indent > 0) {
            auto* indented = new QWidget(m_body);
            auto* line = new QHBoxLayout(indented);
            line->setContentsMargins(entry.indent, 0, 0, 0);
            line->addWidget(row);
            m_column->addWidget(indented);
        } else {
            m_column->addWidget(row);
        }
        m_rows.append(row);
    }
    m_column->addStretch(1);
}

QCoro::Task<std::optional<LocationChoice>> showMoveToPickerSheet(ProviderContainer& container, QWidget* context) {
    if (!context)
        co_return std::nullopt;
    auto chosen = std::make_shared<std::optional<LocationChoice>>();
    auto overlayRef = std::make_shared<QPointer<Overlay>>();
    auto* picker = new MoveToPicker(container, [chosen, overlayRef](const LocationChoice& choice) {
        *chosen = choice;
        if (*overlayRef)
            (*overlayRef)->close();
    });
    auto* frame = new SheetFrame(picker);
    if (const QWidget* window = context->window())
        frame->setMaximumHeight(int(window->height() * 0.7));
    QPointer<Overlay> overlay = showAppBottomSheet(context, frame);
    if (!overlay)
        co_return std::nullopt;
    *overlayRef = overlay;
    const auto [result, dismissed] = co_await qCoro(overlay.data(), &Overlay::finished);
    Q_UNUSED(result);
    if (dismissed)
        co_return std::nullopt;
    co_return *chosen;
}

} // namespace korvella
