#include "app/theme_mode.h"

#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/network/app_failure.h"
#include "core/storage/preferences_store.h"
#include "data/session/session_providers.h"
#include "features/onboarding/onboarding_controller.h"
#include "shared/components/overlay/toast_channel.h"

#include <QTimer>

namespace korvella {

ThemePreference themePreferenceFromText(const QString& text) {
    if (text == QLatin1String("light")) return ThemePreference::light;
    if (text == QLatin1String("dark")) return ThemePreference::dark;
    return ThemePreference::system;
}

QString themePreferenceText(ThemePreference preference) {
    switch (preference) {
    case ThemePreference::light: return QStringLiteral("light");
    case ThemePreference::dark: return QStringLiteral("dark");
    case ThemePreference::system: break;
    }
    return QStringLiteral("system");
}

Brightness resolveBrightness(ThemePreference preference, bool systemIsDark) {
    if (preference == ThemePreference::light) return Brightness::light;
    if (preference == ThemePreference::dark) return Brightness::dark;
    return systemIsDark ? Brightness::dark : Brightness::light;
}

ThemePreference ThemeNotifier::build(Ref& ref) {
    ProviderContainer& container = ref.container();
    std::weak_ptr<detail::NotifierBase<ThemePreference>> weak = shared_from_this();
    auto self = [weak] { return std::static_pointer_cast<ThemeNotifier>(weak.lock()); };
    m_wasSignedIn = container.read(authStateProvider).isSignedIn();
    m_auth = container.listen(authStateProvider, [this, self](const AuthState& auth) {
        const bool signedIn = auth.isSignedIn();
        const bool becameSignedIn = signedIn && !m_wasSignedIn;
        m_wasSignedIn = signedIn;
        if (auto s = self(); s && becameSignedIn) detach(s->load(), QStringLiteral("[ThemeNotifier]"));
    });
    QTimer::singleShot(0, &container, [self] {
        if (auto s = self()) detach(s->load(), QStringLiteral("[ThemeNotifier]"));
    });
    return ThemePreference::system;
}

QCoro::Task<> ThemeNotifier::load() {
    auto self = shared_from_this();
    if (!mounted()) co_return;
    ProviderContainer* container = &ref().container();
    if (container->read(authStateProvider).isSignedIn()) {
        try {
            const auto repository = container->read(userRepositoryProvider);
            const Json preferences = co_await repository->getPreferences();
            if (!mounted()) co_return;
            const auto it = preferences.find("theme_mode");
            if (it == preferences.end() || !it->is_string()) throw std::runtime_error("theme_mode is not a text");
            const ThemePreference value = themePreferenceFromText(QString::fromStdString(it->get<std::string>()));
            if (value != state()) setState(value);
            writeCache(value);
            co_return;
        } catch (const std::exception& error) {
            logLine(QStringLiteral("[ThemeNotifier] Server fetch failed: ") + errorText(error));
        }
        if (!mounted()) co_return;
    }
    try {
        auto* store = container->read(appPreferencesProvider);
        if (!store) co_return;
        const ThemePreference value = themePreferenceFromText(store->getString(QString::fromLatin1(preferenceKey)).value_or(QString()));
        if (value != state()) setState(value);
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[ThemeNotifier] Cache read failed: ") + errorText(error));
    }
}

void ThemeNotifier::writeCache(ThemePreference preference) {
    if (!mounted()) return;
    auto* store = ref().container().read(appPreferencesProvider);
    if (!store || !store->setString(QString::fromLatin1(preferenceKey), themePreferenceText(preference))) {
        logLine(QStringLiteral("[ThemeNotifier] Cache write failed: the preferences file could not be written"));
    }
}

QCoro::Task<> ThemeNotifier::setThemeMode(ThemePreference preference) {
    auto self = shared_from_this();
    if (!mounted()) co_return;
    const ThemePreference previous = state();
    setState(preference);
    writeCache(preference);
    ProviderContainer* container = &ref().container();
    if (!container->read(authStateProvider).isSignedIn()) co_return;
    try {
        const auto repository = container->read(userRepositoryProvider);
        Json body = Json::object();
        body["theme_mode"] = themePreferenceText(preference).toStdString();
        co_await repository->updatePreferences(std::move(body));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // Queued offline: the replay delivers it, so the choice stands.
        if (isOfflineQueuedError(error)) co_return;
        logLine(QStringLiteral("[ThemeNotifier] Server sync failed, reverting: ") + errorText(error));
        if (!mounted()) co_return;
        setState(previous);
        writeCache(previous);
        std::weak_ptr<detail::NotifierBase<ThemePreference>> weak = self;
        showPreferenceSaveFailedSnackBar(ref(), [weak, preference] {
            if (auto notifier = std::static_pointer_cast<ThemeNotifier>(weak.lock()))
                detach(notifier->setThemeMode(preference), QStringLiteral("[ThemeNotifier]"));
        });
    }
}

} // namespace korvella
