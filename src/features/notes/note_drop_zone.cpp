#include "features/notes/note_drop_zone.h"

#include "core/state/watch.h"
#include "features/notes/note_row_state.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/list/virtual_list_model.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/theme/app_colors.h"

#include <QPainter>

#include <cmath>

namespace korvella {

NoteDropZone::NoteDropZone(ProviderContainer& container, int index, DropFn onDrop, QWidget* parent)
    : QWidget(parent)
    , m_index(index)
    , m_onDrop(std::move(onDrop))
    , m_open(new AnimationController(this, animationDuration)) {
    setObjectName(QStringLiteral("noteDropZone"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_open, &AnimationController::valueChanged, this, [this] { sizeChanged(); });
    m_dragged = watch(container, draggedNoteProvider, this, [this](const std::optional<Note>& note) {
        if (m_noteDragged == note.has_value())
            return;
        m_noteDragged = note.has_value();
        sizeChanged();
    });
}

void NoteDropZone::sizeChanged() {
    updateGeometry();
    VirtualListView::rowSizeChanged(this);
    update();
}

double NoteDropZone::openness() const {
    return Curves::easeOutCubic()(m_open->value());
}

int NoteDropZone::zoneHeight() const {
    // At rest, and whenever no note is dragged, the gap is 8 px.
    if (!m_noteDragged)
        return restHeight;
    return restHeight + int(std::lround((openHeight - restHeight) * openness()));
}

double NoteDropZone::lineHeight() const {
    return 3.0 * openness();
}

void NoteDropZone::setHovered(bool hovered) {
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    if (hovered)
        m_open->forward();
    else
        m_open->reverse();
}

void NoteDropZone::dragEntered(const DragPayload&) {
    setHovered(true);
}

void NoteDropZone::dragLeft() {
    setHovered(false);
}

void NoteDropZone::dropped(const DragPayload& payload, QPoint) {
    setHovered(false);
    const Note* note = payload.as<Note>();
    if (note && m_onDrop)
        m_onDrop(*note, m_index);
}

void NoteDropZone::hideEvent(QHideEvent* event) {
    // A recycled zone comes back closed, whatever it stood for before.
    m_hovered = false;
    m_open->setValue(0);
    QWidget::hideEvent(event);
}

void NoteDropZone::paintEvent(QPaintEvent*) {
    const double line = lineHeight();
    if (line <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor color = accentColor;
    color.setAlphaF(float(std::min(1.0, openness())));
    p.setBrush(color);
    p.drawRoundedRect(QRectF(16, (height() - line) / 2.0, width() - 32, line), 1.5, 1.5);
}

} // namespace korvella
