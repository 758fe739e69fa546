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

    QString text() const { return m_greeting + QStringLiteral(", ") + m_name; }
    double fade() const;
    // Off by default: one line. On, the paragraph breaks between words where the width ends, for narrow panels.
    void setWordWrap(bool on);
    bool wordWrap() const { return m_wordWrap; }
    int lineCount() const;

    bool hasHeightForWidth() const override { return m_wordWrap; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_greeting;
    QString m_name;
    AnimationController* m_controller;
    bool m_wordWrap = false;
};

} // namespace korvella
