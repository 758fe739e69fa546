#pragma once

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

namespace korvella {

class DialogTextButton;
class ProviderContainer;

// The sign-out question while writes made offline still wait to be sent: it says how many, and offers "Send now"
// (the replay, then the sign-out once nothing is left; else it says how many still wait), "Discard and sign out" and
// "Cancel". `close` ends the overlay that shows it, true once the sign-out started.
class PendingSignOutDialog : public QWidget {
    Q_OBJECT
public:
    PendingSignOutDialog(ProviderContainer& container, int pending, std::function<void(bool signedOut)> close,
                         QWidget* parent = nullptr);
    QSize sizeHint() const override;

    const QString& text() const { return m_text; }
    bool sending() const { return m_sending; }
    // The overlay went, by any way (an answer, Escape, a click outside): a send still running signs nobody out.
    void markClosed() { m_closed = true; }

    // The texts, by the number of waiting changes.
    static QString askingText(int pending);
    static QString sendingText(int pending);
    static QString stillWaitingText(int pending);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QCoro::Task<> sendThenSignOut(QPointer<PendingSignOutDialog> self);
    void setText(QString text);
    void placeButtons();
    void setSending(bool sending);

    ProviderContainer& m_container;
    std::function<void(bool)> m_close;
    QString m_text;
    int m_pending = 0;
    int m_bodyHeight = 0;
    bool m_sending = false;
    bool m_waitedOnce = false;
    bool m_closed = false;
    DialogTextButton* m_cancel = nullptr;
    DialogTextButton* m_discard = nullptr;
    DialogTextButton* m_send = nullptr;
};

} // namespace korvella
