// Gallery pages of a task's description field: empty (the placeholder), a paragraph with a mention, a long text
// at its ceiling, a completed task's description (read-only) and a formatted one (a heading and a list), editable.
#include "core/state/provider_container.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "features/task_detail/task_description_field.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "support/task_fixtures.h"
#include "ui/gallery.h"

#include <QBoxLayout>
#include <QLabel>

#include <memory>
#include <vector>

using namespace korvella;

namespace {

// One container without overrides serves the fields of the page; being static, it outlives the
// widgets that refer to it.
ProviderContainer& galleryDescriptionContainer() {
    static ProviderContainer container;
    return container;
}

// The pages' controllers live for the whole run, as the views that own them would keep them.
UnifiedEditorController* galleryDescriptionController(const BlockDocument& document) {
    // The list holds pointers, so when it grows the controllers themselves stay where they are and
    // the raw pointers handed out earlier remain valid.
    static std::vector<std::unique_ptr<UnifiedEditorController>> kept;
    // The document is written out to its stored form and read back by the controller, so the pages
    // go through the same text format as saved content.
    kept.push_back(UnifiedEditorController::fromContent(std::nullopt, writeBlockDocument(document)));
    return kept.back().get();
}

// Takes the runs by value and moves them on into the block's Delta.
BlockNode galleryDescriptionParagraph(std::vector<TextRun> runs) {
    return BlockNode::textBlock(QString::fromLatin1(BlockType::paragraph), Delta(std::move(runs)));
}

// A mention is a single embed character in the text; the person's name is not in the text but in
// the run's attributes. Code that counts characters therefore sees one for "Ana", not three.
TextRun galleryDescriptionMention(const char* name) {
    return TextRun{QString(QChar(embedCharacter)),
                   Json{{"mention", {{"id", "u1"}, {"type", "person"}, {"name", name}, {"triggerType", "at"}}}}};
}

void galleryDescriptionCaption(QBoxLayout* column, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(TextStyle::make(12, 500).font());
    // QLabel paints its text with the WindowText role, so changing that role on a copy of the
    // palette recolours the caption alone.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, AppColors::of(parent).textTertiary);
    label->setPalette(palette);
    column->addWidget(label);
}

// Adds one field to the column and returns it. The editor controller comes from the kept list
// above, so it outlives this call, and a document used twice gets a separate controller for each
// field.
TaskDescriptionField* galleryDescriptionField(QBoxLayout* column, QWidget* parent, const BlockDocument& document,
                                              bool completed = false) {
    auto* field = new TaskDescriptionField(galleryDescriptionContainer(), parent);
    field->setLeftInset(48);
    field->setEditor(galleryDescriptionController(document));
    // The task starts out open. A completion time is what turns it into a completed one, and with
    // it the field into the read-only case.
    Task task = test::makeTask(QStringLiteral("t1"));
    if (completed)
        task = task.copyWith({.completedAt = DateTime::utc(2026, 3, 9, 10)});
    field->setTask(task);
    column->addWidget(field);
    return field;
}

// One paragraph of 30 sentences at 74 characters each, 2220 in total, makes the field reach its
// ceiling. A short second paragraph follows, so the text does not end with the long block.
BlockDocument galleryDescriptionLong() {
    QString text;
    for (int i = 0; i < 30; ++i)
        text += QStringLiteral("Collect the receipts from March and file them under the quarter's folder. ");
    BlockDocument document;
    document.blocks() = {galleryDescriptionParagraph({TextRun{text}}),
                         galleryDescriptionParagraph({TextRun{QStringLiteral("Then send the summary.")}})};
    return document;
}

} // namespace

KORVELLA_GALLERY_PAGE(task_detail_description, QSize(560, 1200), [](gallery::Page& page) {
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);

    galleryDescriptionCaption(column, QStringLiteral("Empty"), page.canvas);
    // A blank document, rather than no editor at all, is what brings up the placeholder.
    galleryDescriptionField(column, page.canvas, blankDocument());

    galleryDescriptionCaption(column, QStringLiteral("A paragraph with a mention"), page.canvas);
    BlockDocument mention;
    // Three runs make up one sentence, "Ask Ana for the signed contract.", with the mention
    // between two plain runs, so the picture shows how it sits inside a line.
    mention.blocks() = {galleryDescriptionParagraph({TextRun{QStringLiteral("Ask ")}, galleryDescriptionMention("Ana"),
                                                     TextRun{QStringLiteral(" for the signed contract.")}}),
                        galleryDescriptionParagraph({TextRun{QStringLiteral("Due before the review.")}})};
    galleryDescriptionField(column, page.canvas, mention);

    galleryDescriptionCaption(column, QStringLiteral("Long: at its ceiling, scrolls"), page.canvas);
    galleryDescriptionField(column, page.canvas, galleryDescriptionLong());

    galleryDescriptionCaption(column, QStringLiteral("Completed task: read-only"), page.canvas);
    // The same document as the editable field further up, so the two differ in the task's state
    // and not in their text.
    galleryDescriptionField(column, page.canvas, mention, true);

    galleryDescriptionCaption(column, QStringLiteral("A heading and a list, editable"), page.canvas);
    BlockDocument formatted;
    BlockNode heading = BlockNode::textBlock(QStringLiteral("heading"), Delta({TextRun{QStringLiteral("Plan")}}));
    // The level is an attribute of the block and not part of its type, so it is set after the
    // block is made.
    heading.setAttribute("level", 2);
    // A list has no enclosing block: each bullet is a block of its own, and two in a row read as
    // one list.
    formatted.blocks() = {heading, galleryDescriptionParagraph({TextRun{QStringLiteral("Book the venue first.")}}),
                          BlockNode::textBlock(QString::fromLatin1(BlockType::bulletedList),
                                               Delta({TextRun{QStringLiteral("Call the caterer")}})),
                          BlockNode::textBlock(QString::fromLatin1(BlockType::bulletedList),
                                               Delta({TextRun{QStringLiteral("Send the invitations")}}))};
    galleryDescriptionField(column, page.canvas, formatted);
    // Takes up the height left over, so the fields stay together at the top.
    column->addStretch(1);
    // The editors' height animations and first layouts settle before the picture.
    for (int turn = 0; turn < 4; ++turn)
        page.advance(std::chrono::milliseconds(100));
});
