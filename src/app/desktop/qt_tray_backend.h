#pragma once

#include "core/platform/tray_backend.h"

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <memory>

class QMenu;

namespace korvella {

// The tray over QSystemTrayIcon, which registers a StatusNotifierItem when a watcher is on the session bus and
// falls back to the XEmbed tray otherwise. The icon and its menu are made on the first call that needs them.
class QtTrayBackend final : public QObject, public TrayBackend {
    Q_OBJECT
public:
    explicit QtTrayBackend(QObject* parent = nullptr);
    ~QtTrayBackend() override;

    void setEventListener(std::function<void(const TrayEvent&)> listener) override;
    void setIcon(const QString& path) override;
    void setToolTip(const QString& text) override;
    void setContextMenu(const QList<TrayMenuItem>& items) override;
    void popUpContextMenu() override;
    void destroy() override;
    bool exists() const override;
    bool hostAvailable() const override;

    QSystemTrayIcon* icon() const { return m_icon; }

private:
    QSystemTrayIcon* ensureIcon();
    void report(TrayEvent event);

    QPointer<QSystemTrayIcon> m_icon;
    std::unique_ptr<QMenu> m_menu;
    std::function<void(const TrayEvent&)> m_listener;
};

} // namespace korvella
