/*
 * Pins how people and organizations are shown: initials, colours, icons and the line under a name.
 * The inputs are stored texts that may be absent, empty or malformed, and the case tables fix what
 * they fall back to. Initials become a question mark, colours and icons a fixed default, and the
 * subtitle stays absent. Two icon readers run side by side on the same texts, because one takes a
 * code as it is and the other looks it up as a key.
 */
#include "features/people/organization_visuals.h"
#include "features/people/person_avatar.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <set>

namespace korvella {
namespace {

// Both names share one rule; each case runs through both.
TEST(PeopleInitials, SplitAtSingleSpacesAndKeepWholeCodePoints) {
    // Empty pieces between spaces are skipped and the first two that remain count, so Ann Marie
    // Lee gives AM and not AL.
    const struct {
        const char* name;
        const char* initials;
    } cases[] = {
        {"Acme", "A"},
        {"north wind traders", "NW"},
        {"  Acme  Corp ", "AC"},
        {"Ann Marie Lee", "AM"},
        {"ann lee", "AL"},
        {"", "?"},
        {"   ", "?"},
        // A surrogate pair is one code point: never half of it.
        {"\xF0\x9F\x9A\x80 Rockets", "\xF0\x9F\x9A\x80R"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"zo\xC3\xAB \xC3\xA9mile", "Z\xC3\x89"},
        // Only the space character splits; a tab is part of the piece.
        {"a\tb", "A"},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(organizationInitials(name), QString::fromUtf8(c.initials)) << c.name;
        EXPECT_EQ(personInitials(name), QString::fromUtf8(c.initials)) << c.name;
    }
}

// The # is optional. With eight digits the first two are alpha, so #80E2725B gives 0x80E2725B,
// while six digits get an alpha of 0xFF.
TEST(ParseOrganizationColor, ReadsSixAndEightDigitsAndNothingElse) {
    const struct {
        std::optional<QString> text;
        std::optional<QRgb> rgba;
    } cases[] = {
        {QStringLiteral("#E2725B"), 0xFFE2725B},
        {QStringLiteral("#e2725b"), 0xFFE2725B},
        {QStringLiteral("E2725B"), 0xFFE2725B},
        {QStringLiteral("#80E2725B"), 0x80E2725B},
        // Three digits would read as a fully transparent colour and hide the avatar: no colour instead.
        {QStringLiteral("#ABC"), std::nullopt},
        {QStringLiteral("#E2725"), std::nullopt},
        {QStringLiteral("#E2725B0"), std::nullopt},
        {QStringLiteral("teal"), std::nullopt},
        {QStringLiteral("##E2725B"), std::nullopt},
        {QStringLiteral("#E2 725B"), std::nullopt},
        {QStringLiteral("-E2725"), std::nullopt},
        {QString(), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<QColor> color = parseOrganizationColor(c.text);
        // Presence must match before the values are compared, since c.rgba is read below without a
        // check of its own.
        ASSERT_EQ(color.has_value(), c.rgba.has_value()) << c.text.value_or("(absent)").toStdString();
        if (color) {
            EXPECT_EQ(color->rgba(), *c.rgba) << c.text->toStdString();
        }
    }
    // Where the parser answers nothing, organizationColor gives the fallback, so the avatar still
    // has a colour.
    EXPECT_EQ(organizationColor(QStringLiteral("teal")), QColor(0x7A, 0x85, 0x60));
    EXPECT_EQ(organizationColor(QStringLiteral("#ABC")), QColor(0x7A, 0x85, 0x60));
}

// 58055 is 0xE2C7 in hex, which the code reader returns; the table has it as a key and returns
// 0xF091. 99999999 lies above 0x10FFFF, the last code point, so both give the organization icon.
TEST(OrganizationIcons, TheCodeReadsAsItselfAndTheTableOnlyByItsKeys) {
    const struct {
        std::optional<QString> icon;
        char32_t fromCode;
        char32_t fromTable;
    } cases[] = {
        {QStringLiteral("57534"), 0xE0BE, 0xEF0B},
        {QStringLiteral("61195"), 0xEF0B, 0xEF0B},
        {QStringLiteral("58055"), 0xE2C7, 0xF091},
        {QStringLiteral("984770"), 0xF06C2, 0xF0653},
        {QStringLiteral("57688"), 0xE158, 0xF02F},
        // Not a key: itself in rows, the organization icon in the table.
        {QStringLiteral("57400"), 0xE038, 0xEF0B},
        {QStringLiteral("business"), 0xEF0B, 0xEF0B},
        {QStringLiteral("-57534"), 0xEF0B, 0xEF0B},
        {QStringLiteral("0"), 0xEF0B, 0xEF0B},
        {QStringLiteral("99999999"), 0xEF0B, 0xEF0B},
        {QString(), 0xEF0B, 0xEF0B},
        {std::nullopt, 0xEF0B, 0xEF0B},
    };
    for (const auto& c : cases) {
        const std::string label = c.icon.value_or("(absent)").toStdString();
        EXPECT_EQ(quint32(organizationIconFromCode(c.icon)), quint32(c.fromCode)) << label;
        EXPECT_EQ(quint32(organizationIconFromTable(c.icon)), quint32(c.fromTable)) << label;
    }
}

TEST(OrganizationIcons, TheTableKeysAreUniqueDecimalCodes) {
    std::set<QString> keys;
    for (const OrganizationIconChoice& choice : organizationIconTable()) {
        const QString key = QString::fromLatin1(choice.key);
        // insert reports false for a key seen before; with a repeated key, one of the two tiles
        // could not be found by it.
        EXPECT_TRUE(keys.insert(key).second) << choice.key;
        EXPECT_EQ(organizationIconFromTable(key), choice.icon) << choice.key;
    }
    // Adding or removing a tile or a colour means changing these counts too.
    EXPECT_EQ(organizationIconTable().size(), 25u);
    EXPECT_EQ(organizationColorPalette().size(), 12);
}

// Concrete colours: a per-run seeded hash would give other ones in another run.
TEST(AvatarColorForId, IsAFixedFunctionOfTheIdText) {
    // Different ids may share a colour, as p2 and the long id do, and an empty id still has one.
    const struct {
        const char* id;
        QRgb color;
    } cases[] = {
        {"p1", 0xFF3E5766},         {"p2", 0xFF6B7DA3}, {"p3", 0xFF8E6B8E},
        {"ann", 0xFFC79472},        {"", 0xFF5E8B86},   {"4f1c2d9e-8a7b-4c3d-9e2f-1a2b3c4d5e6f", 0xFF6B7DA3},
        {"Zo\xC3\xAB", 0xFF6B7DA3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(avatarColorForId(QString::fromUtf8(c.id)).rgba(), c.color) << c.id;
    // The hash is pinned on its own too, so a change to it shows even if the colours above happen
    // to stay the same.
    EXPECT_EQ(avatarIdHash(QStringLiteral("p1")), 0xA04ED67Au);
}

// The parameters put the role first, but designated initializers must follow the order in which
// Fields declares its members, so the two orders differ.
PersonWithOrg subtitlePerson(std::optional<QString> role, std::optional<QString> organization,
                             std::optional<QString> email) {
    return PersonWithOrg(PersonWithOrg::Fields{.id = QStringLiteral("p1"),
                                               .name = QStringLiteral("Ann Lee"),
                                               .email = std::move(email),
                                               .organizationName = std::move(organization),
                                               .role = std::move(role)});
}

TEST(PersonSubtitle, TakesTheFirstPresentOfRoleAtOrganizationOrganizationRoleAndEmail) {
    const QString cto = QStringLiteral("CTO");
    const QString acme = QStringLiteral("Acme");
    const QString mail = QStringLiteral("ann@example.com");
    // QString() is a text that is present but empty, and it counts as missing: an empty role with
    // Acme gives Acme alone. The email is reached only when role and organization are both
    // missing, unlike in existingPersonSubtitle, which puts it first.
    const struct {
        const char* name;
        PersonWithOrg person;
        std::optional<QString> subtitle;
    } cases[] = {
        {"role and organization", subtitlePerson(cto, acme, mail), QStringLiteral("CTO at Acme")},
        {"organization only", subtitlePerson(std::nullopt, acme, mail), acme},
        {"empty role", subtitlePerson(QString(), acme, mail), acme},
        {"role only", subtitlePerson(cto, std::nullopt, mail), cto},
        {"empty organization", subtitlePerson(cto, QString(), mail), cto},
        {"email only", subtitlePerson(std::nullopt, std::nullopt, mail), mail},
        {"empty texts", subtitlePerson(QString(), QString(), QString()), std::nullopt},
        {"nothing", subtitlePerson(std::nullopt, std::nullopt, std::nullopt), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(personSubtitle(c.person), c.subtitle) << c.name;
}

} // namespace
} // namespace korvella
