#include "app/desktop/qt_tray_backend.h"

#include <QCursor>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QMenu>
#include <QSystemTrayIcon>

#include <stdexcept>

namespace korvella {

QtTrayBackend::QtTrayBackend(QObject* parent)
    : QObject(parent) {}

QtTrayBackend::~QtTrayBackend() {
    delete m_icon.data();
}

QSystemTrayIcon* QtTrayBackend::ensureIcon() {
    if (m_icon)
        return m_icon;
    m_icon = new QSystemTrayIcon(this);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Qt reports a finished click, not the button's down and up: a click counts as the down event.
        switch (reason) {
        case QSystemTrayIcon::Trigger:
        case QSystemTrayIcon::DoubleClick:
            report({TrayEvent::Kind::primaryDown, {}});
            report({TrayEvent::Kind::primaryUp, {}});
            break;
        case QSystemTrayIcon::Context:
            // The menu set on the icon opens by itself; without one there is nothing to show.
            break;
        default:
            break;
        }
    });
    return m_icon;
}

void QtTrayBackend::report(TrayEvent event) {
    const auto listener = m_listener;
    if (listener)
        listener(event);
}

void QtTrayBackend::setEventListener(std::function<void(const TrayEvent&)> listener) {
    m_listener = std::move(listener);
}

void QtTrayBackend::setIcon(const QString& path) {
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error(QStringLiteral("%1: %2").arg(path, reader.errorString()).toStdString());
    QSystemTrayIcon* icon = ensureIcon();
    icon->setIcon(QIcon(QPixmap::fromImage(image)));
    icon->show();
}

void QtTrayBackend::setToolTip(const QString& text) {
    ensureIcon()->setToolTip(text);
}

void QtTrayBackend::setContextMenu(const QList<TrayMenuItem>& items) {
    auto menu = std::make_unique<QMenu>();
    for (const TrayMenuItem& item : items) {
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(item.label);
        action->setObjectName(item.key);
        connect(action, &QAction::triggered, this, [this, key = item.key] {
            report({TrayEvent::Kind::menuItemClicked, key});
        });
    }
    ensureIcon()->setContextMenu(menu.get());
    // The menu it replaces may be the one whose click asked for this.
    if (m_menu)
        m_menu.release()->deleteLater();
    m_menu = std::move(menu);
}

void QtTrayBackend::popUpContextMenu() {
    if (m_menu)
        m_menu->popup(QCursor::pos());
}

void QtTrayBackend::destroy() {
    // The quit comes from the menu's own click (or the icon's own D-Bus call): deleted at once, the menu and the
    // icon would be written to by the event code still on the stack. They go once that has returned.
    if (m_icon) {
        m_icon->hide();
        m_icon->setContextMenu(nullptr);
        m_icon->disconnect(this);
        m_icon->deleteLater();
        m_icon = nullptr;
    }
    if (m_menu) {
        m_menu->disconnect(this);
        for (QAction* action : m_menu->actions())
            action->disconnect(this);
        m_menu.release()->deleteLater();
    }
}

bool QtTrayBackend::exists() const {
    return m_icon && m_icon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

bool QtTrayBackend::hostAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

} // namespace korvella
