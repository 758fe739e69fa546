#pragma once

#include <QString>
#include <QWidget>

namespace korvella {

class AnimationController;

// The "+" row that ends a project's notes. Notes cannot be made from here yet: the row shows its circle and
// says so instead of opening quick add.
class AddNoteRow : public QWidget {
    Q_OBJECT
public:
    explicit AddNoteRow(QString projectId, QWidget* parent = nullptr);

    const QString& projectId() const { return m_projectId; }
    bool isHovered() const { return m_hovered; }
    static QString unavailableText();

    QSize sizeHint() const override { return {240, 44}; }
    QSize minimumSizeHint() const override { return {0, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_projectId;
    bool m_hovered = false;
    AnimationController* m_hover;
};

} // namespace korvella
