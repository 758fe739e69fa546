#include "app/secondary_app_root.h"

#include "app/app_root.h"
#include "app/app_theme.h"
#include "app/shell/title_bar.h"
#include "app/theme_mode.h"
#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/notes/scratch_pad_window_view.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/shadow/shadow_painter.h"
#include "shared/components/theme/app_colors.h"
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
    // The shadow's room, then a one-pixel border around the page.
    column->setContentsMargins(shadowMargin + 1, shadowMargin + 1, shadowMargin + 1, shadowMargin + 1);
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
    // The user's theme choice, as the main window follows it, not only the system's brightness.
    m_themeMode = watch(container, themeModeProvider, this, [this](ThemePreference) { applyTheme(); });
    applyTheme();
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
    const ThemePreference preference = m_container ? m_container->read(themeModeProvider) : ThemePreference::system;
    const AppTheme theme = AppTheme::forBrightness(resolveBrightness(preference, AppRoot::systemPrefersDark()));
    QWidget* target = window() ? window() : this;
    // Made before it had a window, the root took the theme itself; once in one, the window holds it, so a later
    // choice is not hidden under the root's first one.
    if (target != this)
        AppTheme::removeFrom(this);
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

QRect SecondaryAppRoot::cardRect() const {
    return rect().adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
}

void SecondaryAppRoot::paintEvent(QPaintEvent*) {
    // The window is transparent: around the card only its shadow; the card is the border, and until the page is in
    // the root draws the page's background inside it.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF card(cardRect());
    ShadowPainter::paint(painter, card, 0, colors.cardShadow);
    painter.fillRect(card, colors.borderStrong);
    painter.fillRect(card.adjusted(1, 1, -1, -1), Theme::of(this).colors.background);
}

} // namespace korvella
