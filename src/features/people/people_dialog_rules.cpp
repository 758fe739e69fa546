/*
 * Stateless functions that turn what the people editors, the customise dialog and the pickers hold
 * into write requests, icons, row texts and filtered lists. Blank optional fields become none on
 * the way into a create request. The customise functions share one text form for an icon, the
 * decimal code point, so what a tile stores is what marking and the preview recognise later.
 */
#include "features/people/people_dialog_rules.h"

#include "shared/components/icon/icon_table.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/text_utils.h"

namespace korvella {

namespace {

// Whitespace alone counts as nothing entered: "  " gives none, while " a@b " gives "a@b".
std::optional<QString> trimmedOrNone(const QString& text) {
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Does not trim, so the stored text passes through unchanged and only a zero-length one turns into
// none.
std::optional<QString> nonEmptyIcon(const std::optional<QString>& icon) {
    if (!icon || icon->isEmpty())
        return std::nullopt;
    return icon;
}

// The query is tested untrimmed: a single space gives the matching text with " " in quotes,
// although existingPersonCandidates trims that same query and filters nothing.
QString pickerEmptyText(const QString& typedQuery, const QString& none, const QString& matching) {
    if (typedQuery.isEmpty())
        return none;
    return matching + QLatin1Char('"') + typedQuery + QLatin1Char('"');
}

} // namespace

CreatePersonRequest personEditorRequest(const QString& name, const QString& email,
                                        const std::optional<QString>& organizationId) {
    CreatePersonRequest::Fields f;
    f.name = name.trimmed();
    f.email = trimmedOrNone(email);
    f.organizationId = organizationId;
    return CreatePersonRequest(std::move(f));
}

CreateOrganizationRequest organizationEditorRequest(const QString& name, const QString& website,
                                                    const std::optional<QColor>& color, char32_t icon) {
    CreateOrganizationRequest::Fields f;
    f.name = name.trimmed();
    f.domain = trimmedOrNone(website);
    if (color)
        f.color = colorToHex(*color);
    f.icon = QString::number(quint32(icon));
    return CreateOrganizationRequest(std::move(f));
}

// Folding an empty icon text into none lets two choices that both show the initials compare equal.
CustomizeOrganizationChoice customizeOrganizationStart(const Organization& organization) {
    return {organizationColor(organization.color()), nonEmptyIcon(organization.icon())};
}

QString customizeIconTileText(const OrganizationIconChoice& tile) {
    return QString::number(quint32(tile.icon));
}

// Compares text exactly, without parsing: a tile whose icon is 61195 is marked by "61195" or by
// its key, but not by "061195".
bool customizeIconTileMarked(const OrganizationIconChoice& tile, const std::optional<QString>& icon) {
    if (!icon || icon->isEmpty())
        return false;
    return *icon == customizeIconTileText(tile) || *icon == QLatin1String(tile.key);
}

char32_t customizePreviewIcon(const std::optional<QString>& icon) {
    // The table goes first because a stored key is matched as text here; the first marked tile
    // wins.
    for (const OrganizationIconChoice& tile : organizationIconTable()) {
        if (customizeIconTileMarked(tile, icon))
            return tile.icon;
    }
    // A code the app has no icon for shows the organization icon rather than a placeholder.
    const char32_t code = organizationIconFromCode(icon);
    return iconLigature(code) ? code : organizationIcon;
}

UpdateOrganizationRequest customizeOrganizationRequest(const CustomizeOrganizationChoice& choice) {
    UpdateOrganizationRequest::Fields f;
    f.color = colorToHex(choice.color);
    f.icon = nonEmptyIcon(choice.icon).value_or(QStringLiteral(""));
    f.clearParentOrganization = false;
    return UpdateOrganizationRequest(std::move(f));
}

QString organizationPickerEmptyText(const QString& typedQuery) {
    return pickerEmptyText(typedQuery, QStringLiteral("No organizations yet"),
                           QStringLiteral("No organizations matching "));
}

QString existingPersonPickerEmptyText(const QString& typedQuery) {
    return pickerEmptyText(typedQuery, QStringLiteral("No people available to add"),
                           QStringLiteral("No people matching "));
}

QList<PersonWithOrg> existingPersonCandidates(const QList<PersonWithOrg>& people, const QString& organizationId,
                                              const QString& query) {
    const QString lowered = query.trimmed().toLower();
    QList<PersonWithOrg> out;
    for (const PersonWithOrg& person : people) {
        // Members are dropped before the query is looked at, so no search text can bring them
        // back.
        if (person.organizationId() == organizationId)
            continue;
        // A match in either the name or the e-mail is enough, and an empty query keeps everyone
        // left.
        if (!lowered.isEmpty() && !containsIgnoreCase(person.name(), lowered) &&
            !containsIgnoreCase(person.email(), lowered))
            continue;
        out.append(person);
    }
    return out;
}

// Takes the first code point after trimming: " anna" gives "A", and a name starting with an emoji
// stored as two UTF-16 units keeps both.
QString existingPersonInitial(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    // A surrogate pair stays whole.
    const int length = trimmed.size() >= 2 && trimmed.at(0).isHighSurrogate() && trimmed.at(1).isLowSurrogate() ? 2 : 1;
    return trimmed.left(length).toUpper();
}

// An empty e-mail counts as missing, so the row falls through to the organization's name.
std::optional<QString> existingPersonSubtitle(const PersonWithOrg& person) {
    if (person.email() && !person.email()->isEmpty())
        return person.email();
    if (person.organizationName() && !person.organizationName()->isEmpty())
        return person.organizationName();
    return std::nullopt;
}

} // namespace korvella
