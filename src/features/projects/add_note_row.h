#pragma once

#include "shared/components/accessibility/focus_ring.h"

#include <QString>
#include <QWidget>

namespace korvella {

class AnimationController;
class ProviderContainer;

// The "+" row that ends a project's notes: the board's "+" circle and hover (tinted and 2 % larger over 100 ms),
// without label or drag. A tap, Enter or Space gives the selection feedback and opens quick add on its Note tab in
// the project (no area).
class AddNoteRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 44;

    AddNoteRow(ProviderContainer& container, QString projectId, QWidget* parent = nullptr);

    const QString& projectId() const { return m_projectId; }
    bool isHovered() const { return m_hovered; }
    // What a tap does; also for tests.
    void activate();

    QSize sizeHint() const override { return {240, kHeight}; }
    QSize minimumSizeHint() const override { return {0, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void setHovered(bool hovered);

    ProviderContainer& m_container;
    QString m_projectId;
    bool m_hovered = false;
    bool m_pressed = false;
    FocusRingState m_ring;
    AnimationController* m_hover;
};

} // namespace korvella
