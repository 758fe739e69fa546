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
    // The user's theme choice, as the main window follows it, not only the system's brightness. Its first read asks
    // the server, whose first request loads the network's TLS backend, and until that answers the choice reads as
    // the system's: it is taken from the page's first frame on, so the page is not kept waiting for it.
    connect(
        this, &SecondaryAppRoot::pageFramePainted, this, [this] { followThemeChoice(); }, Qt::SingleShotConnection);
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

void SecondaryAppRoot::followThemeChoice() {
    if (!m_container)
        return;
    m_themeMode = watch(*m_container, themeModeProvider, this, [this](ThemePreference) { applyTheme(); });
    m_followsThemeChoice = true;
    applyTheme();
}

void SecondaryAppRoot::applyTheme() {
    const ThemePreference preference =
        m_followsThemeChoice ? m_container->read(themeModeProvider) : ThemePreference::system;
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
    // the root draws the page's background inside it. The same for one size and theme, so painted once: the shadow's
    // stretched slices cost more than the rest of the window's frame.
    const AppColors& colors = AppColors::of(this);
    const QColor background = Theme::of(this).colors.background;
    const qreal dpr = devicePixelRatioF();
    if (m_frame.isNull() || m_frame.devicePixelRatio() != dpr || m_frame.size() != size() * dpr ||
        m_frameColors != colors || m_frameBackground != background) {
        m_frame = QPixmap(size() * dpr);
        m_frame.setDevicePixelRatio(dpr);
        m_frame.fill(Qt::transparent);
        m_frameColors = colors;
        m_frameBackground = background;
        QPainter frame(&m_frame);
        frame.setRenderHint(QPainter::Antialiasing);
        const QRectF card(cardRect());
        ShadowPainter::paint(frame, card, 0, colors.cardShadow);
        frame.fillRect(card, colors.borderStrong);
        frame.fillRect(card.adjusted(1, 1, -1, -1), background);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_frame);
}

} // namespace korvella
