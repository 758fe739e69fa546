#include "core/services/secondary_windows.h"

#include "core/json/json_bridge.h"
#include "core/log/log.h"

#include <QCoreApplication>
#include <QTimer>

namespace korvella {

std::optional<SecondaryWindowArgs> SecondaryWindowArgs::parse(const QString& argument) {
    if (argument.trimmed().isEmpty())
        return std::nullopt;
    const QByteArray bytes = argument.toUtf8();
    Json root;
    try {
        root = readJsonText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                            [](JsonValue value) { return toJson(value); });
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!root.is_object())
        return std::nullopt;
    const auto kind = root.find("kind");
    if (kind == root.end() || !kind->is_string() || kind->get<std::string>() != scratchPadKind)
        return std::nullopt;
    SecondaryWindowArgs args;
    args.kind = QString::fromLatin1(scratchPadKind);
    const auto onTop = root.find("alwaysOnTop");
    args.alwaysOnTop = onTop != root.end() && onTop->is_boolean() && onTop->get<bool>();
    if (const auto payload = root.find("payload"); payload != root.end() && payload->is_object())
        args.payload = *payload;
    return args;
}

QString SecondaryWindowArgs::toArgument() const {
    Json object = Json::object();
    object["kind"] = kind.toStdString();
    object["alwaysOnTop"] = alwaysOnTop;
    object["payload"] = payload.is_object() ? payload : Json::object();
    return QString::fromStdString(object.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QCoro::Task<> SecondaryWindows::closeAll(std::shared_ptr<MultiWindowHost> host) {
    QList<WindowDefinition> windows;
    try {
        windows = co_await host->getAll();
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[SEC] getAll failed: ") + errorText(error));
        co_return;
    }
    for (const WindowDefinition& window : windows) {
        if (!SecondaryWindowArgs::parse(window.windowArgument))
            continue;
        try {
            auto closing = host->invoke(window.windowId, QString::fromLatin1(closeMessage), Json());
            co_await closing;
        } catch (const std::exception& error) {
            logLine(QStringLiteral("[SEC] close ") + window.windowId + QStringLiteral(" failed: ") + errorText(error));
        }
    }
}

QCoro::Task<QString> SecondaryWindows::open(std::shared_ptr<MultiWindowHost> host, SecondaryWindowArgs args) {
    const QString id = co_await host->create(args.toArgument());
    co_return id;
}

QCoro::Task<std::optional<WindowDefinition>> SecondaryWindows::findExisting(std::shared_ptr<MultiWindowHost> host) {
    QList<WindowDefinition> windows;
    try {
        auto listing = host->getAll();
        windows = co_await listing;
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[SEC] getAll in _findExisting failed: ") + errorText(error));
        co_return std::nullopt;
    }
    for (const WindowDefinition& window : windows) {
        const std::optional<SecondaryWindowArgs> args = SecondaryWindowArgs::parse(window.windowArgument);
        if (args && args->kind == QLatin1String(SecondaryWindowArgs::scratchPadKind))
            co_return window;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> SecondaryWindows::create(std::shared_ptr<MultiWindowHost> host) {
    SecondaryWindowArgs args;
    args.kind = QString::fromLatin1(SecondaryWindowArgs::scratchPadKind);
    args.alwaysOnTop = true;
    try {
        // The window stays hidden until its start-up has prepared it.
        auto creating = host->create(args.toArgument());
        const QString id = co_await creating;
        logLine(QStringLiteral("[SEC] createWindow ok id=") + id + QStringLiteral(" kind=") + args.kind);
        co_return id;
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[SEC] createWindow failed: ") + errorText(error) +
                QStringLiteral("\nat SecondaryWindows::create"));
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> ScratchPadWindow::focusOrCreate(std::shared_ptr<MultiWindowHost> host) {
    auto finding = SecondaryWindows::findExisting(host);
    const std::optional<WindowDefinition> existing = co_await finding;
    if (!existing) {
        auto creating = SecondaryWindows::create(host);
        const std::optional<QString> created = co_await creating;
        co_return created;
    }
    try {
        auto focusing = host->invoke(existing->windowId, QString::fromLatin1(SecondaryWindows::focusMessage), Json());
        co_await focusing;
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[SEC] focus existing scratch pad failed: ") + errorText(error));
    }
    co_return existing->windowId;
}

namespace {

QCoro::Task<Json> answerSecondaryWindowMessage(QString method, std::function<void()> close,
                                               std::function<void()> focus) {
    if (method == QLatin1String(SecondaryWindows::closeMessage)) {
        // After the answer has gone: closing the last window ends the process.
        QTimer::singleShot(0, QCoreApplication::instance(), close);
        co_return Json();
    }
    if (method == QLatin1String(SecondaryWindows::focusMessage)) {
        focus();
        co_return Json();
    }
    throw WindowHostError("Not implemented: " + method.toStdString());
}

} // namespace

QCoro::Task<> SecondaryWindow::installHandler(MultiWindowHost& host, WindowDefinition definition,
                                              std::function<void()> close, std::function<void()> focus) {
    Q_UNUSED(definition) // the host knows which window this process is
    WindowMessageHandler handler = [close, focus](QString method, Json) {
        return answerSecondaryWindowMessage(std::move(method), close, focus);
    };
    co_await host.registerHandler(std::move(handler));
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<MultiWindowHost>> multiWindowHostProvider =
    Provider<std::shared_ptr<MultiWindowHost>>([](Ref&) { return processWindowHost(); });

} // namespace korvella
