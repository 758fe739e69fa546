/*
 * Drives a tray icon through a TrayBackend and turns the backend's events into the callbacks
 * passed to initialize. The free functions derive icon and tooltip text from connectivity and
 * queue counts, and the service shows what it is given. An icon state set before initialize is
 * remembered and drawn there, while tooltips set before then are dropped. Backend exceptions
 * derived from std::exception are logged rather than passed on, so a failing tray call does not
 * stop the caller.
 */
#include "core/services/tray_service.h"

#include "core/log/log.h"

#include <QCoreApplication>

namespace korvella {

QString trayIconAssetPath(TrayIconState state) {
    switch (state) {
    case TrayIconState::synced:
        return QStringLiteral("images/tray/logo.png");
    case TrayIconState::syncing:
        return QStringLiteral("images/tray/logo_syncing.png");
    case TrayIconState::offline:
        return QStringLiteral("images/tray/logo_offline.png");
    case TrayIconState::error:
        return QStringLiteral("images/tray/logo_error.png");
    }
    return QStringLiteral("images/tray/logo.png");
}

// The queued count picks both the wording and the plural, and the due part is added in either
// connectivity state. Offline with 1 queued and 2 due gives "Korvella — offline (1 change queued)
// — 2 due"; otherwise, with 0 queued and 0 due, it is just "Korvella".
QString trayTooltipText(ConnectivityStatus status, int queued, int dueToday) {
    const QString changes = queued == 1 ? QStringLiteral("change") : QStringLiteral("changes");
    QString text;
    if (status == ConnectivityStatus::offline)
        text = queued < 1 ? QStringLiteral("Korvella — offline")
                          : QStringLiteral("Korvella — offline (%1 %2 queued)").arg(queued).arg(changes);
    else
        text = queued < 1 ? QStringLiteral("Korvella")
                          : QStringLiteral("Korvella — syncing %1 %2").arg(queued).arg(changes);
    if (dueToday >= 1)
        text += QStringLiteral(" — %1 due").arg(dueToday);
    return text;
}

// Offline wins over a non-empty queue, since queued changes count as syncing only when the status
// is not offline. The error state is never chosen here.
TrayIconState trayIconStateFor(ConnectivityStatus status, int queued) {
    if (status == ConnectivityStatus::offline)
        return TrayIconState::offline;
    return queued < 1 ? TrayIconState::synced : TrayIconState::syncing;
}

TrayService::TrayService(std::shared_ptr<TrayBackend> backend, QString fallbackFolder)
    : m_backend(std::move(backend))
    , m_fallbackFolder(std::move(fallbackFolder)) {
    // applicationDirPath needs an application object, so without one an empty folder stays empty.
    if (m_fallbackFolder.isEmpty() && QCoreApplication::instance())
        m_fallbackFolder = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/korvella");
}

TrayService::~TrayService() {
    *m_alive = false;
}

// The keys are matched literally in onEvent, so a key changed here must change there too.
// Separators carry no key or label.
QList<TrayMenuItem> TrayService::contextMenu() {
    return {
        {QStringLiteral("quick_add_task"), QStringLiteral("Quick Add Task"), false},
        {QStringLiteral("scratch_pad"), QStringLiteral("Scratch Pad"), false},
        {{}, {}, true},
        {QStringLiteral("show_app"), QStringLiteral("Show Korvella"), false},
        {{}, {}, true},
        {QStringLiteral("quit"), QStringLiteral("Quit"), false},
    };
}

void TrayService::initialize(TrayActions actions) {
    if (m_initialized)
        return;
    m_actions = std::move(actions);
    if (!m_backend) {
        logLine(QStringLiteral("[TrayService] initialize failed: no tray on this platform\n"));
        return;
    }
    try {
        // The backend is shared and may outlive the service, so the listener checks the token
        // before it uses this.
        m_backend->setEventListener([this, alive = std::weak_ptr<bool>(m_alive)](const TrayEvent& event) {
            if (alive.lock())
                onEvent(event);
        });
        // Draws the state kept by an earlier setIconState. setIcon logs its own failures, and the
        // tooltip and menu have their own handlers, so any of them may fail and the service still
        // counts as initialized. If setting the listener throws, it stays uninitialized and a
        // later call can try again.
        setIcon(m_state);
        try {
            m_backend->setToolTip(QStringLiteral("Korvella"));
        } catch (const std::exception& error) {
            logLine(QStringLiteral("[TrayService] setToolTip (init) failed: ") + errorText(error));
        }
        try {
            m_backend->setContextMenu(contextMenu());
        } catch (const std::exception& error) {
            logLine(QStringLiteral("[TrayService] setContextMenu failed: ") + errorText(error));
        }
        m_initialized = true;
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[TrayService] initialize failed: ") + errorText(error) + QStringLiteral("\n"));
    }
}

// Before initialization the state is only stored; afterwards an unchanged state returns early,
// which spares the backend a redundant call.
void TrayService::setIconState(TrayIconState state) {
    if (!m_initialized) {
        m_state = state;
        return;
    }
    if (state == m_state)
        return;
    m_state = state;
    setIcon(state);
}

// Tries the icon embedded in the Qt resources first, then the same relative path under the
// fallback folder. The fallback depends on the backend throwing when it cannot use the first path.
// The first error text is kept so that the log shows both causes when neither works.
void TrayService::setIcon(TrayIconState state) {
    const QString asset = trayIconAssetPath(state);
    const QString primary = QStringLiteral(":/korvella/") + asset;
    const QString fallback = m_fallbackFolder + QLatin1Char('/') + asset;
    QString first;
    try {
        m_backend->setIcon(primary);
        return;
    } catch (const std::exception& error) {
        first = errorText(error);
    }
    try {
        m_backend->setIcon(fallback);
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[TrayService] setIcon failed at both ") + primary + QStringLiteral(" and ") + fallback +
                QStringLiteral(": primary=") + first + QStringLiteral(" fallback=") + errorText(error));
    }
}

void TrayService::setTooltip(const QString& text) {
    if (!m_initialized)
        return;
    try {
        m_backend->setToolTip(text);
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[TrayService] setTooltip failed: ") + errorText(error));
    }
}

// Detaches the listener before destroying the tray, so no event reaches the service from then on.
// Clearing the flag lets initialize run again with new actions, and m_state is kept for that next
// start.
void TrayService::dispose() {
    if (m_backend) {
        try {
            m_backend->setEventListener({});
            m_backend->destroy();
        } catch (const std::exception& error) {
            logLine(QStringLiteral("[TrayService] dispose failed: ") + errorText(error));
        }
    }
    m_initialized = false;
    m_actions = {};
}

bool TrayService::available() const {
    return m_initialized && m_backend && m_backend->exists();
}

bool TrayService::hostAvailable() const {
    return m_backend && m_backend->hostAvailable();
}

void TrayService::onEvent(const TrayEvent& event) {
    // Copied first: an action may dispose the service, which drops the stored ones.
    const TrayActions actions = m_actions;
    // Actions are optional: an empty std::function would throw when called, so it is skipped.
    auto run = [](const std::function<void()>& action) {
        if (action)
            action();
    };
    switch (event.kind) {
    case TrayEvent::Kind::primaryDown:
        run(actions.showApp);
        break;
    case TrayEvent::Kind::secondaryDown:
        try {
            m_backend->popUpContextMenu();
        } catch (const std::exception& error) {
            logLine(QStringLiteral("[TrayService] popUpContextMenu failed: ") + errorText(error));
        }
        break;
    // The press has already been handled, so acting on the release as well would run the click
    // twice.
    case TrayEvent::Kind::primaryUp:
    case TrayEvent::Kind::secondaryUp:
        break;
    case TrayEvent::Kind::menuItemClicked:
        if (event.key == QLatin1String("quick_add_task"))
            run(actions.quickAdd);
        else if (event.key == QLatin1String("scratch_pad"))
            run(actions.scratchPad);
        else if (event.key == QLatin1String("show_app"))
            run(actions.showApp);
        else if (event.key == QLatin1String("quit"))
            run(actions.quit);
        break;
    }
}

} // namespace korvella
