#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>

class QTimer;

namespace korvella {

class LoadingSpinner;

// Lets a scroll area be pulled down past its top, even when its content is shorter than the area: by dragging
// with the mouse, or by scrolling up while already at the top. Releasing far enough runs `onRefresh`. It may
// outlive its area, and then does nothing.
class PullToRefresh : public QObject {
    Q_OBJECT
public:
    static constexpr double defaultThreshold = 64;
    // `threshold`: how far the content must be pulled (half the pointer's travel) for a release to refresh.
    PullToRefresh(QAbstractScrollArea* area, std::function<void()> onRefresh, QObject* parent = nullptr,
                  double threshold = defaultThreshold);
    ~PullToRefresh() override;
    double pullDistance() const { return m_pull; }
    double threshold() const { return m_threshold; }

    // A spinner over the area's top edge: it follows the pull down to `threshold` and rests there while
    // refreshing. Without this call the owner draws its own indicator (the sidebar's).
    void showIndicator(QColor color);
    // The owner's refresh is running: the spinner stays until it is false again.
    void setRefreshing(bool refreshing);
    bool isRefreshing() const { return m_refreshing; }
    // The spinner, nullptr without showIndicator.
    QWidget* indicator() const;

signals:
    void pullChanged(double distance);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool atTop() const;
    void setPull(double pull);
    void release();
    void placeIndicator();
    QPointer<QAbstractScrollArea> m_area;
    QPointer<LoadingSpinner> m_indicator;
    double m_threshold;
    bool m_refreshing = false;
    std::function<void()> m_onRefresh;
    QTimer* m_wheelEnd;
    bool m_dragging = false;
    QPoint m_pressAt;
    double m_pull = 0;
};

} // namespace korvella
