#pragma once

#include "data/models/organization.h"
#include "data/models/person.h"
#include "features/people/organization_visuals.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace korvella {

// ---- the editors ---------------------------------------------------------------------------------------

// The person editor's create: the trimmed name, the trimmed e-mail or none when blank, the organization chosen;
// no id (the write gives one).
CreatePersonRequest personEditorRequest(const QString& name, const QString& email,
                                        const std::optional<QString>& organizationId);

// The organization editor's create: the trimmed name, the trimmed website or none when blank, the colour as
// "#RRGGBB" or none, the icon as its decimal code point ("61195" for the organization icon).
CreateOrganizationRequest organizationEditorRequest(const QString& name, const QString& website,
                                                    const std::optional<QColor>& color, char32_t icon);

// ---- the customise dialog ------------------------------------------------------------------------------

// What the customise dialog works on until "Save".
struct CustomizeOrganizationChoice {
    QColor color;
    // The stored icon text; none (also for an empty text) shows the initials.
    std::optional<QString> icon;
    friend bool operator==(const CustomizeOrganizationChoice&, const CustomizeOrganizationChoice&) = default;
};

// The organization's readable colour, else the fallback colour; its icon text as stored.
CustomizeOrganizationChoice customizeOrganizationStart(const Organization& organization);
// The text a tile stores: the code point it shows, which is what the avatars draw.
QString customizeIconTileText(const OrganizationIconChoice& tile);
// A tile is marked for the text it stores and for its table key (what other clients store); any other text,
// one that is no number included, marks none.
bool customizeIconTileMarked(const OrganizationIconChoice& tile, const std::optional<QString>& icon);
// The preview's icon: a marked tile's icon, else the text read as a code point the app draws, else the
// organization icon.
char32_t customizePreviewIcon(const std::optional<QString>& icon);
// "Save": the colour as "#RRGGBB", the icon text unchanged or "" (cleared: null would leave the old icon), the
// parent left alone, nothing else.
UpdateOrganizationRequest customizeOrganizationRequest(const CustomizeOrganizationChoice& choice);

// ---- the pickers ---------------------------------------------------------------------------------------

// The empty list's text of "Select Organization", from the query as typed (spaces count).
QString organizationPickerEmptyText(const QString& typedQuery);
// The empty list's text of "Add Existing Person", from the query as typed.
QString existingPersonPickerEmptyText(const QString& typedQuery);

// The people "Add Existing Person" offers: not the organization's own members, then those whose name or e-mail
// contains the trimmed query, ignoring case; in list order.
QList<PersonWithOrg> existingPersonCandidates(const QList<PersonWithOrg>& people, const QString& organizationId,
                                              const QString& query);
// A person row's circle: the name's first character upper-cased, "?" for an empty name.
QString existingPersonInitial(const QString& name);
// A person row's second line: the e-mail, else the organization's name, else none.
std::optional<QString> existingPersonSubtitle(const PersonWithOrg& person);

} // namespace korvella
