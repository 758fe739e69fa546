#pragma once

#include <QAbstractScrollArea>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>

class QTimer;

namespace korvella {

// Lets a scroll area be pulled down past its top, even when its content is shorter than the area: by dragging
// with the mouse, or by scrolling up while already at the top. Releasing far enough runs `onRefresh`. It may
// outlive its area, and then does nothing.
class PullToRefresh : public QObject {
    Q_OBJECT
public:
    static constexpr double threshold = 64;
    PullToRefresh(QAbstractScrollArea* area, std::function<void()> onRefresh, QObject* parent = nullptr);
    ~PullToRefresh() override;
    double pullDistance() const { return m_pull; }

signals:
    void pullChanged(double distance);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool atTop() const;
    void setPull(double pull);
    void release();
    QPointer<QAbstractScrollArea> m_area;
    std::function<void()> m_onRefresh;
    QTimer* m_wheelEnd;
    bool m_dragging = false;
    QPoint m_pressAt;
    double m_pull = 0;
};

} // namespace korvella
