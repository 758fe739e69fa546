/*
 * Hosts the rich editor over a task's description and keeps its box as high as the text needs.
 * setEditor builds a new view for each controller; edits arrive through the editor's settings
 * callbacks and whole-document swaps through EditorState, and both lead to measureAgain and
 * reportLinks. relayout turns block lengths, width and window height into m_height, which reaches
 * the editor as maxHeight through applySettings. Changes of width, window size or laid-out content
 * height also end in relayout.
 */
#include "features/task_detail/task_description_field.h"

#include "features/editor/engine/editor_state.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "features/editor/view/block_editor_view.h"
#include "shared/components/scope/provider_scope.h"

#include <QEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace korvella {

namespace {

constexpr int kFloor = 96;
constexpr int kLineHeight = 24;
constexpr int kBlockGap = 4;
constexpr int kPadding = 16;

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
    // A width of 700 gives 100 characters a line. Below 140 px the count stays at 20 and above
    // 1400 px at 200, so the division further down never meets a zero.
    const int perLine = std::clamp(std::max(0, width) / 7, 20, 200);
    int lines = 0;
    // Rounds up, so 150 characters at 100 a line take 2 lines, and an empty block still takes one.
    for (int length : lineLengths)
        lines += length <= 0 ? 1 : (length + perLine - 1) / perLine;
    if (lineLengths.isEmpty())
        lines = 1;
    const int gaps = lineLengths.size() >= 2 ? int(lineLengths.size() - 1) * kBlockGap : 0;
    // Blocks of 150 and 0 characters at 700 px make 3 × 24 + 4 + 16 = 92, which descriptionHeight
    // raises to the floor of 96.
    return lines * kLineHeight + gaps + kPadding;
}

} // namespace

int descriptionHeight(const QList<int>& lineLengths, int width, int windowHeight) {
    // A window 1000 px high allows 500. The ceiling never drops below 240, so it stays above the
    // floor and the clamp's bounds are in order.
    const int ceiling = std::clamp(int(0.5 * windowHeight), 240, 560);
    return std::clamp(descriptionEstimate(lineLengths, width), kFloor, ceiling);
}

// ---- the field ---------------------------------------------------------------------------------------------------

TaskDescriptionField::TaskDescriptionField(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The editor's "@" suggestions search through the container the field was made with.
    setProviderScope(this, m_container);
    // Gives m_height a value before there is an editor: without a state one empty line is counted,
    // 24 + 16 = 40, raised to 96.
    relayout();
}

TaskDescriptionField::~TaskDescriptionField() {
    // The state may live on after the field, so its signals are cut before the editor is torn down
    // and can't call into a field that is going away.
    for (const auto& connection : m_connections)
        disconnect(connection);
    // The view goes before the field's callbacks and state it calls into.
    delete m_editor;
    m_editor = nullptr;
}

void TaskDescriptionField::setEditor(UnifiedEditorController* controller) {
    // A disposed controller counts as none, so the field ends up empty instead of building a view
    // over it.
    UnifiedEditorController* next = controller && !controller->isDisposed() ? controller : nullptr;
    // Nothing to do when the same controller already has its view, or when an empty field is told
    // to stay empty.
    if (next == m_controller && (m_editor || !next))
        return;
    dropEditor();
    m_controller = next;
    m_state = m_controller ? &m_controller->editorState() : nullptr;
    if (m_state) {
        m_connections.push_back(
            connect(m_state.data(), &EditorState::documentReplaced, this, [this] { documentReplaced(); }));
        // A controller disposed under the field takes its state away: the view over it goes at once, before anything
        // draws or reads from it.
        m_connections.push_back(connect(m_state.data(), &QObject::destroyed, this, [this] {
            // The state is already being destroyed and its connections go with it; with the list
            // emptied, dropEditor has nothing left to disconnect.
            m_connections.clear();
            dropEditor();
            measureAgain();
        }));
        // The links already in the document are the starting point, so the host hears of links
        // only once they differ from these.
        m_links = m_controller->extractMentions();
    }
    m_stats = m_state ? DescriptionStats::of(m_state->document()) : DescriptionStats{};
    // Runs while m_editor is still null, so the height comes from the estimate alone and is ready
    // when editorSettings is read for the new view.
    relayout();
    if (m_controller) {
        m_editor = new UnifiedEditor(*m_controller, editorSettings(), this);
        m_layout->addWidget(m_editor);
        connect(m_editor->editorView(), &BlockEditorView::contentHeightChanged, this, [this] { relayout(); });
    }
}

void TaskDescriptionField::dropEditor() {
    for (const auto& connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    delete m_editor;
    m_editor = nullptr;
    m_controller = nullptr;
    m_state = nullptr;
    m_links.clear();
}

void TaskDescriptionField::setTask(const Task& task) {
    const bool completed = task.completedAt().has_value();
    // m_taskId is empty until the first call, so the first task gets past this test even when it
    // isn't completed.
    if (completed == m_completed && m_taskId == task.id())
        return;
    m_completed = completed;
    m_taskId = task.id();
    applySettings();
}

void TaskDescriptionField::setOnLinkTapped(std::function<void(const MentionToken&)> handler) {
    m_onLinkTapped = std::move(handler);
    // The settings have to be sent again because editorSettings sets onMentionTap only when there
    // is a handler.
    applySettings();
}

bool TaskDescriptionField::isReadOnly() const {
    return !m_editor || m_editor->settings().readOnly;
}

void TaskDescriptionField::focusEditor() {
    if (m_editor)
        m_editor->focusEditor();
}

void TaskDescriptionField::setLeftInset(int inset) {
    m_layout->setContentsMargins(std::max(0, inset), 0, 0, 0);
    // The inset takes room from the text, so the same characters may need more lines.
    relayout();
}

UnifiedEditorSettings TaskDescriptionField::editorSettings() {
    UnifiedEditorSettings settings;
    settings.mode = EditorMode::compact;
    settings.readOnly = m_completed;
    settings.autofocus = false;
    settings.placeholder = QStringLiteral("Description");
    settings.maxHeight = m_height;
    settings.disableAutoScroll = true;
    settings.showToolbar = true;
    settings.enableMentions = true;
    settings.entityType = QStringLiteral("task");
    settings.entityId = m_taskId;
    settings.onChanged = [this] { documentEdited(); };
    settings.onMentionsChanged = [this](const QList<MentionToken>& links) { reportLinks(links); };
    // The inner test reads the handler as it is at the tap, not as it was when the settings were
    // built.
    if (m_onLinkTapped)
        settings.onMentionTap = [this](const MentionToken& token) {
            if (m_onLinkTapped)
                m_onLinkTapped(token);
        };
    return settings;
}

void TaskDescriptionField::applySettings() {
    if (m_editor)
        m_editor->setSettings(editorSettings());
}

void TaskDescriptionField::documentEdited() {
    if (!m_state)
        return;
    // The host hears of the change first; the height follows only when the line or character count moved.
    if (onChanged)
        onChanged();
    // The host's callback may have called setEditor or disposed the controller, which leaves the
    // field without a state; hence the second test.
    if (!m_state)
        return;
    measureAgain();
    if (m_controller)
        reportLinks(m_controller->extractMentions());
}

void TaskDescriptionField::documentReplaced() {
    if (!m_state)
        return;
    // A replaced document isn't reported through onChanged, as an edit is; only the height and the
    // links follow it.
    measureAgain();
    if (m_controller)
        reportLinks(m_controller->extractMentions());
}

void TaskDescriptionField::measureAgain() {
    const DescriptionStats now = m_state ? DescriptionStats::of(m_state->document()) : DescriptionStats{};
    if (now == m_stats)
        return;
    m_stats = now;
    relayout();
}

// Links reach the host once per new list, whether the editor reported them (a mention picked or deleted whole) or
// a change brought them (typing over a selection, undo).
void TaskDescriptionField::reportLinks(QList<MentionToken> links) {
    if (links == m_links)
        return;
    // Stored before the call, so a host that causes another report of the same list from its
    // handler is not called twice.
    m_links = std::move(links);
    if (onLinksChanged)
        onLinksChanged(m_links);
}

int TaskDescriptionField::windowHeight() const {
    const QWidget* top = window();
    // Without a parent, window() is the field itself, and a ceiling taken from its own height
    // would depend on the result. The screen's height stands in then, and 800 when there is no
    // screen.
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
    // The resize, show and filter handlers compare with these two values to skip needless passes.
    // The field's own height is not among them, so the height change a pass brings about doesn't
    // start another one.
    m_laidOutWidth = this->width();
    m_laidOutWindowHeight = windowH;
    int height = descriptionHeight(lines, width, windowH);
    // Headings, lists and pictures stand taller than the plain lines the estimate counts: the box takes their
    // laid-out height when that is more, under the same ceiling, so a description never rests cut off.
    if (m_editor && m_editor->width() > 0) {
        const int ceiling = std::clamp(int(0.5 * windowH), 240, 560);
        height = std::max(height, std::min(m_editor->editorView()->contentHeight(ceiling), ceiling));
    }
    // New settings can change the content height and call relayout again; an unchanged height ends
    // that circle here.
    if (height == m_height)
        return;
    m_height = height;
    applySettings();
}

void TaskDescriptionField::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (width() != m_laidOutWidth)
        relayout();
}

void TaskDescriptionField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QWidget* top = window();
    // The window may differ from one show to the next when the field has moved to another parent,
    // so the event filter moves along with it.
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
    // The ceiling depends on the window's height, which can change without the field itself being
    // resized.
    if (watched == m_watchedWindow && event->type() == QEvent::Resize && windowHeight() != m_laidOutWindowHeight)
        relayout();
    return QWidget::eventFilter(watched, event);
}

} // namespace korvella
