#pragma once

#include "core/async/timer.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace korvella {

class PreferencesStore;
class TrayService;

// Keeps the main window's bounds in the preferences (500 ms after the last move or resize) and decides what
// a close request does: hide to the tray only while the tray is enabled and an icon really exists, else quit.
class MainWindowListener : public QObject {
    Q_OBJECT
public:
    // `timers` drives the save's delay; null means the system timers.
    MainWindowListener(QWidget* window, PreferencesStore* store, QObject* parent = nullptr,
                       TimerFactory* timers = nullptr);

    void attach(bool trayEnabled);
    bool attached() const { return m_attached; }
    bool closeToTray() const { return m_closeToTray; }
    void setCloseToTray(bool closeToTray) { m_closeToTray = closeToTray; }
    // The end of the quit sequence: no more close handling, the window closes and the application ends.
    void closeForGood();
    void setTray(TrayService* tray) { m_tray = tray; }
    void setStore(PreferencesStore* store) { m_store = store; }
    void setQuitAction(std::function<void()> quit) { m_quit = std::move(quit); }
    // Runs the quit action (an update's install step ends the application this way).
    void quit() {
        if (m_quit)
            m_quit();
    }
    // Awaited before a close request hides the window or quits (the open editors' saves, bounded).
    void setBeforeClose(std::function<QCoro::Task<>()> beforeClose) { m_beforeClose = std::move(beforeClose); }
    // True when a close request hides the window instead of quitting.
    bool hidesOnClose() const;

    void scheduleSave();
    void saveBounds();
    void saveMaximized(bool maximized);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finishClose();
    static QCoro::Task<> closeAfterSaves(QPointer<MainWindowListener> self);

    QPointer<QWidget> m_window;
    PreferencesStore* m_store;
    TrayService* m_tray = nullptr;
    std::function<void()> m_quit;
    std::function<QCoro::Task<>()> m_beforeClose;
    bool m_closing = false;
    std::unique_ptr<Timer> m_saveTimer;
    bool m_attached = false;
    bool m_closeToTray = true;
};

struct ScreenLayout;

// Restores the saved size (at least 400 x 300), position and maximised state; a window whose title bar would lie on
// no connected screen opens centred on the primary one (`placeRestoredWindow`). Never fails (a failure is logged).
void restoreWindowBounds(QWidget* window, PreferencesStore* store);
void restoreWindowBounds(QWidget* window, PreferencesStore* store, const ScreenLayout& screens);

// The frameless main window that holds the interface.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    // Replaces the content (the root view, or the fatal start screen).
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

signals:
    // The first frame has been painted.
    void firstFramePainted();
    // The first frame showing content (the interface or the fatal screen) has been painted.
    void contentFramePainted();

protected:
    bool event(QEvent* event) override;

private:
    QPointer<QWidget> m_content;
    bool m_painted = false;
    bool m_contentPainted = false;
};

} // namespace korvella
