#include "app/screen_registry.h"

#include "app/app_router.h"
#include "features/auth/sign_in_screen.h"
#include "features/onboarding/welcome_page.h"
#include "shared/components/frames/page_header.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/theme.h"

#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvella {

void ScreenRegistry::add(const QString& screen, ScreenFactory factory) {
    m_factories.insert(screen, std::move(factory));
}

QWidget* ScreenRegistry::build(const RouteMatch& match, ProviderContainer& container, AppRouter& router) const {
    const auto it = m_factories.constFind(match.route->screen);
    QWidget* page =
        it != m_factories.constEnd() ? (*it)(match, container, router) : new PlaceholderPage(match.route->title);
    page->setProperty("location", match.location);
    return page;
}

void addSessionScreens(ScreenRegistry& registry) {
    registry.add(QStringLiteral("start"),
                 [](const RouteMatch&, ProviderContainer&, AppRouter&) { return new StartView(); });
    registry.add(QStringLiteral("login"),
                 [](const RouteMatch&, ProviderContainer& c, AppRouter& r) { return new SignInScreen(c, &r); });
    registry.add(QStringLiteral("register"),
                 [](const RouteMatch&, ProviderContainer& c, AppRouter& r) { return new SignUpScreen(c, &r); });
    registry.add(QStringLiteral("onboarding"),
                 [](const RouteMatch&, ProviderContainer& c, AppRouter& r) { return new WelcomePage(c, &r); });
}

PageNotFoundView::PageNotFoundView(AppRouter& router, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("pageNotFound"));
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    auto* text = new QLabel(QStringLiteral("Page not found"), this);
    text->setFont(Theme::of(parent).text.headlineSmall.font());
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    column->addSpacing(16);
    auto* button = new QPushButton(QStringLiteral("Go to Today"), this);
    button->setProperty("kind", QStringLiteral("filled"));
    button->setObjectName(QStringLiteral("goToToday"));
    AppRouter* r = &router;
    connect(button, &QPushButton::clicked, this, [r] { r->go(QStringLiteral("/tasks/today")); });
    column->addWidget(button, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void PageNotFoundView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::of(this).background);
}

StartView::StartView(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("startView"));
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    column->addWidget(new LoadingSpinner(32, 2.5, std::nullopt, this), 0, Qt::AlignCenter);
    column->addStretch(1);
}

void StartView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::of(this).background);
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<ScreenRegistry>> screenRegistryProvider =
    Provider<std::shared_ptr<ScreenRegistry>>([](Ref&) { return std::make_shared<ScreenRegistry>(); },
                                              {.name = "screenRegistryProvider"});

} // namespace korvella
