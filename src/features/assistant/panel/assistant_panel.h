#pragma once

#include "core/state/subscription.h"
#include "features/assistant/panel/chat_composer.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace korvella {

class AnimationController;
class ChatComposerBar;
class IconButton;
class ProviderContainer;
class ResizablePanel;
class RouteNavigator;

// "I learned N things" with a "Review" button, shown while knowledge patches wait; absent at 0.
class ChatLearnedChip : public QWidget {
    Q_OBJECT
public:
    ChatLearnedChip(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);
    static QString textFor(qint64 count);
    QString text() const;
    QWidget* reviewButton() const { return m_review; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_label;
    QWidget* m_review;
    qint64 m_count = 0;
    Subscription m_stats;
};

// The content of both presentations: header, "I learned" chip, the chat (welcome, messages or history, cross-fading
// as the kind changes), the reply's error banner and the composer. The embedded form (the sheet) has no close
// control, no border and leaves Escape alone.
class AssistantPanel : public QWidget {
    Q_OBJECT
public:
    enum class AreaKind { welcome, messages, history };

    AssistantPanel(ProviderContainer& container, RouteNavigator* navigator, bool embedded, QWidget* parent = nullptr);
    ~AssistantPanel() override;

    bool embedded() const { return m_embedded; }
    bool showHistory() const { return m_showHistory; }
    AreaKind areaKind() const { return m_areaKind; }
    QWidget* chatArea() const { return m_area; }
    QString title() const;
    ChatComposerBar* composerBar() const { return m_composer; }
    ChatLearnedChip* learnedChip() const { return m_chip; }
    QWidget* banner() const { return m_banner; }
    IconButton* closeButton() const { return m_close; }
    IconButton* historyButton() const { return m_history; }
    IconButton* newConversationButton() const { return m_new; }

    // The panel's actions.
    void close();
    void newConversation();
    void send(const QString& text, const QList<MentionToken>& mentions);
    void toggleHistory();
    void selectSession(const QString& id);
    // Scrolls the message list to its end (after the next frame), as each streamed change arrives.
    void scheduleAutoScroll();
    // Puts the draft back into the composer (a message that could not be sent).
    void restoreDraft();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildArea();
    void refreshHeader();
    void refreshBanner();
    std::optional<QString> sessionId() const;
    void watchMessages(const std::optional<QString>& id);

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    bool m_embedded;
    bool m_showHistory = false;
    AreaKind m_areaKind = AreaKind::welcome;
    std::optional<QString> m_areaSession;
    bool m_areaBuilt = false;
    QWidget* m_header = nullptr;
    QWidget* m_titleLabel = nullptr;
    IconButton* m_history = nullptr;
    IconButton* m_new = nullptr;
    IconButton* m_close = nullptr;
    ChatLearnedChip* m_chip = nullptr;
    QWidget* m_areaHost = nullptr;
    QWidget* m_area = nullptr;
    QPointer<QWidget> m_fadingOut;
    AnimationController* m_crossFade = nullptr;
    QWidget* m_banner = nullptr;
    ChatComposerBar* m_composer = nullptr;
    bool m_scrollPending = false;
    Subscription m_sessionSub;
    Subscription m_streamSub;
    Subscription m_messagesSub;
};

// The panel docked at the right edge of wide windows: a resizable column (360..720, half the window at most) that
// opens and closes by animating its width.
class AssistantPanelDock : public QWidget {
    Q_OBJECT
public:
    AssistantPanelDock(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);
    // The frame tells the dock the window's width at every layout; the stored width is held within it.
    void setWindowWidth(int width);
    int boxWidth() const;
    ResizablePanel* resizable() const { return m_panel; }
    AssistantPanel* panel() const { return m_content; }

signals:
    void boxWidthChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyWidth();
    ProviderContainer& m_container;
    ResizablePanel* m_panel;
    AssistantPanel* m_content;
    int m_windowWidth = 0;
    double m_width = 420;
    Subscription m_open;
    Subscription m_widthSub;
};

// The panel as a bottom sheet over narrow windows: a dimmed backdrop, a sheet 90 % of the window high sliding up
// over 300 ms, closed by a tap beside it or a fast downward swipe.
class AssistantPanelSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr double flingSpeed = 300; // units per second, downwards
    AssistantPanelSheet(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);
    AssistantPanel* panel() const { return m_content; }
    double extent() const;
    QRect sheetRect() const;
    // The end of a vertical drag over the sheet, with its speed (positive downwards).
    void endDrag(double velocity);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    void applyOpen(bool open);
    ProviderContainer& m_container;
    AssistantPanel* m_content;
    QWidget* m_sheet;
    AnimationController* m_slide;
    QPointF m_dragStart;
    qint64 m_dragTime = 0;
    QPointF m_dragLast;
    qint64 m_dragLastTime = 0;
    double m_dragVelocity = 0;
    bool m_dragging = false;
    Subscription m_open;
};

} // namespace korvella
