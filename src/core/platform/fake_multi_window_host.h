#pragma once

#include "core/platform/multi_window_host.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace korvella {

// The multi-window host in memory, for tests: it starts no process, lists the windows it is given, records every
// message and hands the registered handler the messages a test delivers.
class FakeMultiWindowHost final : public MultiWindowHost {
public:
    struct Invocation {
        QString windowId;
        QString method;
        Json arguments;
    };

    std::optional<WindowDefinition> windowDefinition() override { return definition; }
    QCoro::Task<QList<WindowDefinition>> getAll() override;
    QCoro::Task<QString> create(QString argument) override;
    QCoro::Task<Json> invoke(QString windowId, QString method, Json arguments) override;
    QCoro::Task<> registerHandler(WindowMessageHandler handler) override;

    // Sends a message to this window's registered handler, as another window would.
    QCoro::Task<Json> deliver(QString method, Json arguments = Json());

    // What windowDefinition() answers.
    std::optional<WindowDefinition> definition;
    // What getAll() lists; create() adds to it, a "korvella_close" that succeeds removes the window.
    QList<WindowDefinition> windows;
    // When set, getAll() fails with it.
    std::optional<QString> getAllError;
    // When set, create() fails with it and starts nothing.
    std::optional<QString> createError;
    // Windows whose messages fail, with the error.
    QHash<QString, QString> failingWindows;
    // When set, registerHandler() fails with it.
    std::optional<QString> registerError;
    QList<Invocation> invocations;
    WindowMessageHandler handler;
    int nextWindowId = 1;
};

} // namespace korvella
