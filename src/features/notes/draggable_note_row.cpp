#include "features/notes/draggable_note_row.h"

#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/notes/note_display.h"
#include "features/notes/note_row_state.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/drag/drag_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/shadow/shadow_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/motion_settings.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kNoteDragGlyph = 0xE207;
constexpr char32_t kNoteDragPinGlyph = 0xE4F4;
constexpr int kNoteCardMargin = 16; // room for the card's shadow around it

// Elevation 8: the umbra, penumbra and ambient shadows of a card lifted off the list.
QList<BoxShadow> noteCardElevation() {
    return {{QColor(0, 0, 0, 51), QPointF(0, 5), 5, -3},
            {QColor(0, 0, 0, 36), QPointF(0, 8), 10, 1},
            {QColor(0, 0, 0, 31), QPointF(0, 3), 14, 2}};
}

} // namespace

// The drag handle: the drag icon, which starts the drag as soon as a press on it moves.
class NoteDragHandle : public QWidget {
public:
    NoteDragHandle(std::function<void(QPoint)> onDrag, QWidget* parent)
        : QWidget(parent)
        , m_onDrag(std::move(onDrag)) {
        setObjectName(QStringLiteral("noteDragHandle"));
        setCursor(Qt::OpenHandCursor);
        setAccessibleName(QStringLiteral("Drag to reorder"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QColor color = AppColors::of(this).textSecondary;
        color.setAlphaF(color.alphaF() * 0.7f);
        IconPainter::paint(p, QRectF(rect()), kNoteDragGlyph, 18, color);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return;
        m_press = event->globalPosition().toPoint();
        m_pressed = true;
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!m_pressed || !(event->buttons() & Qt::LeftButton))
            return;
        const QPoint at = event->globalPosition().toPoint();
        if ((at - m_press).manhattanLength() < QApplication::startDragDistance())
            return;
        m_pressed = false;
        // Anchored where the press was, so the card does not jump by the drag distance.
        m_onDrag(m_press);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        m_pressed = false;
        event->accept();
    }

private:
    std::function<void(QPoint)> m_onDrag;
    QPoint m_press;
    bool m_pressed = false;
};

DraggableNoteRow::DraggableNoteRow(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_row(new NoteListItem(container, this))
    , m_fade(new AnimationController(this, fadeDuration)) {
    setObjectName(QStringLiteral("draggableNoteRow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_row);
    // A child of the row, so moving onto the handle keeps the row hovered.
    m_handle = new NoteDragHandle([this](QPoint at) { startDrag(at); }, m_row);
    m_handle->hide();
    connect(m_fade, &AnimationController::valueChanged, this, &DraggableNoteRow::applyOpacity);
    m_dragged = watch(container, draggedNoteProvider, this, [this](const std::optional<Note>& dragged) {
        setDragging(dragged && !note().id().isEmpty() && dragged->id() == note().id(), true);
    });
}

DraggableNoteRow::~DraggableNoteRow() = default;

const Note& DraggableNoteRow::note() const {
    return m_row->note();
}

QWidget* DraggableNoteRow::handle() const {
    return m_handle;
}

void DraggableNoteRow::bind(const Note& note, NoteListItemOptions options) {
    const bool sameNote = m_row->isBound() && note.id() == m_row->note().id();
    options.reserveHandleSpace = true;
    auto onHover = std::move(options.onHoverChanged);
    options.onHoverChanged = [this, onHover](bool hovered) {
        setHovered(hovered);
        if (onHover)
            onHover(hovered);
    };
    const bool selecting = options.selectionMode;
    m_row->bind(note, std::move(options));
    if (selecting)
        setHovered(false);
    placeHandle();
    // A recycled row shows at once whether its new note is the dragged one.
    const std::optional<Note>& dragged = m_container.read(draggedNoteProvider);
    setDragging(dragged && dragged->id() == note.id(), sameNote);
}

void DraggableNoteRow::placeHandle() {
    m_handle->setGeometry(m_row->handleRect());
}

void DraggableNoteRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeHandle();
}

void DraggableNoteRow::setHovered(bool hovered) {
    hovered = hovered && !m_row->options().selectionMode && !m_dragging;
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    // Hidden, the handle takes no presses: it is reachable only from a hovered row.
    placeHandle();
    m_handle->setVisible(hovered);
    if (hovered)
        m_handle->raise();
}

void DraggableNoteRow::setDragging(bool dragging, bool animate) {
    if (m_dragging == dragging && (animate || m_fade->value() == (dragging ? 1.0 : 0.0)))
        return;
    m_dragging = dragging;
    if (!animate || reduceMotionOf(this))
        m_fade->setValue(dragging ? 1.0 : 0.0);
    else if (dragging)
        m_fade->forward();
    else
        m_fade->reverse();
    if (dragging)
        setHovered(false);
    applyOpacity();
}

double DraggableNoteRow::opacity() const {
    return 1.0 - 0.5 * m_fade->value();
}

void DraggableNoteRow::applyOpacity() {
    const double value = opacity();
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    if (value >= 1.0) {
        if (effect)
            setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
    }
    effect->setOpacity(value);
}

void DraggableNoteRow::startDrag(QPoint globalPos) {
    const Note dragged = note();
    if (dragged.id().isEmpty() || m_dragging || m_row->options().selectionMode)
        return;
    selectionFeedback();
    const DragCard card = dragCard(dragged, window()->width(), this);
    DragSession* session =
        DragController::of(this)->start(this, DragPayload::of(dragged), card.image, globalPos, card.hotSpot);
    if (session->hasEnded())
        return;
    m_container.read(draggedNoteProvider.notifier()).setState(dragged);
    setHovered(false);
    // The container, not the row, hears the end: a row recycled or gone meanwhile must not leave the note dragged.
    ProviderContainer* container = &m_container;
    connect(session, &DragSession::ended, container, [container, id = dragged.id()] {
        auto& state = container->read(draggedNoteProvider.notifier());
        if (state.state() && state.state()->id() == id)
            state.setState(std::nullopt);
    });
}

DraggableNoteRow::DragCard DraggableNoteRow::dragCard(const Note& note, int windowWidth, QWidget* context) {
    const AppColors& colors = AppColors::of(context);
    const TextStyle titleStyle = TextStyle::make(14, 600, 0, 1.2);
    const QFont titleFont = titleStyle.font();
    const int cardWidth = std::max(120, std::min(int(std::lround(windowWidth * 0.85)), maxCardWidth));
    const int contentHeight = std::max(20, int(std::ceil(titleStyle.lineHeight())));
    const int cardHeight = contentHeight + 2 * 12;
    const double dpr = context ? context->devicePixelRatioF() : 1.0;

    QPixmap image(QSize(cardWidth + 2 * kNoteCardMargin, cardHeight + 2 * kNoteCardMargin) * dpr);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(kNoteCardMargin, kNoteCardMargin, cardWidth, cardHeight);
    ShadowPainter::paint(p, box, 8, noteCardElevation());
    p.setPen(Qt::NoPen);
    p.setBrush(colors.surfaceRaised);
    p.drawRoundedRect(box, 8, 8);

    const double midY = box.center().y();
    double x = box.left() + 12;
    IconPainter::paint(p, QRectF(x, midY - 10, 20, 20), kNoteDragGlyph, 20, colors.textSecondary);
    const QPoint hotSpot(int(std::lround(x + 10)), int(std::lround(midY)));
    x += 20 + 10;
    if (note.isPinned()) {
        IconPainter::paint(p, QRectF(x, midY - 8, 16, 16), kNoteDragPinGlyph, 16, accentColor);
        x += 16 + 8;
    }
    const QRectF title(x, box.top() + 12, box.right() - 16 - x, contentHeight);
    p.setFont(titleFont);
    p.setPen(colors.textPrimary);
    p.drawText(title, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(titleFont).elidedText(noteDisplayTitle(note), Qt::ElideRight, int(title.width())));
    p.end();
    return {image, hotSpot, cardWidth};
}

QSize DraggableNoteRow::sizeHint() const {
    return m_row->sizeHint();
}

int DraggableNoteRow::heightForWidth(int width) const {
    return m_row->heightForWidth(width);
}

} // namespace korvella
