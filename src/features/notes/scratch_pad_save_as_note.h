#pragma once
// "Save as Note" without widgets: the suggested title, the places a note can go, the document the new note keeps
// and the request that creates it.

#include "data/models/area.h"
#include "data/models/note.h"
#include "data/models/project.h"
#include "features/editor/engine/block_document.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvella {

class ProviderContainer;

// The title suggested for the scratch pad's text and the body that goes with it.
struct ScratchPadTitleSplit {
    static constexpr int maxTitleLength = 50;
    static constexpr const char* fallbackTitle = "Quick Note";

    QString title;
    QString body;
    // The title is the text's first line (and the body leaves it out); false for "Quick Note".
    bool titleFromFirstLine = false;

    friend bool operator==(const ScratchPadTitleSplit&, const ScratchPadTitleSplit&) = default;
};

// The text trimmed, then split at line feeds: a first line of at most 50 characters followed by more lines is the
// title and the rest, trimmed, the body; otherwise the title is "Quick Note" and the body the whole text.
ScratchPadTitleSplit splitScratchPadText(const QString& text);

// One entry of the "Save to" list: the Inbox (neither id), an area or a project, indented by its depth.
struct SaveLocationOption {
    std::optional<QString> areaId;
    std::optional<QString> projectId;
    QString label;
    char32_t icon = 0;
    int depth = 0;

    bool isInbox() const { return !areaId && !projectId; }
    friend bool operator==(const SaveLocationOption&, const SaveLocationOption&) = default;
};

inline constexpr char32_t saveLocationInboxGlyph = 0xF126;
inline constexpr char32_t saveLocationAreaGlyph = 0xEF37;
inline constexpr char32_t saveLocationProjectGlyph = 0xE2C7;

SaveLocationOption inboxLocationOption();
// Each area followed by the projects its tree holds (depth 1), then every project without an area (depth 0),
// whatever its state: archived projects and sub-projects included.
QList<SaveLocationOption> buildLocationOptions(const QList<AreaWithProjects>& areas, const QList<Project>& projects);
// The same from the current values of the areas and projects; a list without a value counts as empty.
QList<SaveLocationOption> buildLocationOptions(ProviderContainer& container);

// What the "Save Note" dialog answers.
struct SaveNoteResult {
    QString title;
    QString content;
    std::optional<QString> areaId;
    std::optional<QString> projectId;
    // The chosen option's label when it names an area or a project.
    std::optional<QString> placeLabel;

    friend bool operator==(const SaveNoteResult&, const SaveNoteResult&) = default;
};

// The scratch pad's document without the line `title` was taken from: blank blocks before it go, the first line
// of the first block with text goes (the block too when nothing else is left of it, its children taking its
// place), and blank blocks right after it go, as the body's text is trimmed. When that line does not read as the
// title (a mention is stored otherwise than shown), or there is no text, the document is returned as it is.
BlockDocument scratchPadDocumentWithoutTitleLine(const BlockDocument& document, const QString& title);

// The request that creates the note: title, body and place from the answer; the document is given as stored.
CreateNoteRequest scratchPadCreateNoteRequest(const SaveNoteResult& answer, const QString& contentDelta);

// "Saved to <place>: "<title>"", the place "Inbox" when none is named.
QString scratchPadSavedMessage(const std::optional<QString>& placeLabel, const QString& title);

// The plain text a note's stored form stands for: its document's text when the delta holds a document, else its
// content, else empty.
QString scratchPadStoredPlainText(const Note& note);

} // namespace korvella
