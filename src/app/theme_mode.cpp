#include "app/theme_mode.h"

#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/storage/preferences_store.h"
#include "data/session/session_providers.h"
#include "features/onboarding/onboarding_controller.h"
#include "shared/components/overlay/toast_channel.h"

#include <QTimer>

namespace korvella {

ThemePreference themePreferenceFromText(const QString& text) {
    if (text == QLatin1String("light"))
        return ThemePreference::light;
    if (text == QLatin1String("dark"))
        return ThemePreference::dark;
    return ThemePreference::system;
}

QString themePreferenceText(ThemePreference preference) {
    switch (preference) {
    case ThemePreference::light:
        return QStringLiteral("light");
    case ThemePreference::dark:
        return QStringLiteral("dark");
    case ThemePreference::system:
        break;
    }
    return QStringLiteral("system");
}

Brightness resolveBrightness(ThemePreference preference, bool systemIsDark) {
    if (preference == ThemePreference::light)
        return Brightness::light;
    if (preference == ThemePreference::dark)
        return Brightness::dark;
    return systemIsDark ? Brightness::dark : Brightness::light;
}

ThemeNotifier::ThemeNotifier()
    : SyncedPreference(PreferenceSyncOptions{.source = QStringLiteral("[ThemeNotifier]"),
                                             .fetchFailed = QStringLiteral("Server fetch failed"),
                                             .writeFailed = QStringLiteral("Server sync failed, reverting"),
                                             .serialWrites = true,
                                             .signedOutIsSaved = true}) {}

ThemePreference ThemeNotifier::build(Ref& ref) {
    ProviderContainer& container = ref.container();
    std::weak_ptr<detail::NotifierBase<ThemePreference>> weak = shared_from_this();
    auto self = [weak] { return std::static_pointer_cast<ThemeNotifier>(weak.lock()); };
    m_wasSignedIn = container.read(authStateProvider).isSignedIn();
    m_auth = container.listen(authStateProvider, [this, self](const AuthState& auth) {
        const bool signedIn = auth.isSignedIn();
        const bool becameSignedIn = signedIn && !m_wasSignedIn;
        m_wasSignedIn = signedIn;
        if (auto s = self(); s && becameSignedIn)
            detach(s->load(), QStringLiteral("[ThemeNotifier]"));
    });
    QTimer::singleShot(0, &container, [self] {
        if (auto s = self())
            detach(s->load(), QStringLiteral("[ThemeNotifier]"));
    });
    return ThemePreference::system;
}

QCoro::Task<> ThemeNotifier::load() {
    auto self = shared_from_this();
    if (!mounted())
        co_return;
    const quint64 since = loadMark();
    auto fetch = fetchServerCopy();
    const std::optional<Json> preferences = co_await fetch;
    if (!mounted())
        co_return;
    // A choice made while the load ran is newer than either copy.
    if (changedSince(since))
        co_return;
    if (preferences) {
        const auto it = preferences->find("theme_mode");
        if (it != preferences->end() && it->is_string()) {
            const ThemePreference value = themePreferenceFromText(QString::fromStdString(it->get<std::string>()));
            if (value != state())
                setState(value);
            writeCache(value);
            co_return;
        }
        logLine(QStringLiteral("[ThemeNotifier] Server fetch failed: theme_mode is not a text"));
    }
    try {
        auto* store = ref().container().read(appPreferencesProvider);
        if (!store)
            co_return;
        const ThemePreference value =
            themePreferenceFromText(store->getString(QString::fromLatin1(preferenceKey)).value_or(QString()));
        if (value != state())
            setState(value);
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[ThemeNotifier] Cache read failed: ") + errorText(error));
    }
}

void ThemeNotifier::writeCache(ThemePreference preference) {
    if (!mounted())
        return;
    auto* store = ref().container().read(appPreferencesProvider);
    if (!store || !store->setString(QString::fromLatin1(preferenceKey), themePreferenceText(preference))) {
        logLine(QStringLiteral("[ThemeNotifier] Cache write failed: the preferences file could not be written"));
    }
}

QCoro::Task<> ThemeNotifier::setThemeMode(ThemePreference preference) {
    auto self = shared_from_this();
    if (!mounted())
        co_return;
    const ThemePreference previous = state();
    const PreferenceChange change = markChanged(QString::fromLatin1(preferenceKey));
    setState(preference);
    writeCache(preference);
    Json body = Json::object();
    body["theme_mode"] = themePreferenceText(preference).toStdString();
    std::weak_ptr<detail::NotifierBase<ThemePreference>> weak = self;
    auto writing = write(
        change, std::move(body),
        [this, previous] {
            setState(previous);
            writeCache(previous);
        },
        [weak, preference] {
            if (auto notifier = std::static_pointer_cast<ThemeNotifier>(weak.lock()))
                detach(notifier->setThemeMode(preference), QStringLiteral("[ThemeNotifier]"));
        });
    co_await writing;
}

void ThemeNotifier::showSaveFailed(std::function<void()> retry) {
    showPreferenceSaveFailedSnackBar(ref(), std::move(retry));
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const NotifierProvider<ThemeNotifier> themeModeProvider = NotifierProvider<ThemeNotifier>();

} // namespace korvella
