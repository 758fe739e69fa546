/*
 * Builds a bare window with one fixed start-up failure message at the top left, wrapped to the
 * width and scrollable when it does not fit.
 */
#include "app/fatal_start_screen.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvella {

const QString FatalStartScreen::message =
    QStringLiteral("Korvella could not start. Please restart the app, or contact support if this keeps happening.");

FatalStartScreen::FatalStartScreen(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("fatalStartScreen"));
    setWindowTitle(QString());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // Without this the label would keep its own size instead of following the viewport, and the
    // text would not rewrap.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* text = new QLabel(message, scroll);
    text->setObjectName(QStringLiteral("fatalMessage"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    text->setContentsMargins(16, 16, 16, 16);
    scroll->setWidget(text);
    outer->addWidget(scroll);
}

} // namespace korvella
