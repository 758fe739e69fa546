#include "shared/utils/entity_kinds.h"

#include <array>

namespace korvella {

namespace {

struct KindEntry {
    const char* kind;
    const char* label;
    char32_t icon;
    const char* route;
};

// clang-format off
constexpr std::array<KindEntry, 9> kKinds{{
    {"task",         "Task",         0xE646, "/tasks/"},
    {"note",         "Note",         0xE1BF, "/notes/"},
    {"person",       "Person",       0xE491, "/people/"},
    {"organization", "Organization", 0xEF0B, "/organizations/"},
    {"project",      "Project",      0xE2C7, "/projects/"},
    {"area",         "Area",         0xEF37, "/areas/"},
    {"goal",         "Goal",         0xE673, "/goals/"},
    {"habit",        "Habit",        0xE3BB, "/habits/"},
    {"tag",          "Tag",          0xE364, "/tags/"},
}};
// clang-format on

constexpr char32_t kLinkGlyph = 0xE380;

const KindEntry* find(const QString& kind) {
    for (const KindEntry& e : kKinds) {
        if (kind == QLatin1String(e.kind))
            return &e;
    }
    return nullptr;
}

} // namespace

QColor entityKindColor(const QString& kind) {
    if (kind == QLatin1String("person") || kind == QLatin1String("date"))
        return QColor(0xC7, 0x94, 0x72);
    if (kind == QLatin1String("task"))
        return QColor(0x3E, 0x57, 0x66);
    if (kind == QLatin1String("note"))
        return QColor(0xD9, 0x9C, 0x3B);
    if (kind == QLatin1String("project"))
        return QColor(0x8E, 0x6B, 0x8E);
    if (kind == QLatin1String("area"))
        return QColor(0x5E, 0x8B, 0x86);
    if (kind == QLatin1String("goal"))
        return QColor(0xB5, 0x8A, 0x4C);
    if (kind == QLatin1String("habit"))
        return QColor(0x6B, 0x7D, 0xA3);
    return QColor(0x7A, 0x85, 0x60); // organization and every other kind
}

QString entityTypeLabel(const QString& kind) {
    const KindEntry* e = find(kind);
    return e ? QString::fromLatin1(e->label) : QStringLiteral("Link");
}

char32_t entityTypeIcon(const QString& kind) {
    const KindEntry* e = find(kind);
    return e ? e->icon : kLinkGlyph;
}

std::optional<QString> entityRoutePath(const QString& kind, const QString& id) {
    const KindEntry* e = find(kind);
    if (!e)
        return std::nullopt;
    return QString::fromLatin1(e->route) + id;
}

} // namespace korvella
