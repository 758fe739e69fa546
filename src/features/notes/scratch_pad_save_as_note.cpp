/*
 * Works out what is stored when the scratch pad's text becomes a note. The text is split into a
 * suggested title and a body, the areas and projects become a list of places, and the document
 * loses the line the title came from, so that it matches the plain body. The dialog's answer then
 * turns into the create request and the message shown for it. Nothing here keeps state between
 * calls, and the document is edited as a copy.
 */
#include "features/notes/scratch_pad_save_as_note.h"

#include "core/json/json_bridge.h"
#include "core/state/provider_container.h"
#include "features/editor/engine/document_text.h"
#include "features/projects/project_providers.h"
#include "shared/utils/text_utils.h"

namespace korvella {

// "Milk", a blank line and "Two litres" give the title "Milk" and the body "Two litres". "Milk"
// alone has no second line, so it stays the body under "Quick Note". Empty text splits into one
// empty line and takes the same way, with an empty body.
ScratchPadTitleSplit splitScratchPadText(const QString& text) {
    // Trimming comes first, so blank lines at the top cannot become an empty title.
    const QString trimmed = text.trimmed();
    const QStringList lines = trimmed.split(QLatin1Char('\n'));
    const QString first = lines.isEmpty() ? QString() : lines.first().trimmed();
    if (lines.size() < 2 || graphemeCount(first) > ScratchPadTitleSplit::maxTitleLength)
        return ScratchPadTitleSplit{QString::fromLatin1(ScratchPadTitleSplit::fallbackTitle), trimmed, false};
    return ScratchPadTitleSplit{first, lines.mid(1).join(QLatin1Char('\n')).trimmed(), true};
}

SaveLocationOption inboxLocationOption() {
    return SaveLocationOption{std::nullopt, std::nullopt, QStringLiteral("Inbox"), saveLocationInboxGlyph, 0};
}

QList<SaveLocationOption> buildLocationOptions(const QList<AreaWithProjects>& areas, const QList<Project>& projects) {
    QList<SaveLocationOption> options;
    for (const AreaWithProjects& area : areas) {
        options.append(SaveLocationOption{area.id(), std::nullopt, area.name(), saveLocationAreaGlyph, 0});
        for (const ProjectWithSubprojects& project : area.projects())
            options.append(SaveLocationOption{std::nullopt, project.id(), project.name(), saveLocationProjectGlyph, 1});
    }
    for (const Project& project : projects) {
        // Projects with an area are left to the area trees above, so they do not show twice. An
        // empty id counts as no area.
        if (project.areaId() && !project.areaId()->isEmpty())
            continue;
        options.append(SaveLocationOption{std::nullopt, project.id(), project.name(), saveLocationProjectGlyph, 0});
    }
    return options;
}

QList<SaveLocationOption> buildLocationOptions(ProviderContainer& container) {
    const QList<AreaWithProjects> areas = container.read(areasWithProjectsProvider).valueOr({});
    const QList<Project> projects = container.read(projectsProvider).valueOr({});
    return buildLocationOptions(areas, projects);
}

namespace {

// A block's own text as lines; U+FFFC (a mention or tag) counts as text.
QString scratchPadBlockOwnText(const BlockNode& node) {
    if (node.type == QLatin1String(BlockType::divider))
        return QStringLiteral("---");
    return node.hasText() ? node.delta->plainText() : QString();
}

// Stricter than having no text: a block with children, or one without text that is not a
// paragraph, holds something the user would miss and is never blank.
bool scratchPadBlockIsBlank(const BlockNode& node) {
    return node.children.empty() && node.type != QLatin1String(BlockType::divider) &&
           (node.hasText() || node.type == QLatin1String(BlockType::paragraph)) &&
           scratchPadBlockOwnText(node).trimmed().isEmpty();
}

} // namespace

BlockDocument scratchPadDocumentWithoutTitleLine(const BlockDocument& document, const QString& title) {
    // All edits go to this copy, so the early returns can hand back the untouched original even
    // after blocks were erased.
    BlockDocument result = document;
    std::vector<BlockNode>& blocks = result.blocks();
    std::size_t at = 0;
    // The block the title came from: the first whose own text has a line with something on it.
    while (at < blocks.size() && scratchPadBlockOwnText(blocks[at]).trimmed().isEmpty())
        ++at;
    if (at == blocks.size())
        return document;
    // Blank lines before the title are trimmed away with it.
    std::size_t leading = 0;
    for (std::size_t i = 0; i < at; ++i)
        if (scratchPadBlockIsBlank(blocks[i]))
            ++leading;
    // The blocks before the title go only if all of them are blank. If one holds something else,
    // they all stay and the title line is cut out behind them.
    if (leading == at) {
        blocks.erase(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(at));
        at = 0;
    }
    // Taken only after the erase above, which would have left an earlier reference dangling.
    BlockNode& titled = blocks[at];
    bool dropBlock = true;
    // Covers a title block without editable text, such as a divider: it can only go whole, and
    // only when the title is exactly its text.
    if (!titled.hasText() && scratchPadBlockOwnText(titled) != title.trimmed())
        return document;
    if (titled.hasText()) {
        const QString text = titled.delta->plainText();
        int lineStart = 0;
        int lineEnd = 0;
        // Finds the block's first line that is not blank; the search above made sure there is one,
        // so the loop ends. With "\n  Milk\nTwo litres" the first pass sees an empty line, the
        // second starts at 1 and stops with lineEnd at 7.
        while (true) {
            lineEnd = static_cast<int>(text.indexOf(QLatin1Char('\n'), lineStart));
            const int end = lineEnd < 0 ? static_cast<int>(text.size()) : lineEnd;
            if (!text.mid(lineStart, end - lineStart).trimmed().isEmpty())
                break;
            lineStart = end + 1;
        }
        const int end = lineEnd < 0 ? static_cast<int>(text.size()) : lineEnd;
        // A line drawn otherwise than it is stored (a mention) is kept: the title then shows twice, nothing is lost.
        if (text.mid(lineStart, end - lineStart).trimmed() != title.trimmed())
            return document;
        // Takes the line feed along: 8 in the example, which leaves "Two litres". On a last line
        // there is none to take.
        const int cut = lineEnd < 0 ? end : lineEnd + 1;
        const QString rest = text.mid(cut);
        if (!rest.trimmed().isEmpty()) {
            Delta kept = *titled.delta;
            // Cuts from the block's start, so blank lines above the title go too. The delta is cut
            // rather than rebuilt from `rest`, which is plain text and carries no formatting.
            kept.remove(0, cut);
            titled.setText(std::move(kept));
            dropBlock = false;
        }
    }
    std::size_t next = at + 1;
    if (dropBlock) {
        // The children are moved out first, because erasing the block destroys them and leaves
        // `titled` invalid. They then take its place in the same order.
        std::vector<BlockNode> children = std::move(titled.children);
        blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(at));
        blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(children.begin()),
                      std::make_move_iterator(children.end()));
        next = at;
    }
    // The body starts at its first line with text.
    while (next < blocks.size() && scratchPadBlockIsBlank(blocks[next]))
        blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(next));
    // When the title was all there was, a blank document is returned instead of one with no
    // blocks.
    if (blocks.empty())
        return blankDocument();
    return result;
}

CreateNoteRequest scratchPadCreateNoteRequest(const SaveNoteResult& answer, const QString& contentDelta) {
    CreateNoteRequest::Fields fields;
    fields.title = answer.title;
    fields.content = answer.content;
    fields.contentDelta = contentDelta;
    fields.areaId = answer.areaId;
    fields.projectId = answer.projectId;
    fields.isPinned = false;
    return CreateNoteRequest(std::move(fields));
}

QString scratchPadSavedMessage(const std::optional<QString>& placeLabel, const QString& title) {
    return QStringLiteral("Saved to ") + placeLabel.value_or(QStringLiteral("Inbox")) + QStringLiteral(": \"") + title +
           QLatin1Char('"');
}

QString scratchPadStoredPlainText(const Note& note) {
    const QString delta = note.contentDelta().value_or(QString());
    if (!delta.isEmpty()) {
        try {
            // The string view below points into these bytes, so they need a name that outlives the
            // parsing.
            const QByteArray bytes = delta.toUtf8();
            const Json root = readJsonText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                           [](JsonValue value) { return toJson(value); });
            // Valid JSON without a "document" key falls through to the plain content, just as text
            // that does not parse.
            if (root.is_object() && root.contains("document"))
                return documentToPlainText(root);
        } catch (const std::exception&) {
            // Not a document: the plain content stands for the note.
        }
    }
    return note.content().value_or(QString());
}

} // namespace korvella
