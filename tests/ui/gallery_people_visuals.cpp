// Gallery page of the people visuals: person avatars over several ids and names, and organization avatars in both
// sizes with initials, icons, palette colours and an unreadable colour.
#include "core/state/provider_container.h"
#include "features/people/organization_visuals.h"
#include "features/people/person_avatar.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "ui/gallery.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace korvella;

namespace {

// Lays out avatars in grids with a caption under each, to compare how names, colours and icons are
// drawn. One container without overrides serves the whole page, and its scope is set on the canvas
// before any avatar or caption is made. People fill one grid; the organizations are then drawn
// twice from one table, once per avatar variant. In every grid row 0 holds the avatar and row 1
// its caption in the same column, so the two stay aligned.
QLabel* peopleGalleryCaption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(TextStyle::make(11, 400).font());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, AppColors::of(parent).textSecondary);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

// Every organization gets the id "o", so differences between the avatars come from name, colour,
// icon and variant, not from the id.
Organization peopleGalleryOrganization(const char* name, std::optional<QString> color, std::optional<QString> icon) {
    return Organization(Organization::Fields{.id = QStringLiteral("o"),
                                             .name = QString::fromUtf8(name),
                                             .color = std::move(color),
                                             .icon = std::move(icon)});
}

} // namespace

KORVELLA_GALLERY_PAGE(people_visuals, QSize(700, 290), [](gallery::Page& page) {
    auto* container = new ProviderContainer({}, page.canvas);
    setProviderScope(page.canvas, *container);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    auto* people = new QGridLayout();
    people->setHorizontalSpacing(12);
    people->setVerticalSpacing(4);
    // The names cover one word, two words, a double space, a lower-case start, a non-ASCII start
    // and blanks only. A hex escape swallows any hex digits that follow it, so the character after
    // one must not be 0-9 or a-f.
    const struct {
        const char* id;
        const char* name;
    } persons[] = {
        {"p1", "Ann Lee"},
        {"p2", "bo  chen"},
        {"p3", "Marta"},
        {"ann", "Ada Lovelace"},
        {"4f1c2d9e", "\xF0\x9F\x9A\x80 Rocket"},
        {"x7", "   "},
        {"q", "\xC3\xA9mile Zola"},
        {"w", "Wen Li"},
    };
    int col = 0;
    for (const auto& p : persons) {
        auto* avatar = new PersonAvatar(*container, page.canvas);
        avatar->setPerson(QString::fromLatin1(p.id), QString::fromUtf8(p.name), std::nullopt);
        people->addWidget(avatar, 0, col, Qt::AlignHCenter);
        // Trimming only decides whether the name is blank: "   " gets the caption "(spaces)",
        // since its own text would be invisible, while "bo  chen" keeps both spaces. The avatar
        // receives the untrimmed name in either case.
        people->addWidget(peopleGalleryCaption(QString::fromUtf8(p.name).trimmed().isEmpty()
                                                   ? QStringLiteral("(spaces)")
                                                   : QString::fromUtf8(p.name),
                                               page.canvas),
                          1, col);
        ++col;
    }
    column->addLayout(people);

    // The captions state the expected result. "#ABC" and "teal" are colours Qt itself could parse,
    // yet both are expected to fall back. In "#808E6B8E" the alpha comes first: hex 80 is 128 of
    // 255, about half opaque.
    const struct {
        const char* name;
        std::optional<QString> color;
        std::optional<QString> icon;
        const char* caption;
    } organizations[] = {
        {"Acme", QStringLiteral("#AE5F4D"), std::nullopt, "A, red"},
        {"north wind traders", QStringLiteral("#6B9DAE"), std::nullopt, "NW, blue"},
        {"Globex", QStringLiteral("#D99C3B"), QStringLiteral("57534"), "icon 57534"},
        {"Initech", QStringLiteral("#7B77A0"), QStringLiteral("61195"), "icon 61195"},
        {"Hooli", QStringLiteral("#ABC"), std::nullopt, "#ABC: fallback"},
        {"Umbrella", QStringLiteral("teal"), QStringLiteral("57895"), "teal: fallback"},
        {"Vandelay", QStringLiteral("#808E6B8E"), std::nullopt, "alpha 80"},
    };
    // Each variant gets its own grid, so the column widths of one size do not affect the other.
    for (const auto variant : {OrganizationAvatar::Variant::row, OrganizationAvatar::Variant::header}) {
        auto* grid = new QGridLayout();
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(4);
        int i = 0;
        for (const auto& o : organizations) {
            auto* avatar = new OrganizationAvatar(*container, variant, page.canvas);
            // The colour and icon are copied out of the const table entry, and only those copies
            // are moved from, so the second variant sees the same data.
            avatar->setOrganization(peopleGalleryOrganization(o.name, o.color, o.icon));
            grid->addWidget(avatar, 0, i, Qt::AlignHCenter);
            grid->addWidget(peopleGalleryCaption(QString::fromLatin1(o.caption), page.canvas), 1, i);
            ++i;
        }
        column->addLayout(grid);
    }
    // Takes up the spare height, so the grids stay together at the top.
    column->addStretch(1);
});
