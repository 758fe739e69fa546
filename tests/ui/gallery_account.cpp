// Gallery pages of the account pages: the profile (signed in, unverified, signed out), its photo dialog, and the
// sessions page with a list, empty and failed.
#include "app/app_theme.h"
#include "core/network/api_client.h"
#include "core/state/provider_container.h"
#include "data/session/session_providers.h"
#include "features/account/active_sessions_screen.h"
#include "features/account/profile_parts.h"
#include "features/account/profile_screen.h"
#include "shared/components/scope/provider_scope.h"
#include "support/fake_transport.h"
#include "ui/gallery.h"

#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <vector>

using namespace korvella;

namespace {

// Draws the account screens against a made-up session and server, so that no page needs a network.
// Each screen page gets its own container, in which this notifier supplies the session and a
// scripted transport supplies the answers; the screen is built on that container and then laid out
// on the themed canvas. The pages differ in the user, the answer and the window size. The photo
// dialog needs no container and opens straight on the canvas.
class GalleryAccountAuth final : public AuthStateNotifier {
public:
    explicit GalleryAccountAuth(std::optional<Json> user)
        : m_user(std::move(user)) {}
    AuthState build(Ref&) override {
        if (!m_user)
            return AuthState::signedOut();
        return AuthState::signedIn(User::fromJson(*m_user), QStringLiteral("access"), QStringLiteral("refresh"));
    }

private:
    // The user as the server's JSON, parsed in build(); without a value the session is signed out.
    std::optional<Json> m_user;
};

// Only the verified flag varies. The creation time lies half an hour before the new year in UTC,
// so the date shown depends on the zone: one hour further east it would already be 1 January 2024.
Json galleryAccountUser(bool verified) {
    return Json{{"id", "u1"},
                {"email", "ada.lovelace@analytical-engines.example.com"},
                {"display_name", "Ada Lovelace"},
                {"avatar_url", nullptr},
                {"timezone", "UTC"},
                {"email_verified", verified},
                {"created_at", "2023-12-31T23:30:00Z"},
                {"updated_at", "2026-01-01T00:00:00Z"}};
}

// A container whose session holds `user` and whose client answers every request with `answer`.
ProviderContainer& galleryAccountContainer(std::optional<Json> user, test::FakeTransport::Outcome answer) {
    // The screens work with a reference to their container, and the picture is taken after the
    // builder returns, so the containers stay until the program ends. The vector may move its
    // pointers as it grows, but the containers themselves stay put and earlier references remain
    // valid.
    static std::vector<std::unique_ptr<ProviderContainer>> kept;
    auto transport = std::make_shared<test::FakeTransport>();
    transport->script({std::move(answer)});
    auto client = std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://127.0.0.1:1")}, transport);
    kept.push_back(std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
        authStateProvider.overrideWith([user] { return std::make_shared<GalleryAccountAuth>(user); }),
        apiClientProvider.overrideWithValue(client),
    }));
    return *kept.back();
}

// Installs the theme and the scope before the screen joins the canvas. The screen arrives without
// a parent; addWidget() gives it to the canvas, which then deletes it.
void galleryAccountPage(gallery::Page& page, ProviderContainer& container, QWidget* screen) {
    AppTheme::forBrightness(page.dark ? Brightness::dark : Brightness::light).applyTo(page.canvas->window());
    setProviderScope(page.canvas, container);
    auto* layout = new QVBoxLayout(page.canvas);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(screen);
    // Time moves in two steps, 200 ms in all, so that work set off during the first still gets
    // time in the second.
    page.advance(std::chrono::milliseconds(100));
    page.advance(std::chrono::milliseconds(100));
}

void galleryProfile(gallery::Page& page, std::optional<Json> user) {
    ProviderContainer& c = galleryAccountContainer(std::move(user), test::FakeTransport::answer(200, Json::object()));
    galleryAccountPage(page, c, new ProfileScreen(c, nullptr));
}

Json gallerySessions() {
    // Agent, address and last use are passed as Json rather than strings so that a row can hold
    // null for them.
    const auto session = [](const char* id, Json agent, Json ip, Json lastUsed, bool current) {
        return Json{{"id", id},
                    {"user_agent", agent},
                    {"ip_address", ip},
                    {"created_at", "2026-02-01T08:00:00Z"},
                    {"last_used_at", lastUsed},
                    {"expires_at", "2026-03-03T08:00:00Z"},
                    {"is_current", current}};
    };
    // The rows cover different shapes: the current session with everything filled in, one with an
    // overlong agent, an IPv6 address and no last use, and one with neither agent nor address.
    return Json::array({
        session("a", "Korvella/0.1.0 (Linux x86_64; Qt 6.4)", "192.168.1.20", "2026-02-03T14:05:00Z", true),
        session("b",
                "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_2) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.2 "
                "Safari/605.1.15 with a very long tail",
                "2001:db8:85a3::8a2e:370:7334", nullptr, false),
        session("c", nullptr, nullptr, "2026-01-28T22:41:00Z", false),
    });
}

void gallerySessionsPage(gallery::Page& page, test::FakeTransport::Outcome answer) {
    ProviderContainer& c = galleryAccountContainer(galleryAccountUser(true), std::move(answer));
    galleryAccountPage(page, c, new ActiveSessionsScreen(c, nullptr));
}

} // namespace

KORVELLA_GALLERY_PAGE(profile_screen, QSize(720, 760),
                      [](gallery::Page& page) { galleryProfile(page, galleryAccountUser(true)); });

KORVELLA_GALLERY_PAGE(profile_screen_unverified, QSize(720, 860),
                      [](gallery::Page& page) { galleryProfile(page, galleryAccountUser(false)); });

KORVELLA_GALLERY_PAGE(profile_screen_signed_out, QSize(720, 760),
                      [](gallery::Page& page) { galleryProfile(page, std::nullopt); });

KORVELLA_GALLERY_PAGE(profile_screen_editing, QSize(520, 420), [](gallery::Page& page) {
    ProviderContainer& c = galleryAccountContainer(galleryAccountUser(true), test::FakeTransport::answer(200));
    auto* screen = new ProfileScreen(c, nullptr);
    galleryAccountPage(page, c, screen);
    // Editing begins only after the screen is laid out and has had its 200 ms; the extra 100 ms
    // lets the change to the editing form show in the picture.
    screen->startEditing();
    page.advance(std::chrono::milliseconds(100));
});

KORVELLA_GALLERY_PAGE(profile_photo_dialog, QSize(560, 420), [](gallery::Page& page) {
    AppTheme::forBrightness(page.dark ? Brightness::dark : Brightness::light).applyTo(page.canvas->window());
    openProfilePhotoDialog(page.canvas, QStringLiteral("https://example.com/photos/ada.jpg"),
                           [](std::optional<QString>) {});
    // Gives the dialog time to finish opening before the picture is taken.
    page.advance(std::chrono::milliseconds(400));
});

KORVELLA_GALLERY_PAGE(sessions_screen, QSize(720, 620), [](gallery::Page& page) {
    gallerySessionsPage(page, test::FakeTransport::answer(200, gallerySessions()));
});

// The same rows in little more than half the width, where the long agent and the IPv6 address have
// the least room.
KORVELLA_GALLERY_PAGE(sessions_screen_narrow, QSize(380, 620), [](gallery::Page& page) {
    gallerySessionsPage(page, test::FakeTransport::answer(200, gallerySessions()));
});

KORVELLA_GALLERY_PAGE(sessions_screen_empty, QSize(720, 400), [](gallery::Page& page) {
    gallerySessionsPage(page, test::FakeTransport::answer(200, Json::array()));
});

// An answer with status 400 and a body, not a dropped connection, so there is a server message for
// the page to show.
KORVELLA_GALLERY_PAGE(sessions_screen_failed, QSize(720, 400), [](gallery::Page& page) {
    gallerySessionsPage(
        page, test::FakeTransport::answer(400, Json{{"message", "Your session list is unavailable right now."}}));
});
