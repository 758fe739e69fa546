/*
 * Checks the rules behind the people and organization dialogs as plain functions: which icon tile
 * a stored text marks, what the customize and editor dialogs send, and how the row of an existing
 * person reads. The tile tests walk the real icon table, so a new tile is covered as soon as it is
 * added. The request tests compare the JSON, where null means a field left alone and an empty icon
 * text means a cleared icon.
 */
#include "features/people/people_dialog_rules.h"
#include "shared/components/icon/icon_table.h"
#include "shared/components/icon/material_icon_resolver.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Colour and icon are passed on as given, so an absent value stays different from an empty text.
Organization dialogRulesOrganization(std::optional<QString> color, std::optional<QString> icon) {
    Organization::Fields f;
    f.id = QStringLiteral("o1");
    f.name = QStringLiteral("Acme");
    f.color = std::move(color);
    f.icon = std::move(icon);
    return Organization(std::move(f));
}

// A tile answers to two texts, its key and the text it stores. The tile with the key 58055 draws
// 0xF091, which is 61585 in decimal, and either number marks that one tile.
TEST(CustomizeIconTiles, EachTileIsMarkedByWhatItStoresAndByItsKeyAndNoTextMarksTwo) {
    const auto table = organizationIconTable();
    for (const OrganizationIconChoice& tile : table) {
        for (const QString& text : {customizeIconTileText(tile), QString::fromLatin1(tile.key)}) {
            // Counting over the whole table catches a key of one tile that equals the stored text
            // of another, which would mark both.
            int marked = 0;
            for (const OrganizationIconChoice& other : table)
                marked += customizeIconTileMarked(other, text) ? 1 : 0;
            EXPECT_TRUE(customizeIconTileMarked(tile, text)) << tile.key << " by " << text.toStdString();
            EXPECT_EQ(marked, 1) << text.toStdString();
            EXPECT_EQ(customizePreviewIcon(text), tile.icon) << text.toStdString();
        }
    }
}

TEST(CustomizeIconTiles, TheStoredIconIsWhatThePickerAndTheAvatarsDraw) {
    // A tile stores the glyph the icon picker also answers, so both dialogs write one form that the avatars read
    // as a code point.
    const auto table = organizationIconTable();
    // An assertion and not an expectation, because the loop indexes both tables with the same
    // position and could run past the end of the shorter one.
    ASSERT_EQ(table.size(), iconCodeTable().size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].icon, iconCodeTable()[i].glyph) << table[i].key;
        EXPECT_EQ(organizationIconFromCode(customizeIconTileText(table[i])), table[i].icon) << table[i].key;
    }
}

TEST(CustomizeIconTiles, TextsOutsideTheTableMarkNothing) {
    // The sign and the leading space make a known code unreadable. 58727 is 0xE567 and previews as
    // itself, though no tile carries it.
    const struct {
        std::optional<QString> icon;
        char32_t preview;
    } cases[] = {
        {QStringLiteral("12345"), organizationIcon}, // no icon of the app: not a placeholder
        {QStringLiteral("abc"), organizationIcon},
        {QStringLiteral("-57534"), organizationIcon},
        {QStringLiteral(" 57534"), organizationIcon},
        {QStringLiteral("58727"), 0xE567}, // an icon the app draws, though not offered
    };
    for (const auto& c : cases) {
        for (const OrganizationIconChoice& tile : organizationIconTable())
            EXPECT_FALSE(customizeIconTileMarked(tile, c.icon)) << c.icon->toStdString() << " marks " << tile.key;
        EXPECT_EQ(quint32(customizePreviewIcon(c.icon)), quint32(c.preview)) << c.icon->toStdString();
    }
    for (const OrganizationIconChoice& tile : organizationIconTable()) {
        EXPECT_FALSE(customizeIconTileMarked(tile, std::nullopt));
        EXPECT_FALSE(customizeIconTileMarked(tile, QStringLiteral("")));
    }
}

// Each case runs the whole path: the organization gives the starting choice, and that choice,
// unchanged, gives the request. Saving at once therefore writes #7A8560 where the stored colour
// was missing or unreadable, but keeps an unknown icon such as 12345.
TEST(CustomizeOrganization, StartsOnAReadableColourOrTheFallbackAndSavesTheIconOrAClear) {
    const struct {
        std::optional<QString> color;
        std::optional<QString> icon;
        QColor start;
        std::optional<QString> startIcon;
        std::string sentColor;
        std::string sentIcon;
    } cases[] = {
        {std::nullopt, std::nullopt, organizationFallbackColor, std::nullopt, "#7A8560", ""},
        {QStringLiteral("#ABC"), QStringLiteral(""), organizationFallbackColor, std::nullopt, "#7A8560", ""},
        {QStringLiteral("teal"), QStringLiteral("61195"), organizationFallbackColor, QStringLiteral("61195"), "#7A8560",
         "61195"},
        {QStringLiteral("#e2725b"), QStringLiteral("12345"), QColor(0xE2, 0x72, 0x5B), QStringLiteral("12345"),
         "#E2725B", "12345"},
        // Eight digits keep their alpha on screen; the stored text is six.
        {QStringLiteral("#806B9DAE"), std::nullopt, QColor(0x6B, 0x9D, 0xAE, 0x80), std::nullopt, "#6B9DAE", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.color.value_or(QStringLiteral("(none)")).toStdString());
        const CustomizeOrganizationChoice start = customizeOrganizationStart(dialogRulesOrganization(c.color, c.icon));
        // The comparison covers alpha, so the last case must start at 0x80 and not as an opaque
        // colour.
        EXPECT_EQ(start.color.rgba(), c.start.rgba());
        EXPECT_EQ(start.icon, c.startIcon);
        const Json sent = customizeOrganizationRequest(start).toJson();
        EXPECT_EQ(sent["color"], c.sentColor);
        EXPECT_EQ(sent["icon"], c.sentIcon);
        EXPECT_EQ(sent["clear_parent_organization"], false);
        // A value in one of these fields would make saving a colour also change the rest of the
        // organization.
        for (const char* untouched : {"name", "domain", "logo_url", "notes", "parent_organization_id"})
            EXPECT_TRUE(sent[untouched].is_null()) << untouched;
    }
}

// Name and domain are trimmed, and a domain of spaces goes out as null. A colour that was not
// chosen is null too, while the icon is sent even when it is the default.
TEST(OrganizationEditorRequest, WritesTheColourAsHexAndTheIconAsItsDecimalCode) {
    const Json plain =
        organizationEditorRequest(QStringLiteral(" Acme "), QStringLiteral("  "), std::nullopt, organizationIcon)
            .toJson();
    EXPECT_EQ(plain["name"], "Acme");
    EXPECT_TRUE(plain["domain"].is_null());
    EXPECT_TRUE(plain["color"].is_null());
    EXPECT_EQ(plain["icon"], "61195");
    EXPECT_TRUE(plain["id"].is_null());
    // 0xF0653 is 984659 in decimal, and the alpha of 0x40 is dropped from the hex text.
    const Json chosen = organizationEditorRequest(QStringLiteral("Acme"), QStringLiteral(" acme.io "),
                                                  QColor(0xae, 0x5f, 0x4d, 0x40), 0xF0653)
                            .toJson();
    EXPECT_EQ(chosen["domain"], "acme.io");
    EXPECT_EQ(chosen["color"], "#AE5F4D");
    EXPECT_EQ(chosen["icon"], "984659");
}

TEST(ExistingPersonRows, TheInitialAndTheSecondLine) {
    // The initial is a whole code point in upper case: the rocket takes two UTF-16 units in a
    // QString, and the first alone would be half a character.
    const struct {
        const char* name;
        const char* initial;
    } initials[] = {{"", "?"},
                    {"   ", "?"},
                    {"bo", "B"},
                    {"\xC3\xA9mile", "\xC3\x89"},
                    {"\xF0\x9F\x9A\x80 Rocket", "\xF0\x9F\x9A\x80"}};
    for (const auto& c : initials)
        EXPECT_EQ(existingPersonInitial(QString::fromUtf8(c.name)), QString::fromUtf8(c.initial)) << c.name;

    // The email wins over the organization name, and an empty email counts as absent, so the third
    // case falls through to Acme.
    const struct {
        std::optional<QString> email;
        std::optional<QString> organizationName;
        std::optional<QString> subtitle;
    } lines[] = {
        {QStringLiteral("a@b.c"), QStringLiteral("Acme"), QStringLiteral("a@b.c")},
        {std::nullopt, QStringLiteral("Acme"), QStringLiteral("Acme")},
        {QStringLiteral(""), QStringLiteral("Acme"), QStringLiteral("Acme")},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : lines) {
        PersonWithOrg::Fields f;
        f.id = QStringLiteral("p1");
        f.name = QStringLiteral("Ann");
        f.email = c.email;
        f.organizationName = c.organizationName;
        EXPECT_EQ(existingPersonSubtitle(PersonWithOrg(std::move(f))), c.subtitle);
    }
}

} // namespace
} // namespace korvella
