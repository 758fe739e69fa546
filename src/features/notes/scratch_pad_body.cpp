/*
 * Keeps one scratch note open for editing: it loads the note, saves it as it changes, settles
 * clashes with another window and can turn the text into a separate note. Text goes from the
 * UnifiedEditorController through the EditorAutosaver to the ScratchPadNotifier; what the notifier
 * holds comes back through scratchPadProvider, and openEditor builds a fresh editor from it. The
 * coroutines that wait on the panel's behalf carry a QPointer to it and test it again after a wait
 * before touching it. A few flags tell typing from changes made by code, and so decide whether a
 * draft or a newer server note may replace the text on screen.
 */
#include "features/notes/scratch_pad_body.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "core/storage/editor_draft_store.h"
#include "core/storage/storage_providers.h"
#include "features/editor/autosave_indicator.h"
#include "features/editor/engine/document_text.h"
#include "features/editor/engine/editor_autosaver.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "features/editor/view/unified_editor.h"
#include "features/notes/note_mutations.h"
#include "features/notes/save_note_dialog.h"
#include "features/notes/scratch_pad_notifier.h"
#include "features/notes/scratch_pad_providers.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/color_utils.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

namespace korvella {

namespace {

const QString kScratchPadBodyTag = QStringLiteral("ScratchPadBody:");

constexpr char32_t kScratchPadSaveGlyph = 0xE44A;   // note_add
constexpr char32_t kScratchPadPopOutGlyph = 0xE206; // open_in_new
constexpr char32_t kScratchPadCloseGlyph = 0xE16A;  // close
constexpr char32_t kScratchPadHintGlyph = 0xE312;   // keyboard
constexpr char32_t kScratchPadDoneGlyph = 0xE159;   // check_circle
constexpr char32_t kScratchPadErrorGlyph = 0xE238;  // error_outline

// A task that is done at once, for the draft and quit callbacks that must return a task even when
// there is nothing to write.
QCoro::Task<> scratchPadNothing() {
    co_return;
}

// The saver is taken by value so that the coroutine itself keeps it alive until the flush ends,
// even if the panel drops its own pointer meanwhile.
QCoro::Task<> scratchPadQuitFlush(std::shared_ptr<EditorAutosaver> saver) {
    auto flushing = saver->flush();
    co_await flushing;
}

// One autosave: the editor's document into the notifier, then the notifier's save; a refused save fails so the
// autosaver keeps the change pending.
QCoro::Task<> scratchPadAutosave(std::shared_ptr<ScratchPadNotifier> notifier,
                                 std::shared_ptr<UnifiedEditorController> controller) {
    // A disposed controller has no text to give. Returning normally, rather than throwing, means
    // the autosaver is not told of a failure it would have to retry.
    if (controller->isDisposed())
        co_return;
    const Json document = controller->toJson();
    // The notifier gets the same document twice, as plain text and as the full JSON string.
    // runKeepMine later compares that JSON string with the editor's to see whether they still
    // agree.
    notifier->updateLocal(documentToPlainText(document), controller->toJsonString());
    auto saving = notifier->save();
    const bool saved = co_await saving;
    if (!saved)
        throw std::runtime_error("scratch pad save failed");
}

// Whether the block has anything in it: text, children, or a block that is content by itself (a divider, a
// picture).
bool scratchPadBlockHasContent(const BlockNode& block) {
    // Children count even under an empty parent: a caret placed in such a block would not be on a
    // free line at the end.
    if (!block.children.empty())
        return true;
    // Without text, only a plain paragraph counts as empty, so a closing divider gives true and
    // placeFocus adds a line after it.
    if (!block.hasText())
        return block.type != QLatin1String(BlockType::paragraph);
    return block.delta->length() > 0;
}

} // namespace

// The header's "Save as Note": its icon and label, or a small ring in place of the icon while a save runs (it then
// does nothing).
class ScratchPadSaveButton : public PressableControl {
public:
    // The fixed width is 10 left margin + 16 icon + 6 gap + the label + 12 right margin, so
    // paintEvent starts the text at 10 + 16 + 6 = 32. The ring takes the icon's place at the left,
    // so the button keeps its size when a save starts or ends. A change to one of these numbers
    // has to be carried to the others.
    ScratchPadSaveButton(std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent)
        , m_spinner(new LoadingSpinner(14, 2, accentColor, this)) {
        setAccessibleName(QStringLiteral("Save as Note"));
        setToolTip(QStringLiteral("Save as Note"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        m_spinner->setGeometry(10, 9, 14, 14);
        m_spinner->hide();
        const int label = QFontMetrics(style().font()).horizontalAdvance(QStringLiteral("Save as Note"));
        setFixedSize(10 + 16 + 6 + label + 12, 32);
    }
    void setBusy(bool busy) {
        m_busy = busy;
        m_spinner->setVisible(busy);
        setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
        update();
    }
    bool busy() const { return m_busy; }

protected:
    // Refusing presses here is what makes the busy button inert; the widget stays enabled, and
    // setBusy changes only its look and cursor.
    bool takesPresses() const override { return !m_busy; }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        if (!m_busy && (hovered() || keyboardFocus() || pressed())) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(accentColor, pressed() ? 0.16 : 0.10));
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        if (!m_busy)
            IconPainter::paint(p, QRectF(10, 8, 16, 16), kScratchPadSaveGlyph, 16, accentColor);
        p.setFont(style().font());
        p.setPen(m_busy ? colors.textTertiary : colors.textPrimary);
        p.drawText(QRect(32, 0, width() - 32, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("Save as Note"));
    }

private:
    static TextStyle style() { return TextStyle::make(13, 600); }
    LoadingSpinner* m_spinner;
    bool m_busy = false;
};

// The build order matters. The column layout must exist before buildHeader and buildFooter, which
// add themselves to it, and the calls run from top to bottom of the panel. applyTheme comes after
// buildFooter because it ends in updateFooter, which uses the footer's icon, text and indicator.
// The note itself is not loaded here but on a later turn of the event loop.
ScratchPadBody::ScratchPadBody(ProviderContainer& container, ScratchPadBodyHost host, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_host(std::move(host))
    , m_notifier(std::static_pointer_cast<ScratchPadNotifier>(
          container.read(scratchPadProvider.notifier()).shared_from_this()))
    , m_timers(*container.read(noteTimersProvider)) {
    setObjectName(QStringLiteral("scratchPadBody"));
    setAccessibleName(QStringLiteral("Scratch Pad"));
    setFocusPolicy(Qt::ClickFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildHeader();
    m_divider = new QWidget(this);
    m_divider->setFixedHeight(1);
    m_divider->setObjectName(QStringLiteral("scratchPadDivider"));
    column->addWidget(m_divider);

    m_bodyArea = new QWidget(this);
    m_bodyArea->setObjectName(QStringLiteral("scratchPadBodyArea"));
    auto* bodyColumn = new QVBoxLayout(m_bodyArea);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    m_placeholder = new QLabel(QString::fromUtf8(placeholder), m_bodyArea);
    m_placeholder->setObjectName(QStringLiteral("scratchPadPlaceholder"));
    m_placeholder->setContentsMargins(20, 16, 20, 16);
    m_placeholder->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    bodyColumn->addWidget(m_placeholder, 1);
    m_errorView = new QWidget(m_bodyArea);
    m_errorView->setObjectName(QStringLiteral("scratchPadError"));
    auto* errorColumn = new QVBoxLayout(m_errorView);
    errorColumn->setContentsMargins(20, 20, 20, 20);
    errorColumn->setSpacing(8);
    errorColumn->addStretch(1);
    auto* errorIcon = new IconView(kScratchPadErrorGlyph, 32, m_errorView);
    errorIcon->setColor(warningRed);
    errorColumn->addWidget(errorIcon, 0, Qt::AlignHCenter);
    auto* errorText = new QLabel(QStringLiteral("Could not load scratch pad"), m_errorView);
    errorText->setObjectName(QStringLiteral("scratchPadErrorText"));
    errorText->setAlignment(Qt::AlignCenter);
    errorColumn->addWidget(errorText, 0, Qt::AlignHCenter);
    errorColumn->addStretch(1);
    bodyColumn->addWidget(m_errorView, 1);
    column->addWidget(m_bodyArea, 1);
    buildFooter();
    applyTheme();

    m_stateWatch = m_container.listen(scratchPadProvider, [this](const auto&) { showState(); });
    // Firing at once covers a conflict that arose before this panel was opened; without it the
    // question would wait for the next change or window activation.
    m_conflictWatch = m_container.listen(scratchPadConflictProvider, [this](const auto&) { conflictChanged(); },
                                         {.fireImmediately = true});
    m_focusRequests = m_container.listen(scratchPadFocusRequestProvider, [this](int) { placeFocusSoon(); });
    showState();
    updateHeader();
    updateFooter();
    // After the first frame, if still shown.
    QTimer::singleShot(0, this, [this] { detach(runLoad(QPointer<ScratchPadBody>(this)), kScratchPadBodyTag); });
}

ScratchPadBody::~ScratchPadBody() {
    // Raised first, because deleting the view and flushing the saver can still lead to callbacks;
    // those that test this flag then leave the half-destroyed panel alone.
    m_tearingDown = true;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    // The view goes before its controller may be disposed.
    delete m_editor;
    // The members are emptied and the last owners held locally, so from here on the lifetime of
    // saver and controller depends on the flush below and not on the panel.
    auto saver = std::exchange(m_autosaver, nullptr);
    auto controller = std::exchange(m_controller, nullptr);
    if (saver) {
        // The last save finishes after the panel has gone; the controller, and the quit's wait for it, stay
        // until then.
        auto quitSave = std::make_shared<QuitSaves::Registration>(std::move(m_quitSave));
        // The controller must stay undisposed until the flush is over: its snapshot callback
        // returns an empty string once disposed, and scratchPadAutosave then returns without
        // saving, so disposing early would lose the last typing. The lambda's shared pointers hold
        // both the controller and the quit registration until then.
        saver->flushThen([controller, quitSave] {
            quitSave->reset();
            if (controller)
                controller->dispose();
        });
    } else if (controller) {
        controller->dispose();
    }
}

// Fills the top row from what the host supplies. The host's title and extra actions are reparented
// to the header, so Qt deletes them with it; the title and the pop-out action may be absent.
void ScratchPadBody::buildHeader() {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("scratchPadHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 10, 10, 10);
    row->setSpacing(4);
    if (m_host.title) {
        m_host.title->setParent(header);
        row->addWidget(m_host.title, 1);
    } else {
        // With no title, the stretch takes its room and keeps the buttons at the right edge.
        row->addStretch(1);
    }
    m_saveButton = new ScratchPadSaveButton([this] { saveAsNote(); }, header);
    m_saveButton->setObjectName(QStringLiteral("scratchPadSaveAsNote"));
    row->addWidget(m_saveButton);
    if (m_host.popOut) {
        m_popOutButton = new IconButton(kScratchPadPopOutGlyph, 18, QSize(32, 32),
                                        QStringLiteral("Pop out into a separate window"), m_host.popOut, header);
        m_popOutButton->setToolTip(QStringLiteral("Pop out into a separate window"));
        row->addWidget(m_popOutButton);
    }
    for (QWidget* action : m_host.extraActions) {
        action->setParent(header);
        row->addWidget(action);
    }
    m_closeButton = new IconButton(
        kScratchPadCloseGlyph, 18, QSize(32, 32), QStringLiteral("Close"), [this] { requestClose(); }, header);
    m_closeButton->setToolTip(QStringLiteral("Close"));
    row->addWidget(m_closeButton);
    // The cast relies on the constructor having set a QVBoxLayout on this widget before the call.
    static_cast<QVBoxLayout*>(layout())->addWidget(header);
}

void ScratchPadBody::buildFooter() {
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("scratchPadFooter"));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(16, 8, 16, 10);
    row->setSpacing(6);
    m_footerIcon = new IconView(kScratchPadHintGlyph, 14, footer);
    row->addWidget(m_footerIcon);
    m_footerText = new QLabel(footer);
    m_footerText->setObjectName(QStringLiteral("scratchPadFooterText"));
    m_footerText->setTextFormat(Qt::PlainText);
    m_footerText->setMinimumWidth(0);
    // An ignored width keeps a long hint or message from widening the whole panel. The label takes
    // what room is left beside the icon and indicator, and updateFooter cuts status messages to
    // that width.
    m_footerText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_footerText, 1);
    m_indicator = new AutosaveIndicator(m_timers, *m_container.read(noteClockProvider), footer);
    row->addWidget(m_indicator);
    static_cast<QVBoxLayout*>(layout())->addWidget(footer);
}

void ScratchPadBody::applyTheme() {
    const AppColors& colors = AppColors::of(this);
    const auto paint = [](QWidget* widget, const QColor& color, const TextStyle& style) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::WindowText, color);
        widget->setPalette(palette);
        widget->setFont(style.font());
    };
    paint(m_placeholder, colors.textFaint, TextStyle::make(15, 400));
    if (auto* errorText = m_errorView->findChild<QLabel*>(QStringLiteral("scratchPadErrorText")))
        paint(errorText, colors.textSecondary, TextStyle::make(14, 500));
    // A plain QWidget fills itself with its palette's Window colour only when this is on; the
    // one-pixel line would otherwise not show.
    m_divider->setAutoFillBackground(true);
    QPalette divider = m_divider->palette();
    divider.setColor(QPalette::Window, colors.border);
    m_divider->setPalette(divider);
    // The footer's colours depend on the theme and on whether a status is showing, so they are
    // worked out again there rather than set here.
    updateFooter();
}

// Theme changes repaint the colours, while showing or reparenting may have put the panel into
// another top-level window, whose activation must then be watched. The event still goes on to
// QWidget in each case.
bool ScratchPadBody::event(QEvent* event) {
    if (event->type() == ThemeChangeEvent::type())
        applyTheme();
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)
        watchWindow();
    return QWidget::event(event);
}

void ScratchPadBody::watchWindow() {
    QWidget* top = window();
    if (top == m_watchedWindow)
        return;
    // The filter is taken off the old window first, so that a panel moved between windows does not
    // react when the one it left is activated.
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = top;
    if (top && top != this)
        top->installEventFilter(this);
}

// Only looks on: the activation is passed to the base class and not swallowed, so the window
// handles it as usual.
bool ScratchPadBody::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watchedWindow && event->type() == QEvent::WindowActivate && !m_tearingDown)
        windowGainedFocus();
    return QWidget::eventFilter(watched, event);
}

void ScratchPadBody::keyPressEvent(QKeyEvent* event) {
    // Only a bare Escape closes the pad; with a modifier the key goes on to the base class. It
    // arrives here when the focused child has not consumed it, and accepting it stops it from
    // travelling on to the panel's parents.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        requestClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

// isVisibleTo(this) asks whether the child would show if the panel did, so the answer holds for a
// hidden panel too. Once the editor has replaced both labels the result is an empty string.
QString ScratchPadBody::bodyText() const {
    if (m_errorView->isVisibleTo(this))
        return QStringLiteral("Could not load scratch pad");
    if (m_placeholder->isVisibleTo(this))
        return m_placeholder->text();
    return {};
}

UnifiedEditor* ScratchPadBody::editor() const {
    return m_editor;
}

QWidget* ScratchPadBody::saveAsNoteButton() const {
    return m_saveButton;
}

QWidget* ScratchPadBody::popOutButton() const {
    return m_popOutButton;
}

QWidget* ScratchPadBody::closeButton() const {
    return m_closeButton;
}

QString ScratchPadBody::footerText() const {
    return m_footerText->text();
}

void ScratchPadBody::showState() {
    const auto& state = m_container.read(scratchPadProvider);
    // An error counts only while there is no editor. A later refetch that fails therefore leaves
    // the open text on screen instead of covering it with the error view.
    const bool failed = state.hasError() && !m_controller;
    m_errorView->setVisible(failed);
    // At most one of the three views shows: the error, the placeholder while loading, or the
    // editor once openEditor has built it.
    m_placeholder->setVisible(!failed && !m_editor);
    if (m_editor)
        m_editor->setVisible(true);
}

void ScratchPadBody::updateHeader() {
    m_saveButton->setBusy(m_savingAsNote);
}

void ScratchPadBody::updateFooter() {
    const AppColors& colors = AppColors::of(this);
    QPalette palette = m_footerText->palette();
    // The optional message is the switch between the two looks. Without one, the footer shows the
    // host's hint and the autosave indicator; with one, the message takes the row and the
    // indicator is hidden.
    if (!m_statusMessage) {
        m_footerIcon->setCodePoint(kScratchPadHintGlyph);
        m_footerIcon->setColor(colors.textTertiary);
        m_footerText->setText(m_host.hint);
        m_footerText->setFont(TextStyle::make(12, 400).font());
        palette.setColor(QPalette::WindowText, colors.textTertiary);
        m_indicator->setVisible(true);
        m_indicator->setSaving(m_autosaveRunning);
        m_indicator->setLastSavedAt(m_lastSavedAt);
    } else {
        const QColor tone = m_statusIsError ? warningRed : accentColor;
        m_footerIcon->setCodePoint(m_statusIsError ? kScratchPadErrorGlyph : kScratchPadDoneGlyph);
        m_footerIcon->setColor(tone);
        // The font is set before it is measured, since the weight-500 text is not as wide as the
        // weight-400 hint and the ellipsis would fall in the wrong place.
        m_footerText->setFont(TextStyle::make(12, 500).font());
        // One line, cut with an ellipsis.
        const QFontMetrics metrics(m_footerText->font());
        const int room = std::max(0, m_footerText->width());
        // With no width yet there is nothing to cut to, so the whole message is set. The uncut
        // text also goes into the accessible name, so a screen reader gets the part the ellipsis
        // hides.
        m_footerText->setText(room > 0 ? metrics.elidedText(*m_statusMessage, Qt::ElideRight, room) : *m_statusMessage);
        m_footerText->setAccessibleName(*m_statusMessage);
        palette.setColor(QPalette::WindowText, tone);
        m_indicator->setVisible(false);
    }
    m_footerText->setPalette(palette);
}

// Shows a message in place of the hint until `clearAfter` has passed. The timer's callback resets
// the message and calls updateFooter, which then brings back the hint and the autosave indicator.
void ScratchPadBody::showStatus(QString message, bool isError, std::chrono::milliseconds clearAfter) {
    m_statusMessage = std::move(message);
    m_statusIsError = isError;
    // Each message keeps its own time: a later one is not cut short by an earlier one's timer.
    m_statusTimer = m_timers.createTimer([self = QPointer<ScratchPadBody>(this)] {
        if (!self || self->m_tearingDown)
            return;
        self->m_statusMessage.reset();
        self->m_statusIsError = false;
        self->updateFooter();
    });
    m_statusTimer->start(clearAfter);
    updateFooter();
}

// Opens the editor in one of two ways. A held note with text is shown at once and checked against
// the server afterwards by runOpeningRefresh; an empty or absent one is fetched first, with the
// placeholder or error view showing meanwhile.
QCoro::Task<> ScratchPadBody::runLoad(QPointer<ScratchPadBody> self) {
    if (!self)
        co_return;
    // A copy of the shared pointer, since the panel and its member may be gone by the time the
    // fetch returns.
    const std::shared_ptr<ScratchPadNotifier> notifier = self->m_notifier;
    if (notifier->hasNote() && !self->m_editorReady) {
        const QString content = notifier->content().value_or(QString());
        const QString delta = notifier->contentDelta().value_or(QString());
        if (!content.isEmpty() || !delta.isEmpty()) {
            // A leftover draft is weighed against the server's note, not the held one: the other window's draft
            // of what it has since saved is not unsaved work of this one.
            self->openEditor(content, delta.isEmpty() ? std::nullopt : std::optional<QString>(delta), true, false);
            detach(runOpeningRefresh(self), kScratchPadBodyTag);
            co_return;
        }
    }
    // A held empty pad may be older than the server's too (another window wrote while no panel was here): it is
    // asked again unless something here is still unsaved; without a note this is the first load.
    auto fetching = notifier->refetchIfClean();
    co_await fetching;
    if (!self)
        co_return;
    // m_editorReady is tested again after the wait: a window activation can have run
    // runWindowFocus meanwhile and opened the editor, and a second one would throw that editor
    // away.
    if (notifier->hasNote() && !self->m_editorReady)
        self->openEditor(notifier->content().value_or(QString()), notifier->contentDelta(), true);
    // Needed when the fetch brought no note: this is where a failed first load turns the
    // placeholder into the error view.
    self->showState();
}

QCoro::Task<> ScratchPadBody::runOpeningRefresh(QPointer<ScratchPadBody> self) {
    if (!self)
        co_return;
    // Remembered so that the code after the wait can tell whether runWindowFocus put a new editor
    // in place of the one this refresh was started for.
    const std::shared_ptr<UnifiedEditorController> controller = self->m_controller;
    // The held note may be older than the server's: another window may have written since this panel was last
    // open, and no panel was here to see this window gain the focus.
    if (!self->m_notifier->conflict()) {
        auto refreshing = runWindowFocus(self, true);
        co_await refreshing;
    }
    // An editor opened over the server's newer note restored its own draft.
    if (!self || self->m_tearingDown || !controller || self->m_controller != controller)
        co_return;
    // Read again after the refresh, because runDraftRestore weighs the draft against this note's
    // update time and the refresh may have brought a later one.
    const std::optional<Note> held = self->m_container.read(scratchPadProvider).valueOr(std::nullopt);
    if (!held)
        co_return;
    auto restoring = runDraftRestore(self, controller, *held);
    co_await restoring;
}

// Takes the editor apart without saving. The quit registration goes first, so that no quit waits
// on a saver about to be disposed; the view goes before the controller, because it was built on a
// reference to it. Callers that want the text kept must flush before this.
void ScratchPadBody::dropEditor() {
    m_quitSave.reset();
    if (m_autosaver)
        m_autosaver->dispose();
    m_autosaver.reset();
    delete m_editor;
    if (m_controller)
        m_controller->dispose();
    m_controller.reset();
}

// Builds a controller, an autosaver and a view for the given text and drops the previous three.
// `focus` puts the caret on a free last line on the next event-loop turn; `restoreDraft` also
// looks for unsaved text left from earlier, and has an effect only when a note is held.
void ScratchPadBody::openEditor(const QString& content, const std::optional<QString>& delta, bool focus,
                                bool restoreDraft) {
    if (m_tearingDown)
        return;
    // The previous editor goes without a final save: what replaces it is newer.
    dropEditor();
    const Clock& clock = *m_container.read(noteClockProvider);
    // An empty delta is passed as no delta at all, so the plain `content` is what the editor gets
    // in that case.
    m_controller = std::shared_ptr<UnifiedEditorController>(
        UnifiedEditorController::fromContent(content, delta && !delta->isEmpty() ? delta : std::nullopt, {}, clock));
    const std::optional<Note> held = m_container.read(scratchPadProvider).valueOr(std::nullopt);
    m_draftNoteId = held ? std::optional<QString>(held->id()) : std::nullopt;
    // Both flags describe the editor being replaced. Left standing, an old m_userEdited would make
    // runDraftRestore refuse the draft for the new one.
    m_userEdited = false;
    m_onlyFreshLinePending = false;

    // The autosaver's callbacks capture these copies and not `this`, because the flush started by
    // the destructor still calls them after the panel has gone.
    const std::shared_ptr<UnifiedEditorController> controller = m_controller;
    const std::shared_ptr<ScratchPadNotifier> notifier = m_notifier;
    const std::shared_ptr<EditorDraftStore> drafts = m_container.read(editorDraftStoreProvider);
    const std::optional<QString> draftId = m_draftNoteId;
    EditorAutosaverSettings settings;
    settings.debounce = debounce;
    // The callbacks can run after dropEditor has disposed the controller, so each of them that
    // reads it asks first. A disposed one gives an empty snapshot and counts as blank.
    settings.snapshot = [controller] { return controller->isDisposed() ? QString() : controller->toJsonString(); };
    settings.isBlank = [controller] { return controller->isDisposed() || controller->isEmpty(); };
    settings.save = [notifier, controller] { return scratchPadAutosave(notifier, controller); };
    settings.onStatus = [self = QPointer<ScratchPadBody>(this)](EditorSaveStatus status) {
        if (self && !self->m_tearingDown)
            self->onAutosaveStatus(static_cast<int>(status));
    };
    // The draft is stored under the note's id as it was when this editor opened. Without a draft
    // store or a held note nothing is written, and the task is done at once.
    settings.writeDraft = [drafts, draftId, controller]() -> QCoro::Task<> {
        if (!drafts || !draftId || controller->isDisposed())
            return scratchPadNothing();
        return drafts->save(QStringLiteral("note"), *draftId, controller->toJsonString());
    };
    settings.clearDraft = [drafts, draftId]() -> QCoro::Task<> {
        if (!drafts || !draftId)
            return scratchPadNothing();
        return drafts->clear(QStringLiteral("note"), *draftId);
    };
    m_autosaver = EditorAutosaver::create(std::move(settings), m_timers);
    if (const std::shared_ptr<QuitSaves> quitSaves = m_container.read(quitSavesProvider)) {
        // The registration holds the saver weakly, so being on the quit list does not keep it
        // alive. If it has gone by the time the program quits, there is nothing to wait for.
        std::weak_ptr<EditorAutosaver> weakSaver = m_autosaver;
        m_quitSave = quitSaves->add([weakSaver]() -> QCoro::Task<> {
            if (auto saver = weakSaver.lock())
                return scratchPadQuitFlush(saver);
            return scratchPadNothing();
        });
    }

    UnifiedEditorSettings editorSettings;
    editorSettings.mode = EditorMode::full;
    editorSettings.placeholder = QString::fromUtf8(placeholder);
    editorSettings.showToolbar = true;
    editorSettings.entityType = QStringLiteral("note");
    editorSettings.entityId = m_draftNoteId;
    editorSettings.padding = QMargins(20, 12, 20, 12);
    // A plain `this` is enough here: the panel deletes the view in its destructor, so the callback
    // does not outlive it.
    editorSettings.onChanged = [this] { editorChanged(); };
    m_editor = new UnifiedEditor(*m_controller, std::move(editorSettings), m_bodyArea);
    m_editor->setObjectName(QStringLiteral("scratchPadEditor"));
    // The editor goes in above the placeholder and the error view, which stay in the layout;
    // showState below hides them so that the editor gets the whole area.
    static_cast<QVBoxLayout*>(m_bodyArea->layout())->insertWidget(0, m_editor, 1);
    m_editorReady = true;
    showState();
    // Runs on its own while the editor is already usable. Typing before the draft arrives sets
    // m_userEdited, and the draft is then turned down.
    if (held && restoreDraft)
        detach(runDraftRestore(QPointer<ScratchPadBody>(this), m_controller, *held), kScratchPadBodyTag);
    if (focus)
        placeFocusSoon();
}

// Sorts a change by the flags raised around it. Typing raises neither, so it counts as a user edit
// and ends the fresh-line state. A restored draft or an emptied pad raises only
// m_changingDocument, and the line added by placeFocus raises both. In each case the autosaver is
// told, so changes made by code are saved as well.
void ScratchPadBody::editorChanged() {
    if (!m_changingDocument)
        m_userEdited = true;
    if (!m_placingCaret)
        m_onlyFreshLinePending = false;
    if (m_autosaver)
        m_autosaver->markDirty();
}

// Puts a leftover draft into the open editor, if the store finds one that applies and nothing here
// speaks against it. It takes the controller it is meant for, so that a draft read slowly cannot
// land in an editor opened since.
QCoro::Task<> ScratchPadBody::runDraftRestore(QPointer<ScratchPadBody> self,
                                              std::shared_ptr<UnifiedEditorController> controller, Note note) {
    if (!self)
        co_return;
    const std::shared_ptr<EditorDraftStore> drafts = self->m_container.read(editorDraftStoreProvider);
    if (!drafts)
        co_return;
    // The draft is welcome only while the panel lives, the same controller is in use and the user
    // has typed nothing; otherwise it would overwrite newer text.
    std::function<bool()> agrees = [self, controller] {
        return self && !self->m_tearingDown && self->m_controller == controller && !self->m_userEdited;
    };
    std::function<void(const Json&)> setContent = [self, controller](const Json& object) {
        // The flag stays up just for the call, so that the change notice it causes is not taken
        // for typing. The panel is tested on both sides because setting the content may itself run
        // other code.
        if (self)
            self->m_changingDocument = true;
        controller->setContent(object);
        if (self)
            self->m_changingDocument = false;
    };
    QCoro::Task<bool> restoring = drafts->restoreInto(note.id(), QStringLiteral("note"), agrees, note.updatedAt(),
                                                      std::nullopt, std::move(setContent));
    const bool restored = co_await std::move(restoring);
    if (!restored || !self || self->m_controller != controller || self->m_tearingDown)
        co_return;
    // The restored text is real unsaved work. With the fresh-line flag still up, runWindowFocus
    // would not count the pending save as busy and could replace the text with the server's.
    self->m_onlyFreshLinePending = false;
    if (self->m_autosaver)
        self->m_autosaver->markDirty();
    self->showStatus(QStringLiteral("Restored unsaved changes"), false, successMessageTime);
}

// Gives the keys back and leaves the caret where it was, unlike placeFocus, which moves it to a
// free last line.
void ScratchPadBody::returnFocusToEditor() {
    if (m_editor && m_controller && !m_controller->isDisposed() && isVisible())
        m_editor->focusEditor();
}

void ScratchPadBody::placeFocusSoon() {
    // Waits one turn of the event loop, so that an editor just inserted can be laid out and shown
    // first; placeFocus does nothing while the panel is hidden. With `this` as context, the call
    // is dropped if the panel is destroyed before then.
    QTimer::singleShot(0, this, [this] { placeFocus(); });
}

void ScratchPadBody::placeFocus() {
    if (!m_editor || !m_controller || m_controller->isDisposed() || !isVisible())
        return;
    m_editor->focusEditor();
    EditorState& state = m_controller->editorState();
    const std::vector<BlockNode>& blocks = state.document().blocks();
    if (blocks.empty())
        return;
    const int last = static_cast<int>(blocks.size()) - 1;
    // A last block with content gets an empty paragraph after it. With three blocks, last is 2,
    // the new paragraph goes in at 3 and the caret to offset 0 there. Opening the pad again does
    // not pile up lines, because an empty last paragraph is used as it is.
    if (scratchPadBlockHasContent(blocks.back())) {
        Transaction append;
        append.insertNodes({last + 1}, {BlockNode::textBlock(QString::fromLatin1(BlockType::paragraph))});
        append.selectionAfter = EditorSelection::caret({last + 1}, 0);
        append.kind = EditKind::Structure;
        // Must be read before the change is applied, since applying it marks the autosaver dirty.
        // If a save was already pending or running, real text may be waiting too, so the pending
        // save cannot be put down to the new line alone.
        const bool wasPending = m_autosaver && (m_autosaver->isPending() || m_autosaver->isRunning());
        m_changingDocument = true;
        m_placingCaret = true;
        state.apply(append);
        m_placingCaret = false;
        m_changingDocument = false;
        // Set after the flags are lowered. While it stands, runWindowFocus treats the pending save
        // as no obstacle to taking a newer note from the server; the first real edit clears it.
        m_onlyFreshLinePending = !wasPending;
        return;
    }
    const BlockNode& block = blocks.back();
    // Reached only when the last block is empty, so the caret goes to its start and the document
    // does not change.
    state.setSelection(EditorSelection::caret({last}, block.hasText() ? block.delta->length() : 0));
}

// Follows the autosaver for the footer. A finished save stamps the time and a new change clears
// it, so no old time shows beside unsaved text; other statuses leave the time as it is.
void ScratchPadBody::onAutosaveStatus(int value) {
    const auto status = static_cast<EditorSaveStatus>(value);
    m_autosaveRunning = status == EditorSaveStatus::saving;
    if (status == EditorSaveStatus::saved)
        m_lastSavedAt = m_container.read(noteClockProvider)->nowUtc();
    else if (status == EditorSaveStatus::dirty)
        m_lastSavedAt.reset();
    updateFooter();
}

void ScratchPadBody::requestClose() {
    detach(runClose(QPointer<ScratchPadBody>(this)), kScratchPadBodyTag);
}

// Saves what is pending before the host is asked to close. The panel can be destroyed during the
// flush, in which case there is nobody left to close.
QCoro::Task<> ScratchPadBody::runClose(QPointer<ScratchPadBody> self) {
    if (!self)
        co_return;
    if (const std::shared_ptr<EditorAutosaver> saver = self->m_autosaver) {
        auto flushing = saver->flush();
        co_await flushing;
        if (!self)
            co_return;
    }
    if (self->m_host.close)
        self->m_host.close();
}

void ScratchPadBody::windowGainedFocus() {
    if (m_tearingDown)
        return;
    // An unanswered conflict is put to the user again instead of asking the server. While the
    // question is already open, the call goes on to the refresh below and no second dialog
    // appears.
    if (m_notifier->conflict() && !m_askingConflict) {
        askAboutConflict();
        return;
    }
    detach(runWindowFocus(QPointer<ScratchPadBody>(this), false), kScratchPadBodyTag);
}

// Fetches the note again and swaps the editor if the server's text differs from the one shown.
// `opening` says that the panel has just been opened, which lets the caret go to a fresh line as
// long as nothing was typed.
QCoro::Task<> ScratchPadBody::runWindowFocus(QPointer<ScratchPadBody> self, bool opening) {
    // Unsaved typing here is newer than anything the server holds; the fresh line the caret went to is not.
    const auto busy = [&self] {
        // A running save always counts as busy. A pending one counts unless it holds only the line
        // placeFocus added: a pad merely opened and looked at can still take a newer note.
        return self->m_autosaver &&
               (self->m_autosaver->isRunning() || (self->m_autosaver->isPending() && !self->m_onlyFreshLinePending));
    };
    if (!self || busy())
        co_return;
    const std::shared_ptr<ScratchPadNotifier> notifier = self->m_notifier;
    auto refetching = notifier->refetchIfClean();
    co_await refetching;
    // Asked a second time because the user may have started typing during the fetch, and that text
    // must not be replaced by the answer.
    if (!self || self->m_tearingDown || busy())
        co_return;
    const std::optional<Note> held = self->m_container.read(scratchPadProvider).valueOr(std::nullopt);
    if (!held)
        co_return;
    // A first load that failed and now succeeded: the editor opens even on an empty pad.
    if (!self->m_editorReady) {
        self->openEditor(held->content().value_or(QString()), held->contentDelta(), true);
        co_return;
    }
    const QString shown = self->m_controller ? self->m_controller->toPlainText() : QString();
    // The caret goes to a fresh line as on opening when nothing was typed yet: the panel is still opening, or the
    // fresh line was all there was to save.
    const bool placeCaret = (opening && !self->m_userEdited) ||
                            (self->m_onlyFreshLinePending && self->m_autosaver && self->m_autosaver->isPending());
    // Equal plain text leaves the editor alone, with its caret and selection; only a difference is
    // worth rebuilding it for. placeCaret has to be worked out before this, because openEditor
    // resets the flags it reads.
    if (shown != scratchPadStoredPlainText(*held))
        self->openEditor(held->content().value_or(QString()), held->contentDelta(), placeCaret);
}

void ScratchPadBody::conflictChanged() {
    // The conflict provider also reports the end of a conflict, so its value is read here and only
    // a standing one leads to the question.
    if (m_container.read(scratchPadConflictProvider) && !m_askingConflict && !m_tearingDown)
        askAboutConflict();
}

void ScratchPadBody::askAboutConflict() {
    // Raised before the dialog opens, so that neither a further provider change nor the window's
    // activation can open a second one on top of it.
    m_askingConflict = true;
    const QList<DialogChoice> choices{
        DialogChoice{QStringLiteral("Take theirs"), QStringLiteral("theirs"), std::nullopt, false},
        DialogChoice{QStringLiteral("Keep mine"), QStringLiteral("mine"), std::nullopt, true},
    };
    // The dialog's title is one line, so the question opens its wrapped text.
    askChoice(this, QString::fromUtf8(conflictTitle),
              QString::fromUtf8(conflictQuestion) +
                  QStringLiteral(" Keep mine saves the text here over it; Take theirs shows the other window's text."),
              choices, [this](std::optional<QString> answer) {
                  // Lowered before the answer is acted on, so that a conflict met while carrying
                  // it out can bring the question up again.
                  m_askingConflict = false;
                  if (!answer)
                      return; // asked again when the window next gains the focus
                  if (*answer == QLatin1String("mine"))
                      keepMineAnswered();
                  else
                      takeTheirsAnswered();
              });
}

void ScratchPadBody::keepMineAnswered() {
    detach(runKeepMine(QPointer<ScratchPadBody>(this)), kScratchPadBodyTag);
}

QCoro::Task<> ScratchPadBody::runKeepMine(QPointer<ScratchPadBody> self) {
    if (!self)
        co_return;
    const std::shared_ptr<ScratchPadNotifier> notifier = self->m_notifier;
    auto keeping = notifier->resolveConflictKeepMine();
    // False means the text was not saved. The autosaver is then left as it was, with whatever it
    // still had pending.
    const bool saved = co_await keeping;
    if (!self || !saved || self->m_tearingDown)
        co_return;
    // The text the notifier sent is the editor's: the autosaver has nothing left to send.
    const std::shared_ptr<EditorAutosaver> saver = self->m_autosaver;
    const std::shared_ptr<UnifiedEditorController> controller = self->m_controller;
    // The snapshot may be moved forward only if the editor still holds exactly what was sent. A
    // letter typed during the wait makes the two strings differ; the autosaver then keeps that
    // change pending and sends it later.
    if (saver && controller && !saver->isRunning() && !notifier->isDirty() &&
        notifier->contentDelta() == controller->toJsonString()) {
        saver->setLastSavedSnapshot(controller->toJsonString(), controller->isEmpty());
        self->m_lastSavedAt = self->m_container.read(noteClockProvider)->nowUtc();
        self->updateFooter();
    }
}

void ScratchPadBody::takeTheirsAnswered() {
    // Comes first, since the note read on the next line has to be the one the notifier holds after
    // the conflict is settled.
    m_notifier->resolveConflictTakeTheirs();
    const std::optional<Note> held = m_container.read(scratchPadProvider).valueOr(std::nullopt);
    if (!held)
        return;
    // The text given up stays in no draft: it must not come back over the other window's.
    if (const std::shared_ptr<EditorDraftStore> drafts = m_container.read(editorDraftStoreProvider))
        detach(drafts->clear(QStringLiteral("note"), held->id()), kScratchPadBodyTag);
    // No draft is restored here: the clearing above runs on its own and may not have finished, so
    // a restore could still find the text just given up. Opening the editor also drops the old
    // autosaver, and its pending text with it.
    openEditor(held->content().value_or(QString()), held->contentDelta(), false, false);
}

void ScratchPadBody::saveAsNote() {
    if (m_savingAsNote || m_tearingDown)
        return;
    const QString text =
        m_controller && !m_controller->isDisposed() ? m_controller->toPlainText().trimmed() : QString();
    // The text is already trimmed, so a pad with only spaces or blank lines opens no dialog.
    if (text.isEmpty())
        return;
    const ScratchPadTitleSplit split = splitScratchPadText(text);
    // The split is made now and captured by value, so the answer is handled with the title and
    // body that were offered, not with a later reading of the pad.
    showSaveNoteDialog(this, m_container, split.title, split.body, [this, split](std::optional<SaveNoteResult> answer) {
        if (m_tearingDown)
            return;
        // The keys go back to the text, whatever the answer: typing goes on and Escape closes the pad.
        returnFocusToEditor();
        if (!answer)
            return;
        detach(runSaveAsNote(QPointer<ScratchPadBody>(this), *answer, split), kScratchPadBodyTag);
    });
}

QCoro::Task<> ScratchPadBody::runSaveAsNote(QPointer<ScratchPadBody> self, SaveNoteResult answer,
                                            ScratchPadTitleSplit split) {
    // Checked again because saveAsNote raises no flag while its dialog is open; the first answer
    // to get here wins.
    if (!self || self->m_savingAsNote)
        co_return;
    self->m_savingAsNote = true;
    self->updateHeader();
    const std::shared_ptr<ScratchPadNotifier> notifier = self->m_notifier;
    const auto mutations = std::static_pointer_cast<NoteMutations>(
        self->m_container.read(noteMutationsProvider.notifier()).shared_from_this());
    try {
        const std::shared_ptr<UnifiedEditorController> controller = self->m_controller;
        if (!controller || controller->isDisposed())
            throw std::runtime_error("the scratch pad has no editor");
        // The body leaves the title line out, and so does the document kept with it.
        const BlockDocument document = split.titleFromFirstLine
                                           ? scratchPadDocumentWithoutTitleLine(controller->document(), split.title)
                                           : controller->document();
        const CreateNoteRequest request = scratchPadCreateNoteRequest(answer, writeBlockDocument(document));
        auto creating = mutations->createNote(request);
        // The note is created before the pad is touched. If this throws, control goes to the
        // handler below and the text is still in the pad.
        const Note created = co_await creating;
        if (!self)
            co_return;
        // The note exists: only now is the pad emptied.
        if (self->m_controller == controller && !controller->isDisposed()) {
            // Emptying the pad is not typing, so the flag keeps m_userEdited as it was. The change
            // still marks the autosaver dirty, which the snapshot below settles.
            self->m_changingDocument = true;
            controller->setContent(blockDocumentToJson(blankDocument()));
            self->m_changingDocument = false;
        }
        // The notifier is emptied and saved directly, without waiting for the autosaver's
        // debounce, so the stored pad follows the new note at once.
        notifier->clearLocal();
        auto saving = notifier->save();
        const bool saved = co_await saving;
        if (!self)
            co_return;
        if (const std::shared_ptr<EditorAutosaver> saver = self->m_autosaver;
            saver && self->m_controller == controller) {
            // After a good save the empty document becomes the autosaver's last saved state, so it
            // does not send the same blank pad a second time.
            if (saved)
                saver->setLastSavedSnapshot(controller->toJsonString(), true);
            else
                saver->markDirty(); // the empty pad is still to be saved: kept pending, sent on close at the latest
        }
        self->m_savingAsNote = false;
        self->updateHeader();
        self->showStatus(scratchPadSavedMessage(answer.placeLabel, created.title()), false, successMessageTime);
        // The emptied pad takes the keys, for the next note.
        if (!self->isAncestorOf(QApplication::focusWidget()))
            self->placeFocus();
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception& error) {
        // Logged before the panel is tested, so a failure is recorded even when the panel has
        // closed and can show no message.
        logLine(QStringLiteral("ScratchPadBody: save failed: ") + errorText(error));
        if (!self)
            co_return;
        self->m_savingAsNote = false;
        self->updateHeader();
        self->showStatus(QStringLiteral("Failed to save note"), true, failureMessageTime);
        // Focus that is already inside the pad stays where it is. With no focused widget at all,
        // isAncestorOf gets null and returns false, so the editor takes the keys.
        if (!self->isAncestorOf(QApplication::focusWidget()))
            self->returnFocusToEditor();
    }
}

} // namespace korvella
