#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;

namespace korvella {

// Holds one child at its own size, drawn moved by an offset and at an opacity; the base of the row wrappers.
class ChildFrame : public QWidget {
    Q_OBJECT
public:
    explicit ChildFrame(QWidget* child, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    // Replaces the child (a recycled row gets its new content); the old child is deleted.
    void setChild(QWidget* child);

    void setChildOffset(QPointF offset);
    QPointF childOffset() const { return m_offset; }
    // Opacity of the child, 0 to 1; at 1 no effect is installed, so settled rows cost nothing.
    void setChildOpacity(double opacity);
    double childOpacity() const { return m_opacity; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void placeChild();

    QPointer<QWidget> m_child;
    QPointer<QGraphicsOpacityEffect> m_effect;
    QPointF m_offset;
    double m_opacity = 1.0;
};

} // namespace korvella
