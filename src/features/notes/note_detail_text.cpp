/*
 * Builds the strings, the column inset and the block positions a note page needs from the values
 * passed in, and keeps no note state between calls. The document functions walk a block tree depth
 * first through the helpers above them: one helper flattens a block into searchable text, two look
 * inside mention and tag attributes, and one finds the outermost text nodes. The results are
 * top-level indexes or paths into the document as it was when passed, so an edit to the blocks can
 * make them stale.
 */
#include "features/notes/note_detail_text.h"

#include "features/editor/engine/markdown.h"

#include <QRegularExpression>

#include <algorithm>

namespace korvella {

namespace {

// The text member `key` of an embed attribute object, empty when it is not text.
QString noteEmbedMember(const Json& embed, const char* key) {
    // The type is checked first because embed attributes are free-form JSON: a missing key or a
    // number under "name" gives an empty string instead of an exception from get.
    if (!embed.is_object())
        return {};
    const auto it = embed.find(key);
    return it != embed.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The result points into the run's own attributes, so it is valid only while that run exists
// unchanged. Null covers a run without attributes, without this kind, or with a value that is not
// an object.
const Json* noteEmbedOf(const TextRun& run, const char* kind) {
    if (!run.attributes.is_object())
        return nullptr;
    const auto it = run.attributes.find(kind);
    return it != run.attributes.end() && it->is_object() ? &*it : nullptr;
}

// The block's text and its descendants', mentions and tags by their names, one node a line.
void noteCollectBlockText(const BlockNode& node, QString& out) {
    // A node without a delta adds no line of its own, but its children are still visited. The
    // separator depends on what is already in `out`, so empty nodes at the start leave no leading
    // newline.
    if (node.delta) {
        if (!out.isEmpty())
            out += QLatin1Char('\n');
        for (const TextRun& run : node.delta->runs()) {
            if (const Json* mention = noteEmbedOf(run, "mention"))
                out += noteEmbedMember(*mention, "name");
            else if (const Json* tag = noteEmbedOf(run, "tag"))
                out += noteEmbedMember(*tag, "name");
            else
                out += run.text;
        }
    }
    for (const BlockNode& child : node.children)
        noteCollectBlockText(child, out);
}

bool noteBlockHasMentionOf(const BlockNode& node, const QString& id) {
    if (node.delta)
        for (const TextRun& run : node.delta->runs())
            if (const Json* mention = noteEmbedOf(run, "mention"); mention && noteEmbedMember(*mention, "id") == id)
                return true;
    return std::any_of(node.children.begin(), node.children.end(),
                       [&id](const BlockNode& child) { return noteBlockHasMentionOf(child, id); });
}

// `lowerName` must already be lowercase, since only the embed's name is lowered here. An empty one
// would match any embed, which noteMentionBlock rules out beforehand.
bool noteBlockHasEmbedNamed(const BlockNode& node, const QString& lowerName) {
    if (node.delta)
        for (const TextRun& run : node.delta->runs())
            for (const char* kind : {"mention", "tag"})
                if (const Json* embed = noteEmbedOf(run, kind);
                    embed && noteEmbedMember(*embed, "name").toLower().contains(lowerName))
                    return true;
    return std::any_of(node.children.begin(), node.children.end(),
                       [&lowerName](const BlockNode& child) { return noteBlockHasEmbedNamed(child, lowerName); });
}

// The first (or last) node with text under `node`, its own text first, as a path below `path`.
std::optional<BlockPath> noteEdgeTextPath(const BlockNode& node, const BlockPath& path, bool last) {
    // Parents come before their children in reading order, so the forward search tests the node
    // first and the backward search tests it after its children. With text in {2}, {2,0} and
    // {2,1}, the first edge is {2} and the last is {2,1}.
    if (!last && node.delta)
        return path;
    const int count = int(node.children.size());
    for (int step = 0; step < count; ++step) {
        const int i = last ? count - 1 - step : step;
        BlockPath child = path;
        child.push_back(i);
        if (auto found = noteEdgeTextPath(node.children[std::size_t(i)], child, last))
            return found;
    }
    if (last && node.delta)
        return path;
    return std::nullopt;
}

} // namespace

int noteWordCount(const QString& plainText) {
    static const QRegularExpression word(QStringLiteral("\\S+"));
    int count = 0;
    for (auto it = word.globalMatch(plainText); it.hasNext(); it.next())
        ++count;
    return count;
}

QString noteWordCountText(int count) {
    if (count <= 0)
        return {};
    return count == 1 ? QStringLiteral("1 word") : QStringLiteral("%1 words").arg(count);
}

QString noteDailyDateText(const DateTime& date) {
    // Fixed English names keep the text independent of the system locale; the clamp keeps the
    // array index within 0 to 11 whatever month comes in.
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const Date day = date.date();
    return QString::fromLatin1(months[std::clamp(day.month(), 1, 12) - 1]) + QLatin1Char(' ') +
           QString::number(day.day());
}

QString noteCopyText(const QString& title, const QString& markdownBody) {
    const QString heading = title.trimmed();
    const QString body = markdownBody.trimmed();
    if (heading.isEmpty())
        return body;
    // Escaped like the body, so a title such as "1. *Draft*" reads back as the same text.
    const QString top = QStringLiteral("# ") + markdownHeadingText(heading);
    return body.isEmpty() ? top : top + QStringLiteral("\n\n") + body;
}

QString noteDeleteQuestion(const QString& title) {
    const QString shown = title.trimmed();
    if (shown.isEmpty())
        return QStringLiteral("Are you sure you want to delete this untitled note?");
    return QStringLiteral("Are you sure you want to delete \"%1\"?").arg(shown);
}

int noteDetailTextInset(int availableWidth, bool compact) {
    const int least = compact ? 16 : 24;
    // The larger side wins, so narrow widths, where the division gives little or a negative
    // number, keep the minimum. A width of 1000 gives (1000 - 720) / 2 = 140; the regular minimum
    // of 24 holds up to a width of 768.
    return std::max(least, (availableWidth - 720) / 2);
}

std::optional<int> noteMentionBlock(const BlockDocument& document, const QString& mentionId,
                                    const std::optional<QString>& mentionName) {
    if (mentionId.isEmpty())
        return std::nullopt;
    const auto& blocks = document.blocks();
    // The id gets a full pass before the name is tried, so an exact hit in a late block beats a
    // name match in an earlier one. The id comparison is case-sensitive.
    for (int i = 0; i < int(blocks.size()); ++i) {
        const BlockNode& block = blocks[std::size_t(i)];
        QString text;
        noteCollectBlockText(block, text);
        if (noteBlockHasMentionOf(block, mentionId) || text.contains(mentionId))
            return i;
    }
    if (!mentionName || mentionName->isEmpty())
        return std::nullopt;
    const QString lower = mentionName->toLower();
    for (int i = 0; i < int(blocks.size()); ++i) {
        const BlockNode& block = blocks[std::size_t(i)];
        QString text;
        noteCollectBlockText(block, text);
        // The flattened text holds only the mention's name when a run carries both a mention and a
        // tag, so the embed search is what still finds the tag's name there.
        if (text.toLower().contains(lower) || noteBlockHasEmbedNamed(block, lower))
            return i;
    }
    return std::nullopt;
}

std::optional<NoteBlockText> noteBlockText(const BlockDocument& document, int index) {
    if (index < 0 || index >= int(document.blocks().size()))
        return std::nullopt;
    const BlockNode& block = document.blocks()[std::size_t(index)];
    const BlockPath path{index};
    const auto first = noteEdgeTextPath(block, path, false);
    const auto last = noteEdgeTextPath(block, path, true);
    if (!first || !last)
        return std::nullopt;
    // The end offset is the length of the last text node, which may be a nested child rather than
    // the block at `index`.
    const BlockNode* end = document.nodeAt(*last);
    return NoteBlockText{{*first, 0}, {*last, end && end->delta ? end->delta->length() : 0}};
}

} // namespace korvella
