#include "shared/components/drag/location_drop_target.h"

#include "shared/components/animation/animation_controller.h"
#include "shared/components/theme/app_colors.h"

#include <QPainter>
#include <QVBoxLayout>

namespace korvella {

namespace {

// The highlight box: a fill of the accent at 15 % and a 2 px border of it at 50 %, scaled by `light`.
class HighlightBox : public QWidget {
public:
    HighlightBox(std::function<double()> light, QWidget* parent)
        : QWidget(parent)
        , m_light(std::move(light)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const double t = m_light();
        if (t <= 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = accentColor;
        fill.setAlphaF(float(0.15 * t));
        QColor border = accentColor;
        border.setAlphaF(float(0.5 * t));
        p.setBrush(fill);
        p.setPen(QPen(border, 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }

private:
    std::function<double()> m_light;
};

} // namespace

LocationDropTarget::LocationDropTarget(QWidget* child, QString projectId, TaskDropFn onTaskDropped,
                                       NoteDropFn onNoteDropped, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
    , m_projectId(std::move(projectId))
    , m_onTaskDropped(std::move(onTaskDropped))
    , m_onNoteDropped(std::move(onNoteDropped))
    , m_light(new AnimationController(this, animationDuration)) {
    setObjectName(QStringLiteral("locationDropTarget"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    m_box = new HighlightBox([this] { return m_light->value(); }, this);
    m_box->raise();
    connect(m_light, &AnimationController::valueChanged, m_box, qOverload<>(&QWidget::update));
}

void LocationDropTarget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_box->setGeometry(rect());
    m_box->raise();
}

double LocationDropTarget::highlight() const {
    return m_light->value();
}

LocationDropTarget* LocationDropTarget::forArea(QWidget* child, QString areaId, TaskDropFn onTaskDropped,
                                                NoteDropFn onNoteDropped, QWidget* parent) {
    auto* target =
        new LocationDropTarget(child, std::move(areaId), std::move(onTaskDropped), std::move(onNoteDropped), parent);
    target->m_isArea = true;
    return target;
}

bool LocationDropTarget::acceptsDrag(const DragPayload& payload) const {
    if (m_isArea) {
        // An item already filed in the area itself (not in one of its projects) has nowhere to go.
        if (const Task* task = payload.as<Task>())
            return !(task->areaId() == m_projectId && !task->projectId());
        if (const Note* note = payload.as<Note>())
            return m_onNoteDropped && !(note->areaId() == m_projectId && !note->projectId());
        return false;
    }
    if (const Task* task = payload.as<Task>())
        return task->projectId() != m_projectId;
    if (const Note* note = payload.as<Note>())
        return m_onNoteDropped && note->projectId() != m_projectId;
    return false;
}

void LocationDropTarget::setHovering(bool hovering) {
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    if (hovering)
        m_light->forward();
    else
        m_light->reverse();
}

void LocationDropTarget::dragEntered(const DragPayload&) {
    setHovering(true);
}

void LocationDropTarget::dragLeft() {
    setHovering(false);
}

void LocationDropTarget::dropped(const DragPayload& payload, QPoint) {
    setHovering(false);
    if (const Task* task = payload.as<Task>()) {
        if (m_onTaskDropped)
            m_onTaskDropped(*task, m_projectId);
    } else if (const Note* note = payload.as<Note>()) {
        if (m_onNoteDropped)
            m_onNoteDropped(*note, m_projectId);
    }
}

} // namespace korvella
