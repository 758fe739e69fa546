#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;

namespace korvella {

// Holds one view and reports the share of it (0 to 1) that its scroll area's viewport shows, or the window when it
// is in none: after it is shown or resized and after every scroll or resize of that viewport, each time the share
// changed. A hidden view shows nothing. `key` names what is watched (log lines, tests).
class VisibilityWatcher : public QWidget {
    Q_OBJECT
public:
    VisibilityWatcher(QString key, QWidget* child, std::function<void(double fraction)> onChanged,
                      QWidget* parent = nullptr);
    const QString& key() const { return m_key; }
    void setKey(QString key) { m_key = std::move(key); }
    QWidget* child() const { return m_child; }
    // The share measured last.
    double visibleFraction() const { return m_fraction; }
    // The share now, measured without reporting.
    double measure() const;
    // Measures and reports a change at once.
    void check();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void attach();
    void scheduleCheck();

    QString m_key;
    QWidget* m_child;
    std::function<void(double)> m_onChanged;
    QPointer<QAbstractScrollArea> m_area;
    QPointer<QWidget> m_viewport;
    double m_fraction = -1;
    bool m_checkPending = false;
};

} // namespace korvella
