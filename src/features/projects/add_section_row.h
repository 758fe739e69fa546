#pragma once

#include <QPainter>
#include <QString>
#include <QWidget>

class QLineEdit;

namespace korvella {

class AnimationController;
class HeaderRenameField;
class ProviderContainer;

// The 22-unit "+" circle of the inline add rows at `centre`: clear with a muted "+" at rest, tinted with the
// accent while `hover` runs towards 1.
void paintAddRowCircle(QPainter& painter, const QWidget* context, QPointF centre, double hover);

// "Add section" at the end of a project's sections: a tap turns it into a name field ("Section name"); Enter or
// a press outside creates the section (an empty name only closes the field), Escape closes it.
class AddSectionRow : public QWidget {
    Q_OBJECT
public:
    AddSectionRow(ProviderContainer& container, QString projectId, QWidget* parent = nullptr);
    ~AddSectionRow() override;

    void setProjectId(const QString& projectId) { m_projectId = projectId; }
    const QString& projectId() const { return m_projectId; }
    void startEditing();
    bool isEditing() const { return m_editing; }
    bool isHovered() const { return m_hovered; }
    QLineEdit* nameField() const;
    // 1.0 at rest, 1.02 while hovered.
    double hoverScale() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void finish(bool commit);
    void setHovered(bool hovered);

    ProviderContainer& m_container;
    QString m_projectId;
    bool m_editing = false;
    bool m_hovered = false;
    HeaderRenameField* m_field;
    AnimationController* m_hover;
};

} // namespace korvella
