#include "features/editor/engine/inline_embeds.h"

#include <QRegularExpression>

#include <limits>

namespace korvella {

namespace {

// A member of an embed object as text: strings as they are, other values written out; none when missing or null.
std::optional<QString> embedMemberText(const Json& object, const char* key) {
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

} // namespace

InlineDecoration inlineDecorationFor(const TextRun& run) {
    const Json& attributes = run.attributes;
    if (!attributes.is_object() || attributes.empty())
        return std::monostate{};
    if (const auto it = attributes.find("mention"); it != attributes.end()) {
        MentionChipData chip;
        chip.tapToken.id = embedMemberText(*it, "id").value_or(QString());
        chip.tapToken.type = embedMemberText(*it, "type").value_or(QString());
        chip.tapToken.name = embedMemberText(*it, "name").value_or(QString());
        chip.tapToken.kind = MentionTriggerType::At;
        chip.name = embedMemberText(*it, "name").value_or(QStringLiteral("unknown"));
        chip.type = embedMemberText(*it, "type").value_or(QStringLiteral("person"));
        return chip;
    }
    if (const auto it = attributes.find("tag"); it != attributes.end())
        return TagChipData{embedMemberText(*it, "name").value_or(QStringLiteral("unknown")),
                           embedMemberText(*it, "color")};
    if (const auto it = attributes.find("priority"); it != attributes.end())
        return PriorityChipData{embedMemberText(*it, "priority").value_or(QStringLiteral("none"))};
    if (const auto it = attributes.find("href"); it != attributes.end() && !run.text.isEmpty() && !it->is_null())
        return LinkSpanData{it->is_string() ? QString::fromStdString(it->get<std::string>())
                                            : QString::fromStdString(it->dump())};
    return std::monostate{};
}

std::optional<InlineChipData> inlineChipOf(const InlineDecoration& decoration) {
    if (const auto* mention = std::get_if<MentionChipData>(&decoration))
        return *mention;
    if (const auto* tag = std::get_if<TagChipData>(&decoration))
        return *tag;
    if (const auto* priority = std::get_if<PriorityChipData>(&decoration))
        return *priority;
    return std::nullopt;
}

std::optional<quint32> tagChipArgb(const std::optional<QString>& color) {
    if (!color)
        return std::nullopt;
    static const QRegularExpression hash(QStringLiteral("^#([0-9A-Fa-f]{6})$"));
    static const QRegularExpression hex(QStringLiteral("^0[xX]([0-9A-Fa-f]+)$"));
    static const QRegularExpression decimal(QStringLiteral("^[0-9]+$"));
    bool ok = false;
    qulonglong value = 0;
    if (const auto match = hash.match(*color); match.hasMatch())
        return quint32(0xFF000000u | match.captured(1).toUInt(&ok, 16));
    if (const auto match = hex.match(*color); match.hasMatch())
        value = match.captured(1).toULongLong(&ok, 16);
    else if (decimal.match(*color).hasMatch())
        value = color->toULongLong(&ok, 10);
    if (!ok || value > std::numeric_limits<quint32>::max())
        return std::nullopt;
    return quint32(value);
}

} // namespace korvella
