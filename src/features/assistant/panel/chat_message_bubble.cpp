#include "features/assistant/panel/chat_message_bubble.h"

#include "core/state/provider_container.h"
#include "features/assistant/panel/ai_chat_width.h"
#include "features/assistant/panel/assistant_glyphs.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/list/virtual_list_model.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/platform_clipboard.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

constexpr int bubblePadX = 16;
constexpr int bubblePadY = 12;
constexpr int caretRowHeight = 18;
constexpr int copyRowHeight = 30; // 4 above, the 26-unit control
const QColor copiedGreen{0x7A, 0x85, 0x60};

QPainterPath bubblePath(const QRectF& r, bool fromUser) {
    const qreal big = 18;
    const qreal small = 6;
    const qreal bl = fromUser ? big : small;
    const qreal br = fromUser ? small : big;
    QPainterPath path;
    path.moveTo(r.left() + big, r.top());
    path.lineTo(r.right() - big, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + big);
    path.lineTo(r.right(), r.bottom() - br);
    path.quadTo(r.right(), r.bottom(), r.right() - br, r.bottom());
    path.lineTo(r.left() + bl, r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - bl);
    path.lineTo(r.left(), r.top() + big);
    path.quadTo(r.left(), r.top(), r.left() + big, r.top());
    path.closeSubpath();
    return path;
}

} // namespace

// ---- StreamingCaret

StreamingCaret::StreamingCaret(QWidget* parent)
    : QWidget(parent)
    , m_blink(new AnimationController(this, std::chrono::milliseconds(530))) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_blink, &AnimationController::valueChanged, this, [this] { update(); });
    m_blink->repeatReverse();
}

double StreamingCaret::opacity() const {
    return m_blink->value();
}

void StreamingCaret::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_blink->value());
    p.setPen(Qt::NoPen);
    p.setBrush(accentColor);
    p.drawRoundedRect(QRectF(1, 0, 2, 18), 1, 1);
}

// ---- ChatBubbleText

void paintChatBlockMarks(QPainter& p, const QTextDocument& document, const QRectF& area, qreal width,
                         const AppColors& colors) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    QRectF run;
    auto flushCode = [&] {
        if (run.isNull())
            return;
        QColor box = colors.textPrimary;
        box.setAlphaF(0.03);
        p.setPen(Qt::NoPen);
        p.setBrush(box);
        p.drawRoundedRect(QRectF(0, run.top(), width, run.height() - 6), 8, 8);
        run = QRectF();
    };
    // Only the blocks in the dirty area: a long reply paints a screenful, not every block it has.
    QTextBlock first = document.findBlock(layout->hitTest(QPointF(0, area.top()), Qt::FuzzyHit));
    if (!first.isValid())
        first = document.begin();
    // A code box that starts above the area is drawn whole: go back to its first line.
    while (first.previous().isValid() &&
           first.previous().blockFormat().intProperty(chatBlockMarkProperty) == chatCodeBlockMark)
        first = first.previous();
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        const int mark = format.intProperty(chatBlockMarkProperty);
        // The block's own rectangle leaves out its margins, which are the box's padding.
        const QRectF rect = layout->blockBoundingRect(block).adjusted(0, -format.topMargin(), 0, format.bottomMargin());
        if (mark == chatCodeBlockMark) {
            run = run.isNull() ? rect : run.united(rect);
            continue;
        }
        flushCode();
        if (rect.top() > area.bottom())
            break;
        if (mark == chatQuoteMark) {
            QColor bar = accentColor;
            bar.setAlphaF(0.5);
            p.fillRect(QRectF(0, rect.top() + format.topMargin(), 3,
                              rect.height() - format.topMargin() - format.bottomMargin()),
                       bar);
        }
    }
    flushCode();
    p.restore();
}

ChatBubbleText::ChatBubbleText(QTextDocument* document, int wrapWidth, QWidget* parent)
    : QTextEdit(parent) {
    // The wrap first: each of these lays the document out again.
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    setLineWrapColumnOrWidth(wrapWidth);
    setDocument(document);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setContextMenuPolicy(Qt::NoContextMenu);
    setFocusPolicy(Qt::ClickFocus);
    viewport()->setAutoFillBackground(false);
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
    // The text may be laid out a little wider than the body shows (never its lines): it never scrolls sideways.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value != 0)
            horizontalScrollBar()->setValue(0);
    });
}

void ChatBubbleText::paintEvent(QPaintEvent* event) {
    {
        QPainter p(viewport());
        const int dy = -verticalScrollBar()->value();
        p.translate(0, dy);
        paintChatBlockMarks(p, *document(), QRectF(event->rect()).translated(0, -dy), viewport()->width(),
                            AppColors::of(this));
    }
    QTextEdit::paintEvent(event);
}

// ---- ChatMessageBubble

ChatMessageBubble::ChatMessageBubble(ProviderContainer& container, Message message, bool isStreaming, bool showActions,
                                     QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_document(new ChatTextDocument(this))
    , m_renderer(m_document)
    , m_copyFade(new AnimationController(this, std::chrono::milliseconds(150)))
    , m_layoutTick(this, [this](FrameTicker::Micros) {
        m_layoutTick.stop();
        applyContent();
    }) {
    setAttribute(Qt::WA_Hover);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(m_copyFade, &AnimationController::valueChanged, this, [this] { update(); });
    setMessage(std::move(message), isStreaming, showActions);
}

ChatMessageBubble::~ChatMessageBubble() {
    // The editor goes before the document it shows.
    delete m_body;
}

void ChatMessageBubble::setMessage(Message message, bool isStreaming, bool showActions) {
    const bool fromUserChanged = message.fromUser != m_message.fromUser;
    m_message = std::move(message);
    m_streaming = isStreaming;
    m_showActions = showActions;
    m_pending = m_message.content;
    m_dirty = true;
    if (fromUserChanged)
        m_renderer.setMarkdown(QString());
    const bool offersCopy = !m_message.fromUser && m_showActions && !m_streaming;
    m_offersCopy = offersCopy;
    // The control itself is made when the pointer first comes over the bubble: until then it is hidden.
    if (!offersCopy && m_copy) {
        delete m_copy;
        m_copy = nullptr;
    }
    if (m_streaming && !m_caret) {
        m_caret = new StreamingCaret(this);
        m_caret->show();
    } else if (!m_streaming && m_caret) {
        delete m_caret;
        m_caret = nullptr;
    }
    m_copied = false;
    m_copyTimers.clear();
    applyColors();
    applyContent();
}

void ChatMessageBubble::setContent(const QString& content) {
    if (content == m_pending)
        return;
    m_pending = content;
    m_message.content = content;
    m_dirty = true;
    // At most one layout a frame, however many pieces arrive in it.
    if (!m_layoutTick.isActive())
        m_layoutTick.start();
}

void ChatMessageBubble::flushContent() {
    m_layoutTick.stop();
    applyContent();
}

void ChatMessageBubble::applyContent() {
    if (!m_dirty)
        return;
    m_dirty = false;
    ++m_revision;
    m_unwritten = true;
    // A bubble its row has not laid out yet waits for its width (a new child is 100 wide until then).
    if (testAttribute(Qt::WA_Resized))
        writeContent();
    updateGeometry();
    placeChildren();
    VirtualListView::rowSizeChanged(this);
    update();
}

void ChatMessageBubble::writeContent() const {
    if (!m_unwritten)
        return;
    m_unwritten = false;
    if (m_message.fromUser)
        m_renderer.setPlainText(m_pending, Qt::white);
    else
        m_renderer.setMarkdown(m_pending);
}

ChatBubbleText* ChatMessageBubble::body() const {
    makeBody();
    writeContent();
    return m_body;
}

void ChatMessageBubble::makeBody() const {
    if (m_body)
        return;
    auto* self = const_cast<ChatMessageBubble*>(this);
    writeContent();
    const int wrap =
        width() > 0 && testAttribute(Qt::WA_Resized) ? geometryFor(width()).layoutWidth : int(m_document->textWidth());
    m_body = new ChatBubbleText(m_document, std::max(0, wrap), self);
    m_body->lower();
    self->placeChildren();
    m_body->show();
    // The editor paints the text from now on.
    self->update();
}

void ChatMessageBubble::applyColors() {
    const AppColors& colors = AppColors::of(this);
    if (m_message.fromUser || colors.textPrimary == m_textColor)
        return;
    m_textColor = colors.textPrimary;
    m_renderer.setColors({colors.textPrimary, accentColor});
    ++m_revision;
}

int ChatMessageBubble::bubbleLimit(int width) const {
    // Inside the row's own width, whatever the window leaves: 85 % of the window is only the upper bound.
    const QWidget* win = window();
    const int windowWidth = win && win != this ? win->width() : width;
    return std::max(40, std::min(width - sidePadding, int(std::floor(windowWidth * 0.85))));
}

void ChatMessageBubble::setDocumentWidth(int width) const {
    // A new width lays the whole document out again: only when it really changes.
    QTextDocument* doc = m_document;
    if (doc->textWidth() != width)
        doc->setTextWidth(width);
}

ChatMessageBubble::Geometry ChatMessageBubble::geometryFor(int width) const {
    Geometry g;
    QTextDocument* doc = m_document;
    const int limit = bubbleLimit(width);
    const int innerLimit = std::max(8, limit - 2 * bubblePadX - 2);
    int inner = innerLimit;
    // Laid out at the widest the bubble may be; the width first, so new content is laid out once.
    setDocumentWidth(innerLimit);
    writeContent();
    if (!m_streaming) {
        // A saved message's bubble fits its text, measured once per text and width. Its lines break as they do
        // at the full width, so the narrower body shows the same layout.
        if (m_measuredRevision != m_revision || m_measuredLimit != innerLimit) {
            m_measuredInner = std::clamp(int(std::ceil(doc->idealWidth())), 8, innerLimit);
            m_measuredLimit = innerLimit;
            m_measuredRevision = m_revision;
        }
        inner = m_measuredInner;
    }
    g.layoutWidth = innerLimit;
    const int textHeight = int(std::ceil(doc->size().height()));
    const int bubbleWidth = std::max(inner + 2 * bubblePadX + 2, m_streaming ? 40 : 0);
    const int bubbleHeight = textHeight + 2 * bubblePadY + 2 + (m_streaming ? caretRowHeight : 0);
    const int x = m_message.fromUser ? width - bubbleWidth : 0;
    g.bubble = QRect(x, 0, std::min(bubbleWidth, limit), bubbleHeight);
    g.body = QRect(x + bubblePadX + 1, bubblePadY + 1, inner, textHeight);
    if (m_streaming)
        g.caret = QRect(g.body.left(), g.body.bottom() + 1, 3, caretRowHeight);
    int y = g.bubble.bottom() + 1;
    if (m_offersCopy || m_message.incomplete) {
        g.copy = m_offersCopy ? QRect(8, y + 4, 26, 26) : QRect();
        const int noteLeft = m_offersCopy ? g.copy.right() + 9 : 8;
        if (m_message.incomplete)
            g.note = QRect(noteLeft, y + 4, std::max(0, width - noteLeft - sidePadding), 26);
        y += copyRowHeight;
    }
    g.height = y + 4;
    return g;
}

int ChatMessageBubble::heightForWidth(int width) const {
    const int height = geometryFor(width).height;
    // Measuring moved the document's width: put back the one of the current size.
    const_cast<ChatMessageBubble*>(this)->placeChildren();
    return height;
}

int ChatMessageBubble::hintWidth() const {
    if (testAttribute(Qt::WA_Resized) && width() > 0)
        return width();
    // Not laid out yet: a row's column asks for the hint before it gives the width, which is its own inside its
    // margins. Measuring at any other width would lay the text out once more for nothing.
    if (const QWidget* parent = parentWidget(); parent && parent->layout() && parent->width() > 0) {
        const QMargins m = parent->layout()->contentsMargins();
        return std::max(1, parent->width() - m.left() - m.right());
    }
    return 360;
}

QSize ChatMessageBubble::sizeHint() const {
    const int w = hintWidth();
    return {w, heightForWidth(w)};
}

QRect ChatMessageBubble::bubbleRect() const {
    return geometryFor(width()).bubble;
}

double ChatMessageBubble::copyRowOpacity() const {
    return m_copyFade->value();
}

void ChatMessageBubble::placeChildren() {
    if (width() <= 0 || !testAttribute(Qt::WA_Resized))
        return;
    if (!m_body && QAccessible::isActive())
        makeBody(); // assistive technology reads the text from its editor
    const Geometry g = geometryFor(width());
    if (m_body) {
        if (m_body->lineWrapColumnOrWidth() != g.layoutWidth)
            m_body->setLineWrapColumnOrWidth(g.layoutWidth);
        m_body->setGeometry(g.body);
    }
    if (m_caret)
        m_caret->setGeometry(g.caret);
    if (m_copy) {
        m_copy->setGeometry(g.copy);
        m_copy->setVisible(m_copyFade->value() > 0.01 || m_copied);
    }
}

void ChatMessageBubble::resizeEvent(QResizeEvent*) {
    placeChildren();
}

void ChatMessageBubble::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const Geometry g = geometryFor(width());
    const QRectF box = QRectF(g.bubble).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_message.fromUser) {
        // A soft accent shadow two units below.
        for (int i = 3; i >= 1; --i) {
            QColor shade = accentColor;
            shade.setAlphaF(0.04);
            p.setPen(Qt::NoPen);
            p.setBrush(shade);
            p.drawPath(bubblePath(box.translated(0, 2).adjusted(-i + 1, 0, i - 1, i), true));
        }
        p.setBrush(accentColor);
        p.drawPath(bubblePath(box, true));
    } else {
        p.setPen(QPen(colors.border, 1));
        p.setBrush(colors.surface);
        p.drawPath(bubblePath(box, false));
    }
    if (!m_body && !g.body.isEmpty()) {
        // As the editor would: the marks, then the text, in the body's box.
        writeContent();
        const QRect area = event->rect().intersected(g.body).translated(-g.body.topLeft());
        if (!area.isEmpty()) {
            p.save();
            p.translate(g.body.topLeft());
            p.setClipRect(area);
            paintChatBlockMarks(p, *m_document, area, g.body.width(), colors);
            p.setRenderHint(QPainter::Antialiasing, false);
            QAbstractTextDocumentLayout::PaintContext context;
            context.palette = palette();
            context.palette.setColor(QPalette::Base, Qt::transparent);
            context.clip = area;
            m_document->documentLayout()->draw(&p, context);
            p.restore();
        }
    }
    if (!g.note.isNull()) {
        QColor tone = colors.textTertiary;
        p.setPen(tone);
        QFont font = TextStyle::make(12, 500).font();
        font.setItalic(true);
        p.setFont(font);
        p.drawText(g.note, Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(incompleteText));
    }
    if (m_copy) {
        const bool shown = m_copyFade->value() > 0.01 || m_copied;
        m_copy->setVisible(shown);
        m_copy->setGlyph(m_copied ? assistantGlyphs::check : assistantGlyphs::copy);
        m_copy->setColor(m_copied ? copiedGreen : colors.textSecondary);
    }
}

IconButton* ChatMessageBubble::copyButton() const {
    if (m_offersCopy && !m_copy) {
        auto* self = const_cast<ChatMessageBubble*>(this);
        m_copy = new IconButton(
            assistantGlyphs::copy, 14, QSize(26, 26), QStringLiteral("Copy"), [self] { self->copy(); }, self);
        m_copy->setToolTip(m_copied ? QStringLiteral("Copied") : QStringLiteral("Copy"));
        m_copy->setAccessibleName(m_copied ? QStringLiteral("Copied") : QStringLiteral("Copy"));
        m_copy->setVisible(false);
        self->placeChildren();
    }
    return m_copy;
}

void ChatMessageBubble::enterEvent(QEnterEvent*) {
    m_hovered = true;
    copyButton();
    // The pointer may select now: the text needs its editor (and its I-beam) before a press comes.
    makeBody();
    if (reduceMotionOf(this))
        m_copyFade->setValue(1);
    else
        m_copyFade->forward();
    placeChildren();
}

void ChatMessageBubble::leaveEvent(QEvent*) {
    m_hovered = false;
    if (reduceMotionOf(this))
        m_copyFade->setValue(0);
    else
        m_copyFade->reverse();
}

void ChatMessageBubble::mousePressEvent(QMouseEvent* event) {
    if (m_body || event->button() != Qt::LeftButton ||
        !geometryFor(width()).body.contains(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press on the painted text (a touch, or a press with no move before it) starts a selection all the same.
    makeBody();
    m_body->setFocus(Qt::MouseFocusReason);
    m_forwarding = true;
    forwardToBody(event);
}

void ChatMessageBubble::mouseMoveEvent(QMouseEvent* event) {
    if (!m_forwarding) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    forwardToBody(event);
}

void ChatMessageBubble::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_forwarding) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_forwarding = false;
    forwardToBody(event);
}

void ChatMessageBubble::forwardToBody(QMouseEvent* event) {
    QWidget* target = m_body->viewport();
    QMouseEvent forwarded(event->type(), target->mapFrom(this, event->position()), event->scenePosition(),
                          event->globalPosition(), event->button(), event->buttons(), event->modifiers(),
                          event->pointingDevice());
    QCoreApplication::sendEvent(target, &forwarded);
    event->accept();
}

bool ChatMessageBubble::event(QEvent* event) {
    // The theme in force is known once the bubble is in a window, and follows its changes.
    if (event->type() == ThemeChangeEvent::type() || event->type() == QEvent::Show ||
        event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) {
        applyColors();
        update();
    }
    return QWidget::event(event);
}

void ChatMessageBubble::copy() {
    if (m_message.fromUser || m_streaming)
        return;
    const auto clipboard = m_container.read(platformClipboardProvider);
    if (!clipboard)
        return;
    try {
        clipboard->setText(m_message.content);
    } catch (const std::exception&) {
        return; // a failed write leaves the control as it was
    }
    m_copied = true;
    if (copyButton()) {
        m_copy->setToolTip(QStringLiteral("Copied"));
        m_copy->setAccessibleName(QStringLiteral("Copied"));
    }
    // Each copy starts its own 2 s; the first to end clears the mark.
    auto timer = m_container.read(assistantTimersProvider)->createTimer([this] { clearCopied(); });
    timer->start(std::chrono::milliseconds(2000));
    m_copyTimers.push_back(std::move(timer));
    placeChildren();
    update();
}

void ChatMessageBubble::clearCopied() {
    if (!m_copied)
        return;
    m_copied = false;
    if (m_copy) {
        m_copy->setToolTip(QStringLiteral("Copy"));
        m_copy->setAccessibleName(QStringLiteral("Copy"));
    }
    placeChildren();
    update();
}

} // namespace korvella
