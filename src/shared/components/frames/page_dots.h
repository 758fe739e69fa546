#pragma once

#include <QPointer>
#include <QWidget>

class QAbstractSlider;

namespace korvella {

class AnimationController;

// Page-indicator dots following a horizontal scroll position; the current page's dot is a wide accent pill.
class PageDots : public QWidget {
    Q_OBJECT
public:
    PageDots(QAbstractSlider* scroll, int count, double pageWidth, QWidget* parent = nullptr);

    int current() const { return m_current; }
    // The page for a scroll offset: offset ÷ page width, rounded, within 0 … count − 1.
    static int pageFor(double offset, double pageWidth, int count, int current);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    QPointer<QAbstractSlider> m_scroll;
    int m_count;
    double m_pageWidth;
    int m_current = 0;
    int m_previous = 0;
    AnimationController* m_change;
};

} // namespace korvella
