/*
 * Sits in front of Qt's message handler, drops stale pressed-key reports and hands other messages
 * to the handler found at installation.
 */
#include "app/key_event_error_filter.h"

#include <QtGlobal>

#include <cstdio>

namespace korvella {

namespace {

QtMessageHandler previousHandler = nullptr;

void filteringHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (isStalePressedKeyReport(message))
        return;
    if (previousHandler) {
        previousHandler(type, context, message);
        return;
    }
    // The toolkit's default handler: the formatted line on standard error.
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

// Both fragments must occur, in either order and any case: "Key A is already pressed" matches.
bool isStalePressedKeyReport(const QString& text) {
    return text.contains(QLatin1String("key"), Qt::CaseInsensitive) &&
           text.contains(QLatin1String("already pressed"), Qt::CaseInsensitive);
}

void installKeyEventErrorFilter() {
    QtMessageHandler current = qInstallMessageHandler(filteringHandler);
    // On a repeated install the current handler is this filter; keeping it as the previous one
    // would make it call itself endlessly.
    if (current != filteringHandler)
        previousHandler = current;
}

} // namespace korvella
