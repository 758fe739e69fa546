#include "app/secondary_app_root.h"

#include "app/app_root.h"
#include "app/app_theme.h"
#include "app/shell/title_bar.h"
#include "features/notes/scratch_pad_window_view.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/theme/theme.h"

#include <QEvent>
#include <QLocale>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace korvella {

SecondaryAppRoot::SecondaryAppRoot(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("secondaryAppRoot"));
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new WindowTitleBar(false, this));
    column->addStretch(1);
    applyTheme();
}

void SecondaryAppRoot::showPage(ProviderContainer& container, SecondaryWindowArgs args, WindowDefinition definition) {
    if (m_page)
        return;
    m_container = &container;
    setProviderScope(this, container);
    if (window())
        setProviderScope(window(), container);
    auto* column = static_cast<QVBoxLayout*>(layout());
    delete column->takeAt(1); // the stretch that stood for the page
    m_page = new ScratchPadWindowView(container, std::move(args), std::move(definition), this);
    // The page's own title row moves and closes the window from here on.
    if (auto* bar = findChild<WindowTitleBar*>())
        bar->hide();
    m_page->installEventFilter(this);
    column->addWidget(m_page, 1);
}

ScratchPadWindowView* SecondaryAppRoot::page() const {
    return m_page;
}

void SecondaryAppRoot::applyTheme() {
    const AppTheme theme = AppTheme::forBrightness(AppRoot::systemPrefersDark() ? Brightness::dark : Brightness::light);
    QWidget* target = window() ? window() : this;
    theme.applyTo(target);
}

bool SecondaryAppRoot::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::ApplicationPaletteChange)
        applyTheme();
    if (event->type() == QEvent::Show && m_container)
        setProviderScope(window(), *m_container);
    return QWidget::event(event);
}

bool SecondaryAppRoot::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_page && event->type() == QEvent::Paint && !m_pagePainted) {
        m_pagePainted = true;
        QTimer::singleShot(0, this, [this] { emit pageFramePainted(); });
    }
    return QWidget::eventFilter(watched, event);
}

void SecondaryAppRoot::paintEvent(QPaintEvent*) {
    // The window is transparent: until the page is in, the root draws the page's background.
    QPainter painter(this);
    painter.fillRect(rect(), Theme::of(this).colors.background);
}

} // namespace korvella
