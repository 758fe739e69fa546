#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace korvella {

// One entry of the tray's context menu; a separator has no key and no label.
struct TrayMenuItem {
    QString key;
    QString label;
    bool separator = false;
    friend bool operator==(const TrayMenuItem&, const TrayMenuItem&) = default;
};

// What the tray reports about its icon and its menu.
struct TrayEvent {
    enum class Kind { primaryDown, primaryUp, secondaryDown, secondaryUp, menuItemClicked };
    Kind kind = Kind::primaryDown;
    // The clicked item's key (menuItemClicked only).
    QString key;
};

// The platform's tray icon. Every call but `exists` may throw; the tray service catches and logs.
class TrayBackend {
public:
    virtual ~TrayBackend() = default;
    // Replaces the listener of tray events; an empty one removes it.
    virtual void setEventListener(std::function<void(const TrayEvent&)> listener) = 0;
    // Shows the icon at `path` (a resource or a file); throws when it cannot be read.
    virtual void setIcon(const QString& path) = 0;
    virtual void setToolTip(const QString& text) = 0;
    virtual void setContextMenu(const QList<TrayMenuItem>& items) = 0;
    // Opens the context menu at the pointer without bringing the application to the front.
    virtual void popUpContextMenu() = 0;
    // Removes the icon.
    virtual void destroy() = 0;
    // True while an icon is really shown in a tray (a host for it is there).
    virtual bool exists() const = 0;
    // True while the desktop has a tray to show an icon in, shown or not.
    virtual bool hostAvailable() const = 0;
};

} // namespace korvella
