#pragma once

#include "core/state/subscription.h"

#include <QWidget>

namespace korvella {

class AnimationController;
class ProviderContainer;

// The round sparkle mark with the count of reviews waiting: the number up to 9, "9+" beyond.
class AssistantBadgeIcon : public QWidget {
    Q_OBJECT
public:
    AssistantBadgeIcon(qint64 count, bool hasPending, QWidget* parent = nullptr);
    void setCount(qint64 count, bool hasPending);
    // The badge's text; empty without pending reviews.
    QString badgeText() const;
    static QString badgeTextFor(qint64 count);
    QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 m_count;
    bool m_hasPending;
};

// Whether the floating button shows: the assistant on, a wide window, the panel closed.
bool assistantEntryButtonShown(bool aiEnabled, int windowWidth, bool panelOpen);
// "Open AI assistant", with ", <n> pending reviews" while reviews wait.
QString assistantEntryButtonLabel(qint64 pending);

// The floating pill in the bottom-right corner of the content area that opens the panel; it unfolds "Ask Korvella"
// while hovered and pulses slowly while the assistant has learned things to review. The frame places it and calls
// `setWindowWidth` as the window changes.
class AssistantEntryButton : public QWidget {
    Q_OBJECT
public:
    explicit AssistantEntryButton(ProviderContainer& container, QWidget* parent = nullptr);
    ~AssistantEntryButton() override;

    void setWindowWidth(int width);
    bool shouldShow() const;
    bool isPulsing() const;
    double scale() const;
    bool hovered() const { return m_hovered; }
    qint64 pendingCount() const { return m_pending; }
    AssistantBadgeIcon* badge() const { return m_badge; }
    QSize sizeHint() const override;

signals:
    void placementChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    ProviderContainer& m_container;
    AssistantBadgeIcon* m_badge;
    AnimationController* m_pulse;
    AnimationController* m_label;
    int m_windowWidth = 0;
    bool m_hovered = false;
    bool m_aiEnabled = false;
    bool m_panelOpen = false;
    qint64 m_pending = 0;
    Subscription m_enabledSub;
    Subscription m_panelSub;
    Subscription m_statsSub;
};

} // namespace korvella
