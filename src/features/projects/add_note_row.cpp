#include "features/projects/add_note_row.h"

#include "features/projects/add_section_row.h"
#include "shared/components/animation/animation_controller.h"

#include <QEnterEvent>
#include <QPainter>

namespace korvella {

AddNoteRow::AddNoteRow(QString projectId, QWidget* parent)
    : QWidget(parent)
    , m_projectId(std::move(projectId))
    , m_hover(new AnimationController(this, std::chrono::milliseconds(100))) {
    setToolTip(unavailableText());
    connect(m_hover, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
}

QString AddNoteRow::unavailableText() {
    return QStringLiteral("Notes are not available yet");
}

void AddNoteRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    m_hovered = true;
    m_hover->animateTo(1.0);
}

void AddNoteRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    m_hovered = false;
    m_hover->animateTo(0.0);
}

void AddNoteRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Nothing to add yet, so the circle keeps its resting look; the tooltip says why.
    p.setOpacity(0.6);
    paintAddRowCircle(p, this, QPointF(16 + 11, height() / 2.0), 0.0);
}

} // namespace korvella
