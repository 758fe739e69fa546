#include "features/task_detail/task_description_field.h"

#include "core/log/log.h"
#include "features/editor/engine/editor_commands.h"
#include "features/editor/engine/editor_edits.h"
#include "features/editor/engine/editor_paste.h"
#include "features/editor/engine/editor_state.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "shared/components/list/thin_scroll_bar.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/color_utils.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QScreen>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

constexpr int kFloor = 96;
constexpr int kLineHeight = 24;
constexpr int kBlockGap = 4;
constexpr int kPadding = 16;

const QString kHintText = QStringLiteral("This description has formatting, so it is shown as text here.");

TextStyle bodyStyle() {
    return TextStyle::make(15, 400, 0, 1.5);
}

QString jsonText(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return QString();
    return QString::fromStdString(it->get<std::string>());
}

// A run that is exactly a mention link (its only attribute).
const Json* mentionOf(const TextRun& run) {
    if (run.attributes.size() != 1)
        return nullptr;
    auto it = run.attributes.find("mention");
    if (it == run.attributes.end() || !it->is_object())
        return nullptr;
    return &*it;
}

MentionToken taskDescriptionFieldTokenOf(const Json& mention) {
    MentionToken token;
    token.id = jsonText(mention, "id");
    token.type = jsonText(mention, "type");
    token.name = jsonText(mention, "name");
    const QString trigger = jsonText(mention, "triggerType");
    token.kind = trigger == QLatin1String("wikiLink") ? MentionTriggerType::WikiLink
                 : trigger == QLatin1String("hash")   ? MentionTriggerType::Hash
                                                      : MentionTriggerType::At;
    return token;
}

bool isParagraph(const BlockNode& node) {
    return node.type == QLatin1String(BlockType::paragraph);
}

} // namespace

// ---- statistics and height ---------------------------------------------------------------------------------------

DescriptionStats DescriptionStats::of(const BlockDocument& document) {
    DescriptionStats stats;
    for (const BlockNode& block : document.blocks()) {
        ++stats.lineCount;
        if (block.delta)
            stats.charCount += block.delta->length();
    }
    return stats;
}

QList<int> descriptionLineLengths(const BlockDocument& document) {
    QList<int> lengths;
    lengths.reserve(qsizetype(document.blocks().size()));
    for (const BlockNode& block : document.blocks())
        lengths.append(block.delta ? block.delta->length() : 0);
    return lengths;
}

namespace {

// The height the text would take without a ceiling.
int descriptionEstimate(const QList<int>& lineLengths, int width) {
    const int perLine = std::clamp(std::max(0, width) / 7, 20, 200);
    int lines = 0;
    for (int length : lineLengths)
        lines += length <= 0 ? 1 : (length + perLine - 1) / perLine;
    if (lineLengths.isEmpty())
        lines = 1;
    const int gaps = lineLengths.size() >= 2 ? int(lineLengths.size() - 1) * kBlockGap : 0;
    return lines * kLineHeight + gaps + kPadding;
}

} // namespace

int descriptionHeight(const QList<int>& lineLengths, int width, int windowHeight) {
    const int ceiling = std::clamp(int(0.5 * windowHeight), 240, 560);
    return std::clamp(descriptionEstimate(lineLengths, width), kFloor, ceiling);
}

bool isPlainDescriptionDocument(const BlockDocument& document) {
    for (const BlockNode& block : document.blocks()) {
        if (!isParagraph(block) || !block.children.empty() || !block.delta)
            return false;
        for (const TextRun& run : block.delta->runs())
            if (run.hasAttributes() && !mentionOf(run))
                return false;
    }
    return true;
}

// ---- the plain view ----------------------------------------------------------------------------------------------

PlainDescriptionView::PlainDescriptionView(QWidget* parent)
    : QPlainTextEdit(parent) {
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    setAcceptDrops(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    setPlaceholderText(QStringLiteral("Description"));
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBar(new ThinScrollBar(Qt::Vertical, this));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Anything that reaches the text without passing through the editor state is shown over again from it.
    connect(document(), &QTextDocument::contentsChange, this, [this](int, int, int) {
        if (!m_syncing)
            m_foreignChange = true;
    });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (!m_syncing)
            snapCursor();
    });
}

void PlainDescriptionView::setState(EditorState* state) {
    m_state = state;
}

void PlainDescriptionView::setEditingAllowed(bool allowed) {
    m_editingAllowed = allowed;
    setReadOnly(!allowed || m_showingText);
    setTextInteractionFlags(isReadOnly() ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                         : Qt::TextEditorInteraction);
}

void PlainDescriptionView::showText(const QString& text) {
    m_syncing = true;
    m_showingText = true;
    m_blocks.clear();
    setPlainText(text);
    setEditingAllowed(m_editingAllowed);
    m_syncing = false;
    m_foreignChange = false;
}

PlainDescriptionView::ShownBlock PlainDescriptionView::shownBlockOf(const BlockNode& node) {
    ShownBlock shown;
    if (!node.delta)
        return shown;
    int doc = 0;
    for (const TextRun& run : node.delta->runs()) {
        if (const Json* mention = mentionOf(run)) {
            MentionToken token = taskDescriptionFieldTokenOf(*mention);
            // Equal neighbouring links share a run: each of its characters is one link.
            for (int i = 0; i < int(run.text.size()); ++i) {
                const QString display = token.displayForm();
                Embed embed{doc, int(shown.text.size()), int(display.size()), token};
                shown.segments.push_back({display, int(shown.embeds.size())});
                shown.embeds.push_back(std::move(embed));
                shown.text += display;
                ++doc;
            }
            continue;
        }
        QString text = run.text;
        text.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
        if (!shown.segments.empty() && shown.segments.back().embed < 0)
            shown.segments.back().text += text;
        else
            shown.segments.push_back({text, -1});
        shown.text += text;
        doc += int(run.text.size());
    }
    return shown;
}

void PlainDescriptionView::insertSegments(QTextCursor& cursor, const ShownBlock& shown, int from, int to) {
    QTextCharFormat link;
    link.setForeground(accentColor);
    link.setFontWeight(QFont::Medium);
    int at = 0;
    for (const Segment& segment : shown.segments) {
        const int end = at + int(segment.text.size());
        const int a = std::max(at, from);
        const int b = std::min(end, to);
        if (a < b)
            cursor.insertText(segment.text.mid(a - at, b - a), segment.embed >= 0 ? link : QTextCharFormat());
        at = end;
        if (at >= to)
            break;
    }
}

void PlainDescriptionView::renderDocument() {
    m_syncing = true;
    m_showingText = false;
    m_blocks.clear();
    if (m_state) {
        for (const BlockNode& block : m_state->document().blocks())
            m_blocks.push_back(shownBlockOf(block));
    }
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    cursor.setCharFormat(QTextCharFormat());
    for (std::size_t i = 0; i < m_blocks.size(); ++i) {
        if (i > 0)
            cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        insertSegments(cursor, m_blocks[i], 0, int(m_blocks[i].text.size()));
    }
    cursor.endEditBlock();
    setEditingAllowed(m_editingAllowed);
    syncSelectionToView();
    m_foreignChange = false;
    m_syncing = false;
}

void PlainDescriptionView::renderChange(const EditorChange& change) {
    if (!m_state || m_showingText)
        return;
    const auto& blocks = m_state->document().blocks();
    if (change.structureChanged || blocks.size() != m_blocks.size() || int(blocks.size()) != document()->blockCount()) {
        renderDocument();
        return;
    }
    m_syncing = true;
    for (int index : change.touchedBlocks)
        if (index >= 0 && index < int(blocks.size()))
            renderBlock(index, shownBlockOf(blocks[std::size_t(index)]));
    syncSelectionToView();
    m_foreignChange = false;
    m_syncing = false;
    ensureCursorVisible();
}

// Replaces only what differs between the block as shown and as it is now, so a keystroke relays out one block
// and keeps the rest of the text and its link formats.
void PlainDescriptionView::renderBlock(int index, ShownBlock shown) {
    ShownBlock& old = m_blocks[std::size_t(index)];
    auto kinds = [](const ShownBlock& block) {
        std::vector<int> out(std::size_t(block.text.size()), -1);
        for (std::size_t e = 0; e < block.embeds.size(); ++e)
            for (int i = 0; i < block.embeds[e].viewLength; ++i)
                out[std::size_t(block.embeds[e].viewStart + i)] = int(e);
        return out;
    };
    const std::vector<int> oldKinds = kinds(old);
    const std::vector<int> newKinds = kinds(shown);
    const int oldLength = int(old.text.size());
    const int newLength = int(shown.text.size());
    auto same = [&](int o, int n) {
        if (old.text[o] != shown.text[n])
            return false;
        const int a = oldKinds[std::size_t(o)];
        const int b = newKinds[std::size_t(n)];
        if (a < 0 || b < 0)
            return a == b;
        const Embed& x = old.embeds[std::size_t(a)];
        const Embed& y = shown.embeds[std::size_t(b)];
        return x.token == y.token && o - x.viewStart == n - y.viewStart;
    };
    int prefix = 0;
    const int shorter = std::min(oldLength, newLength);
    while (prefix < shorter && same(prefix, prefix))
        ++prefix;
    int suffix = 0;
    while (suffix < shorter - prefix && same(oldLength - 1 - suffix, newLength - 1 - suffix))
        ++suffix;
    // Never cut a link: widen the replaced range to whole links on both sides.
    auto startOf = [](const ShownBlock& block, const std::vector<int>& k, int at) {
        if (at < int(k.size()) && at > 0 && k[std::size_t(at)] >= 0 && k[std::size_t(at)] == k[std::size_t(at - 1)])
            return block.embeds[std::size_t(k[std::size_t(at)])].viewStart;
        return at;
    };
    prefix = std::min(startOf(old, oldKinds, prefix), startOf(shown, newKinds, prefix));
    auto endOf = [](const ShownBlock& block, const std::vector<int>& k, int at) {
        if (at > 0 && at < int(k.size()) && k[std::size_t(at)] >= 0 && k[std::size_t(at)] == k[std::size_t(at - 1)]) {
            const Embed& e = block.embeds[std::size_t(k[std::size_t(at)])];
            return int(k.size()) - (e.viewStart + e.viewLength);
        }
        return int(k.size()) - at;
    };
    suffix = std::min({suffix, endOf(old, oldKinds, oldLength - suffix), endOf(shown, newKinds, newLength - suffix)});
    suffix = std::max(0, std::min(suffix, std::min(oldLength, newLength) - prefix));

    const QTextBlock block = document()->findBlockByNumber(index);
    QTextCursor cursor(document());
    cursor.setPosition(block.position() + prefix);
    cursor.setPosition(block.position() + oldLength - suffix, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    insertSegments(cursor, shown, prefix, newLength - suffix);
    old = std::move(shown);
}

int PlainDescriptionView::viewOffset(int block, int docOffset) const {
    if (block < 0 || block >= int(m_blocks.size()))
        return docOffset;
    int view = docOffset;
    for (const Embed& e : m_blocks[std::size_t(block)].embeds) {
        if (e.docOffset >= docOffset)
            break;
        view += e.viewLength - 1;
    }
    return view;
}

int PlainDescriptionView::docOffset(int block, int viewOffset, bool forward) const {
    if (block < 0 || block >= int(m_blocks.size()))
        return viewOffset;
    int doc = viewOffset;
    for (const Embed& e : m_blocks[std::size_t(block)].embeds) {
        if (viewOffset >= e.viewStart + e.viewLength)
            doc -= e.viewLength - 1;
        else if (viewOffset > e.viewStart)
            return forward ? e.docOffset + 1 : e.docOffset;
        else
            break;
    }
    return doc;
}

const PlainDescriptionView::Embed* PlainDescriptionView::embedInside(int block, int viewOffset) const {
    if (block < 0 || block >= int(m_blocks.size()))
        return nullptr;
    for (const Embed& e : m_blocks[std::size_t(block)].embeds) {
        if (viewOffset > e.viewStart && viewOffset < e.viewStart + e.viewLength)
            return &e;
        if (e.viewStart >= viewOffset)
            break;
    }
    return nullptr;
}

void PlainDescriptionView::syncSelectionToView() {
    if (!m_state || m_showingText || !m_state->selection())
        return;
    auto place = [this](const TextPosition& p) -> std::optional<int> {
        if (p.path.size() != 1)
            return std::nullopt;
        const QTextBlock block = document()->findBlockByNumber(p.path.front());
        if (!block.isValid())
            return std::nullopt;
        return block.position() + std::clamp(viewOffset(p.path.front(), p.offset), 0, block.length() - 1);
    };
    const auto anchor = place(m_state->selection()->anchor);
    const auto head = place(m_state->selection()->head);
    if (!anchor || !head)
        return;
    const bool was = m_syncing;
    m_syncing = true;
    QTextCursor cursor = textCursor();
    cursor.setPosition(*anchor);
    cursor.setPosition(*head, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    m_lastPosition = *head;
    m_syncing = was;
}

void PlainDescriptionView::syncSelectionToState() {
    if (!m_state)
        return;
    auto position = [this](int absolute) {
        const QTextBlock block = document()->findBlock(absolute);
        const int number = std::max(0, block.blockNumber());
        return TextPosition{{number}, docOffset(number, absolute - block.position(), true)};
    };
    const QTextCursor cursor = textCursor();
    m_state->setSelection(EditorSelection{position(cursor.anchor()), position(cursor.position())});
}

// The caret never stands inside a link: it jumps over it in the direction it moved; a selection's far end takes
// the whole link.
void PlainDescriptionView::snapCursor() {
    if (m_showingText || m_blocks.empty())
        return;
    QTextCursor cursor = textCursor();
    int position = cursor.position();
    int anchor = cursor.anchor();
    auto snap = [this](int absolute, bool forward) {
        const QTextBlock block = document()->findBlock(absolute);
        const Embed* e = embedInside(block.blockNumber(), absolute - block.position());
        if (!e)
            return absolute;
        return block.position() + (forward ? e->viewStart + e->viewLength : e->viewStart);
    };
    const int snappedPosition = snap(position, position > m_lastPosition);
    const int snappedAnchor = anchor == position ? snappedPosition : snap(anchor, anchor > position);
    m_lastPosition = snappedPosition;
    if (snappedPosition == position && snappedAnchor == anchor)
        return;
    m_syncing = true;
    cursor.setPosition(snappedAnchor);
    cursor.setPosition(snappedPosition, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    m_syncing = false;
}

// A document without blocks gets its first paragraph before anything is typed into it.
void PlainDescriptionView::ensureBlock() {
    if (!m_state || !m_state->document().blocks().empty())
        return;
    Transaction start;
    start.insertNodes({0}, {BlockNode::textBlock(QString::fromLatin1(BlockType::paragraph))});
    start.selectionAfter = EditorSelection::caret({0}, 0);
    m_state->apply(start);
}

void PlainDescriptionView::typeText(const QString& text) {
    if (!m_state || text.isEmpty())
        return;
    if (m_state->document().blocks().empty())
        ensureBlock();
    else
        syncSelectionToState();
    const auto selection = m_state->selection();
    if (!selection)
        return;
    if (selection->isCollapsed()) {
        // Typed text is plain whatever stands beside it: a link never grows by typing.
        Transaction typing;
        typing.kind = EditKind::Typing;
        typing.insertText(selection->head.path, selection->head.offset, text);
        typing.selectionAfter = EditorSelection::caret(selection->head.path, selection->head.offset + int(text.size()));
        m_state->apply(typing);
        return;
    }
    BlockDocument after = m_state->document();
    const TextPosition at = edits::deleteBetween(after, selection->start(), selection->end());
    BlockNode* node = after.nodeAt(at.path);
    if (!node || !node->delta)
        return;
    node->delta->insert(at.offset, text);
    m_state->apply(edits::transactionBetween(m_state->document(), after, EditKind::Typing,
                                             EditorSelection::caret(at.path, at.offset + int(text.size()))));
}

void PlainDescriptionView::pasteText(const QString& text) {
    if (!m_state || text.isEmpty())
        return;
    ensureBlock();
    syncSelectionToState();
    EditorPasteHandler::pastePlainText(*m_state, text);
}

void PlainDescriptionView::undoGuard() {
    if (!m_foreignChange)
        return;
    m_foreignChange = false;
    logLine(QStringLiteral("[TaskDescriptionField] the view changed its text by itself; shown again"));
    renderDocument();
}

void PlainDescriptionView::keyPressEvent(QKeyEvent* event) {
    if (!m_state || !m_editingAllowed || m_showingText) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    if (event == QKeySequence::Undo) {
        m_state->undo();
        event->accept();
        return;
    }
    if (event == QKeySequence::Redo || (ctrl && (mods & Qt::ShiftModifier) && event->key() == Qt::Key_Z)) {
        m_state->redo();
        event->accept();
        return;
    }
    if (event == QKeySequence::Paste) {
        pasteText(QApplication::clipboard()->text());
        event->accept();
        return;
    }
    if (event == QKeySequence::Cut) {
        if (textCursor().hasSelection()) {
            copy();
            syncSelectionToState();
            EditorCommands::deleteBackward(*m_state);
        }
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Backspace:
        syncSelectionToState();
        EditorCommands::deleteBackward(*m_state, ctrl);
        event->accept();
        return;
    case Qt::Key_Delete:
        syncSelectionToState();
        EditorCommands::deleteForward(*m_state, ctrl);
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ensureBlock();
        syncSelectionToState();
        EditorCommands::insertNewline(*m_state, mods & Qt::ShiftModifier);
        event->accept();
        return;
    default:
        break;
    }
    const QString text = event->text();
    const bool printable = !text.isEmpty() && (text.front().isPrint() || text.front().isSurrogate());
    if (printable && !ctrl && !(mods & Qt::MetaModifier)) {
        typeText(text);
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
    undoGuard();
}

void PlainDescriptionView::inputMethodEvent(QInputMethodEvent* event) {
    if (!m_state || !m_editingAllowed || m_showingText) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    const QString commit = event->commitString();
    if (!commit.isEmpty())
        typeText(commit);
    QInputMethodEvent composing(event->preeditString(), event->attributes());
    QPlainTextEdit::inputMethodEvent(&composing);
    undoGuard();
    event->accept();
}

bool PlainDescriptionView::canInsertFromMimeData(const QMimeData* source) const {
    return m_editingAllowed && !m_showingText && source && source->hasText();
}

void PlainDescriptionView::insertFromMimeData(const QMimeData* source) {
    if (canInsertFromMimeData(source))
        pasteText(source->text());
}

void PlainDescriptionView::mousePressEvent(QMouseEvent* event) {
    m_pressPosition = -1;
    if (!m_showingText && event->button() == Qt::LeftButton) {
        const QTextCursor hit = cursorForPosition(event->position().toPoint());
        const QTextBlock block = hit.block();
        const int local = hit.positionInBlock();
        if (block.blockNumber() >= 0 && block.blockNumber() < int(m_blocks.size())) {
            for (const Embed& e : m_blocks[std::size_t(block.blockNumber())].embeds) {
                if (local < e.viewStart || local > e.viewStart + e.viewLength)
                    continue;
                QTextCursor from(document());
                from.setPosition(block.position() + e.viewStart);
                QTextCursor to(document());
                to.setPosition(block.position() + e.viewStart + e.viewLength);
                const QRect a = cursorRect(from);
                const QRect b = cursorRect(to);
                const QRect box(QPoint(a.left(), a.top()), QPoint(b.right(), std::max(a.bottom(), b.bottom())));
                if (a.top() == b.top() && box.contains(event->position().toPoint()))
                    m_pressPosition = block.position() + e.viewStart;
            }
        }
    }
    QPlainTextEdit::mousePressEvent(event);
}

void PlainDescriptionView::mouseReleaseEvent(QMouseEvent* event) {
    const int pressed = m_pressPosition;
    m_pressPosition = -1;
    QPlainTextEdit::mouseReleaseEvent(event);
    if (pressed < 0 || textCursor().hasSelection() || !onLinkTapped)
        return;
    const QTextBlock block = document()->findBlock(pressed);
    if (block.blockNumber() < 0 || block.blockNumber() >= int(m_blocks.size()))
        return;
    for (const Embed& e : m_blocks[std::size_t(block.blockNumber())].embeds)
        if (block.position() + e.viewStart == pressed) {
            onLinkTapped(e.token);
            return;
        }
}

// ---- the field ---------------------------------------------------------------------------------------------------

TaskDescriptionField::TaskDescriptionField(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
    m_view = new PlainDescriptionView(this);
    m_view->onLinkTapped = [this](const MentionToken& token) {
        if (onLinkTapped)
            onLinkTapped(token);
    };
    m_layout->addWidget(m_view, 1);
    m_hint = new QLabel(kHintText, this);
    m_hint->setWordWrap(true);
    m_hint->hide();
    m_layout->addWidget(m_hint);
    applyLook();
    refreshMode();
    relayout();
}

TaskDescriptionField::~TaskDescriptionField() {
    for (const auto& connection : m_connections)
        disconnect(connection);
}

void TaskDescriptionField::setEditor(UnifiedEditorController* controller) {
    for (const auto& connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    m_controller = controller && !controller->isDisposed() ? controller : nullptr;
    m_state = m_controller ? &m_controller->editorState() : nullptr;
    if (m_state) {
        m_connections.push_back(connect(m_state.data(), &EditorState::changed, this,
                                        [this](const EditorChange& c) { documentChanged(c); }));
        m_connections.push_back(
            connect(m_state.data(), &EditorState::documentReplaced, this, [this] { documentReplaced(); }));
        // A controller disposed under the field takes its state away: show nothing rather than read freed memory.
        m_connections.push_back(connect(m_state.data(), &QObject::destroyed, this, [this] {
            m_controller = nullptr;
            m_state = nullptr;
            m_connections.clear();
            refreshMode();
        }));
        m_links = m_controller->extractMentions();
    } else {
        m_links.clear();
    }
    m_stats = m_state ? DescriptionStats::of(m_state->document()) : DescriptionStats{};
    refreshMode();
    relayout();
}

void TaskDescriptionField::setTask(const Task& task) {
    const bool completed = task.completedAt().has_value();
    if (completed == m_completed)
        return;
    m_completed = completed;
    refreshMode();
}

bool TaskDescriptionField::isReadOnly() const {
    return m_view->isReadOnly();
}

void TaskDescriptionField::focusEditor() {
    m_view->setFocus(Qt::OtherFocusReason);
}

void TaskDescriptionField::setLeftInset(int inset) {
    m_layout->setContentsMargins(std::max(0, inset), 0, 0, 0);
    relayout();
}

void TaskDescriptionField::refreshMode() {
    const bool plain = m_state && isPlainDescriptionDocument(m_state->document());
    m_formatted = m_state && !plain;
    m_view->setState(m_state);
    m_view->setEditingAllowed(plain && !m_completed && m_state->isEditable());
    if (m_formatted) {
        QString text;
        try {
            text = m_controller->toPlainText();
        } catch (const std::exception& error) {
            logLine(QStringLiteral("[TaskDescriptionField] plain text failed: ") + errorText(error));
            text = m_controller->blockTexts().join(QLatin1Char('\n'));
        }
        m_view->showText(text);
    } else {
        m_view->renderDocument();
    }
    m_hint->setVisible(m_formatted);
}

void TaskDescriptionField::documentChanged(const EditorChange& change) {
    if (!m_state)
        return;
    const bool plain = isPlainDescriptionDocument(m_state->document());
    if (m_formatted || !plain)
        refreshMode();
    else
        m_view->renderChange(change);
    if (onChanged)
        onChanged();
    if (!m_state)
        return;
    const DescriptionStats now = DescriptionStats::of(m_state->document());
    if (now != m_stats) {
        m_stats = now;
        relayout();
    }
    reportLinks();
}

void TaskDescriptionField::documentReplaced() {
    if (!m_state)
        return;
    refreshMode();
    const DescriptionStats now = DescriptionStats::of(m_state->document());
    if (now != m_stats) {
        m_stats = now;
        relayout();
    }
    reportLinks();
}

void TaskDescriptionField::reportLinks() {
    if (!m_controller)
        return;
    QList<MentionToken> links = m_controller->extractMentions();
    if (links == m_links)
        return;
    m_links = std::move(links);
    if (onLinksChanged)
        onLinksChanged(m_links);
}

int TaskDescriptionField::windowHeight() const {
    const QWidget* top = window();
    if (top && top != this && top->height() > 0)
        return top->height();
    if (const QScreen* screen = this->screen())
        return screen->availableGeometry().height();
    return 800;
}

void TaskDescriptionField::relayout() {
    ++m_layoutPasses;
    const QMargins margins = m_layout->contentsMargins();
    const int width = std::max(0, this->width() - margins.left() - margins.right());
    const QList<int> lines = m_state ? descriptionLineLengths(m_state->document()) : QList<int>{0};
    const int windowH = windowHeight();
    m_laidOutWidth = this->width();
    m_laidOutWindowHeight = windowH;
    const int hint = m_hint->isVisible() ? m_hint->sizeHint().height() + m_layout->spacing() : 0;
    const int height = descriptionHeight(lines, width, windowH);
    // A scroll bar only once the text is estimated past the ceiling; below it the field grows instead.
    const int unbounded = descriptionEstimate(lines, width);
    m_view->setVerticalScrollBarPolicy(unbounded > height ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setFixedHeight(height + hint);
}

void TaskDescriptionField::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (width() != m_laidOutWidth)
        relayout();
}

void TaskDescriptionField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QWidget* top = window();
    if (top != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top != this ? top : nullptr;
        if (m_watchedWindow)
            m_watchedWindow->installEventFilter(this);
    }
    if (windowHeight() != m_laidOutWindowHeight || width() != m_laidOutWidth)
        relayout();
}

bool TaskDescriptionField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watchedWindow && event->type() == QEvent::Resize && windowHeight() != m_laidOutWindowHeight)
        relayout();
    return QWidget::eventFilter(watched, event);
}

bool TaskDescriptionField::event(QEvent* event) {
    if (event->type() == ThemeChangeEvent::type())
        applyLook();
    return QWidget::event(event);
}

void TaskDescriptionField::applyLook() {
    const AppColors& colors = AppColors::of(this);
    m_view->setFont(bodyStyle().font());
    QPalette palette = m_view->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, colors.textBody);
    palette.setColor(QPalette::PlaceholderText, withOpacity(colors.textSecondary, 0.5));
    m_view->setPalette(palette);
    m_view->setAutoFillBackground(false);
    m_view->viewport()->setAutoFillBackground(false);
    m_hint->setFont(TextStyle::make(12, 400).font());
    QPalette hintPalette = m_hint->palette();
    hintPalette.setColor(QPalette::WindowText, colors.textTertiary);
    m_hint->setPalette(hintPalette);
}

} // namespace korvella
