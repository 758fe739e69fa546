#include "features/notes/scratch_pad_window_view.h"

#include "shared/components/theme/theme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace korvella {

ScratchPadWindowView::ScratchPadWindowView(SecondaryWindowArgs args, WindowDefinition definition, QWidget* parent)
    : QWidget(parent)
    , m_args(std::move(args))
    , m_definition(std::move(definition))
    , m_title(new QLabel(QStringLiteral("Scratch Pad"), this)) {
    setObjectName(QStringLiteral("scratchPadWindowView"));
    m_title->setAccessibleName(QStringLiteral("Scratch Pad"));
    m_title->setTextInteractionFlags(Qt::NoTextInteraction);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(0);
    column->addWidget(m_title);
    column->addStretch(1);
    applyTheme();
}

void ScratchPadWindowView::applyTheme() {
    const Theme& theme = Theme::of(this);
    m_title->setFont(theme.text.headlineSmall.font());
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, theme.colors.textPrimary);
    m_title->setPalette(palette);
    update();
}

bool ScratchPadWindowView::event(QEvent* event) {
    if (event->type() == ThemeChangeEvent::type() || event->type() == QEvent::ParentChange)
        applyTheme();
    return QWidget::event(event);
}

void ScratchPadWindowView::paintEvent(QPaintEvent*) {
    // The window itself is transparent: the page draws its own background.
    QPainter painter(this);
    painter.fillRect(rect(), Theme::of(this).colors.background);
}

} // namespace korvella
