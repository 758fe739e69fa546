/*
 * Runs the profile screen against a fake transport and checks its rows, name editing, photo
 * dialog, e-mail change and links. ProfilePage builds the rig with a user and provider overrides,
 * opens the screen in the rig's window and lets it settle. Tests then act through the screen's own
 * controls and compare the request sent, the toast and what is shown. The user lives in the auth
 * state of the rig, so a saved name or a refetched e-mail reaches the rows through it. Requests
 * are held where a test needs to see the state between sending and answer, or to choose when the
 * answer comes.
 */
#include "core/network/network_image_cache.h"
#include "features/account/credential_dialogs.h"
#include "features/account/profile_parts.h"
#include "features/account/profile_screen.h"
#include "features/auth/sign_out_confirm_dialog.h"
#include "features/auth/verify_email_banner.h"
#include "shared/components/hooks/profile_hooks.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/search/icon_button.h"
#include "shared/utils/network_image.h"
#include "support/account_screen_rig.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"

#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::accountRigUser;
using test::AccountScreenRig;

class ProfilePage {
public:
    // Overrides have to be given here, because the rig builds its container from them before the
    // screen first reads a provider. A nullopt user stands for nobody signed in.
    explicit ProfilePage(std::optional<Json> user = accountRigUser(), std::vector<ProviderOverride> extra = {})
        : rig(std::move(user), std::move(extra)) {
        screen = new ProfileScreen(rig.container(), &navigator, &rig.window);
        screen->resize(rig.window.size());
        screen->show();
        // Lets the work started by opening finish, so tests begin with a quiet screen.
        AccountScreenRig::settle();
    }
    // Types `text` into the name field and presses the button that saves it.
    void typeName(const QString& text) {
        // Editing opens first, so that the text set next replaces the current name in the field.
        // Saving is left to the caller, with Return or saveName().
        screen->startEditing();
        screen->nameField()->setText(text);
    }
    // Searches from the newest request back and skips other methods. The result is nullopt when no
    // PATCH was sent, which is how tests state that nothing was saved.
    std::optional<Json> lastPatch() const {
        for (auto it = rig.transport->sent.rbegin(); it != rig.transport->sent.rend(); ++it)
            if (it->method == QLatin1String("PATCH"))
                return it->data;
        return std::nullopt;
    }

    AccountScreenRig rig;
    test::RecordingNavigator navigator;
    QPointer<ProfileScreen> screen;
};

TEST(ProfileScreen, ShowsTheUserAndItsFallbacks) {
    struct Case {
        const char* name;
        std::optional<Json> user;
        QString shownName, email, initials;
        // Holds nullopt when the line is expected to be hidden.
        std::optional<QString> memberSince;
        bool banner;
    };
    // An empty name and a missing user differ: the first shows an empty row, the second the word
    // "User". Both give "?" as initials, so the initials do not come from that fallback word.
    const Case cases[] = {
        {"signed in", accountRigUser(), "Ada Lovelace", "ada@example.com", "AL", "Member since December 2023", false},
        {"unverified", accountRigUser({{"email_verified", false}}), "Ada Lovelace", "ada@example.com", "AL",
         "Member since December 2023", true},
        {"empty name", accountRigUser({{"display_name", ""}}), "", "ada@example.com", "?", "Member since December 2023",
         false},
        {"no user", std::nullopt, "User", "", "?", std::nullopt, false},
    };
    for (const Case& c : cases) {
        ProfilePage page(c.user);
        ProfileScreen& s = *page.screen;
        EXPECT_EQ(s.nameRow()->text(), c.shownName) << c.name;
        EXPECT_EQ(s.emailRow()->text(), c.email) << c.name;
        EXPECT_EQ(s.avatar()->initials(), c.initials) << c.name;
        EXPECT_EQ(s.avatar()->look(), ProfileAvatar::Look::initials) << c.name;
        // isVisibleTo() asks whether the widget would show if the screen did, so the result does
        // not depend on the window being on display.
        EXPECT_EQ(s.memberSinceLine()->isVisibleTo(&s), c.memberSince.has_value()) << c.name;
        if (c.memberSince) {
            EXPECT_EQ(s.memberSinceLine()->text(), *c.memberSince) << c.name;
        }
        EXPECT_EQ(s.verifyBanner()->isVisibleTo(&s), c.banner) << c.name;
        // These pages pass no hook override, so the slot stays empty and the accessor returns
        // null.
        EXPECT_FALSE(s.activityCard()) << "no hook, no card: " << c.name;
        EXPECT_TRUE(s.sessionsRow()->isVisibleTo(&s)) << c.name;
        EXPECT_TRUE(s.signOutButton()->isVisibleTo(&s)) << c.name;
    }
}

TEST(ProfileScreen, TheActivitySlotShowsWhatItsHookBuilds) {
    auto hooks = std::make_shared<ProfileHooks>();
    // Declared before the page because the hook writes to it while the page is being built.
    QPointer<QWidget> built;
    hooks->activityCard = [&built](ProviderContainer&, QWidget* parent) {
        built = new QWidget(parent);
        built->setObjectName(QStringLiteral("fakeActivity"));
        return built.data();
    };
    // The hook runs during construction with the parent chosen by the screen, which is why `built`
    // is already set on the next line.
    ProfilePage page(accountRigUser(), {profileHooksProvider.overrideWithValue(hooks)});
    ASSERT_TRUE(built);
    EXPECT_EQ(page.screen->activityCard(), built.data());
    EXPECT_TRUE(built->isVisibleTo(page.screen));
}

TEST(ProfileScreen, NameEditingKeepsBlankAndUnchangedNamesFromTheServer) {
    ProfilePage page;
    ProfileScreen& s = *page.screen;
    s.startEditing();
    EXPECT_TRUE(s.editing());
    EXPECT_EQ(s.nameField()->text(), "Ada Lovelace");
    EXPECT_FALSE(s.nameRow()->isVisibleTo(&s));

    // Blank is judged after trimming: three spaces count as no name, so editing stays open and no
    // toast appears.
    s.nameField()->setText("   ");
    s.saveName();
    EXPECT_TRUE(s.editing()) << "a blank name does nothing";
    EXPECT_FALSE(page.rig.toast());

    // Trimmed, this equals the current name, so Return closes the editor without a request.
    s.nameField()->setText("  Ada Lovelace ");
    QTest::keyClick(s.nameField(), Qt::Key_Return);
    EXPECT_FALSE(s.editing()) << "an unchanged name leaves editing";
    EXPECT_TRUE(s.nameRow()->isVisibleTo(&s));

    s.startEditing();
    s.nameField()->setText("Someone else");
    AccountScreenRig::click(s.cancelButton());
    EXPECT_FALSE(s.editing());
    EXPECT_EQ(s.nameField()->text(), "Ada Lovelace") << "the field follows the name again";
    AccountScreenRig::settle();
    // Covers all three attempts above: blank, unchanged and cancelled names reach the transport in
    // no form.
    EXPECT_TRUE(page.rig.transport->sent.isEmpty());
}

TEST(ProfileScreen, ASavedNameShowsARingThenArrivesThroughTheSession) {
    ProfilePage page;
    ProfileScreen& s = *page.screen;
    // Keeps the save unanswered, so the ring and the hidden buttons can be checked.
    page.rig.holdRequests();
    page.typeName(" Ada King ");
    QTest::keyClick(s.nameField(), Qt::Key_Return);
    ASSERT_TRUE(AccountScreenRig::pump([&] { return page.rig.held.size() == 1; }));
    // The spaces around " Ada King " are gone from the request.
    EXPECT_EQ(page.lastPatch(), (Json{{"display_name", "Ada King"}}));
    EXPECT_TRUE(s.saving());
    EXPECT_TRUE(s.savingRing()->isVisibleTo(&s));
    EXPECT_FALSE(s.saveButton()->isVisibleTo(&s));
    EXPECT_FALSE(s.cancelButton()->isVisibleTo(&s));
    // A second save while the first is held must be ignored; after settling, a duplicate would
    // show up as a second held request.
    s.saveName();
    AccountScreenRig::settle();
    EXPECT_EQ(page.rig.held.size(), 1u) << "one save at a time";

    // The reply is a whole user. The row and the initials, "AL" before and "AK" now, change with
    // it, as does the user in the auth state.
    page.rig.release(0, 200, accountRigUser({{"display_name", "Ada King"}}));
    ASSERT_TRUE(AccountScreenRig::pump([&] { return s.nameRow()->text() == "Ada King"; }));
    EXPECT_FALSE(s.saving());
    EXPECT_FALSE(s.editing());
    EXPECT_EQ(s.avatar()->initials(), "AK");
    EXPECT_EQ(page.rig.auth().user->displayName(), "Ada King");
}

TEST(ProfileScreen, AFailedNameKeepsTheTypedTextAndShowsTheError) {
    ProfilePage page;
    ProfileScreen& s = *page.screen;
    page.rig.transport->script({test::FakeTransport::answer(400, Json{{"message", "Name is too long"}})});
    page.typeName("Ada King");
    s.saveName();
    // This wait relies on saving() being true when saveName() returns; otherwise it would end
    // before the answer arrived.
    ASSERT_TRUE(AccountScreenRig::pump([&] { return !s.saving(); }));
    // After a refusal the editor stays open with the typed text, while the auth state keeps the
    // old name.
    EXPECT_TRUE(s.editing());
    EXPECT_EQ(s.nameField()->text(), "Ada King");
    EXPECT_EQ(page.rig.toast(), "Name is too long");
    EXPECT_EQ(page.rig.auth().user->displayName(), "Ada Lovelace");
}

TEST(ProfileScreen, ANameQueuedOfflineStandsAndSaysSo) {
    ProfilePage page;
    ProfileScreen& s = *page.screen;
    page.rig.holdRequests();
    page.typeName("Ada King");
    s.saveName();
    ASSERT_TRUE(AccountScreenRig::pump([&] { return page.rig.held.size() == 1; }));
    // Fails the held request directly with the queue's error code, since this outcome is not an
    // HTTP status that release() could carry.
    page.rig.held[0]->fail(ApiError(QStringLiteral("OFFLINE_QUEUED")));
    ASSERT_TRUE(AccountScreenRig::pump([&] { return !s.saving(); }));
    // This is the one error that closes the editor; a refusal by the server, as in the test above,
    // leaves it open.
    EXPECT_FALSE(s.editing()) << "the write will be sent later, not undone";
    EXPECT_EQ(page.rig.toast(), "Saved offline. Will sync when connected.");
}

TEST(ProfileScreen, AnAnswerAfterThePageClosedShowsNothing) {
    ProfilePage page;
    page.rig.holdRequests();
    page.typeName("Ada King");
    page.screen->saveName();
    ASSERT_TRUE(AccountScreenRig::pump([&] { return page.rig.held.size() == 1; }));
    // The QPointer turns null here while the held PATCH lives on. The refusal released next would
    // have shown a toast had the page still been open.
    delete page.screen.data();
    page.rig.release(0, 400, Json{{"message", "Name is too long"}});
    AccountScreenRig::settle();
    EXPECT_FALSE(page.rig.toast());
}

TEST(ProfileScreen, ThePhotoDialogSendsWhatItsAnswerSays) {
    struct Case {
        const char* name;
        // Without a photo there is nothing to clear, so the expected buttons shrink from three to
        // two.
        std::optional<QString> photo;
        QStringList labels;
        // The window is passed along for the case that clicks outside the dialog.
        std::function<void(ProfilePhotoDialog&, QWidget& window)> answer;
        // Holds nullopt when the answer must not send a PATCH.
        std::optional<Json> sent;
    };
    const QString photo = QStringLiteral("https://example.com/me.jpg");
    // Removing a photo is sent as an empty string and not as null. Clear and saving a blank field
    // lead to the same request.
    const Case cases[] = {
        {"Clear",
         photo,
         {"Clear", "Cancel", "Save"},
         [](ProfilePhotoDialog& d, QWidget&) { d.pressAction("Clear"); },
         Json{{"avatar_url", ""}}},
        {"Save trims",
         photo,
         {"Clear", "Cancel", "Save"},
         [](ProfilePhotoDialog& d, QWidget&) {
             // Leading spaces, a trailing space and a tab all have to go.
             d.field()->setText("  https://example.com/new.png \t");
             d.pressAction("Save");
         },
         Json{{"avatar_url", "https://example.com/new.png"}}},
        {"Save empty removes",
         photo,
         {"Clear", "Cancel", "Save"},
         [](ProfilePhotoDialog& d, QWidget&) {
             d.field()->setText("  ");
             d.pressAction("Save");
         },
         Json{{"avatar_url", ""}}},
        {"Enter saves",
         std::nullopt,
         {"Cancel", "Save"},
         [](ProfilePhotoDialog& d, QWidget&) {
             d.field()->setText("https://example.com/a.jpg");
             QTest::keyClick(d.field(), Qt::Key_Return);
         },
         Json{{"avatar_url", "https://example.com/a.jpg"}}},
        {"Cancel",
         photo,
         {"Clear", "Cancel", "Save"},
         [](ProfilePhotoDialog& d, QWidget&) { d.pressAction("Cancel"); },
         std::nullopt},
        {"click outside",
         std::nullopt,
         {"Cancel", "Save"},
         [](ProfilePhotoDialog&, QWidget& window) {
             // The point (10, 10) lies near the window's corner, away from the dialog, so the
             // topmost child there is taken to be the barrier.
             QWidget* barrier = window.childAt(QPoint(10, 10));
             ASSERT_TRUE(barrier);
             // The click position must be in the barrier's own coordinates, hence the mapping from
             // the window.
             QTest::mouseClick(barrier, Qt::LeftButton, {}, barrier->mapFrom(&window, QPoint(10, 10)));
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        // A case without a photo sends an explicit null, so the field is present in the user but
        // has no value.
        ProfilePage page(accountRigUser({{"avatar_url", c.photo ? Json(c.photo->toStdString()) : Json(nullptr)}}));
        // Scripted for the cancelling cases too, where it stays unused because no request goes
        // out.
        page.rig.transport->script({test::FakeTransport::answer(200, accountRigUser())});
        page.screen->avatar()->tap();
        auto* dialog = page.rig.window.findChild<ProfilePhotoDialog*>();
        ASSERT_TRUE(dialog) << c.name;
        // The dialog opens with the current address in its field, or empty when there is none.
        EXPECT_EQ(dialog->field()->text(), c.photo.value_or(QString())) << c.name;
        EXPECT_EQ(dialog->actionLabels(), c.labels) << c.name;
        c.answer(*dialog, page.rig.window);
        AccountScreenRig::settle();
        // Checked after settling, since closing may take a turn of the event loop.
        EXPECT_FALSE(OverlayHost::of(&page.rig.window)->topOverlay()) << "every answer closes it: " << c.name;
        EXPECT_EQ(page.lastPatch(), c.sent) << c.name;
        EXPECT_FALSE(page.rig.toast()) << c.name;
    }
}

TEST(ProfileScreen, AFailedPhotoChangeShowsTheError) {
    ProfilePage page;
    page.rig.transport->script({test::FakeTransport::answer(400, Json{{"message", "Not an image address"}})});
    page.screen->avatar()->tap();
    auto* dialog = page.rig.window.findChild<ProfilePhotoDialog*>();
    ASSERT_TRUE(dialog);
    dialog->field()->setText("https://example.com/x");
    dialog->pressAction("Save");
    // The dialog is done by now, so the error has to reach the user as a toast.
    ASSERT_TRUE(AccountScreenRig::pump([&] { return page.rig.toast().has_value(); }));
    EXPECT_EQ(page.rig.toast(), "Not an image address");
}

TEST(ProfileScreen, APhotoShowsOnlyFromAnHttpsAddressThatLoads) {
    // A fresh directory keeps pictures from earlier runs out of the disk cache.
    QTemporaryDir dir;
    auto disk = std::make_shared<NetworkImageCache>(dir.path());
    auto memory = std::make_shared<DecodedImageCache>();
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    // Putting the decoded picture in memory lets the first case show a photo without any network
    // access.
    memory->put(QStringLiteral("https://example.com/loaded.png"), picture);
    struct Case {
        const char* url;
        ProfileAvatar::Look look;
    };
    // The second address differs from the cached one in its scheme alone, so its empty circle
    // shows that the scheme decides.
    const Case cases[] = {
        {"https://example.com/loaded.png", ProfileAvatar::Look::photo},
        // Refused before any request: an empty circle, as for a picture that failed.
        {"http://example.com/loaded.png", ProfileAvatar::Look::empty},
        {"file:///home/ada/me.png", ProfileAvatar::Look::empty},
        // Nothing listens there: the load fails and the circle stays empty, without initials.
        {"https://127.0.0.1:1/me.png", ProfileAvatar::Look::empty},
    };
    for (const Case& c : cases) {
        ProfilePage page(
            accountRigUser({{"avatar_url", c.url}}),
            {networkImageCacheProvider.overrideWithValue(disk), decodedImageCacheProvider.overrideWithValue(memory)});
        const QString url = QString::fromLatin1(c.url);
        // Refused addresses have no load to wait for. For the others the test reads the provider
        // with the same address until it is no longer loading, because the look is settled only
        // then.
        if (profileText::isFetchablePhotoUrl(url)) {
            const auto image = networkImageProvider(NetworkImageRequest{url, {}});
            ASSERT_TRUE(AccountScreenRig::pump([&] { return !page.rig.container().read(image).isLoading(); })) << c.url;
        }
        AccountScreenRig::settle();
        EXPECT_EQ(page.screen->avatar()->look(), c.look) << c.url;
        // The initials are still worked out from the name, even where the circle shows a photo or
        // stays empty.
        EXPECT_EQ(page.screen->avatar()->initials(), "AL") << c.url;
    }
}

TEST(ProfileScreen, TheLinksOpenTheSessionsPageAndTheSignOutQuestion) {
    ProfilePage page;
    page.screen->sessionsRow()->tap();
    // The navigator records the call instead of changing pages, so the list holds exactly one
    // push.
    EXPECT_EQ(page.navigator.went, QStringList{"push /profile/sessions"});
    page.screen->signOutButton()->click();
    EXPECT_TRUE(page.rig.window.findChild<SignOutConfirmDialog*>());
    EXPECT_TRUE(page.rig.auth().isSignedIn()) << "asking signs nobody out";
}

// The e-mail row opens the change dialog; only a change that went through fetches the user again, and a failed
// fetch is only logged.
TEST(ProfileScreen, AnEmailChangeFetchesTheUserAgainOnlyWhenItWentThrough) {
    struct Case {
        const char* name;
        bool submit;
        // The status answered to the second request, the refetch of the user; the cancelled case
        // never gets that far and has none.
        std::optional<int> refreshStatus;
        QString shownEmail;
    };
    const Case cases[] = {
        {"changed", true, 200, QStringLiteral("new@example.com")},
        {"refresh fails", true, 500, QStringLiteral("ada@example.com")},
        {"cancelled", false, std::nullopt, QStringLiteral("ada@example.com")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProfilePage page;
        test::ScopedLogCapture log;
        // Held so that the order can be checked: first the POST with the change, then the GET for
        // the user.
        page.rig.holdRequests();
        AccountScreenRig::click(page.screen->emailRow());
        AccountScreenRig::settle();
        Overlay* overlay = OverlayHost::of(&page.rig.window)->topOverlay();
        ASSERT_TRUE(overlay);
        // The overlay wraps the dialog, so the cast on its content both finds the dialog and
        // proves its type.
        auto* dialog = qobject_cast<ChangeEmailDialog*>(overlay->content());
        ASSERT_TRUE(dialog);
        if (!c.submit) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            AccountScreenRig::settle();
            EXPECT_TRUE(page.rig.transport->sent.isEmpty());
            EXPECT_EQ(page.screen->emailRow()->text(), c.shownEmail);
            // Leaves before refreshStatus is read, which would be empty here.
            continue;
        }
        // Typed with spaces on both sides, as pasted addresses often are.
        dialog->emailField()->edit()->setText(QStringLiteral(" new@example.com "));
        dialog->passwordField()->edit()->setText(QStringLiteral("Correct horse 42"));
        dialog->submit();
        ASSERT_TRUE(AccountScreenRig::pump([&] { return page.rig.held.size() == 1; }));
        EXPECT_EQ(page.rig.sent("POST", "/users/me/email"), 1);
        page.rig.release(0, 200, Json{{"message", "ok"}});
        // The second request appears only once the first was answered with success; it is then
        // held at index 1.
        ASSERT_TRUE(AccountScreenRig::pump([&] { return page.rig.held.size() == 2; }));
        EXPECT_EQ(page.rig.sent("GET", "/users/me"), 1);
        if (*c.refreshStatus == 200)
            page.rig.release(1, 200, accountRigUser({{"email", "new@example.com"}, {"email_verified", false}}));
        else
            page.rig.release(1, *c.refreshStatus, Json{{"message", "Server error"}});
        // Needed for the failing case: the row already shows the old address, so the wait below
        // would end at once, before the error was handled.
        AccountScreenRig::settle();
        ASSERT_TRUE(AccountScreenRig::pump([&] { return page.screen->emailRow()->text() == c.shownEmail; }));
        // The same toast in both cases, because the change itself succeeded; a failed refetch does
        // not turn it into an error.
        EXPECT_EQ(page.rig.toast(), QStringLiteral("Email updated. Check your inbox to verify."));
        // For status 200 the log must not contain the line; for 500 it must.
        EXPECT_EQ(log.containsPart(QStringLiteral("ProfileScreen: user refresh failed: ")), *c.refreshStatus != 200);
    }
}

} // namespace
} // namespace korvella
