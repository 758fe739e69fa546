// A shown window over a container whose account calls go to a scripted transport: the real actions, repositories
// and session notifier, a user given as JSON (or none), an in-memory keyring and the window as the toasts' scope.
// Header-only: it needs the app layer, which only the app, UI and gallery executables link.
#pragma once

#include "core/network/api_client.h"
#include "core/network/network_providers.h"
#include "data/session/session_providers.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/scope/provider_scope.h"
#include "support/fake_secure_store.h"
#include "support/fake_transport.h"
#include "support/pending_result.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <deque>
#include <functional>
#include <memory>

namespace korvella::test {

// The user of the account pages' tests; `changes` are laid over the defaults.
inline Json accountRigUser(const Json& changes = Json::object()) {
    Json user{{"id", "u1"},
              {"email", "ada@example.com"},
              {"display_name", "Ada Lovelace"},
              {"avatar_url", nullptr},
              {"timezone", "UTC"},
              {"email_verified", true},
              {"created_at", "2023-12-31T23:30:00Z"},
              {"updated_at", "2026-01-01T00:00:00Z"}};
    for (const auto& [key, value] : changes.items())
        user[key] = value;
    return user;
}

inline Json accountRigSession(const char* id, const Json& changes = Json::object()) {
    Json session{{"id", id},
                 {"user_agent", "Korvella/1.0 (Linux)"},
                 {"ip_address", "10.0.0.1"},
                 {"created_at", "2026-02-03T10:00:00Z"},
                 {"last_used_at", "2026-02-03T14:05:00Z"},
                 {"expires_at", "2026-03-05T09:07:00Z"},
                 {"is_current", false}};
    for (const auto& [key, value] : changes.items())
        session[key] = value;
    return session;
}

// A session that starts signed in with the given user (or signed out without one); every later change is the
// real notifier's.
class AccountRigAuth final : public AuthStateNotifier {
public:
    explicit AccountRigAuth(std::optional<Json> user)
        : m_user(std::move(user)) {}
    AuthState build(Ref&) override {
        if (!m_user)
            return AuthState::signedOut();
        return AuthState::signedIn(User::fromJson(*m_user), QStringLiteral("access"), QStringLiteral("refresh-1"));
    }

private:
    std::optional<Json> m_user;
};

class AccountScreenRig {
public:
    explicit AccountScreenRig(std::optional<Json> user = accountRigUser(), std::vector<ProviderOverride> extra = {})
        : transport(std::make_shared<FakeTransport>())
        , client(std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://127.0.0.1:1")}, transport))
        , shell(QStringLiteral("u1"), overridesFor(user, transport, client, std::move(extra))) {
        window.resize(900, 700);
        setProviderScope(&window, container());
        window.show();
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowActive(&window);
    }

    ProviderContainer& container() { return *shell.container; }
    const AuthState& auth() { return container().read(authStateProvider); }

    std::optional<QString> toast() {
        const std::optional<Toast> shown = container().read(toastProvider);
        return shown ? std::optional(shown->message()) : std::nullopt;
    }
    int sent(const QString& method, const QString& path) const {
        int n = 0;
        for (const HttpRequest& request : transport->sent)
            n += request.method == method && request.pathPart() == path ? 1 : 0;
        return n;
    }
    // Runs the event loop until `done` holds (at most two seconds).
    static bool pump(const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > 2000)
                return false;
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }
    static void settle() {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    static void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
    // The open question, if any.
    ChoiceDialog* question() {
        const QList<ChoiceDialog*> open = window.findChildren<ChoiceDialog*>();
        return open.isEmpty() ? nullptr : open.last();
    }

    // Holds every request until the test answers it with release().
    void holdRequests() {
        transport->setHandler([this](const HttpRequest&) {
            held.push_back(std::make_shared<PendingResult<HttpResponse>>());
            return held.back()->wait();
        });
    }
    void release(std::size_t index, int status, Json body) {
        held.at(index)->resolve(FakeTransport::answer(status, body));
    }

    std::shared_ptr<FakeTransport> transport;
    std::shared_ptr<ApiClient> client;
    ShellContainer shell;
    QWidget window;
    std::deque<std::shared_ptr<PendingResult<HttpResponse>>> held;

private:
    static std::vector<ProviderOverride> overridesFor(std::optional<Json> user,
                                                      std::shared_ptr<FakeTransport> transport,
                                                      std::shared_ptr<ApiClient> client,
                                                      std::vector<ProviderOverride> extra) {
        std::vector<ProviderOverride> out{
            authStateProvider.overrideWith([user] { return std::make_shared<AccountRigAuth>(user); }),
            apiClientProvider.overrideWithValue(client),
            userRepositoryProvider.overrideWithValue(std::make_shared<UserRepository>(client)),
            httpTransportProvider.overrideWithValue(std::shared_ptr<HttpTransport>(transport)),
            secureStorageProvider.overrideWithValue(std::shared_ptr<SecureStore>(std::make_shared<FakeSecureStore>())),
            signOutHooksProvider.overrideWithValue(SignOutHooks{}),
        };
        for (auto& o : extra)
            out.push_back(std::move(o));
        return out;
    }
};

} // namespace korvella::test
