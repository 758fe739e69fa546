#pragma once

#include <QString>
#include <QWidget>

namespace korvella {

class AnimationController;

// "Good morning, Ada" with the name in the accent colour, fading in once when first shown.
class GreetingHeading : public QWidget {
    Q_OBJECT
public:
    GreetingHeading(QString greeting, QString name, QWidget* parent = nullptr);

    double fade() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_greeting;
    QString m_name;
    AnimationController* m_controller;
};

} // namespace korvella
