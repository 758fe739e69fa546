#pragma once

#include "features/projects/add_task_drag_payload.h"
#include "shared/components/drag/drag_controller.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>

class QLineEdit;
class QTimer;

namespace korvella {

class AnimationController;
class DragSession;
class ProviderContainer;

// The "+" at the foot of a board column: a tap opens quick add in the project and the column's section (none for
// the column without section); a 500 ms press lifts an AddTaskDragPayload.
class BoardAddTaskRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 44;
    static constexpr std::chrono::milliseconds kLongPress{500};

    BoardAddTaskRow(ProviderContainer& container, QString projectId, std::optional<QString> sectionId,
                    QWidget* parent = nullptr);

    bool hovered() const { return m_hovered; }
    bool dragging() const { return m_session != nullptr; }
    // The long press; also for tests.
    void startDrag(QPoint globalPos);
    // The card under the pointer while the "+" is dragged.
    static QPixmap dragImage(const QWidget* context);

    QSize sizeHint() const override { return {120, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHovered(bool hovered);

    ProviderContainer& m_container;
    QString m_projectId;
    std::optional<QString> m_sectionId;
    bool m_hovered = false;
    bool m_pressed = false;
    QPoint m_pressGlobal;
    AnimationController* m_hover;
    QTimer* m_longPress;
    QPointer<DragSession> m_session;
};

// The board's last column: "Add section", which turns into a name field; Enter or a press elsewhere creates the
// section (a blank name only closes the field).
class BoardAddSectionRow : public QWidget {
    Q_OBJECT
public:
    BoardAddSectionRow(ProviderContainer& container, QString projectId, QWidget* parent = nullptr);

    bool editing() const { return m_editing; }
    QLineEdit* field() const { return m_field; }
    void startEditing();
    void submit();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setHovered(bool hovered);

    ProviderContainer& m_container;
    QString m_projectId;
    bool m_hovered = false;
    bool m_editing = false;
    AnimationController* m_hover;
    QLineEdit* m_field;
};

// Paints the 22 px "+" circle of the add rows at `center`; `hover` 0 … 1 tints it.
void paintBoardAddCircle(QPainter& painter, QPointF center, double hover, const QWidget* context, double opacity = 1.0);

} // namespace korvella
