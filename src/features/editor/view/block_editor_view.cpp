/*
 * Shows a block document in a scroll area and turns keys, mouse, input method and clipboard events
 * into commands on m_state. Three caches run parallel to the document: m_items holds layouts made
 * on demand, m_heights holds real or estimated heights, and m_textPaths holds the sorted paths of
 * the text nodes. Edits come back through the signals of m_state, which refresh these caches and
 * ask for a repaint. Laying a block out can replace an estimate and move the blocks after it, so
 * code that does this then brings the scroll range up to date. Positions pass between viewport,
 * content (scroll added) and block coordinates.
 */
#include "features/editor/view/block_editor_view.h"

#include "core/log/log.h"
#include "features/editor/engine/document_text.h"
#include "features/editor/engine/editor_callout.h"
#include "features/editor/engine/editor_commands.h"
#include "features/editor/engine/editor_paste.h"
#include "features/editor/engine/markdown.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "features/editor/images/editor_image_uploads.h"
#include "features/editor/view/block_editor_view_accessible.h"
#include "features/editor/view/block_editor_view_popups.h"
#include "features/editor/view/callout_icon_picker.h"
#include "features/editor/view/editor_block_drag.h"
#include "features/editor/view/editor_block_painting.h"
#include "features/editor/view/editor_fragment.h"
#include "features/editor/view/editor_picture_widgets.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/platform_clipboard.h"
#include "shared/utils/text_input_focus.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

// Blocks this far below the visible area are laid out ahead of a scroll.
constexpr int editorLayoutAhead = 200;

// The platform clipboard as the engine's paste reads it.
class BlockEditorViewClipboard final : public EditorClipboard {
public:
    // A clipboard without text gives nullopt, which the caller can tell apart from text that is
    // there but empty.
    std::optional<QString> text() override {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        if (!mime || !mime->hasText())
            return std::nullopt;
        return mime->text();
    }
    QByteArray pngImage() override { return SystemClipboard().pngImage(); }
};

// Takes the place of the uploader when imageUploads() finds no container. It logs and finishes at
// once, so the paste still has a task to wait for and the document stays as it was.
QCoro::Task<> uploadNotAvailableInEditor(EditorState&, QString, QString, QString) {
    logLine(QStringLiteral("[BlockEditorView] image paste has no upload here"));
    co_return;
}

// Builds the whole style at once from the theme and the body text measures. Layouts are made with
// the style of their time, so setBodyText() and the theme change follow this call with
// rebuildItems(); without that, old colours and heights would stay on screen.
EditorPaintStyle editorStyleFor(const QWidget* widget, const EditorBodyText& bodyText) {
    const Theme& theme = Theme::of(widget);
    EditorPaintStyle style;
    style.body = QFont(QStringLiteral("Satoshi"));
    style.body.setPixelSize(bodyText.pixelSize);
    style.body.setLetterSpacing(QFont::AbsoluteSpacing, bodyText.letterSpacing);
    style.bodyLineHeight = bodyText.lineHeight;
    style.code = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    style.code.setPixelSize(14);
    // Only the face and the size: the run keeps its other marks (bold, italic).
    style.inlineCode = QFont();
    // Families are tried in order: the generic monospace name first, then the face the system
    // reports as its fixed font.
    style.inlineCode.setFamilies({QStringLiteral("monospace"), style.code.family()});
    style.inlineCode.setPixelSize(14);
    style.inlineCodeBackground = theme.colors.surface;
    style.caret = accentColor;
    style.caretWidth = 2;
    style.text = theme.colors.textPrimary;
    style.faint = QColor(0x9E, 0x9E, 0x9E);
    style.accent = accentColor;
    style.hairline = theme.colors.border;
    style.codeBackground = theme.colors.surfaceSunken;
    style.calloutBackground = theme.colors.accentSoft;
    // The border is the text colour at a tenth of its opacity, so it follows a light or dark theme
    // by itself, while the row fills below need one value for each brightness.
    QColor border = theme.colors.textPrimary;
    border.setAlphaF(0.1F);
    style.tableBorder = border;
    style.tableHeader = theme.colors.surface;
    const bool dark = theme.brightness == Brightness::dark;
    style.tableOdd = dark ? theme.colors.surfaceRaised : QColor(0xF7, 0xF2, 0xE9);
    style.tableEven = dark ? theme.colors.background : QColor(0xFA, 0xF6, 0xED);
    QColor selection = accentColor;
    selection.setAlphaF(0.2F);
    style.selection = selection;
    style.selectedText = theme.colors.textPrimary;
    style.codeFrame = theme.colors.surfaceSunken;
    style.codeFrame.setAlphaF(0.7F);
    style.codeBorder = theme.colors.border;
    style.badgeFill = theme.colors.surfaceSunken;
    style.badgeText = theme.colors.textTertiary;
    style.badge = QFont(QStringLiteral("Satoshi"));
    style.badge.setPixelSize(11);
    style.badge.setWeight(QFont::Medium);
    style.calloutFill = accentColor;
    style.calloutFill.setAlphaF(0.06F);
    style.calloutBorder = accentColor;
    style.calloutBorder.setAlphaF(0.2F);
    // The emoji face comes first; the body family serves icon characters that face does not have.
    style.calloutIcon.setFamilies({QStringLiteral("Noto Color Emoji"), style.body.family()});
    style.calloutIcon.setPixelSize(20);
    style.colors = theme.colors;
    return style;
}

// The part of [0, length) of the node at `path` that lies between `start` and `end`.
std::optional<std::pair<int, int>> editorSelectedPart(const BlockPath& path, int length, const TextPosition& start,
                                                      const TextPosition& end) {
    // Take a selection from offset 3 in node {2} to offset 5 in node {4}. Node {2} with length 8
    // gives 3 to 8, node {3} with length 10 gives 0 to 10, and node {4} gives 0 to 5. The clamps
    // keep a stale offset inside the node's present length.
    const bool atStart = path == start.path;
    const bool atEnd = path == end.path;
    // A node that holds neither end lies wholly inside or wholly outside the selection, so
    // comparing its offset 0 with both ends decides it.
    if (!atStart && !atEnd) {
        if (positionBefore({path, 0}, start) || !positionBefore({path, 0}, end))
            return std::nullopt;
        return std::pair{0, length};
    }
    const int from = atStart ? std::clamp(start.offset, 0, length) : 0;
    const int to = atEnd ? std::clamp(end.offset, 0, length) : length;
    // An empty range counts as nothing when both ends are in this node. When just one end is here
    // the empty range is returned: a selection that starts at offset 8 of a node 8 long gives {8,
    // 8}, which selectionRects() turns into a sliver one pixel wide.
    if (to <= from && !(atStart != atEnd))
        return std::nullopt;
    return std::pair{from, to};
}

} // namespace

// m_paste is built from *m_clipboard, so the class must declare m_clipboard before m_paste,
// whatever the order written here. The upload callback asks imageUploads() at each call instead of
// keeping a pointer, so a target set later through setUploadTarget() is the one used.
BlockEditorView::BlockEditorView(UnifiedEditorController& controller, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_controller(controller)
    , m_state(controller.editorState())
    , m_clipboard(std::make_unique<BlockEditorViewClipboard>())
    , m_paste(std::make_unique<EditorPasteHandler>(
          QString(), QString(), *m_clipboard, &markdownToDocument,
          [this](EditorState& state, QString path, QString entityType, QString entityId) {
              // Called before the paste's first wait, while the view is there.
              EditorImageUploads* uploads = imageUploads();
              if (!uploads)
                  return uploadNotAvailableInEditor(state, std::move(path), std::move(entityType), std::move(entityId));
              return uploads->pasteUploader()(state, std::move(path), std::move(entityType), std::move(entityId));
          })) {
    installBlockEditorViewAccessibility();
    setObjectName(QStringLiteral("BlockEditorView"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Qt does not clear the viewport before painting with this attribute, so paintEvent() has to
    // fill the dirty area itself. setPaintsBackground() switches the attribute and the fill
    // together.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(20);
    markAsTextInput(this);
    setAcceptDrops(true);
    // Whether the caret is in view is read before the relayout, because afterwards its place has
    // already moved. If the user had scrolled away from the caret, a loading picture does not pull
    // the view back to it.
    m_pictures = new EditorPictureWidgets(viewport(), m_state, [this](int index) {
        // A picture above the caret that loads pushes the caret down: one the user saw stays in view.
        const QRect caret = hasFocus() ? caretRect() : QRect();
        const bool caretShown = !caret.isNull() && viewport()->rect().intersects(caret);
        relayoutBlock(index);
        updateScrollRange();
        if (caretShown)
            ensureCaretVisible();
        viewport()->update();
    });
    viewport()->setMouseTracking(true); // the pointing hand over links and tappable chips
    // The style must be there before rebuildItems(), whose height estimates read the body line
    // height from it.
    m_style = editorStyleFor(this, m_bodyText);
    m_popups = new BlockEditorViewPopups(*this, controller);
    rebuildItems();
    // Edits reach the view through these signals, whether a handler below made them or another
    // holder of the same state did. The editing commands called in this class therefore need no
    // cache refresh of their own.
    connect(&m_state, &EditorState::changed, this, [this](const EditorChange& change) { onChanged(change); });
    connect(&m_state, &EditorState::documentReplaced, this, [this] {
        clearPreedit();
        rebuildItems();
        viewport()->update();
    });
    connect(&m_state, &EditorState::selectionChanged, this, [this] { onSelectionChanged(); });
}

BlockEditorView::~BlockEditorView() = default;

EditorState& BlockEditorView::editorState() {
    return m_state;
}

// Relaying out block 0 is enough, because layoutContext() passes the placeholder on only while the
// document is a single block.
void BlockEditorView::setPlaceholder(const QString& text) {
    m_placeholder = text;
    if (!m_items.empty())
        relayoutBlock(0);
    viewport()->update();
}

// Asks the layout and not the document: the view merely offers the placeholder text, and the
// block's layout decides whether it becomes a decoration. This can lay block 0 out, so the method
// is not const.
bool BlockEditorView::isPlaceholderShown() {
    if (m_items.size() != 1 || m_placeholder.isEmpty())
        return false;
    const EditorBlockLayout& layout = ensureLaidOut(0);
    return std::any_of(layout.decorations.begin(), layout.decorations.end(), [this](const EditorDecoration& d) {
        return d.kind == EditorDecoration::Kind::Placeholder && d.text == m_placeholder;
    });
}

// With a bar 10 wide, padding of 20 on both sides and no handles, a viewport of 800 without the
// bar gives 800 - 10 - 40 = 750. Once the bar shows, the viewport itself shrinks to 790 and 790 -
// 0 - 40 is 750 again. The floor of 100 keeps layouts workable in a very narrow window.
int BlockEditorView::contentWidth() const {
    // The scroll bar's room is kept whether it shows or not, so its coming and going lays nothing out again.
    const int bar = verticalScrollBar()->isVisible() ? 0 : verticalScrollBar()->sizeHint().width();
    return std::max(100, viewport()->width() - bar - contentLeft() - m_margins.right());
}

// The left edge of block coordinates in the viewport. Handles add a gutter, so whatever turns a
// viewport x into a block x, or back, has to go through this value and not through the margin
// alone.
int BlockEditorView::contentLeft() const {
    return m_margins.left() + (m_blockWrapper ? blockGutterWidth : 0);
}

// Gathers what a block's layout depends on besides its own node. The context points at m_style and
// m_preedit, so it is good for the layout call it is made for and must not be kept beyond a change
// to either.
EditorLayoutContext BlockEditorView::layoutContext(int index) const {
    EditorLayoutContext context;
    context.style = &m_style;
    context.width = m_layoutWidth;
    context.blockIndex = index;
    context.preedit = m_preedit ? &*m_preedit : nullptr;
    if (m_pictures->container()) {
        EditorPictureWidgets* pictures = m_pictures;
        context.embedHeight = [pictures](const BlockPath& path, const BlockNode& node, double width) {
            return pictures->heightFor(path, node, width);
        };
    }
    const auto& blocks = m_state.document().blocks();
    if (blocks.size() == 1)
        context.placeholder = m_placeholder;
    context.mentionTappable = m_popups && m_popups->mentionsTappable();
    // The number is one more than the count of numbered items directly before this block. For
    // paragraph, item, item, item, the block at index 3 passes indexes 2 and 1, stops at the
    // paragraph and gets 3. Any other block in between starts the count again at 1.
    int number = 1;
    for (int i = index - 1;
         i >= 0 && blocks[static_cast<std::size_t>(i)].type == QLatin1String(BlockType::numberedList); --i)
        ++number;
    context.listNumber = number;
    return context;
}

// Throws the layouts away and starts again from estimates, for changes that touch every block:
// width, style, gutter or a replaced document. The width has to be taken first, since the
// estimates use it. Real layout is left to layOutVisible() and ensureLaidOut(), so the cost does
// not include laying out a long document.
void BlockEditorView::rebuildItems() {
    m_layoutWidth = contentWidth();
    const auto& blocks = m_state.document().blocks();
    m_items.clear();
    m_items.resize(blocks.size());
    std::vector<int> heights;
    heights.reserve(blocks.size());
    for (const BlockNode& block : blocks)
        heights.push_back(estimateEditorBlockHeight(block, m_layoutWidth, editorBodyLineHeight(m_style)));
    m_heights.reset(heights);
    m_textPaths = editorTextPaths(m_state.document());
    updateScrollRange();
}

// An index out of range is ignored, so callers may pass -1 for "no block". A block that was not
// laid out yet stays that way and gets a fresh estimate instead. The scroll range is not touched
// here; callers update it once they are done with their blocks.
void BlockEditorView::relayoutBlock(int index) {
    if (index < 0 || index >= static_cast<int>(m_items.size()))
        return;
    BlockItem& item = m_items[static_cast<std::size_t>(index)];
    const BlockNode& node = m_state.document().blocks()[static_cast<std::size_t>(index)];
    if (!item.layout) {
        m_heights.setHeight(index, estimateEditorBlockHeight(node, m_layoutWidth, editorBodyLineHeight(m_style)));
        return;
    }
    item.layout = layoutEditorBlock(node, layoutContext(index));
    m_heights.setHeight(index, item.layout->height);
}

// The index must be in range, as nothing checks it here. Replacing the estimate with the real
// height moves the blocks after this one but not its own top. The reference holds until the block
// is laid out again or m_items is rebuilt, so do not keep it across an edit.
const EditorBlockLayout& BlockEditorView::ensureLaidOut(int index) {
    BlockItem& item = m_items[static_cast<std::size_t>(index)];
    if (!item.layout) {
        item.layout =
            layoutEditorBlock(m_state.document().blocks()[static_cast<std::size_t>(index)], layoutContext(index));
        m_heights.setHeight(index, item.layout->height);
    }
    return *item.layout;
}

bool BlockEditorView::isBlockLaidOut(int index) const {
    return index >= 0 && index < static_cast<int>(m_items.size()) &&
           m_items[static_cast<std::size_t>(index)].layout.has_value();
}

// The range is what does not fit: a total of 1500 in a viewport of 600 gives 0 to 900, a total of
// 400 gives 0 to 0. Setting the range can clamp the scroll value, so the header and footer, which
// are placed by that value, come after it. The height signal goes out only when the total differs
// from the last one reported, which lets paint and layout code call this freely.
void BlockEditorView::updateScrollRange() {
    const int total = contentTop() + m_heights.total() + contentBottom();
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
    placeHeaderFooter();
    if (total != m_reportedHeight) {
        m_reportedHeight = total;
        emit contentHeightChanged(total);
    }
}

// Tests isHidden() and not isVisible(): a header inside a window that is not shown yet is not
// visible, but its height must already count.
int BlockEditorView::contentTop() const {
    return m_margins.top() + (m_header && !m_header->isHidden() ? m_header->height() : 0);
}

int BlockEditorView::contentBottom() const {
    return m_margins.bottom() + (m_footer && !m_footer->isHidden() ? m_footer->height() : 0);
}

// Lays blocks out from the top until one starts at or below the limit. The result is exact as far
// as the limit and rests on estimates after it. The loop reads top(i) on each turn, because laying
// out the block before may just have moved it.
int BlockEditorView::contentHeight(int limit) {
    for (int i = 0; i < m_heights.count() && contentTop() + m_heights.top(i) < limit; ++i)
        ensureLaidOut(i);
    updateScrollRange();
    return contentTop() + m_heights.total() + contentBottom();
}

// Lays the visible blocks out first, since estimated heights could name the wrong block. The clamp
// covers a scroll position within the header, where the offset into the blocks is negative.
int BlockEditorView::firstVisibleBlockIndex() {
    if (m_items.empty())
        return -1;
    layOutVisible();
    return std::clamp(m_heights.indexAt(verticalScrollBar()->value() - contentTop()), 0, m_heights.count() - 1);
}

int BlockEditorView::lastVisibleBlockIndex() {
    if (m_items.empty())
        return -1;
    layOutVisible();
    // The last pixel row inside the viewport: at scroll 100 with a height of 600 this is row 699,
    // before the space above the blocks is taken off. Without the -1, a block starting just below
    // the edge would count as visible.
    const int bottom = verticalScrollBar()->value() + viewport()->height() - 1 - contentTop();
    return std::clamp(m_heights.indexAt(bottom), 0, m_heights.count() - 1);
}

void BlockEditorView::setContentPadding(QMargins padding) {
    if (padding == m_margins)
        return;
    m_margins = padding;
    rebuildItems();
    viewport()->update();
}

void BlockEditorView::setBodyText(EditorBodyText bodyText) {
    if (bodyText == m_bodyText)
        return;
    m_bodyText = bodyText;
    m_style = editorStyleFor(this, m_bodyText);
    rebuildItems();
    viewport()->update();
}

// When the view stops filling its background, Qt must stop treating the viewport as opaque too, or
// old pixels would stay under the text. With no fill of either kind, what lies behind the view
// shows through.
void BlockEditorView::setPaintsBackground(bool paints) {
    if (paints == m_paintsBackground)
        return;
    m_paintsBackground = paints;
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, paints);
    viewport()->setAutoFillBackground(false);
    viewport()->update();
}

void BlockEditorView::setHeader(QWidget* header) {
    setEdgeWidget(m_header, header);
}

void BlockEditorView::setFooter(QWidget* footer) {
    setEdgeWidget(m_footer, footer);
}

// The view takes the widget over: it becomes a child of the viewport, and the one it replaces is
// deleted once control is back in the event loop. The filter is removed before hide(), so the old
// widget's Hide event does not come back into eventFilter(). Null clears the slot.
void BlockEditorView::setEdgeWidget(QPointer<QWidget>& slot, QWidget* widget) {
    if (slot == widget)
        return;
    if (slot) {
        slot->removeEventFilter(this);
        slot->deleteLater();
        slot->hide();
    }
    slot = widget;
    if (widget) {
        widget->setParent(viewport());
        widget->installEventFilter(this);
        widget->show();
    }
    // Placing comes before the range, because contentTop() and contentBottom() read the real
    // heights of the widgets and the geometry set here is what gives them those heights.
    placeHeaderFooter();
    updateScrollRange();
    viewport()->update();
}

void BlockEditorView::placeHeaderFooter() {
    // Header and footer are as wide as the text column and as high as they want at that width.
    const int left = contentLeft();
    const int width = std::max(0, viewport()->width() - left - m_margins.right());
    auto heightOf = [width](QWidget* widget) {
        return widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
    };
    const int scroll = verticalScrollBar()->value();
    // A widget that has since been given another parent is left alone.
    if (m_header && m_header->parentWidget() == viewport())
        m_header->setGeometry(left, m_margins.top() - scroll, width, heightOf(m_header));
    // The footer comes second, because contentTop() includes the header height that was just set.
    if (m_footer && m_footer->parentWidget() == viewport())
        m_footer->setGeometry(left, contentTop() + m_heights.total() - scroll, width, heightOf(m_footer));
}

// Watches the header and footer for changes of their own making. The events are observed and then
// passed on, so the widgets still handle them as usual.
bool BlockEditorView::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == m_header || watched == m_footer) && watched) {
        switch (event->type()) {
        case QEvent::LayoutRequest:
        case QEvent::Show:
        case QEvent::Hide:
            // Its height moves the blocks after it: measured again after the change settled.
            QTimer::singleShot(0, this, [this] {
                // The timer is bound to this view, so nothing runs if the view is destroyed first.
                // Placing comes first here too, as the scroll range is computed from the heights
                // it sets.
                placeHeaderFooter();
                updateScrollRange();
                viewport()->update();
            });
            break;
        // A change of width alone moves no block. Comparing heights also ends the circle:
        // updateScrollRange() places the widget again, and when its height stays the same no
        // further work follows from here.
        case QEvent::Resize:
            if (static_cast<QResizeEvent*>(event)->oldSize().height() !=
                static_cast<QResizeEvent*>(event)->size().height()) {
                updateScrollRange();
                viewport()->update();
            }
            break;
        default:
            break;
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

// Stops at the first block that starts past the viewport plus the lead: at scroll 1000 with a
// height of 600 that is 1800. The end cannot be worked out beforehand, because each layout may
// change the height of its block and so the tops of those after it.
void BlockEditorView::layOutVisible() {
    if (m_items.empty())
        return;
    const int scroll = verticalScrollBar()->value();
    const int bottom = scroll + viewport()->height() + editorLayoutAhead;
    for (int i = m_heights.indexAt(scroll - contentTop()); i >= 0 && i < m_heights.count(); ++i) {
        if (contentTop() + m_heights.top(i) > bottom)
            break;
        ensureLaidOut(i);
    }
    updateScrollRange();
}

// Brings the caches in line with an edit. When blocks were added, removed or moved, the arrays are
// rebuilt from the first touched block on; otherwise just the touched blocks and the numbered
// items after them are laid out again.
void BlockEditorView::onChanged(const EditorChange& change) {
    if (change.structureChanged) {
        // Blocks before the first touched one keep their layouts; from there on the paths moved.
        int first = static_cast<int>(m_items.size());
        for (int index : change.touchedBlocks)
            first = std::min(first, index);
        const auto& blocks = m_state.document().blocks();
        std::vector<BlockItem> kept;
        kept.reserve(blocks.size());
        // Inserting a block at index 3 of six keeps the layouts of blocks 0 to 2, while 3 to 6
        // start as estimates. The second bound matters after a deletion, when the document can be
        // shorter than the index of the first touched block.
        for (int i = 0; i < first && i < static_cast<int>(blocks.size()); ++i)
            kept.push_back(std::move(m_items[static_cast<std::size_t>(i)]));
        std::vector<int> heights;
        heights.reserve(blocks.size());
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            if (i < kept.size() && kept[i].layout)
                heights.push_back(kept[i].layout->height);
            else
                heights.push_back(estimateEditorBlockHeight(blocks[i], m_layoutWidth, editorBodyLineHeight(m_style)));
        }
        kept.resize(blocks.size());
        m_items = std::move(kept);
        m_heights.reset(heights);
        // Computed again here and in rebuildItems(), but not for plain text edits, so a change
        // that adds, removes or moves a text node has to arrive with structureChanged set.
        m_textPaths = editorTextPaths(m_state.document());
        // The limit is two and not one because of growth: when a second block is added, block 0
        // may have been kept with its placeholder still in the layout and has to lose it. A size
        // of one covers the way back.
        if (!m_items.empty() && (blocks.size() <= 2))
            relayoutBlock(0); // the placeholder shows only while the document is one block
    } else {
        for (int index : change.touchedBlocks) {
            relayoutBlock(index);
            // A numbered item's number can change the ones after it.
            for (int next = index + 1; next < static_cast<int>(m_items.size()) &&
                                       m_state.document().blocks()[static_cast<std::size_t>(next)].type ==
                                           QLatin1String(BlockType::numberedList);
                 ++next)
                relayoutBlock(next);
        }
    }
    // After an edit the remembered column no longer fits the text, so the next Up or Down measures
    // it again.
    m_goalX.reset();
    updateScrollRange();
    viewport()->update();
}

// The caret turns solid again on a selection change, so it does not blink out while it travels.
// Assistive tools are told the offset within the head's block, and only while this view has the
// focus and such a tool is active.
void BlockEditorView::onSelectionChanged() {
    restartBlink();
    viewport()->update();
    if (hasFocus() && QAccessible::isActive()) {
        const auto& selection = m_state.selection();
        if (selection) {
            QAccessibleTextCursorEvent event(this, selection->head.offset);
            QAccessible::updateAccessibility(&event);
        }
    }
}

// Drops the text being composed without putting it into the document. The block index is read
// before the reset, and the relayout comes after it, because layoutContext() would otherwise still
// hand the old composing text to the layout. An empty path becomes -1, which relayoutBlock()
// ignores.
void BlockEditorView::clearPreedit() {
    if (!m_preedit)
        return;
    const int index = m_preedit->path.empty() ? -1 : m_preedit->path.front();
    m_preedit.reset();
    relayoutBlock(index);
}

// Lays the block out if needed and looks the node's text up in it. Null means a path outside the
// document or a node without a text piece. The pointer leads into the block's layout and goes
// stale with it.
const EditorTextPiece* BlockEditorView::pieceFor(const BlockPath& path) {
    if (path.empty() || path.front() < 0 || path.front() >= static_cast<int>(m_items.size()))
        return nullptr;
    return ensureLaidOut(path.front()).pieceAt(path);
}

// The result is in content coordinates, before scrolling is taken off, and is empty when the
// position has no text piece or line.
QRectF BlockEditorView::caretContentRect(const TextPosition& position) const {
    // Laying a block out is a cache fill: asking where the caret is may do it.
    const EditorTextPiece* piece = const_cast<BlockEditorView*>(this)->pieceFor(position.path);
    if (!piece)
        return {};
    int at = piece->layoutPosition(position.offset);
    // While text is composed at the caret, the caret moves inside that text. With the composed
    // text at 5, three characters long and its own cursor at 2, the layout position becomes 7,
    // although the offset in the document is still 5.
    if (m_preedit && piece->preeditAt >= 0 && position.offset == piece->preeditAt)
        at = piece->preeditAt + std::clamp(m_preedit->cursor, 0, piece->preeditLength);
    const QTextLine line = piece->layout->lineForTextPosition(std::min(at, int(piece->layout->text().size())));
    if (!line.isValid())
        return {};
    // On whole pixels, so the caret is as wide as the style says.
    const double x = std::round(contentLeft() + piece->origin.x() + line.cursorToX(at));
    const double top = contentTop() + m_heights.top(position.path.front());
    return {x, std::round(top + piece->origin.y() + line.y()), m_style.caretWidth, std::round(line.height())};
}

// Turns the content rectangle into viewport coordinates. The result may lie outside the viewport,
// so a rectangle that is not null does not mean the caret can be seen.
QRect BlockEditorView::caretRect() const {
    const auto& selection = m_state.selection();
    if (!selection)
        return {};
    const QRectF rect = caretContentRect(selection->head);
    if (rect.isNull())
        return {};
    return rect.translated(0, -verticalScrollBar()->value()).toAlignedRect();
}

void BlockEditorView::ensureCaretVisible() {
    const auto& selection = m_state.selection();
    if (!selection || selection->head.path.empty())
        return;
    pieceFor(selection->head.path);
    // The blocks a scroll brings into view replace their estimated heights when laid out, which can move the
    // caret again: scroll until it stays (it settles in a pass or two).
    for (int pass = 0; pass < 4; ++pass) {
        const QRectF rect = caretContentRect(selection->head);
        if (rect.isNull())
            return;
        // The range has to be current before setValue(), which clamps to it: the caret's block may
        // have just grown, and the old maximum would stop the scroll short.
        updateScrollRange();
        QScrollBar* bar = verticalScrollBar();
        // Eight pixels of air are kept above and below the caret. A caret ending at 1250 needs
        // 1258 to be in view, so a viewport of 600 scrolls to 658. When the caret already fits
        // with its margins, the method leaves without scrolling.
        const int top = static_cast<int>(rect.top()) - 8;
        const int bottom = static_cast<int>(std::ceil(rect.bottom())) + 8;
        if (top < bar->value())
            bar->setValue(top);
        else if (bottom > bar->value() + viewport()->height())
            bar->setValue(bottom - viewport()->height());
        else
            return;
        layOutVisible();
    }
}

void BlockEditorView::scrollToBlock(int index) {
    if (index < 0 || index >= m_heights.count())
        return;
    // The blocks above keep estimated heights until laid out, which can move the target again once the scroll
    // lays them out: scroll until it stays (it settles in a pass or two).
    for (int pass = 0; pass < 4; ++pass) {
        ensureLaidOut(index);
        updateScrollRange();
        QScrollBar* bar = verticalScrollBar();
        // A block near the end cannot reach the top of the viewport: a top of 1400 with a maximum
        // of 900 becomes 900. Comparing with the clamped value lets the loop see that it has
        // arrived.
        const int top = std::clamp(contentTop() + m_heights.top(index), bar->minimum(), bar->maximum());
        if (bar->value() == top)
            break;
        bar->setValue(top);
        layOutVisible();
    }
    viewport()->update();
}

QString BlockEditorView::focusedBlockText() const {
    const auto& selection = m_state.selection();
    if (!selection)
        return {};
    const BlockNode* node = m_state.document().nodeAt(selection->head.path);
    return node && node->hasText() ? node->delta->plainText() : QString();
}

// Splits the selection into one range per text node, in document order and in document offsets. A
// collapsed selection gives an empty list.
std::vector<BlockEditorView::SelectedRange> BlockEditorView::paintedSelection() const {
    std::vector<SelectedRange> out;
    const auto& selection = m_state.selection();
    if (!selection || selection->isCollapsed())
        return out;
    const TextPosition start = selection->start();
    const TextPosition end = selection->end();
    for (const BlockPath& path : m_textPaths) {
        // Comparing the top-level index drops far-away blocks before the node is looked up. Nested
        // nodes inside the first and last block pass this test and are sorted out by
        // editorSelectedPart().
        if (path.front() < start.path.front() || path.front() > end.path.front())
            continue;
        const BlockNode* node = m_state.document().nodeAt(path);
        if (!node || !node->hasText())
            continue;
        if (auto part = editorSelectedPart(path, node->delta->length(), start, end))
            out.push_back({path, part->first, part->second});
    }
    return out;
}

// Layout work comes before drawing: the visible blocks get their real heights, then pictures are
// placed, and only then is the scroll value read, since a new scroll range may have clamped it.
void BlockEditorView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect dirty = event->rect();
    if (m_paintsBackground)
        painter.fillRect(dirty, Theme::of(this).colors.background);
    if (m_items.empty())
        return;
    // rebuildItems() records the width it worked with. Comparing it here catches a change that has
    // not gone through a rebuild yet, so blocks laid out for different widths are not drawn
    // together.
    if (m_layoutWidth != contentWidth())
        rebuildItems();
    layOutVisible();
    // Must follow layOutVisible(), because placePictures() passes over blocks without a layout.
    placePictures();
    const int scroll = verticalScrollBar()->value();
    const auto& selection = m_state.selection();
    const bool ranged = selection && !selection->isCollapsed();
    const TextPosition start = ranged ? selection->start() : TextPosition{};
    const TextPosition end = ranged ? selection->end() : TextPosition{};
    painter.setRenderHint(QPainter::Antialiasing);
    // Starts at the first block the dirty area touches and stops below it, so the small update of
    // a blinking caret does not redraw the whole screen.
    for (int i = m_heights.indexAt(scroll + dirty.top() - contentTop()); i >= 0 && i < m_heights.count(); ++i) {
        const int top = contentTop() + m_heights.top(i) - scroll;
        if (top > dirty.bottom())
            break;
        const EditorBlockLayout& layout = ensureLaidOut(i);
        const QPointF offset(contentLeft(), top);
        for (const EditorDecoration& decoration : layout.decorations) {
            const QRectF rect = decoration.rect.translated(offset);
            switch (decoration.kind) {
            case EditorDecoration::Kind::Fill:
                painter.setPen(Qt::NoPen);
                painter.setBrush(decoration.color);
                painter.drawRoundedRect(rect, decoration.radius, decoration.radius);
                break;
            case EditorDecoration::Kind::Border:
                painter.setPen(QPen(decoration.color, 1));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(rect);
                break;
            case EditorDecoration::Kind::Line:
                painter.fillRect(rect, decoration.color);
                break;
            case EditorDecoration::Kind::CheckBox:
                painter.setPen(QPen(decoration.checked ? decoration.color : m_style.hairline, 1.5));
                painter.setBrush(decoration.checked ? QBrush(decoration.color) : QBrush(Qt::NoBrush));
                // The inset is half the pen width of 1.5, which keeps the stroke inside the
                // decoration's rectangle.
                painter.drawRoundedRect(rect.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
                if (decoration.checked) {
                    QPainterPath tick;
                    tick.moveTo(rect.left() + 5, rect.center().y());
                    tick.lineTo(rect.left() + 8.5, rect.bottom() - 6);
                    tick.lineTo(rect.right() - 5, rect.top() + 6);
                    painter.setPen(QPen(Qt::white, 2));
                    painter.setBrush(Qt::NoBrush);
                    painter.drawPath(tick);
                }
                break;
            case EditorDecoration::Kind::Marker:
                painter.setPen(decoration.color);
                painter.setFont(decoration.font);
                painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, decoration.text);
                break;
            case EditorDecoration::Kind::Placeholder:
                painter.setPen(decoration.color);
                painter.setFont(decoration.font);
                painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, decoration.text);
                break;
            case EditorDecoration::Kind::Frame:
            case EditorDecoration::Kind::Badge:
            case EditorDecoration::Kind::Icon:
                paintEditorFrameDecoration(painter, decoration, rect);
                break;
            }
        }
        for (const EditorTextPiece& piece : layout.pieces) {
            QList<QTextLayout::FormatRange> selected;
            if (ranged) {
                if (auto part = editorSelectedPart(piece.path, piece.length, start, end)) {
                    QTextCharFormat format;
                    format.setBackground(m_style.selection);
                    // Offsets in the document and positions in the layout differ while text is
                    // being composed, since the layout contains characters the document does not
                    // have. layoutPosition() translates, so the highlight stays on the selected
                    // text.
                    const int from = piece.layoutPosition(part->first);
                    const int to = piece.layoutPosition(part->second);
                    selected.append({from, std::max(to - from, 0), format});
                }
            }
            painter.setPen(piece.color);
            piece.layout->draw(&painter, piece.origin + offset, selected);
            paintEditorChips(painter, piece, offset);
        }
    }
    // Painted last so that it lies over the text and the selection. Without focus no caret is
    // drawn.
    if (hasFocus() && m_caretShown) {
        const QRect caret = caretRect();
        if (!caret.isNull())
            painter.fillRect(caret, m_style.caret);
    }
}

// A new width makes the layouts useless, while a new height changes just the scroll range. Keeping
// the two apart saves laying everything out again when a window only grows taller.
void BlockEditorView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (m_layoutWidth != contentWidth())
        rebuildItems();
    placeHeaderFooter();
    updateScrollRange();
}

// Does not shift pixels: the blocks are painted afresh, and paintEvent() moves the pictures along.
// The header and footer are child widgets and have to be moved by hand.
void BlockEditorView::scrollContentsBy(int, int) {
    placeHeaderFooter();
    viewport()->update();
}

// Accepting a ShortcutOverride makes Qt deliver the key as a normal key press to this view instead
// of firing a shortcut of the window. Keys not accepted here stay open to those shortcuts.
bool BlockEditorView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Typing and the editing keys belong to the editor, not to the window's shortcuts.
        auto* key = static_cast<QKeyEvent*>(event);
        if (m_popups->handleKey(key)) {
            event->accept();
            return true;
        }
        const bool command = key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
        if (!key->text().isEmpty() && !command) {
            event->accept();
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::ControlModifier &&
            !m_readOnly && m_state.selection()) {
            // Ctrl+Enter in a to-do ticks it, before a window's shortcut on the same keys.
            const BlockNode* node = m_state.document().nodeAt(m_state.selection()->head.path);
            if (node && node->type == QLatin1String(BlockType::todoList)) {
                event->accept();
                return true;
            }
        }
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) || key->matches(QKeySequence::Copy) ||
            key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Paste) ||
            key->matches(QKeySequence::SelectAll)) {
            event->accept();
            return true;
        }
    }
    // The base class would use Tab to move the focus before keyPressEvent() saw it, so the handler
    // is called directly. If it does not accept the key, as in a read-only view, the base class
    // gets it and the focus can still move on.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            if (key->isAccepted())
                return true;
            return QAbstractScrollArea::event(event);
        }
    }
    // Colours and fonts are part of the finished layouts, so a repaint alone would still show the
    // old theme.
    if (event->type() == ThemeChangeEvent::type()) {
        m_style = editorStyleFor(this, m_bodyText);
        rebuildItems();
        viewport()->update();
    }
    return QAbstractScrollArea::event(event);
}

// Returns whether the key was used, so keyPressEvent() can go on to navigation and typing. A
// read-only view answers to copy and select all alone.
bool BlockEditorView::handleShortcut(QKeyEvent* event) {
    if (m_readOnly && !event->matches(QKeySequence::Copy) && !event->matches(QKeySequence::SelectAll))
        return false;
    if (event->matches(QKeySequence::Undo)) {
        // Composed text is tied to a path and offset, which may mean something else or be gone
        // once the step is undone, so it is dropped first.
        clearPreedit();
        m_state.undo();
        ensureCaretVisible(); // the step undone may be anywhere in the note
    } else if (event->matches(QKeySequence::Redo)) {
        clearPreedit();
        m_state.redo();
        ensureCaretVisible();
    } else if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::Cut)) {
        cut();
    } else if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (event->matches(QKeySequence::SelectAll)) {
        m_state.setSelection(EditorSelection{documentStart(), documentEnd()});
    } else if (event->modifiers() == Qt::ControlModifier &&
               (event->key() == Qt::Key_B || event->key() == Qt::Key_I || event->key() == Qt::Key_U)) {
        const QString key = event->key() == Qt::Key_B   ? QStringLiteral("bold")
                            : event->key() == Qt::Key_I ? QStringLiteral("italic")
                                                        : QStringLiteral("underline");
        EditorCommands::toggleAttribute(m_state, key);
    } else {
        return false;
    }
    return true;
}

// Binary search that relies on m_textPaths being in lexicographic order, where a parent comes
// before its children: {1}, {1, 0}, {2}. The result is -1 for a path that holds no text or no
// longer exists.
int BlockEditorView::textPathIndex(const BlockPath& path) const {
    const auto it =
        std::lower_bound(m_textPaths.begin(), m_textPaths.end(), path, [](const BlockPath& a, const BlockPath& b) {
            return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
        });
    if (it == m_textPaths.end() || *it != path)
        return -1;
    return static_cast<int>(it - m_textPaths.begin());
}

// Without text nodes the position has an empty path, so callers that set a selection at the start
// check m_textPaths first.
TextPosition BlockEditorView::documentStart() const {
    if (m_textPaths.empty())
        return {};
    return {m_textPaths.front(), 0};
}

TextPosition BlockEditorView::documentEnd() const {
    if (m_textPaths.empty())
        return {};
    const BlockNode* node = m_state.document().nodeAt(m_textPaths.back());
    return {m_textPaths.back(), node ? node->delta->length() : 0};
}

// Moves within the node while there is text ahead, and otherwise to the facing edge of the
// neighbouring text node. At offset 2 of "ab", Right leads to offset 0 of the next node; at offset
// 0, Left leads to the end of the previous one. A step by words crosses the border in the same
// way. At the ends of the document there is no target.
std::optional<TextPosition> BlockEditorView::horizontalStep(const TextPosition& from, bool forward, bool word) {
    const BlockNode* node = m_state.document().nodeAt(from.path);
    if (!node || !node->hasText())
        return std::nullopt;
    const QString text = node->delta->plainText();
    const int length = static_cast<int>(text.size());
    if ((forward && from.offset < length) || (!forward && from.offset > 0)) {
        // Grapheme boundaries let the caret pass a character made of several code units, such as
        // an emoji or a letter with a combining accent, in one step instead of stopping inside it.
        QTextBoundaryFinder finder(word ? QTextBoundaryFinder::Word : QTextBoundaryFinder::Grapheme, text);
        finder.setPosition(from.offset);
        int next = forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
        if (next < 0)
            next = forward ? length : 0;
        return TextPosition{from.path, next};
    }
    const int index = textPathIndex(from.path);
    if (index < 0)
        return std::nullopt;
    const int target = forward ? index + 1 : index - 1;
    if (target < 0 || target >= static_cast<int>(m_textPaths.size()))
        return std::nullopt;
    const BlockPath& path = m_textPaths[static_cast<std::size_t>(target)];
    const BlockNode* targetNode = m_state.document().nodeAt(path);
    return TextPosition{path, forward ? 0 : targetNode->delta->length()};
}

// Goes to the next visual line of the same text, then to the neighbouring text node, and at the
// edge of the document to its very start or end.
std::optional<TextPosition> BlockEditorView::verticalStep(const TextPosition& from, bool down) {
    const EditorTextPiece* piece = pieceFor(from.path);
    if (!piece)
        return std::nullopt;
    const int at = piece->layoutPosition(from.offset);
    const QTextLine line = piece->layout->lineForTextPosition(at);
    if (!line.isValid())
        return std::nullopt;
    // The column is kept in block coordinates and set just once per run of Up and Down keys.
    // Starting at x 120 and passing a line that ends at 40, the caret comes back to 120 on the
    // next long line instead of staying at 40.
    if (!m_goalX)
        m_goalX = piece->origin.x() + line.cursorToX(at);
    const double goal = *m_goalX;
    const int lineNumber = line.lineNumber() + (down ? 1 : -1);
    if (lineNumber >= 0 && lineNumber < piece->layout->lineCount()) {
        const QTextLine target = piece->layout->lineAt(lineNumber);
        return TextPosition{from.path, piece->modelOffset(target.xToCursor(goal - piece->origin.x()))};
    }
    const int index = textPathIndex(from.path);
    const int next = index + (down ? 1 : -1);
    if (index < 0 || next < 0 || next >= static_cast<int>(m_textPaths.size()))
        return down ? documentEnd() : documentStart();
    const BlockPath path = m_textPaths[static_cast<std::size_t>(next)];
    const EditorTextPiece* targetPiece = pieceFor(path);
    if (!targetPiece)
        return TextPosition{path, 0};
    // Coming from above, the caret enters the next text on its first line; coming from below, on
    // its last. The piece's origin is taken off the goal because a nested or indented text starts
    // further right.
    const QTextLine target = targetPiece->layout->lineAt(down ? 0 : targetPiece->layout->lineCount() - 1);
    return TextPosition{path, targetPiece->modelOffset(target.xToCursor(goal - targetPiece->origin.x()))};
}

std::optional<TextPosition> BlockEditorView::lineEdge(const TextPosition& from, bool end) {
    const EditorTextPiece* piece = pieceFor(from.path);
    if (!piece)
        return std::nullopt;
    const QTextLine line = piece->layout->lineForTextPosition(piece->layoutPosition(from.offset));
    if (!line.isValid())
        return std::nullopt;
    // If "hello world" wraps after "hello ", the first line starts at 0 and is 6 long. Position 6
    // already belongs to the second line, so End would put the caret there; one less gives 5,
    // right after the word.
    int position = end ? line.textStart() + line.textLength() : line.textStart();
    // A wrapped line ends before the space it broke at.
    if (end && line.lineNumber() + 1 < piece->layout->lineCount() && position > line.textStart())
        --position;
    return TextPosition{from.path, piece->modelOffset(position)};
}

// Extending keeps the anchor and moves the head. Without a selection there is no anchor to keep,
// so the request to extend gives a plain caret.
void BlockEditorView::moveCaret(TextPosition head, bool extend) {
    const auto& current = m_state.selection();
    if (extend && current)
        m_state.setSelection(EditorSelection{current->anchor, std::move(head)});
    else
        m_state.setSelection(EditorSelection{head, head});
    ensureCaretVisible();
}

// Works out a target for the key and leaves the move to moveCaret(). A navigation key counts as
// used even when there is nowhere to go, so Left at the document's start does not travel on to the
// parent.
bool BlockEditorView::handleNavigation(QKeyEvent* event) {
    const auto& selection = m_state.selection();
    if (!selection)
        return false;
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool word = event->modifiers() & Qt::ControlModifier;
    const TextPosition head = selection->head;
    std::optional<TextPosition> target;
    bool vertical = false;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const bool forward = event->key() == Qt::Key_Right;
        // Without Shift, Left and Right first collapse a selection to the edge they point at and
        // do not step beyond it.
        if (!extend && !selection->isCollapsed())
            target = forward ? selection->end() : selection->start();
        else
            target = horizontalStep(head, forward, word);
        break;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
        vertical = true;
        target = verticalStep(head, event->key() == Qt::Key_Down);
        break;
    case Qt::Key_Home:
        target = word ? documentStart() : lineEdge(head, false);
        break;
    case Qt::Key_End:
        target = word ? documentEnd() : lineEdge(head, true);
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // The caret's place on screen is taken before the scroll. The same viewport point then
        // falls on text about one page further, so the caret seems to stand still while the
        // content moves.
        const QRect caret = caretRect();
        const int step = viewport()->height() * (event->key() == Qt::Key_PageDown ? 1 : -1);
        verticalScrollBar()->setValue(verticalScrollBar()->value() + step);
        target = positionAt(caret.center());
        break;
    }
    default:
        return false;
    }
    // The goal column that verticalStep() used is put back after an up or down move. Other moves
    // clear it, so the next vertical step starts from the column the caret is in by then.
    const std::optional<double> goal = m_goalX;
    if (target)
        moveCaret(*target, extend);
    if (vertical)
        m_goalX = goal;
    else
        m_goalX.reset();
    return true;
}

// Offers a key to the popups, then to shortcuts and navigation, then to editing, and stops at the
// first that uses it. A view without a selection first gets a caret at the start of the document.
// Exceptions are caught here because they must not pass through Qt's event loop; the key then
// counts as handled.
void BlockEditorView::keyPressEvent(QKeyEvent* event) {
    if (!m_state.selection() && !m_textPaths.empty())
        m_state.setSelection(EditorSelection{documentStart(), documentStart()});
    if (!m_state.selection()) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    try {
        if (m_popups->handleKey(event)) {
            event->accept();
            ensureCaretVisible();
            return;
        }
        if (handleShortcut(event) || handleNavigation(event)) {
            event->accept();
            return;
        }
        // Comes after shortcuts and navigation, so a read-only document can still be walked
        // through, selected and copied.
        if (m_readOnly) {
            QAbstractScrollArea::keyPressEvent(event);
            return;
        }
        const bool shift = event->modifiers() & Qt::ShiftModifier;
        const bool control = event->modifiers() & Qt::ControlModifier;
        bool handled = false;
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Ctrl+Enter ticks the to-dos the selection touches; elsewhere it is Enter.
            handled = (control && EditorCommands::toggleTodosInSelection(m_state)) ||
                      EditorCommands::insertNewline(m_state, shift);
            break;
        case Qt::Key_Backspace:
            handled = EditorCommands::deleteBackward(m_state, control);
            break;
        case Qt::Key_Delete:
            handled = EditorCommands::deleteForward(m_state, control);
            break;
        case Qt::Key_Tab:
            // Shift+Tab comes as Backtab from most platforms, as Tab with Shift from some.
            handled = shift ? EditorCommands::outdent(m_state) : EditorCommands::indent(m_state);
            break;
        case Qt::Key_Backtab:
            handled = EditorCommands::outdent(m_state);
            break;
        default: {
            const QString text = event->text();
            const bool command = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
            // Some keys carry control characters as their text, and the test for a printable first
            // character keeps those out of the document. Keys with Ctrl or Meta are left to
            // shortcuts.
            if (!text.isEmpty() && !command && text.at(0).isPrint())
                handled = EditorCommands::insertText(m_state, text, editorMode() != EditorMode::minimal);
            break;
        }
        }
        if (handled) {
            event->accept();
            ensureCaretVisible();
            return;
        }
    } catch (const std::exception& error) {
        logError(QStringLiteral("[BlockEditorView]"), QStringLiteral("key"), error);
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// Handles the event in a fixed order: text to be replaced, then committed text, then the text
// still being composed. Composed text is kept in m_preedit and shown by the layout, so until it is
// committed the document and its undo steps do not contain it.
void BlockEditorView::inputMethodEvent(QInputMethodEvent* event) {
    event->accept();
    if (m_readOnly)
        return;
    if (!m_state.selection() && !m_textPaths.empty())
        m_state.setSelection(EditorSelection{documentStart(), documentStart()});
    const auto& selection = m_state.selection();
    if (!selection)
        return;
    // Remembered before the reset, because the block that showed the old composed text must be
    // laid out again even if composing has ended or moved to another block.
    const int oldBlock = m_preedit ? m_preedit->path.front() : -1;
    m_preedit.reset();
    try {
        if (event->replacementLength() > 0 && selection->isCollapsed()) {
            // The input method rewrites text around the caret (a correction): select it, so the commit replaces it.
            const TextPosition head = selection->head;
            // With the caret at 10, a start of -4 and a length of 4 select 6 to 10, and the
            // committed text then replaces those four characters. The start cannot go below 0.
            const int from = std::max(0, head.offset + event->replacementStart());
            m_state.setSelection(
                EditorSelection{{head.path, from}, {head.path, from + static_cast<int>(event->replacementLength())}});
        }
        if (!event->commitString().isEmpty())
            EditorCommands::insertText(m_state, event->commitString(), editorMode() != EditorMode::minimal);
        if (!event->preeditString().isEmpty()) {
            // Composing over a selection replaces it, just as typing does, so the selected text
            // goes before the position of the composed text is taken.
            if (!m_state.selection()->isCollapsed())
                EditorCommands::deleteBackward(m_state);
            const TextPosition head = m_state.selection()->head;
            // The cursor sits at the end of the composed text unless the input method names
            // another place in it.
            int cursor = static_cast<int>(event->preeditString().size());
            for (const QInputMethodEvent::Attribute& attribute : event->attributes())
                if (attribute.type == QInputMethodEvent::Cursor)
                    cursor = attribute.start;
            m_preedit = EditorPreedit{head.path, head.offset, event->preeditString(), cursor};
        }
    } catch (const std::exception& error) {
        logError(QStringLiteral("[BlockEditorView]"), QStringLiteral("input method"), error);
    }
    relayoutBlock(oldBlock);
    if (m_preedit)
        relayoutBlock(m_preedit->path.front());
    updateScrollRange();
    ensureCaretVisible();
    viewport()->update();
}

// To the input method, the block that holds the head of the selection is the whole text. The
// positions reported here are offsets into that block and must agree with the surrounding text.
QVariant BlockEditorView::inputMethodQuery(Qt::InputMethodQuery query) const {
    const auto& selection = m_state.selection();
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImHints:
        return QVariant::fromValue(int(Qt::ImhMultiLine));
    case Qt::ImFont:
        return m_style.body;
    case Qt::ImCursorRectangle:
        // Qt expects this rectangle in the coordinates of the whole widget, and the viewport may
        // be set in from its corner.
        return caretRect().translated(viewport()->pos());
    case Qt::ImSurroundingText:
        return focusedBlockText();
    case Qt::ImCursorPosition:
        return selection ? selection->head.offset : 0;
    case Qt::ImAnchorPosition:
        if (!selection)
            return 0;
        // An anchor in another block has no offset in the reported text. The head stands in for
        // it, so such a selection looks like a plain caret and the current selection below is
        // empty to match.
        return selection->anchor.path == selection->head.path ? selection->anchor.offset : selection->head.offset;
    case Qt::ImCurrentSelection: {
        if (!selection || selection->anchor.path != selection->head.path)
            return QString();
        const int from = std::min(selection->anchor.offset, selection->head.offset);
        const int to = std::max(selection->anchor.offset, selection->head.offset);
        return focusedBlockText().mid(from, to - from);
    }
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// Finds the nearest place for a caret, so a point in a margin or beyond the text still gives a
// position. characterAt() is the strict version that wants a real character under the point.
std::optional<TextPosition> BlockEditorView::positionAt(QPoint viewportPoint) {
    if (m_items.empty())
        return std::nullopt;
    const int contentY = viewportPoint.y() + verticalScrollBar()->value() - contentTop();
    const int index = m_heights.indexAt(contentY);
    const EditorBlockLayout& layout = ensureLaidOut(index);
    const QPointF local(viewportPoint.x() - contentLeft(), contentY - m_heights.top(index));
    const EditorTextPiece* best = nullptr;
    double bestDistance = 0;
    for (const EditorTextPiece& piece : layout.pieces) {
        const QRectF& r = piece.bounds;
        const double dy = local.y() < r.top() ? r.top() - local.y() : std::max(0.0, local.y() - r.bottom());
        const double dx = local.x() < r.left() ? r.left() - local.x() : std::max(0.0, local.x() - r.right());
        // Vertical distance weighs four times as much. For a point 10 below one text and 30 to the
        // side of another, the values are 40 and 30, and the text beside it wins. A click next to
        // a table cell therefore stays in its row.
        const double distance = dy * 4 + dx;
        if (!best || distance < bestDistance) {
            best = &piece;
            bestDistance = distance;
        }
    }
    if (!best) {
        // A divider or an image: the nearest text after it, else before it.
        const BlockPath blockPath{index};
        auto it = std::lower_bound(m_textPaths.begin(), m_textPaths.end(), blockPath,
                                   [](const BlockPath& a, const BlockPath& b) {
                                       return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
                                   });
        if (it == m_textPaths.end())
            return m_textPaths.empty() ? std::nullopt : std::optional(documentEnd());
        return TextPosition{*it, 0};
    }
    const double y = local.y() - best->origin.y();
    QTextLine line = best->layout->lineAt(0);
    // Takes the first line whose lower edge lies below the point. A point under the last line
    // leaves the loop with that last line still chosen.
    for (int i = 0; i < best->layout->lineCount(); ++i) {
        const QTextLine candidate = best->layout->lineAt(i);
        line = candidate;
        if (y < candidate.y() + candidate.height())
            break;
    }
    const int position = line.xToCursor(local.x() - best->origin.x());
    return TextPosition{best->path, best->modelOffset(position)};
}

// A press goes to the controls drawn among the text first, the callout icon and the to-do box, and
// to the caret last.
void BlockEditorView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // Committing before the caret moves puts the composed text where it was being typed and not at
    // the point of the click.
    if (m_preedit)
        QGuiApplication::inputMethod()->commit();
    setFocus(Qt::MouseFocusReason);
    m_pressPosition = event->position().toPoint();
    m_pressTaken = false;
    m_wordSelected = false;
    event->accept();
    if (openCalloutPickerAt(m_pressPosition)) {
        // Marks the whole gesture as used up, so the move and release that follow neither select
        // text nor count as a tap.
        m_pressTaken = true;
        return;
    }
    if (const EditorDecoration* box = m_readOnly ? nullptr : checkBoxAt(m_pressPosition)) {
        // The box ticks its to-do and leaves the caret where it was; Shift ticks the nested ones along.
        const BlockPath path = box->path;
        // The path was copied because the box points into a layout that clearPreedit() or the
        // toggle can replace.
        m_pressTaken = true;
        clearPreedit();
        EditorCommands::toggleTodo(m_state, path, event->modifiers() & Qt::ShiftModifier);
        return;
    }
    if (auto position = positionAt(m_pressPosition)) {
        m_goalX.reset();
        moveCaret(*position, event->modifiers() & Qt::ShiftModifier);
    }
}

void BlockEditorView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    m_pressPosition = event->position().toPoint();
    m_wordSelected = false;
    // A double-click on a control is two clicks on it (a to-do box ticks twice).
    if ((!m_readOnly && checkBoxAt(m_pressPosition)) || (!m_readOnly && calloutIconAt(m_pressPosition))) {
        mousePressEvent(event);
        return;
    }
    m_pressTaken = false;
    // The first click has already put a caret here, and this replaces it with the word.
    // m_wordSelected then guards the word against tiny movements until the drag distance is
    // reached.
    if (const auto word = wordAt(m_pressPosition)) {
        m_goalX.reset();
        m_state.setSelection(*word);
        m_wordSelected = true;
    }
}

void BlockEditorView::mouseMoveEvent(QMouseEvent* event) {
    // Without the left button this is mere hovering, which just sets the cursor shape: a hand over
    // controls and tappable text, the text beam elsewhere.
    if (!(event->buttons() & Qt::LeftButton)) {
        const QPoint at = event->position().toPoint();
        const bool overControl = !m_readOnly && (calloutIconAt(at) != nullptr || checkBoxAt(at) != nullptr);
        const auto character = characterAt(at);
        const bool tappable = overControl || (character && m_popups->isTappable(*character));
        viewport()->setCursor(tappable ? Qt::PointingHandCursor : Qt::IBeamCursor);
        return;
    }
    if (m_pressTaken)
        return;
    if (m_wordSelected) {
        // The hand's tremble after a double-click keeps the word; a real drag selects on from it.
        if ((event->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
            return;
        m_wordSelected = false;
    }
    // Extends from the anchor set by the press. A point outside the viewport still has a nearest
    // position, and moveCaret() scrolls to it, so dragging over the edge goes on through the
    // document.
    if (auto position = positionAt(event->position().toPoint()))
        moveCaret(*position, true);
}

// Points above the first or below the last block are turned away before the lookup, so they cannot
// hit a box in the nearest block. The pointer belongs to the block's layout and must not outlive
// it.
const EditorDecoration* BlockEditorView::checkBoxAt(QPoint viewportPoint) {
    if (m_items.empty())
        return nullptr;
    const int contentY = viewportPoint.y() + verticalScrollBar()->value() - contentTop();
    if (contentY < 0 || contentY >= m_heights.total())
        return nullptr;
    const int index = m_heights.indexAt(contentY);
    if (index < 0 || index >= static_cast<int>(m_items.size()))
        return nullptr;
    const EditorBlockLayout& layout = ensureLaidOut(index);
    return layout.checkBoxAt(QPointF(viewportPoint.x() - contentLeft(), contentY - m_heights.top(index)));
}

// The character under the pointer is tried first, because positionAt() rounds to the nearest gap.
// In "foo bar", a click on the right half of the second "o" rounds to offset 3, the space, while
// the character is at 2 and gives the word from 0 to 3. An empty text gives a caret at 0.
std::optional<EditorSelection> BlockEditorView::wordAt(QPoint viewportPoint) {
    std::optional<TextPosition> at = characterAt(viewportPoint);
    if (!at)
        at = positionAt(viewportPoint);
    if (!at)
        return std::nullopt;
    const BlockNode* node = m_state.document().nodeAt(at->path);
    if (!node || !node->hasText())
        return std::nullopt;
    const QString text = node->delta->plainText();
    const int length = static_cast<int>(text.size());
    if (length == 0)
        return EditorSelection::caret(at->path, 0);
    // The character at the offset; past the end, the last one.
    const int character = std::clamp(at->offset, 0, length - 1);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(character);
    int from = character;
    // Stepping back from a position that is already a boundary would reach the piece before it. At
    // offset 4 of "foo bar" the start therefore stays 4.
    if (!finder.isAtBoundary()) {
        const qsizetype previous = finder.toPreviousBoundary();
        from = previous < 0 ? 0 : static_cast<int>(previous);
    }
    // The search backwards moved the finder, so it is set to the character again before looking
    // for the end.
    finder.setPosition(character);
    const qsizetype next = finder.toNextBoundary();
    const int to = next < 0 ? length : static_cast<int>(next);
    return EditorSelection{{at->path, from}, {at->path, to}};
}

void BlockEditorView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    if (!m_state.selection() && !m_textPaths.empty())
        m_state.setSelection(EditorSelection{documentStart(), documentStart()});
    m_popups->focusGained();
    restartBlink();
    viewport()->update();
}

// Composed text still held at this point is dropped, and since that can change the block's height,
// the scroll range follows.
void BlockEditorView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    m_blink.stop();
    if (m_preedit) {
        clearPreedit();
        updateScrollRange();
    }
    viewport()->update();
}

// The platform's flash time covers one full cycle of on and off, so each phase gets half: 1000
// gives 500 milliseconds. A time of zero means no blinking, and the caret then stays shown.
void BlockEditorView::restartBlink() {
    m_caretShown = true;
    const int interval = QGuiApplication::styleHints()->cursorFlashTime() / 2;
    if (hasFocus() && interval > 0)
        m_blink.start(interval, this);
    else
        m_blink.stop();
}

// Repaints the caret's surroundings alone, with two spare pixels on each side, so blinking does
// not cost a full paint.
void BlockEditorView::updateCaretArea() {
    const QRect caret = caretRect();
    if (!caret.isNull())
        viewport()->update(caret.adjusted(-2, -2, 2, 2));
}

void BlockEditorView::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_blink.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    m_caretShown = !m_caretShown;
    updateCaretArea();
}

// Puts the selection on the clipboard twice: as plain text for other programs and as stored blocks
// for this editor, which paste() prefers. Without a selected range the clipboard keeps what it
// had.
void BlockEditorView::copy() {
    const auto& selection = m_state.selection();
    if (!selection || selection->isCollapsed())
        return;
    try {
        const BlockDocument fragment = selectedFragment(m_state.document(), *selection);
        auto mime = std::make_unique<QMimeData>();
        mime->setText(documentToPlainText(blockDocumentToJson(fragment)));
        const std::string stored = writeBlockDocumentUtf8(fragment);
        // The byte array copies the stored text, which goes away at the end of this block. The
        // clipboard takes ownership of the mime data, hence the release() below.
        mime->setData(QString::fromLatin1(editorBlocksMimeType), QByteArray(stored.data(), qsizetype(stored.size())));
        QGuiApplication::clipboard()->setMimeData(mime.release());
    } catch (const std::exception& error) {
        logError(QStringLiteral("[BlockEditorView]"), QStringLiteral("copy"), error);
    }
}

void BlockEditorView::cut() {
    const auto& selection = m_state.selection();
    // A bare caret must stop here: deleteBackward() is also what Backspace runs, so it is not
    // limited to selected ranges.
    if (m_readOnly || !selection || selection->isCollapsed())
        return;
    copy();
    EditorCommands::deleteBackward(m_state);
}

void BlockEditorView::paste() {
    if (m_readOnly)
        return;
    clearPreedit();
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    // The editor's own blocks keep their structure and come first. If they cannot be read, the
    // error is logged and control falls through to the ordinary paste below.
    if (mime && mime->hasFormat(QString::fromLatin1(editorBlocksMimeType))) {
        const QByteArray stored = mime->data(QString::fromLatin1(editorBlocksMimeType));
        try {
            const BlockDocument document =
                readBlockDocumentText(std::string_view(stored.constData(), static_cast<std::size_t>(stored.size())));
            EditorPasteHandler::pasteDocument(m_state, document);
            ensureCaretVisible();
            return;
        } catch (const std::exception& error) {
            // Blocks from another build or a broken clipboard: the text beside them still pastes.
            logError(QStringLiteral("[BlockEditorView]"), QStringLiteral("paste blocks"), error);
        }
    }
    try {
        m_paste->handlePaste(m_state);
    } catch (const std::exception& error) {
        logError(QStringLiteral("[BlockEditorView]"), QStringLiteral("paste"), error);
    }
    ensureCaretVisible();
}

const EditorDecoration* BlockEditorView::calloutIconAt(QPoint viewportPoint) {
    if (m_items.empty())
        return nullptr;
    const int contentY = viewportPoint.y() + verticalScrollBar()->value() - contentTop();
    const int index = m_heights.indexAt(contentY);
    if (index < 0 || index >= static_cast<int>(m_items.size()))
        return nullptr;
    const EditorBlockLayout& layout = ensureLaidOut(index);
    return layout.iconAt(QPointF(viewportPoint.x() - contentLeft(), contentY - m_heights.top(index)));
}

// Gives the icon's place in viewport coordinates at the present scroll position, or an empty
// rectangle when the block has no icon at that path.
QRect BlockEditorView::calloutIconRect(const BlockPath& path) {
    if (path.empty() || path.front() < 0 || path.front() >= static_cast<int>(m_items.size()))
        return {};
    const EditorBlockLayout& layout = ensureLaidOut(path.front());
    for (const EditorDecoration& decoration : layout.decorations)
        if (decoration.kind == EditorDecoration::Kind::Icon && decoration.path == path)
            return decoration.rect
                .translated(contentLeft(), contentTop() + m_heights.top(path.front()) - verticalScrollBar()->value())
                .toAlignedRect();
    return {};
}

// Collects the pictures of the blocks on screen and hands them over as one list. Blocks without a
// layout are skipped rather than laid out, so no height changes while the places are being worked
// out.
void BlockEditorView::placePictures() {
    std::vector<std::pair<BlockPath, QRect>> shown;
    const int scroll = verticalScrollBar()->value();
    const int bottom = scroll + viewport()->height();
    for (int i = m_heights.indexAt(scroll - contentTop()); i >= 0 && i < m_heights.count(); ++i) {
        const int top = contentTop() + m_heights.top(i);
        if (top > bottom)
            break;
        const auto& layout = m_items[static_cast<std::size_t>(i)].layout;
        if (!layout)
            continue;
        for (const EditorEmbed& embed : layout->embeds)
            shown.emplace_back(embed.path, embed.rect.translated(contentLeft(), top - scroll).toAlignedRect());
    }
    m_pictures->place(shown);
}

// Made at first use, when the view sits in its final place among its parents and the container can
// be found from there. A failed lookup is not remembered, so a later call tries again. The view is
// the parent and owns the object.
EditorImageUploads* BlockEditorView::imageUploads() {
    if (m_uploads)
        return m_uploads;
    ProviderContainer* container = providerContainerOf(this);
    if (!container) {
        logLine(QStringLiteral("[BlockEditorView] pictures are not uploaded outside a container's scope"));
        return nullptr;
    }
    m_uploads = new EditorImageUploads(*container, m_state, m_uploadEntityId, m_uploadEntityType, this);
    // The picture goes in where the caret is, which it moves down: the caret stays in view while typing goes on.
    connect(m_uploads, &EditorImageUploads::uploadFinished, this, [this](bool inserted) {
        if (inserted && hasFocus())
            ensureCaretVisible();
    });
    return m_uploads;
}

// imageUploads() reads the two ids only when it builds its object, so the present one has to be
// let go for a new target to count.
void BlockEditorView::setUploadTarget(std::optional<QString> entityId, std::optional<QString> entityType) {
    m_uploadEntityId = std::move(entityId);
    m_uploadEntityType = std::move(entityType);
    // Uploads already running keep the record they started for; the next ones go to the new one.
    if (m_uploads) {
        m_uploads->deleteLater();
        m_uploads = nullptr;
    }
}

void BlockEditorView::pickAndInsertImage() {
    if (EditorImageUploads* uploads = imageUploads())
        uploads->pickAndUploadImage(this);
}

// Keeps local files alone. A drag with nothing but web addresses gives an empty list, and the drag
// handlers then refuse it.
static QStringList editorDroppedLocalFiles(const QMimeData* mime) {
    QStringList files;
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    return files;
}

void BlockEditorView::dragEnterEvent(QDragEnterEvent* event) {
    if (m_readOnly || editorDroppedLocalFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

// Qt sends moves only to a widget that accepted the drag on entry, so the check for files in
// dragEnterEvent() is not repeated.
void BlockEditorView::dragMoveEvent(QDragMoveEvent* event) {
    event->acceptProposedAction();
}

void BlockEditorView::dropEvent(QDropEvent* event) {
    const QStringList files = editorDroppedLocalFiles(event->mimeData());
    if (m_readOnly || files.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    dropFiles(files);
}

void BlockEditorView::dropFiles(const QStringList& files) {
    if (m_readOnly || files.isEmpty())
        return;
    if (EditorImageUploads* uploads = imageUploads())
        uploads->uploadDroppedFiles(files);
}

// Composed text is cleared before the input method is switched off, as it could no longer be
// finished and would stay on screen.
void BlockEditorView::setReadOnly(bool readOnly) {
    if (readOnly == m_readOnly)
        return;
    m_readOnly = readOnly;
    m_state.setEditable(!readOnly);
    clearPreedit();
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    setAcceptDrops(!readOnly);
    viewport()->update();
}

bool BlockEditorView::openCalloutPickerAt(QPoint viewportPoint) {
    if (m_readOnly)
        return false;
    const EditorDecoration* icon = calloutIconAt(viewportPoint);
    if (!icon)
        return false;
    // The path is copied for the callback, which runs when the icon pointer may have gone stale
    // along with its layout.
    const BlockPath path = icon->path;
    const BlockNode* node = m_state.document().nodeAt(path);
    if (!node)
        return false;
    showCalloutIconPicker(this, calloutIconOf(*node), this, [this, path](const QString& picked) {
        // The picker is modal, but a refresh from elsewhere may have moved the block meanwhile: the pick then
        // changes nothing.
        const Transaction pick = calloutIconPick(m_state.document(), path, picked);
        if (!pick.isEmpty())
            m_state.apply(pick);
    });
    return true;
}

// The mode itself lives in m_popups. The body text measures follow it, and setBodyText() rebuilds
// the layouts only when they really differ.
void BlockEditorView::setEditorMode(EditorMode mode) {
    m_popups->setMode(mode);
    setBodyText(editorBodyTextFor(mode));
}

EditorMode BlockEditorView::editorMode() const {
    return m_popups->mode();
}

void BlockEditorView::setMentionsEnabled(bool enabled) {
    m_popups->setMentionsEnabled(enabled);
}

void BlockEditorView::setMentionTapHandler(std::function<void(const MentionToken&)> handler) {
    const bool wasTappable = m_popups->mentionsTappable();
    m_popups->setMentionTapHandler(std::move(handler));
    if (wasTappable != m_popups->mentionsTappable()) {
        // The chips announce themselves as buttons only with a handler.
        rebuildItems();
        viewport()->update();
    }
}

void BlockEditorView::setOnMentionsChanged(std::function<void(const QList<MentionToken>&)> handler) {
    m_popups->setOnMentionsChanged(std::move(handler));
}

void BlockEditorView::setLinkLauncher(LinkLauncher launcher) {
    m_popups->setLinkLauncher(std::move(launcher));
}

void BlockEditorView::setImagePicker(std::function<QCoro::Task<>()> pickAndInsert) {
    m_popups->setImagePicker(std::move(pickAndInsert));
}

// Gives one rectangle per visual line in window coordinates, or the caret's rectangle for a
// collapsed selection. Selected blocks outside the view are included and are laid out for it.
QList<QRect> BlockEditorView::selectionRects() {
    QList<QRect> rects;
    const auto& selection = m_state.selection();
    if (!selection)
        return rects;
    const QPoint toWindow = viewport()->mapTo(window(), QPoint(0, 0));
    if (selection->isCollapsed()) {
        const QRect caret = caretRect();
        if (!caret.isNull())
            rects.append(caret.translated(toWindow));
        return rects;
    }
    const int scroll = verticalScrollBar()->value();
    for (const SelectedRange& range : paintedSelection()) {
        const EditorTextPiece* piece = pieceFor(range.path);
        if (!piece)
            continue;
        const int from = piece->layoutPosition(range.from);
        const int to = piece->layoutPosition(range.to);
        const double top = contentTop() + m_heights.top(range.path.front()) - scroll;
        for (int i = 0; i < piece->layout->lineCount(); ++i) {
            const QTextLine line = piece->layout->lineAt(i);
            // Cuts the range down to this line. For a range from 3 to 12 over lines of 0 to 6 and
            // 6 to 14, the parts are 3 to 6 and 6 to 12.
            const int start = std::max(from, line.textStart());
            const int end = std::min(to, line.textStart() + line.textLength());
            // Lines the range does not reach are skipped, and so are those it merely touches at an
            // edge. A range that is empty as a whole is kept and drawn one pixel wide.
            if (end < start || (end == start && from != to))
                continue;
            const double left = line.cursorToX(start);
            const double right = line.cursorToX(end);
            // In right-to-left text the end of a range can lie left of its start, hence the
            // smaller x and the absolute width.
            const QRectF rect(contentLeft() + piece->origin.x() + std::min(left, right),
                              top + piece->origin.y() + line.y(), std::max(1.0, std::abs(right - left)), line.height());
            rects.append(rect.toAlignedRect().translated(toWindow));
        }
    }
    return rects;
}

// Wants the point on the drawn text itself: the space to the right of a line and the gaps between
// texts give nothing. Links and mentions are tapped through this, so a click in empty space does
// not open the nearest one.
std::optional<TextPosition> BlockEditorView::characterAt(QPoint viewportPoint) {
    if (m_items.empty())
        return std::nullopt;
    const int contentY = viewportPoint.y() + verticalScrollBar()->value() - contentTop();
    if (contentY < 0 || contentY >= m_heights.total())
        return std::nullopt;
    const int index = m_heights.indexAt(contentY);
    const EditorBlockLayout& layout = ensureLaidOut(index);
    const QPointF local(viewportPoint.x() - contentLeft(), contentY - m_heights.top(index));
    for (const EditorTextPiece& piece : layout.pieces) {
        const QPointF inPiece = local - piece.origin;
        for (int i = 0; i < piece.layout->lineCount(); ++i) {
            const QTextLine line = piece.layout->lineAt(i);
            if (inPiece.y() < line.y() || inPiece.y() >= line.y() + line.height() || inPiece.x() < line.x() ||
                inPiece.x() >= line.x() + line.naturalTextWidth())
                continue;
            // Asks for the character under the point, not the nearest gap between two, so both
            // halves of a letter give the same offset.
            const int position = line.xToCursor(inPiece.x(), QTextLine::CursorOnCharacter);
            if (position < line.textStart() || position >= line.textStart() + line.textLength())
                continue;
            if (piece.preeditAt >= 0 && position >= piece.preeditAt && position < piece.preeditAt + piece.preeditLength)
                return std::nullopt; // text being composed is no part of the document yet
            return TextPosition{piece.path, piece.modelOffset(position)};
        }
    }
    return std::nullopt;
}

void BlockEditorView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // A tap, not the end of a drag that selected text.
    const QPoint at = event->position().toPoint();
    // A tap is a left press and release in nearly the same spot, without Shift, on which no
    // control laid claim. The check below also rules out the release after a double-click, which
    // leaves a word selected.
    if (m_pressTaken || (at - m_pressPosition).manhattanLength() >= QApplication::startDragDistance() ||
        (event->modifiers() & Qt::ShiftModifier))
        return;
    const auto& selection = m_state.selection();
    if (selection && !selection->isCollapsed())
        return;
    if (const auto character = characterAt(at))
        m_popups->handleTap(*character, viewport()->mapTo(window(), at));
}

} // namespace korvella

namespace korvella {

// Whether the wrapper exists is the on and off state itself. Switching it changes contentLeft() by
// the gutter and with it the text width, so the layouts have to be rebuilt.
void BlockEditorView::setBlockHandles(bool on) {
    if (on == (m_blockWrapper != nullptr))
        return;
    m_blockWrapper = on ? std::make_unique<EditorBlockWrapper>(*this) : nullptr;
    rebuildItems();
    viewport()->update();
}

// Gives the box of the node at this path and the band of its first line, both in viewport
// coordinates. They are true for the present scroll position and layout, so ask again after a
// scroll or an edit.
std::optional<BlockEditorView::BlockArea> BlockEditorView::blockArea(const BlockPath& path) {
    if (path.empty() || path.front() < 0 || path.front() >= static_cast<int>(m_items.size()))
        return std::nullopt;
    // The blocks on screen get their real heights first, as the next paint gives them, so the place holds.
    layOutVisible();
    const EditorBlockLayout& layout = ensureLaidOut(path.front());
    const QPointF offset(contentLeft(), contentTop() + m_heights.top(path.front()) - verticalScrollBar()->value());
    for (const EditorNodeBox& box : layout.boxes) {
        if (box.path != path)
            continue;
        BlockArea area{path, box.rect.translated(offset), {}};
        const EditorTextPiece* piece = layout.pieceAt(path);
        // A node without text of its own gets a band from its top, at most 28 high: 28 for a
        // picture 200 high, 20 for a box 20 high.
        const QTextLine line = piece && piece->layout->lineCount() > 0 ? piece->layout->lineAt(0) : QTextLine();
        if (line.isValid())
            area.firstLine =
                QRectF(area.rect.left(), offset.y() + piece->origin.y() + line.y(), area.rect.width(), line.height());
        else
            area.firstLine =
                QRectF(area.rect.left(), area.rect.top(), area.rect.width(), std::min(area.rect.height(), 28.0));
        return area;
    }
    return std::nullopt;
}

std::optional<BlockEditorView::BlockArea> BlockEditorView::blockAreaAt(QPoint viewportPoint) {
    if (m_items.empty())
        return std::nullopt;
    layOutVisible();
    const int index = m_heights.indexAt(viewportPoint.y() + verticalScrollBar()->value() - contentTop());
    const EditorBlockLayout& layout = ensureLaidOut(index);
    const QPointF offset(contentLeft(), contentTop() + m_heights.top(index) - verticalScrollBar()->value());
    const QPointF point(viewportPoint);
    const EditorNodeBox* hit = nullptr;
    for (const EditorNodeBox& box : layout.boxes) {
        // The box is widened by the gutter on the left, so a pointer that moves from the text to
        // the handle beside it is still over the same block.
        QRectF area = box.rect.translated(offset).adjusted(-blockGutterWidth, 0, 0, 0);
        if (box.path.size() == 1) // a top-level block reaches across the margins
            area = QRectF(0, area.top(), viewport()->width(), area.height());
        // Boxes come parent first, so the last one holding the point is the innermost.
        if (area.contains(point))
            hit = &box;
    }
    if (!hit)
        return std::nullopt;
    return blockArea(hit->path);
}

bool BlockEditorView::acceptsDrag(const DragPayload& payload) const {
    return m_blockWrapper && m_blockWrapper->acceptsDrag(payload);
}

void BlockEditorView::dragEntered(const DragPayload&) {}

void BlockEditorView::dragMoved(const DragPayload& payload, QPoint localPos) {
    // The position comes in the view's coordinates, while the wrapper works in those of the
    // viewport, as the areas from blockArea() do. dropped() translates in the same way, so the
    // drop lands where the last move pointed.
    if (m_blockWrapper)
        m_blockWrapper->dragMoved(payload, viewport()->mapFrom(this, localPos));
}

void BlockEditorView::dragLeft() {
    if (m_blockWrapper)
        m_blockWrapper->dragLeft();
}

void BlockEditorView::dropped(const DragPayload& payload, QPoint localPos) {
    if (m_blockWrapper)
        m_blockWrapper->dropped(payload, viewport()->mapFrom(this, localPos));
}

} // namespace korvella
