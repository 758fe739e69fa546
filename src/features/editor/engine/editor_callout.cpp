/*
 * Reads a callout's icon with a fallback, offers the fixed list of choices and builds the
 * transaction that stores a pick. Nothing is applied here: the caller gets the transaction and has
 * to apply it.
 */
#include "features/editor/engine/editor_callout.h"

namespace korvella {

QString calloutIconOf(const BlockNode& node) {
    const Json& icon = node.attribute("icon");
    if (icon.is_string())
        return QString::fromStdString(icon.get<std::string>());
    return QString::fromUtf16(defaultCalloutIcon);
}

const QStringList& calloutPickerIcons() {
    // Built once and kept, so the returned reference stays valid.
    static const QStringList icons = {
        QStringLiteral("\U0001F4A1"), QStringLiteral("\u2139\uFE0F"), QStringLiteral("\u26A0\uFE0F"),
        QStringLiteral("\U0001F525"), QStringLiteral("\u2705"),       QStringLiteral("\U0001F4CC"),
        QStringLiteral("\U0001F3AF"), QStringLiteral("\U0001F4AC"),
    };
    return icons;
}

int calloutPickerChosenIndex(const QString& current) {
    return static_cast<int>(calloutPickerIcons().indexOf(current));
}

Transaction calloutIconPick(const BlockDocument& document, const BlockPath& path, const QString& icon) {
    Transaction transaction;
    const BlockNode* node = document.nodeAt(path);
    if (!node || node->type != QLatin1String(BlockType::callout))
        return transaction;
    // Edits a copy of the attributes, because the node belongs to a const document and updateNode
    // is handed the whole set.
    Json data = node->data;
    data["icon"] = icon.toStdString();
    transaction.updateNode(path, node->type, std::move(data));
    transaction.kind = EditKind::Other;
    return transaction;
}

} // namespace korvella
