#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>

namespace korvella::test {

// Records every message of one D-Bus signal seen on a connection.
class DBusSignalRecorder : public QObject {
    Q_OBJECT
public:
    // False when the bus refused the match.
    bool listen(QDBusConnection bus, const QString& interfaceName, const QString& signalName) {
        return bus.connect(QString(), QString(), interfaceName, signalName, this, SLOT(record(QDBusMessage)));
    }

    QList<QDBusMessage> messages;

public Q_SLOTS:
    void record(const QDBusMessage& message) { messages.push_back(message); }
};

} // namespace korvella::test
