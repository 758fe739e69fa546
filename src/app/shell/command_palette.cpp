#include "app/shell/command_palette.h"

#include "shared/components/overlay/overlay_host.h"
#include "shared/components/theme/text_style.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvella {

void openCommandPalette(QWidget* context) {
    if (!context) return;
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("commandPalette"));
    content->setAccessibleName(QStringLiteral("Command palette"));
    content->setMinimumWidth(480);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 20);
    auto* title = new QLabel(QStringLiteral("Command palette"), content);
    title->setFont(TextStyle::make(16, 700).font());
    column->addWidget(title);
    OverlayHost::of(context)->showDialog(content);
}

} // namespace korvella
