#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>

namespace korvella {

class AnimationController;

// The state of a row of tabs: the current index and whether the tab animation is running towards it
// (indexIsChanging). Listeners hear every change: once when an animated change starts and once when it ends, or
// once for a change without animation. Its animation ticks with the host view's frames.
class TabController : public QObject {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 300;

    TabController(QWidget* tickHost, int length, int initialIndex);
    ~TabController() override;

    int length() const { return m_length; }
    int index() const { return m_index; }
    int previousIndex() const { return m_previousIndex; }
    bool indexIsChanging() const { return m_indexIsChanging; }
    // The indicator's position between the previous and the current index (index itself once settled).
    double animationValue() const;

    // Moves to `index` with the tab animation; nothing when it is already there.
    void animateTo(int index);
    // Moves at once; listeners hear one change.
    void setIndex(int index);

    // Stops the animation and drops every listener; the owner then deletes it (later, as it may be notifying).
    void dispose();
    bool isDisposed() const { return m_disposed; }

    int addListener(std::function<void()> listener);
    void removeListener(int id);
    int listenerCount() const { return int(m_listeners.size()); }

signals:
    // The indicator moved (every animation frame); for painting.
    void animationTick();

private:
    void notifyListeners();
    int clamp(int index) const;

    QPointer<QWidget> m_host;
    int m_length;
    int m_index;
    int m_previousIndex;
    bool m_indexIsChanging = false;
    bool m_disposed = false;
    AnimationController* m_animation;
    std::map<int, std::function<void()>> m_listeners;
    int m_nextListener = 1;
};

} // namespace korvella
