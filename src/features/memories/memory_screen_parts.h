#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace korvella {

class RouteNavigator;

// The heading of the Looking Back screens: a title in large heavy type over its subtitle, both wrapping; painted in
// the theme's colours each time, so it follows the theme wherever it is made.
class MemoryScreenHeading : public QWidget {
    Q_OBJECT
public:
    MemoryScreenHeading(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    const QString& title() const { return m_title; }
    const QString& subtitle() const { return m_subtitle; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QString m_subtitle;
};

// The app bar of the Looking Back screens: no title, the back button (one page back, else `fallback`) at the
// start and an optional action at the end.
class MemoryScreenBar : public QWidget {
    Q_OBJECT
public:
    MemoryScreenBar(RouteNavigator* navigator, const QString& fallback, QWidget* parent = nullptr);
    // Puts `action` at the end of the bar (nullptr takes the action away); the bar owns it.
    void setAction(QWidget* action);
    QWidget* action() const { return m_action; }

private:
    QWidget* m_action = nullptr;
};

// A column of at most `maxWidth` centred in the space it gets.
class MemoryCentredColumn : public QWidget {
    Q_OBJECT
public:
    MemoryCentredColumn(QWidget* content, int maxWidth, QWidget* parent = nullptr);
};

// The section heading of the hidden memories: small bold letter-spaced capitals in the secondary colour.
class MemorySectionHeading : public QWidget {
    Q_OBJECT
public:
    explicit MemorySectionHeading(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

} // namespace korvella
