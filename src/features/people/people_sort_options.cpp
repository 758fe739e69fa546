/*
 * Gives each sort option of the people and organization menus its label, icon and menu position.
 * The two order lists decide position: the menu entries are built by walking them and an option's
 * index is looked up in them, so entry n and index n mean the same option. An option left out of
 * its list gets no entry and the index -1.
 */
#include "features/people/people_sort_options.h"

namespace korvella {

namespace {

constexpr char32_t kPeopleSortOrganizationGlyph = 0xEF0B; // business
constexpr char32_t kPeopleSortAlphabeticalGlyph = 0xE5D3; // sort by alpha
constexpr char32_t kPeopleSortDateAddedGlyph = 0xE050;    // schedule

} // namespace

// There is no default case, so a compiler that warns about unhandled enumerators points here when
// an option is added. A value outside the enumerators gets a null label.
QString peopleSortOptionLabel(PeopleSortOption option) {
    switch (option) {
    case PeopleSortOption::byOrganization:
        return QStringLiteral("By organization");
    case PeopleSortOption::alphabetical:
        return QStringLiteral("Alphabetical");
    case PeopleSortOption::dateAdded:
        return QStringLiteral("Date added");
    }
    return {};
}

char32_t peopleSortOptionIcon(PeopleSortOption option) {
    switch (option) {
    case PeopleSortOption::byOrganization:
        return kPeopleSortOrganizationGlyph;
    case PeopleSortOption::alphabetical:
        return kPeopleSortAlphabeticalGlyph;
    case PeopleSortOption::dateAdded:
        return kPeopleSortDateAddedGlyph;
    }
    return kPeopleSortAlphabeticalGlyph;
}

QString orgSortOptionLabel(OrgSortOption option) {
    switch (option) {
    case OrgSortOption::alphabetical:
        return QStringLiteral("Alphabetical");
    case OrgSortOption::dateAdded:
        return QStringLiteral("Date added");
    }
    return {};
}

// Any value but dateAdded gets the alphabetical glyph, the same fallback peopleSortOptionIcon ends
// with.
char32_t orgSortOptionIcon(OrgSortOption option) {
    return option == OrgSortOption::dateAdded ? kPeopleSortDateAddedGlyph : kPeopleSortAlphabeticalGlyph;
}

// Built on the first call and then shared, so callers can keep the reference.
const QList<PeopleSortOption>& peopleSortMenuOrder() {
    static const QList<PeopleSortOption> order{PeopleSortOption::byOrganization, PeopleSortOption::alphabetical,
                                               PeopleSortOption::dateAdded};
    return order;
}

const QList<OrgSortOption>& orgSortMenuOrder() {
    static const QList<OrgSortOption> order{OrgSortOption::alphabetical, OrgSortOption::dateAdded};
    return order;
}

QList<SortMenuOption> peopleSortMenuOptions() {
    QList<SortMenuOption> options;
    for (PeopleSortOption option : peopleSortMenuOrder())
        options << SortMenuOption{peopleSortOptionLabel(option), peopleSortOptionIcon(option)};
    return options;
}

QList<SortMenuOption> orgSortMenuOptions() {
    QList<SortMenuOption> options;
    for (OrgSortOption option : orgSortMenuOrder())
        options << SortMenuOption{orgSortOptionLabel(option), orgSortOptionIcon(option)};
    return options;
}

int peopleSortMenuIndex(PeopleSortOption option) {
    return int(peopleSortMenuOrder().indexOf(option));
}

// dateAdded is 1 here but 2 in the people menu, so an index is valid only for its own menu.
int orgSortMenuIndex(OrgSortOption option) {
    return int(orgSortMenuOrder().indexOf(option));
}

} // namespace korvella
