/*
 * Supplies the text, input and painting pieces that a note panel is assembled from. Plain text is
 * wrapped and clamped to a number of lines, and an editor is configured so that tapping a mention
 * pushes its route on the navigator. Two event filters turn raw input into callbacks: one starts
 * editing from a read-only editor, the other reports presses outside a widget. Both run their
 * callback from a zero-delay timer, after the current event has been handled, and both are
 * children of the widget they serve. The widgets look their theme colors up for themselves while
 * painting or when an event calls for it.
 */
#include "features/notes/note_panel_parts.h"

#include "features/editor/view/block_editor_view.h"
#include "features/editor/view/unified_editor.h"
#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/overlay/overlay_layer.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/entity_kinds.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QTimer>

#include <cmath>

namespace korvella {

// Lays out one newline-separated paragraph at a time until the text or `maxLines` runs out. A
// blank line between paragraphs takes up a line of its own. Empty text, or a width or line limit
// of zero or less, gives no lines.
QStringList clampedNoteTextLines(const QString& text, const QFont& font, int width, int maxLines) {
    QStringList lines;
    if (width <= 0 || text.isEmpty() || maxLines <= 0)
        return lines;
    const QFontMetricsF metrics(font);
    QString rest = text;
    // With the carriage returns gone, CRLF text splits at the same places as LF text.
    rest.remove(QLatin1Char('\r'));
    while (!rest.isEmpty() && lines.size() < maxLines) {
        const qsizetype newline = rest.indexOf(QLatin1Char('\n'));
        const QString paragraph = newline < 0 ? rest : rest.left(newline);
        const QString after = newline < 0 ? QString() : rest.mid(newline + 1);
        QTextLayout layout(paragraph, font);
        layout.beginLayout();
        bool cut = false;
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // The line breaks only once it has a width, so its start and length must be read after
            // this.
            line.setLineWidth(width);
            const bool last = lines.size() == maxLines - 1;
            const QString lineText = paragraph.mid(line.textStart(), line.textLength());
            // Text left in this paragraph or any non-blank later one counts as more; trailing
            // blank lines do not, so "Groceries\n\n" on one line gets no ellipsis.
            const bool more = line.textStart() + line.textLength() < paragraph.size() || !after.trimmed().isEmpty();
            if (last && more) {
                // The rest of this paragraph, cut; a paragraph that ends here still shows that more follows.
                const QString remaining = paragraph.mid(line.textStart()).simplified();
                // Elides from this line's start to the paragraph's end, not just the wrapped line,
                // so the cut falls where the width runs out instead of at the last word break.
                QString shown = metrics.elidedText(remaining, Qt::ElideRight, width);
                // The remainder fitted, so no ellipsis was added although later paragraphs follow.
                // With "Buy milk\nCall home" and one line, "Buy milk" becomes "Buy milk…",
                // shortened again if the ellipsis no longer fits.
                if (!shown.endsWith(QChar(0x2026)))
                    shown = metrics.elidedText(remaining + QChar(0x2026), Qt::ElideRight, width);
                lines << shown;
                cut = true;
                break;
            }
            lines << lineText.trimmed();
            if (last) {
                cut = true;
                break;
            }
        }
        layout.endLayout();
        if (cut)
            break;
        rest = after;
    }
    return lines;
}

// A mention whose entity has no route path leads to "/".
QString noteMentionRoute(const MentionToken& mention) {
    return entityRoutePath(mention.type, mention.id).value_or(QStringLiteral("/"));
}

namespace {

// The watcher behind startEditingFromReadOnly, owned by the editor view.
class NotePanelReadOnlyStarter final : public QObject {
public:
    NotePanelReadOnlyStarter(UnifiedEditor* view, std::function<void()> start)
        : QObject(view)
        , m_start(std::move(start)) {
        // View and viewport are separate widgets that each receive events, so both are watched.
        view->editorView()->installEventFilter(this);
        view->editorView()->viewport()->installEventFilter(this);
    }

protected:
    // Starts editing on a left press, on focus gained by Tab or Backtab, or on Return or Enter.
    // Focus given by a click or by code does not count; a left click already starts through its
    // press.
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                queue();
            break;
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
                queue();
            break;
        }
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                queue();
                // Swallowed, so the key does not also act on the editor; the other events pass
                // through.
                return true;
            }
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    // Several triggers before the timer fires, such as a Tab focus and then Enter, give a single
    // start. The timer is bound to this object, so nothing runs if the view is destroyed first.
    void queue() {
        if (m_queued)
            return;
        m_queued = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before the call, so a trigger that arrives while `m_start` runs can queue
            // again.
            m_queued = false;
            if (m_start)
                m_start();
        });
    }
    std::function<void()> m_start;
    bool m_queued = false;
};

} // namespace

// `navigator` is captured as a plain pointer and must outlive the mention callback; when null,
// mention taps do nothing. `placeholder` is read as UTF-8.
UnifiedEditorSettings notePanelEditorSettings(const char* placeholder, std::optional<QString> noteId, QMargins padding,
                                              std::function<void()> onChanged, RouteNavigator* navigator) {
    UnifiedEditorSettings settings;
    settings.mode = EditorMode::full;
    settings.autofocus = true;
    settings.placeholder = QString::fromUtf8(placeholder);
    settings.enableMentions = true;
    settings.entityType = QStringLiteral("note");
    settings.entityId = std::move(noteId);
    settings.padding = padding;
    settings.onChanged = std::move(onChanged);
    settings.onMentionTap = [navigator](const MentionToken& mention) {
        if (navigator)
            navigator->push(noteMentionRoute(mention));
    };
    return settings;
}

// The view owns the starter and no handle is returned, so it stays until the view goes. A second
// call adds a second starter, and both callbacks then run.
void startEditingFromReadOnly(UnifiedEditor* view, std::function<void()> start) {
    new NotePanelReadOnlyStarter(view, std::move(start));
}

// ---- NotePanelOutsidePress

NotePanelOutsidePress::NotePanelOutsidePress(QWidget* inside, std::function<void()> onPress)
    : QObject(inside)
    , m_inside(inside)
    , m_onPress(std::move(onPress)) {
    // Filtering on the application shows presses on widgets this object knows nothing about.
    qApp->installEventFilter(this);
}

NotePanelOutsidePress::~NotePanelOutsidePress() {
    qApp->removeEventFilter(this);
}

// Skips presses delivered to `m_inside`, to its descendants or to another window. Objects that are
// not widgets are skipped too, since the application filter also sees the press arrive at the
// native window object.
bool NotePanelOutsidePress::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress || !m_inside)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != m_inside->window() || widget == m_inside || m_inside->isAncestorOf(widget))
        return false;
    // Walks up from the pressed widget, so a press anywhere within an overlay or a toast does not
    // count as outside. The toast layer is matched by class name: renaming that class must change
    // this string as well.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<OverlayLayer*>(w) || w->inherits("korvella::ToastLayer"))
            return false;
    }
    // After the press has reached its widget, so the press still does its own work.
    QTimer::singleShot(0, this, [this] {
        // Tested again, because the press's own handling has run in between.
        if (m_inside && m_onPress)
            m_onPress();
    });
    return false;
}

// ---- NoteThemedLabel

NoteThemedLabel::NoteThemedLabel(const QString& text, Tone tone, QWidget* parent)
    : QLabel(text, parent)
    , m_tone(tone) {
    applyTone();
}

// The colors are looked up for this widget, so the tone is applied again when the theme changes,
// the label is shown or its parent changes.
bool NoteThemedLabel::event(QEvent* event) {
    if (event->type() == ThemeChangeEvent::type() || event->type() == QEvent::Show ||
        event->type() == QEvent::ParentChange)
        applyTone();
    return QLabel::event(event);
}

void NoteThemedLabel::applyTone() {
    const AppColors& colors = AppColors::of(this);
    const QColor color = m_tone == Tone::primary     ? colors.textPrimary
                         : m_tone == Tone::secondary ? colors.textSecondary
                                                     : colors.textTertiary;
    QPalette pal = palette();
    // Leaving an unchanged palette alone avoids a needless palette change event and repaint.
    if (pal.color(QPalette::WindowText) == color)
        return;
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
}

// ---- NotePanelClampedText

NotePanelClampedText::NotePanelClampedText(QFont font, int maxLines, QWidget* parent)
    : QWidget(parent)
    , m_font(std::move(font))
    , m_maxLines(maxLines) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleRole(this, QAccessible::StaticText);
}

void NotePanelClampedText::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    // New text can take a different number of lines, so the layout must ask for the height again.
    updateGeometry();
    update();
}

// Counts at least one line, so empty text still keeps a line's height. The result is rounded up:
// three lines at a spacing of 17.5 need 52.5, giving 53.
int NotePanelClampedText::heightForWidth(int width) const {
    const QFontMetricsF metrics(m_font);
    const int lines = std::max<int>(1, int(linesAt(width).size()));
    return int(std::ceil(metrics.lineSpacing() * lines));
}

QSize NotePanelClampedText::sizeHint() const {
    // Before the widget has a width, the height is worked out for the 240 it asks for.
    return {240, heightForWidth(width() > 0 ? width() : 240)};
}

void NotePanelClampedText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(m_font);
    p.setPen(AppColors::of(this).textPrimary);
    const QFontMetricsF metrics(m_font);
    qreal y = 0;
    for (const QString& line : linesAt(width())) {
        // The point given to drawText is the baseline, and the leading is split evenly above and
        // below the line. With ascent 12, height 15 and spacing 17, the first baseline is at 13
        // and the second at 30.
        p.drawText(QPointF(0, y + metrics.ascent() + (metrics.lineSpacing() - metrics.height()) / 2), line);
        y += metrics.lineSpacing();
    }
}

// ---- NotePanelPrompt

NotePanelPrompt::NotePanelPrompt(std::function<void()> onPressed, int inset, QString text, bool italic, QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_inset(inset)
    , m_text(std::move(text))
    , m_italic(italic) {
    setObjectName(QStringLiteral("notePanelPrompt"));
    // Reads the member, as `text` has already been moved from.
    setAccessibleName(m_text);
    setAccessibleRole(this, QAccessible::Button);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void NotePanelPrompt::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppColors& colors = AppColors::of(this);
    QFont font = TextStyle::make(14, 400).font();
    font.setItalic(m_italic);
    p.setFont(font);
    p.setPen(colors.textTertiary);
    const QRect box = rect().adjusted(m_inset, m_inset, -m_inset, -m_inset);
    p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_text);
    if (keyboardFocus()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(accentColor, 2));
        p.setBrush(Qt::NoBrush);
        // The 2 px pen is centered on a path 2 px inside the edge, so the ring covers 1 to 3 px
        // inward and is not clipped by the widget's bounds.
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 6, 6);
    }
}

} // namespace korvella
