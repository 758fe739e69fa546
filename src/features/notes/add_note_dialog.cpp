/*
 * Shows a dialog that creates a note from a title and an optional body, and the row button that
 * opens it. Submitting starts a detached coroutine which holds the dialog only weakly, since the
 * user may close it while the create runs. The result travels back through a close callback that
 * stores the answer and closes the overlay; the coroutine that opened the dialog wakes on the
 * overlay's finished signal and returns that answer. The button's own coroutine then navigates to
 * the new note.
 */
#include "features/notes/add_note_dialog.h"

#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "features/notes/note_mutations.h"
#include "features/quick_add/quick_add_modal_parts.h"
#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/menus/dialog_text_button.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QCoroSignal>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace korvella {

namespace {

const QString kAddNoteTag = QStringLiteral("[AddNoteDialog]");
constexpr char32_t kAddNoteTagGlyph = 0xE0F4;
// The body is this tall when empty and grows with its text up to the maximum, after which it
// scrolls.
constexpr int kAddNoteBodyLines = 3;
constexpr int kAddNoteBodyMaxLines = 12;
constexpr int kAddNoteRowHeight = 48;

TextStyle addNoteTitleStyle() {
    return TextStyle::make(20, 600);
}

TextStyle addNoteBodyStyle() {
    return TextStyle::make(14, 400);
}

void styleAddNoteInput(QPlainTextEdit* input, const TextStyle& style) {
    const AppColors& colors = AppColors::of(input);
    input->setFont(style.font());
    input->setFrameShape(QFrame::NoFrame);
    input->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab must move on to the next control and not insert a tab character. The document margin set
    // below is part of what heightForLines adds up, so the heights follow if it changes.
    input->setTabChangesFocus(true);
    input->document()->setDocumentMargin(2);
    QPalette palette = input->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, colors.textPrimary);
    palette.setColor(QPalette::PlaceholderText, withOpacity(colors.textSecondary, 0.6));
    input->setPalette(palette);
}

// The height that shows `lines` lines of `input`'s text.
int heightForLines(const QPlainTextEdit* input, int lines) {
    // The document margin counts at the top and at the bottom, plus two spare pixels. With a
    // margin of 2 that makes 6, so three lines with a spacing of 17 need 57 pixels.
    const int margin = int(2 * input->document()->documentMargin()) + 2;
    return lines * QFontMetrics(input->font()).lineSpacing() + margin;
}

// The lines `input`'s text wraps onto at its width.
int wrappedLines(const QPlainTextEdit* input) {
    int lines = 0;
    // A block that has not been laid out reports no lines, and an empty paragraph still takes up a
    // row, so each block counts as at least one.
    for (QTextBlock block = input->document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    return std::max(1, lines);
}

// The small "Note" tag of the dialog's bar.
class AddNoteKindTag : public QWidget {
public:
    explicit AddNoteKindTag(QWidget* parent)
        : QWidget(parent) {
        setAccessibleName(QStringLiteral("Note"));
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override {
        const int text = QFontMetrics(TextStyle::make(12, 600).font()).horizontalAdvance(QStringLiteral("Note"));
        // Left inset 8, icon 14 and gap 4 put the text at 26, the same offset paintEvent uses; the
        // last 10 is the inset after the text. Change both places together.
        return {8 + 14 + 4 + text + 10, 26};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(accentColor, 0.1));
        p.drawRoundedRect(box, 6, 6);
        // In a right-to-left layout the icon moves to the right edge and the text ends 26 pixels
        // before it.
        const bool rtl = isRightToLeft();
        const QRectF icon(rtl ? width() - 8 - 14 : 8, 0, 14, height());
        IconPainter::paint(p, icon, kAddNoteTagGlyph, 14, accentColor);
        p.setFont(TextStyle::make(12, 600).font());
        p.setPen(accentColor);
        const QRectF text = rtl ? QRectF(0, 0, width() - 26, height()) : QRectF(26, 0, width() - 26, height());
        p.drawText(text, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), QStringLiteral("Note"));
    }
};

// The line between the fields and the bar.
class AddNoteDivider : public QWidget {
public:
    explicit AddNoteDivider(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), AppColors::of(this).border); }
};

} // namespace

// Both the created toast and the add button navigate through this path, so the route has a single
// spelling.
QString notePath(const QString& noteId) {
    return QStringLiteral("/notes/") + noteId;
}

// ---- AddNoteTitleField -----------------------------------------------------------------------------------

AddNoteTitleField::AddNoteTitleField(std::function<void()> onEnter, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_onEnter(std::move(onEnter)) {
    setObjectName(QStringLiteral("addNoteTitle"));
    setAccessibleName(QStringLiteral("Note title"));
    setPlaceholderText(QStringLiteral("Note title"));
    // The field always grows to the height of all its wrapped lines, so there is nothing to
    // scroll.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { capAndFit(); });
}

void AddNoteTitleField::keyPressEvent(QKeyEvent* event) {
    // Enter never reaches the editor, which keeps the title a single paragraph; the dialog uses
    // the callback to move the focus to the body.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        if (m_onEnter)
            m_onEnter();
        return;
    }
    // A full title takes no more characters (a selection is replaced, so typing over it still works).
    const bool typing = !event->text().isEmpty() && event->text().at(0).isPrint() &&
                        !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    // Stopping the key here matters when the caret is in the middle: capAndFit would cut the text
    // at its end, so the typed character would push out the title's last one. Control and Meta
    // shortcuts pass through.
    if (typing && toPlainText().size() >= maxLength && !textCursor().hasSelection()) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void AddNoteTitleField::insertFromMimeData(const QMimeData* source) {
    // One paragraph: pasted lines join with spaces.
    QString text = source->text();
    // The pair goes first so that a Windows line break becomes one space and not two. An overlong
    // paste is cut afterwards, when the insertion triggers capAndFit.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    insertPlainText(text);
}

void AddNoteTitleField::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    // A new width wraps the text differently, so the height has to be worked out again.
    capAndFit();
}

void AddNoteTitleField::capAndFit() {
    // Both setPlainText and setFixedHeight below can lead back into this method, through
    // textChanged and resizeEvent. The flag turns those nested calls into no-ops.
    if (m_capping)
        return;
    m_capping = true;
    QString text = toPlainText();
    // The text is rewritten only when it breaks a rule, because setPlainText also clears the undo
    // history and moves the caret to the start.
    if (text.contains(QLatin1Char('\n')) || text.size() > maxLength) {
        const int position = textCursor().position();
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        // Never cut a surrogate pair in two.
        int cut = std::min<int>(int(text.size()), maxLength);
        // If a pair's first half is the last unit kept, the cut steps back by one and the title
        // ends one unit short of the limit.
        if (cut < text.size() && cut > 0 && text.at(cut - 1).isHighSurrogate())
            --cut;
        text.truncate(cut);
        setPlainText(text);
        QTextCursor cursor = textCursor();
        // Each newline became exactly one space, so the old caret offset still fits unless the cut
        // removed its place; then the caret goes to the end.
        cursor.setPosition(std::min(position, int(text.size())));
        setTextCursor(cursor);
    }
    const int lines = wrappedLines(this);
    const int h = heightForLines(this, lines);
    if (height() != h)
        setFixedHeight(h);
    m_capping = false;
}

// ---- AddNoteDialog ---------------------------------------------------------------------------------------

AddNoteDialog::AddNoteDialog(ProviderContainer& container, RouteNavigator* navigator,
                             std::function<void(std::optional<Note>)> close, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_close(std::move(close)) {
    setObjectName(QStringLiteral("addNoteDialog"));
    setAccessibleName(QStringLiteral("Add note"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(0);

    // The body does not exist yet at this point. The lambda reads the member only when Enter is
    // pressed, by which time the constructor has set it.
    m_title = new AddNoteTitleField([this] { m_body->setFocus(Qt::TabFocusReason); }, this);
    styleAddNoteInput(m_title, addNoteTitleStyle());
    // Gives the title one line's height until the first resize or edit fits it to its text.
    m_title->setFixedHeight(heightForLines(m_title, 1));
    connect(m_title, &QPlainTextEdit::textChanged, this, [this] { refreshButton(); });
    column->addWidget(m_title);
    column->addSpacing(6);

    m_body = new QPlainTextEdit(this);
    m_body->setObjectName(QStringLiteral("addNoteBody"));
    m_body->setAccessibleName(QStringLiteral("Note text"));
    m_body->setPlaceholderText(QStringLiteral("Start writing\u2026"));
    styleAddNoteInput(m_body, addNoteBodyStyle());
    m_body->setFixedHeight(heightForLines(m_body, kAddNoteBodyLines));
    connect(m_body, &QPlainTextEdit::textChanged, this, [this] { fitBody(); });
    column->addWidget(m_body);
    column->addSpacing(12);
    column->addWidget(new AddNoteDivider(this));
    column->addSpacing(12);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(8);
    bar->addWidget(new AddNoteKindTag(this), 0, Qt::AlignVCenter);
    bar->addStretch(1);
    m_cancel = new DialogTextButton(
        QStringLiteral("Cancel"), std::nullopt, [this] { cancel(); }, this);
    m_add = new QuickAddSubmitButton([this] { submit(); }, this);
    m_add->setObjectName(QStringLiteral("addNoteSubmit"));
    m_add->setLabel(QStringLiteral("Add note"));
    bar->addWidget(m_cancel);
    bar->addWidget(m_add);
    column->addLayout(bar);
    // Giving the dialog the focus puts the caret in the title.
    setFocusProxy(m_title);
    // Must come after the submit button is created. The title is still empty, so the button starts
    // out disabled.
    refreshButton();
}

AddNoteDialog::~AddNoteDialog() = default;

// A title of blanks counts as empty, and a running create blocks a second one.
bool AddNoteDialog::canSubmit() const {
    return !m_submitting && !m_title->text().trimmed().isEmpty();
}

void AddNoteDialog::refreshButton() {
    m_add->setEnabled(canSubmit());
    m_add->setSubmitting(m_submitting);
}

void AddNoteDialog::setSubmitting(bool submitting) {
    m_submitting = submitting;
    refreshButton();
}

void AddNoteDialog::fitBody() {
    // One line of text still shows three rows, seven lines show seven, and twenty show twelve with
    // the rest scrolled.
    const int lines = std::clamp(wrappedLines(m_body), kAddNoteBodyLines, kAddNoteBodyMaxLines);
    const int h = heightForLines(m_body, lines);
    if (m_body->height() != h)
        m_body->setFixedHeight(h);
}

// Answers with no note. A create already under way is not stopped by this; its coroutine finds the
// dialog closed and ends without a toast.
void AddNoteDialog::cancel() {
    m_closed = true;
    if (m_close)
        m_close(std::nullopt);
}

// Takes a weak pointer because the dialog can be deleted during the await. The dialog must exist
// when this starts, since it is read before the first suspension.
QCoro::Task<> runAddNoteSubmit(QPointer<AddNoteDialog> dialog) {
    const QString title = dialog->m_title->text().trimmed();
    if (title.isEmpty() || dialog->m_submitting)
        co_return;
    dialog->setSubmitting(true);
    // The navigator and the container are copied out now, while the dialog is certain to exist,
    // for the toast made after the await.
    RouteNavigator* navigator = dialog->m_navigator;
    ProviderContainer& container = dialog->m_container;
    const QString body = dialog->m_body->toPlainText().trimmed();
    CreateNoteRequest::Fields request;
    request.title = title;
    // A blank body leaves the content unset, so no empty string is sent.
    if (!body.isEmpty())
        request.content = body;
    request.isPinned = false;
    // The mutations live as long as the container; the dialog may go while the create runs.
    auto mutations =
        std::static_pointer_cast<NoteMutations>(container.read(noteMutationsProvider.notifier()).shared_from_this());
    std::optional<Note> created;
    std::exception_ptr failure;
    // The exception is kept and not handled on the spot, so that the closed check below applies to
    // success and failure alike: a failure after closing shows no toast.
    try {
        auto creating = mutations->createNote(CreateNoteRequest(std::move(request)), dialog->m_createAttempt);
        created = co_await creating;
    } catch (...) {
        failure = std::current_exception();
    }
    // Closed meanwhile: the create completed, unseen.
    if (!dialog || !dialog->isShown())
        co_return;
    if (failure) {
        showMutationErrorToast(dialog, failure);
    } else if (created) {
        const QString id = created->id();
        // The toast is tied to the container and holds its own copy of the id, because the dialog
        // closes right after and the user may press the action later.
        showCreatedToast(container, QStringLiteral("Note created"), [navigator, id] {
            if (navigator)
                navigator->push(notePath(id));
        });
        dialog->m_closed = true;
        if (dialog->m_close)
            dialog->m_close(created);
    }
    // The close callback may have deleted the dialog, so the pointer is tested again. After a
    // failure the dialog is still open with its text, and this releases the button for another
    // try.
    if (dialog && dialog->isShown())
        dialog->setSubmitting(false);
}

void AddNoteDialog::submit() {
    if (!canSubmit())
        return;
    // The coroutine runs up to its first suspension within this call, so the submitting flag is
    // already set when a second press arrives.
    detach(runAddNoteSubmit(QPointer<AddNoteDialog>(this)), kAddNoteTag);
}

QSize AddNoteDialog::sizeHint() const {
    // The width is fixed, while the height follows the layout as the title and body grow.
    return {maxWidth, layout()->sizeHint().height()};
}

void AddNoteDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show moves the focus; a later one leaves it where the user put it.
    if (m_focused)
        return;
    m_focused = true;
    // After the first frame the title takes the keyboard focus.
    QPointer<AddNoteTitleField> title = m_title;
    QTimer::singleShot(0, this, [title] {
        if (title)
            title->setFocus(Qt::OtherFocusReason);
    });
}

QCoro::Task<std::optional<Note>> showAddNoteDialog(ProviderContainer& container, QWidget* context,
                                                   RouteNavigator* navigator) {
    OverlayHost* host = context ? OverlayHost::of(context) : nullptr;
    // Without an overlay host there is nowhere to show the dialog, and the caller gets the same
    // answer as for a cancel.
    if (!host)
        co_return std::nullopt;
    // The close callback is built before the overlay exists, so it shares a slot that is filled in
    // once showDialog returns. The answer is shared likewise and stays empty if the overlay is
    // dismissed without a note.
    auto overlay = std::make_shared<QPointer<Overlay>>();
    auto answer = std::make_shared<std::optional<Note>>();
    auto* dialog = new AddNoteDialog(container, navigator, [overlay, answer](std::optional<Note> note) {
        *answer = std::move(note);
        if (*overlay && (*overlay)->isOpen())
            (*overlay)->close();
    });
    QPointer<AddNoteDialog> guard = dialog;
    QPointer<Overlay> shown = host->showDialog(dialog);
    *overlay = shown;
    if (!shown)
        co_return std::nullopt;
    // Covers the closings that do not come from the dialog's own buttons, so that a create still
    // running learns that its dialog is gone.
    QObject::connect(shown, &Overlay::finished, dialog, [guard] {
        if (guard)
            guard->markClosed();
    });
    // An overlay that has already closed will not emit the signal again, and waiting for it would
    // hang.
    if (shown->isOpen())
        co_await qCoro(shown.data(), &Overlay::finished);
    co_return *answer;
}

// ---- AddNoteButton ---------------------------------------------------------------------------------------

AddNoteButton::AddNoteButton(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : PressableControl({}, parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_hover(new AnimationController(this, std::chrono::milliseconds(150))) {
    setObjectName(QStringLiteral("addNoteButton"));
    setAccessibleName(QStringLiteral("Add note"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setOnPressed([this] { onTap(); });
    // Each step of the hover animation repaints the row, since paintEvent reads its colors from
    // the current value.
    connect(m_hover, &AnimationController::valueChanged, this, [this] { update(); });
}

double AddNoteButton::hoverProgress() const {
    return m_hover->value();
}

void AddNoteButton::animateHover(bool hovered) {
    // With reduced motion the row jumps straight to its end state.
    if (reduceMotionOf(this))
        m_hover->setValue(hovered ? 1 : 0);
    else
        m_hover->animateTo(hovered ? 1 : 0);
    update();
}

void AddNoteButton::enterEvent(QEnterEvent* event) {
    PressableControl::enterEvent(event);
    animateHover(true);
}

void AddNoteButton::leaveEvent(QEvent* event) {
    PressableControl::leaveEvent(event);
    animateHover(false);
}

// The button is held weakly because it can disappear while the dialog is open.
QCoro::Task<> runAddNoteButtonTap(QPointer<AddNoteButton> button, ProviderContainer* container,
                                  RouteNavigator* navigator) {
    auto asking = showAddNoteDialog(*container, button, navigator);
    const std::optional<Note> note = co_await asking;
    // A cancelled dialog gives no note and leaves the route alone; so does a button that has gone
    // in the meantime.
    if (note && button && navigator)
        navigator->push(notePath(note->id()));
}

void AddNoteButton::onTap() {
    detach(runAddNoteButtonTap(QPointer<AddNoteButton>(this), &m_container, m_navigator), kAddNoteTag);
}

QSize AddNoteButton::sizeHint() const {
    // The width is only a preference, as the size policy lets the row stretch; the height is
    // fixed.
    return {240, kAddNoteRowHeight};
}

void AddNoteButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const double t = m_hover->value();
    // At 0 the outline, plus and label have the secondary text color and the circle has no fill;
    // halfway they are an even blend over a fill of 0.05 opacity; at 1 they take the accent color
    // over a fill of 0.1.
    const QColor ink = blendColors(colors.textSecondary, accentColor, t);
    const bool rtl = isRightToLeft();
    const double inset = 20;
    const double cy = height() / 2.0;
    const double d = circleSize;
    const QRectF circle(rtl ? width() - inset - d : inset, cy - d / 2, d, d);
    p.setPen(QPen(ink, 1.2));
    p.setBrush(withOpacity(accentColor, 0.1 * t));
    // Moving in by half the pen's width keeps the whole stroke inside the circle's box.
    p.drawEllipse(circle.adjusted(0.6, 0.6, -0.6, -0.6));
    // The thin plus.
    const QPointF c = circle.center();
    p.setPen(QPen(ink, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(c.x() - 5, c.y()), QPointF(c.x() + 5, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - 5), QPointF(c.x(), c.y() + 5));
    p.setFont(TextStyle::make(14, 500).font());
    p.setPen(ink);
    // The label starts 12 pixels from the circle and stops at the 20 pixel inset on the far side,
    // mirrored in a right-to-left layout.
    const QRectF text = rtl ? QRectF(inset, 0, circle.left() - 12 - inset, height())
                            : QRectF(circle.right() + 12, 0, width() - circle.right() - 12 - inset, height());
    p.drawText(text, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), QStringLiteral("Add note"));
    if (keyboardFocus())
        paintFocusRing(p, QRectF(rect()).adjusted(8, 4, -8, -4), 8);
}

} // namespace korvella
