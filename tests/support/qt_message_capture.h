#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace korvella::test {

// Records every Qt message (qWarning from Qt itself included) while it is alive, and passes each on to the handler
// it replaced. One at a time: a capture made while another lives takes over until it goes.
class ScopedQtMessageCapture {
public:
    ScopedQtMessageCapture() {
        QMutexLocker lock(&mutex());
        m_outer = current();
        current() = this;
        m_previous = qInstallMessageHandler(&ScopedQtMessageCapture::record);
    }
    ~ScopedQtMessageCapture() {
        qInstallMessageHandler(m_previous);
        QMutexLocker lock(&mutex());
        current() = m_outer;
    }
    ScopedQtMessageCapture(const ScopedQtMessageCapture&) = delete;
    ScopedQtMessageCapture& operator=(const ScopedQtMessageCapture&) = delete;

    QStringList messages() const {
        QMutexLocker lock(&mutex());
        return m_messages;
    }
    // The messages that contain `part`.
    QStringList containing(const QString& part) const {
        const QStringList all = messages();
        QStringList found;
        std::copy_if(all.begin(), all.end(), std::back_inserter(found),
                     [&](const QString& m) { return m.contains(part); });
        return found;
    }

private:
    static QMutex& mutex() {
        static QMutex m;
        return m;
    }
    static ScopedQtMessageCapture*& current() {
        static ScopedQtMessageCapture* c = nullptr;
        return c;
    }
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        QtMessageHandler previous = nullptr;
        {
            QMutexLocker lock(&mutex());
            if (ScopedQtMessageCapture* capture = current()) {
                capture->m_messages.append(message);
                previous = capture->m_previous;
            }
        }
        if (previous)
            previous(type, context, message);
        else
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }

    QtMessageHandler m_previous = nullptr;
    ScopedQtMessageCapture* m_outer = nullptr;
    QStringList m_messages;
};

} // namespace korvella::test
