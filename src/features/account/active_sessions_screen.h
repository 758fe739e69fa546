#pragma once

#include "data/models/user.h"
#include "shared/components/search/pressable_control.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

class QPushButton;
class QVBoxLayout;

namespace korvella {

class DestructiveOutlinedButton;
class IconButton;
class ProviderContainer;
class RouteNavigator;

namespace sessionsText {
// What a failed session list says: the server's message, or "Failed to load sessions" for any other failure (an
// answer the client could not read included).
QString loadErrorText(const std::exception_ptr& failure);
} // namespace sessionsText

// The text button "Revoke" with a small sign-out icon, in the destructive colour.
class SessionRevokeButton : public PressableControl {
    Q_OBJECT
public:
    explicit SessionRevokeButton(std::function<void()> onPressed, QWidget* parent = nullptr);
    void click() { activate(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One signed-in session: device, "This device" when it is this one, address, last use and expiry, and "Revoke".
class SessionCard : public QWidget {
    Q_OBJECT
public:
    SessionCard(SessionSummary session, std::function<void()> onRevoke, QWidget* parent = nullptr);
    const SessionSummary& session() const { return m_session; }
    QString deviceLabel() const;
    // The three small lines: "IP …", "Last used …", "Expires …".
    QStringList detailLines() const;
    bool showsCurrentBadge() const { return m_session.isCurrent(); }
    SessionRevokeButton* revokeButton() const { return m_revoke; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    SessionSummary m_session;
    SessionRevokeButton* m_revoke;
};

// The account's signed-in sessions (/profile/sessions), loaded when the page opens and again on Refresh, Retry
// and after another device's session was revoked; the newest load is the one shown. Revoking this device's
// session, or all of them, signs out here too.
class ActiveSessionsScreen : public QWidget {
    Q_OBJECT
public:
    enum class Phase { pending, failed, done };

    ActiveSessionsScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);

    Phase phase() const { return m_phase; }
    const QString& errorText() const { return m_error; }
    const QList<SessionSummary>& sessions() const { return m_sessions; }
    QList<SessionCard*> cards() const;
    // The texts the body shows now (the message of a failure, the empty text).
    QStringList bodyTexts() const;
    IconButton* refreshButton() const { return m_refresh; }
    QPushButton* retryButton() const { return m_retry; }
    DestructiveOutlinedButton* signOutEverywhereButton() const { return m_signOutEverywhere; }

    // Starts a new load; the page shows its ring until that load (not an older one) ends.
    void reload();
    void revoke(const SessionSummary& session);
    void signOutEverywhere();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showPhase();
    void clearBody();
    static QCoro::Task<> runLoad(QPointer<ActiveSessionsScreen> self, int generation);
    static QCoro::Task<> runRevoke(QPointer<ActiveSessionsScreen> self, QString sessionId, bool current);
    static QCoro::Task<> runSignOutEverywhere(QPointer<ActiveSessionsScreen> self);

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    Phase m_phase = Phase::pending;
    int m_generation = 0;
    QString m_error;
    QList<SessionSummary> m_sessions;
    QVBoxLayout* m_body = nullptr;
    IconButton* m_refresh = nullptr;
    QPushButton* m_retry = nullptr;
    DestructiveOutlinedButton* m_signOutEverywhere = nullptr;
};

} // namespace korvella
