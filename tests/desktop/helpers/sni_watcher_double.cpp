// A StatusNotifierWatcher for the desktop tests: it takes the watcher's name on the session bus, says a host is
// there, and for every item that registers prints "registered <service>", then the item's tooltip title as
// "tooltip <title>", then calls the item's Activate and prints "activated". One line each, flushed.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QStringList>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

namespace {

// A pipe is buffered in blocks, so without the flush a test waiting for a line would not see it
// until much more had been printed.
void say(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// The tooltip's title: the third member of (s a(iiay) s s).
QString tooltipTitle(const QVariant& value) {
    // QDBusArgument is read strictly in order, so the icon name and the icon array have to be
    // taken out to reach the title. The begin and end calls must mirror the nesting of the
    // signature.
    const auto argument = value.value<QDBusArgument>();
    QString iconName;
    QString title;
    QString text;
    argument.beginStructure();
    argument >> iconName;
    argument.beginArray();
    // Here atEnd() speaks of the array, not of the whole structure; with no icons the loop is
    // skipped and the title comes next.
    while (!argument.atEnd()) {
        argument.beginStructure();
        int w = 0;
        int h = 0;
        QByteArray data;
        argument >> w >> h >> data;
        argument.endStructure();
    }
    argument.endArray();
    argument >> title >> text;
    argument.endStructure();
    return title;
}

// Plays the desktop's side of the tray protocol. Properties, slots and signals are exported under
// the interface name given in Q_CLASSINFO, so their spelling is part of the protocol. A
// registration is recorded and announced at once, and the item is questioned later from a timer.
class WatcherDouble final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    QStringList items() const { return m_items; }
    // Fixed to true, since an application may take a watcher without a host for a session without
    // a tray.
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public slots:
    // Qt fills in the trailing QDBusMessage itself; callers send just the string. It supplies the
    // sender's bus name when an item registers by path: "/Item" sent from ":1.7" is recorded as
    // ":1.7".
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
        // Qt names its item by its service; the path is the protocol's default.
        const QString owner = service.startsWith(QLatin1Char('/')) ? message.service() : service;
        m_items << owner;
        say(QStringLiteral("registered ") + owner);
        emit StatusNotifierItemRegistered(owner);
        // The blocking calls in inspect wait until this slot has returned, because the item may
        // itself still be waiting for the reply to its registration. The pause also gives it time
        // to set a tooltip.
        QTimer::singleShot(200, this, [this, owner] { inspect(owner); });
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    // Asks for the tooltip before activating, so the printed lines keep that order. A failed call
    // prints an error line and does not stop the next step; each call may block for up to 5
    // seconds.
    void inspect(const QString& service) {
        QDBusMessage get =
            QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("ToolTip");
        const QDBusMessage answer = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
        // Properties.Get wraps its answer in a variant, which is taken off here before the
        // structure inside can be read.
        if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty())
            say(QStringLiteral("tooltip ") + tooltipTitle(answer.arguments().first().value<QDBusVariant>().variant()));
        else
            say(QStringLiteral("tooltip-error ") + answer.errorMessage());
        QDBusMessage activate =
            QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                           QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
        activate << 10 << 10;
        const QDBusMessage done = QDBusConnection::sessionBus().call(activate, QDBus::Block, 5000);
        say(done.type() == QDBusMessage::ReplyMessage ? QStringLiteral("activated")
                                                      : QStringLiteral("activate-error ") + done.errorMessage());
    }

    QStringList m_items;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    WatcherDouble watcher;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is exported before the name is claimed, so an item that reacts to the name finds
    // something at the path. If another watcher already owns the name, the program ends with 1 and
    // never prints "ready".
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        say(QStringLiteral("failed ") + bus.lastError().message());
        return 1;
    }
    say(QStringLiteral("ready"));
    return app.exec();
}

#include "sni_watcher_double.moc"
