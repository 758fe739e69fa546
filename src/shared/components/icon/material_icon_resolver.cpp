#include "shared/components/icon/material_icon_resolver.h"

#include "shared/components/icon/icon_table.h"

namespace korvella {

namespace {
constexpr IconCode table[] = {
    {58055, 61585}, {59715, 59124}, {58136, 61703},   {57948, 57948}, {58713, 62268},  {58276, 57997}, {57895, 57522},
    {57966, 61573}, {59503, 57718}, {57775, 61186},   {59404, 62335}, {984763, 62230}, {58342, 61813}, {58345, 61825},
    {58378, 61947}, {61047, 62044}, {58162, 62085},   {57812, 61214}, {58123, 62410},  {58702, 61941}, {57534, 61195},
    {57574, 61659}, {57688, 61487}, {984770, 984659}, {59448, 58877},
};
} // namespace

std::span<const IconCode> iconCodeTable() {
    return table;
}

char32_t resolveMaterialIcon(const std::optional<QString>& stored) {
    if (!stored)
        return defaultMaterialIcon;
    bool ok = false;
    const qlonglong n = stored->toLongLong(&ok, 10);
    if (!ok)
        return defaultMaterialIcon;
    for (const IconCode& e : table) {
        if (e.storedCode == n)
            return e.glyph;
    }
    for (const IconCode& e : table) {
        if (qlonglong(e.glyph) == n)
            return e.glyph;
    }
    // A glyph the app itself gave (the project dialog starts with one outside the pickers' table) stays what it
    // was, so saving an untouched icon does not change it.
    if (n > 0 && n <= 0x10FFFF && iconLigature(char32_t(n)))
        return char32_t(n);
    return defaultMaterialIcon;
}

} // namespace korvella
