/*
 * Plays the host's side in a test: create() hands out ids and lists the window, invoke() logs a
 * message and may remove a window, deliver() runs the handler that registerHandler() stored. A
 * configured error is thrown inside the coroutine, so the caller meets it at co_await.
 */
#include "core/platform/fake_multi_window_host.h"

namespace korvella {

QCoro::Task<QList<WindowDefinition>> FakeMultiWindowHost::getAll() {
    if (getAllError)
        throw WindowHostError(getAllError->toStdString());
    // A copy: co_return of the member itself would move the list out of the fake.
    QList<WindowDefinition> listed = windows;
    co_return listed;
}

QCoro::Task<QString> FakeMultiWindowHost::create(QString argument) {
    if (createError)
        throw WindowHostError(createError->toStdString());
    // Taken after the error check, so a failed create() uses up no id.
    const QString id = QString::number(nextWindowId++);
    windows.append(WindowDefinition{id, std::move(argument)});
    co_return id;
}

QCoro::Task<Json> FakeMultiWindowHost::invoke(QString windowId, QString method, Json arguments) {
    // Logged before the failure check, so a test sees failed messages too.
    invocations.append(Invocation{windowId, method, arguments});
    if (const auto failure = failingWindows.constFind(windowId); failure != failingWindows.constEnd())
        throw WindowHostError(failure->toStdString());
    if (method == QLatin1String("korvella_close"))
        windows.removeIf([&windowId](const WindowDefinition& window) { return window.windowId == windowId; });
    co_return Json();
}

QCoro::Task<> FakeMultiWindowHost::registerHandler(WindowMessageHandler given) {
    if (registerError)
        throw WindowHostError(registerError->toStdString());
    handler = std::move(given);
    co_return;
}

QCoro::Task<Json> FakeMultiWindowHost::deliver(QString method, Json arguments) {
    if (!handler)
        throw WindowHostError("no handler registered");
    // A copy, so that a handler registered while this one is suspended does not destroy the
    // callable still running.
    const WindowMessageHandler current = handler;
    Json answer = co_await current(std::move(method), std::move(arguments));
    co_return answer;
}

} // namespace korvella
