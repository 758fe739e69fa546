/*
 * Checks what the organization and person avatars show for different pictures, icons and colours,
 * and that the offered icons can be drawn. The avatar tests build an AvatarRig, whose container
 * reads pictures from caches the rig owns, and hand the avatar its data. Where a picture may load,
 * settle() runs the event loop before the test reads the final look, the requested address or the
 * reaction to a click. Each table row gets a rig of its own, so nothing loaded for one address can
 * carry over to the next.
 */
#include "core/network/network_image_cache.h"
#include "core/state/provider_container.h"
#include "features/people/organization_visuals.h"
#include "features/people/person_avatar.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/utils/network_image.h"
#include "support/qt_printers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

constexpr const char* kLoadedLogo = "https://example.com/loaded.png";
constexpr const char* kLoadedHttpLogo = "http://example.com/loaded.png";
// Nothing listens there: the load fails.
constexpr const char* kFailingLogo = "https://127.0.0.1:1/logo.png";

// A container whose picture caches already hold the loaded addresses, so nothing goes to the network for them.
struct AvatarRig {
    // The members are initialised before this body runs, so the container already shares the
    // memory cache. Pictures put in here are therefore visible to avatars built on that container.
    AvatarRig() {
        QImage picture(8, 8, QImage::Format_ARGB32);
        picture.fill(Qt::blue);
        memory->put(QString::fromLatin1(kLoadedLogo), picture);
        memory->put(QString::fromLatin1(kLoadedHttpLogo), picture);
    }
    // Until the loader settled on `url` (a refused address is never asked).
    void settle(const QString& url) {
        // An avatar that refused its address reports an empty one, so there is no load to wait for
        // and just the event passes below run.
        if (!url.isEmpty()) {
            const auto image = networkImageProvider(NetworkImageRequest{url, {}});
            QDeadlineTimer deadline(10000);
            // Loading advances through the event loop, so the wait has to process events instead
            // of sleeping. The deadline ends it after ten seconds even if the provider still reads
            // as loading; the test's own checks then decide.
            while (container.read(image).isLoading() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        // The provider settling and the avatar taking up the result can be separate events. The
        // extra passes give the avatar time to follow before the test looks at it.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // The declaration order matters: the disk cache takes its path from the directory, and the
    // container takes both cache pointers. Destruction runs the other way round, so the directory
    // outlives the container.
    QTemporaryDir dir;
    std::shared_ptr<NetworkImageCache> disk = std::make_shared<NetworkImageCache>(dir.path());
    std::shared_ptr<DecodedImageCache> memory = std::make_shared<DecodedImageCache>();
    ProviderContainer container{networkImageCacheProvider.overrideWithValue(disk),
                                decodedImageCacheProvider.overrideWithValue(memory)};
};

// Leaving out the colour gives #6B9DAE, whereas passing std::nullopt makes an organization without
// a colour. The fixed name "North Wind" is what the expected initials "NW" come from.
Organization organizationWith(std::optional<QString> logo, std::optional<QString> icon = std::nullopt,
                              std::optional<QString> color = QStringLiteral("#6B9DAE")) {
    return Organization(Organization::Fields{.id = QStringLiteral("o1"),
                                             .name = QStringLiteral("North Wind"),
                                             .logoUrl = std::move(logo),
                                             .color = std::move(color),
                                             .icon = std::move(icon)});
}

// The initials show while a logo cannot be shown; addresses other than http and https are never asked for.
TEST(OrganizationAvatar, ShowsTheLogoOnlyWhenAnHttpAddressLoads) {
    const struct {
        const char* url;
        OrganizationAvatar::Look look;
        // Tells a refused address from a failed one: both end on the initials, but the failing
        // https address still appears in requestedLogo().
        bool requested;
    } cases[] = {
        {kLoadedLogo, OrganizationAvatar::Look::logo, true},
        {kLoadedHttpLogo, OrganizationAvatar::Look::logo, true},
        {kFailingLogo, OrganizationAvatar::Look::initials, true},
        {"file:///etc/logo.png", OrganizationAvatar::Look::initials, false},
        {"data:image/png;base64,iVBORw0KGgo=", OrganizationAvatar::Look::initials, false},
        {"ftp://example.com/logo.png", OrganizationAvatar::Look::initials, false},
        {"", OrganizationAvatar::Look::initials, false},
    };
    for (const auto& c : cases) {
        for (const auto variant : {OrganizationAvatar::Variant::row, OrganizationAvatar::Variant::header}) {
            AvatarRig rig;
            OrganizationAvatar avatar(rig.container, variant);
            avatar.setOrganization(organizationWith(QString::fromLatin1(c.url)));
            EXPECT_EQ(avatar.initials(), "NW") << c.url;
            // A cached picture may show at once, so the look before settling is checked just for
            // the rows that end on initials.
            if (c.look != OrganizationAvatar::Look::logo) {
                EXPECT_EQ(avatar.look(), OrganizationAvatar::Look::initials) << c.url << " while loading";
            }
            rig.settle(avatar.requestedLogo());
            EXPECT_EQ(avatar.look(), c.look) << c.url;
            EXPECT_EQ(!avatar.requestedLogo().isEmpty(), c.requested) << c.url;
            // Once there is no logo, nothing was left in the loader for the refused address either.
            if (!c.requested && QString::fromLatin1(c.url).size() > 0) {
                EXPECT_FALSE(
                    rig.container.exists(networkImageProvider(NetworkImageRequest{QString::fromLatin1(c.url), {}})))
                    << c.url;
            }
        }
    }
}

// Both sizes read the stored code itself, so an icon picked in the editor shows on the detail page too; an
// unreadable colour (three digits included) falls back instead of turning invisible.
TEST(OrganizationAvatar, BothSizesReadTheIconAsACodePoint) {
    const struct {
        std::optional<QString> icon;
        // The stored icon is decimal text: "57534" is 0xE0BE and "61195" is 0xEF0B. Text that is
        // no number, such as "business", shows 0xEF0B, while an absent or empty icon gives the
        // initials and code 0. Eight colour digits keep their alpha, so #80AE5F4D stays half
        // transparent.
        std::optional<QString> color;
        OrganizationAvatar::Look look;
        char32_t shown;
        QRgb rgb;
    } cases[] = {
        {QStringLiteral("57534"), QStringLiteral("#6B9DAE"), OrganizationAvatar::Look::icon, 0xE0BE, 0xFF6B9DAE},
        {QStringLiteral("61195"), QStringLiteral("#ABC"), OrganizationAvatar::Look::icon, 0xEF0B, 0xFF7A8560},
        {QStringLiteral("business"), QStringLiteral("teal"), OrganizationAvatar::Look::icon, 0xEF0B, 0xFF7A8560},
        {std::nullopt, std::nullopt, OrganizationAvatar::Look::initials, 0, 0xFF7A8560},
        {QString(), QStringLiteral("#80AE5F4D"), OrganizationAvatar::Look::initials, 0, 0x80AE5F4D},
    };
    for (const auto& c : cases) {
        for (const auto variant : {OrganizationAvatar::Variant::row, OrganizationAvatar::Variant::header}) {
            AvatarRig rig;
            OrganizationAvatar avatar(rig.container, variant);
            avatar.setOrganization(organizationWith(std::nullopt, c.icon, c.color));
            const std::string label = c.icon.value_or("(absent)").toStdString();
            EXPECT_EQ(avatar.look(), c.look) << label;
            EXPECT_EQ(quint32(avatar.icon()), quint32(c.shown)) << label;
            EXPECT_EQ(avatar.color().rgba(), c.rgb) << label;
        }
    }
}

TEST(OrganizationAvatar, TheHeaderOpensTheCustomiseDialogOnlyWithoutALogo) {
    // The empty address is the case without a logo. Further down, *url reads the first character,
    // which is zero for that case, and so selects one tap and the pointing hand.
    for (const char* url : {"", kLoadedLogo}) {
        AvatarRig rig;
        OrganizationHeaderAvatar avatar(rig.container);
        int taps = 0;
        avatar.setOnTap([&] { ++taps; });
        avatar.setOrganization(organizationWith(QString::fromLatin1(url)));
        rig.settle(avatar.requestedLogo());
        avatar.show();
        // The middle of the 64 by 64 header avatar.
        QTest::mouseClick(&avatar, Qt::LeftButton, {}, QPoint(32, 32));
        EXPECT_EQ(taps, *url ? 0 : 1) << url;
        EXPECT_EQ(avatar.cursor().shape(), *url ? Qt::ArrowCursor : Qt::PointingHandCursor) << url;
    }
}

TEST(OrganizationAvatar, TheSizesAreFixed) {
    // No organization is set: the size holds from construction and does not depend on what is
    // shown.
    AvatarRig rig;
    EXPECT_EQ(OrganizationRowAvatar(rig.container).size(), QSize(40, 40));
    EXPECT_EQ(OrganizationHeaderAvatar(rig.container).size(), QSize(64, 64));
}

// Every icon the customise dialog offers, and the organization icon itself, has a glyph in the bundled font.
TEST(OrganizationIcons, TheFontDrawsEveryOfferedIcon) {
    EXPECT_TRUE(IconPainter::canDraw(organizationIcon));
    for (const OrganizationIconChoice& choice : organizationIconTable())
        EXPECT_TRUE(IconPainter::canDraw(choice.icon)) << choice.key;
}

TEST(PersonAvatar, KeepsTheInitialsCircleUnlessAnHttpPhotoLoads) {
    const struct {
        const char* url;
        PersonAvatar::Look look;
        bool requested;
    } cases[] = {
        {kLoadedLogo, PersonAvatar::Look::photo, true},
        {kFailingLogo, PersonAvatar::Look::initials, true},
        {"file:///home/ann/me.png", PersonAvatar::Look::initials, false},
        {"data:image/png;base64,iVBORw0KGgo=", PersonAvatar::Look::initials, false},
        {"", PersonAvatar::Look::initials, false},
    };
    for (const auto& c : cases) {
        AvatarRig rig;
        PersonAvatar avatar(rig.container);
        // The lower case and the double space are deliberate: "ann  lee" must still give "AL",
        // with no empty part between the words. Id and name are the same in each row, so one
        // colour is expected throughout.
        avatar.setPerson(QStringLiteral("p1"), QStringLiteral("ann  lee"), QString::fromLatin1(c.url));
        if (c.look != PersonAvatar::Look::photo) {
            EXPECT_EQ(avatar.look(), PersonAvatar::Look::initials) << c.url << " while loading";
        }
        rig.settle(avatar.requestedPhoto());
        EXPECT_EQ(avatar.look(), c.look) << c.url;
        EXPECT_EQ(!avatar.requestedPhoto().isEmpty(), c.requested) << c.url;
        EXPECT_EQ(avatar.initials(), "AL") << c.url;
        EXPECT_EQ(avatar.color().rgba(), 0xFF3E5766u) << c.url;
        EXPECT_EQ(avatar.size(), QSize(40, 40));
    }
}

} // namespace
} // namespace korvella
