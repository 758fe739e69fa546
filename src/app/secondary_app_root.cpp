#include "app/secondary_app_root.h"

#include "app/app_root.h"
#include "app/app_theme.h"
#include "app/shell/title_bar.h"
#include "features/notes/scratch_pad_window_view.h"
#include "shared/components/scope/provider_scope.h"

#include <QEvent>
#include <QLocale>
#include <QVBoxLayout>

namespace korvella {

SecondaryAppRoot::SecondaryAppRoot(ProviderContainer& container, SecondaryWindowArgs args, WindowDefinition definition,
                                   QWidget* parent)
    : QWidget(parent)
    , m_container(container) {
    setObjectName(QStringLiteral("secondaryAppRoot"));
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    setProviderScope(this, container);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new WindowTitleBar(false, this));
    m_page = new ScratchPadWindowView(std::move(args), std::move(definition), this);
    column->addWidget(m_page, 1);
    applyTheme();
}

void SecondaryAppRoot::applyTheme() {
    const AppTheme theme = AppTheme::forBrightness(AppRoot::systemPrefersDark() ? Brightness::dark : Brightness::light);
    QWidget* target = window() ? window() : this;
    theme.applyTo(target);
}

bool SecondaryAppRoot::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::ApplicationPaletteChange)
        applyTheme();
    if (event->type() == QEvent::Show)
        setProviderScope(window(), m_container);
    return QWidget::event(event);
}

} // namespace korvella
