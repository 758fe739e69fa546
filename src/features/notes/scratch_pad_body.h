#pragma once

#include "core/async/timer.h"
#include "core/state/subscription.h"
#include "core/time/date_time.h"
#include "features/notes/scratch_pad_save_as_note.h"
#include "shared/utils/quit_saves.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace korvella {

class AutosaveIndicator;
class EditorAutosaver;
class IconButton;
class IconView;
class ProviderContainer;
class ScratchPadNotifier;
class ScratchPadSaveButton;
class UnifiedEditor;
class UnifiedEditorController;

// What a host puts around the scratch pad panel: the overlay in the main window or the pop-out window.
struct ScratchPadBodyHost {
    // Closes the host; run after the pending save went out.
    std::function<void()> close;
    // The host can pop the pad out into a window of its own; none: no such button.
    std::function<void()> popOut;
    // The left of the header (the host's title and drag handle); the panel takes it as a child.
    QWidget* title = nullptr;
    QList<QWidget*> extraActions;
    QString hint;
};

// The scratch pad panel: a header with "Save as Note" (and the host's actions), the block editor saving into the
// window's scratch pad notifier, and a footer with the hint and the autosave state or a short message. It loads the
// note once it is on screen, takes another window's text when its window gains the focus while nothing is unsaved,
// asks when the other window's text conflicts with unsaved text here, and saves what is pending when it goes.
class ScratchPadBody : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds debounce{1500};
    static constexpr std::chrono::milliseconds successMessageTime{3000};
    static constexpr std::chrono::milliseconds failureMessageTime{2000};
    static constexpr const char* overlayHint = "Press Esc to close  •  Drag header to move";
    static constexpr const char* windowHint = "Always on top  •  Drag header to move";
    static constexpr const char* placeholder = "Jot something down…";
    static constexpr const char* conflictTitle = "Scratch pad conflict";
    static constexpr const char* conflictQuestion = "The scratch pad changed in another window.";

    ScratchPadBody(ProviderContainer& container, ScratchPadBodyHost host, QWidget* parent = nullptr);
    ~ScratchPadBody() override;

    // "Save as Note" as its button does.
    void saveAsNote();
    // "Close" and Escape: the pending save first, then the host's close.
    void requestClose();
    // The window this panel is in gained the focus.
    void windowGainedFocus();

    // What the panel shows and holds, for tests and the gallery.
    UnifiedEditorController* controller() const { return m_controller.get(); }
    UnifiedEditor* editor() const;
    EditorAutosaver* autosaver() const { return m_autosaver.get(); }
    // The autosaver itself, for a host that saves before it hands the pad to another window.
    std::shared_ptr<EditorAutosaver> autosaverHandle() const { return m_autosaver; }
    bool editorReady() const { return m_editorReady; }
    bool savingAsNote() const { return m_savingAsNote; }
    const std::optional<QString>& statusMessage() const { return m_statusMessage; }
    bool statusIsError() const { return m_statusIsError; }
    bool autosaveRunning() const { return m_autosaveRunning; }
    std::optional<DateTime> lastSavedAt() const { return m_lastSavedAt; }
    // The text shown in place of the editor ("Jot something down…", "Could not load scratch pad"); empty while the
    // editor shows.
    QString bodyText() const;
    QWidget* saveAsNoteButton() const;
    QWidget* popOutButton() const;
    QWidget* closeButton() const;
    QString footerText() const;
    // Whether the conflict question is open.
    bool askingAboutConflict() const { return m_askingConflict; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildHeader();
    void buildFooter();
    void applyTheme();
    void watchWindow();
    void showState();
    void updateHeader();
    void updateFooter();
    // `restoreDraft` false: a draft left of this window's text is not offered (the user gave it up).
    void openEditor(const QString& content, const std::optional<QString>& delta, bool focus, bool restoreDraft = true);
    void dropEditor();
    void editorChanged();
    void placeFocusSoon();
    void placeFocus();
    // The editor takes the keyboard focus again, its caret where it was.
    void returnFocusToEditor();
    void onAutosaveStatus(int status);
    void showStatus(QString message, bool isError, std::chrono::milliseconds clearAfter);
    void conflictChanged();
    void askAboutConflict();
    void keepMineAnswered();
    void takeTheirsAnswered();

    static QCoro::Task<> runLoad(QPointer<ScratchPadBody> self);
    static QCoro::Task<> runClose(QPointer<ScratchPadBody> self);
    static QCoro::Task<> runWindowFocus(QPointer<ScratchPadBody> self, bool opening);
    // Opening over a held note: the server's newer text first, then any draft left against it.
    static QCoro::Task<> runOpeningRefresh(QPointer<ScratchPadBody> self);
    static QCoro::Task<> runKeepMine(QPointer<ScratchPadBody> self);
    static QCoro::Task<> runSaveAsNote(QPointer<ScratchPadBody> self, SaveNoteResult answer,
                                       ScratchPadTitleSplit split);
    static QCoro::Task<> runDraftRestore(QPointer<ScratchPadBody> self,
                                         std::shared_ptr<UnifiedEditorController> controller, Note note);

    ProviderContainer& m_container;
    ScratchPadBodyHost m_host;
    std::shared_ptr<ScratchPadNotifier> m_notifier;
    TimerFactory& m_timers;

    std::shared_ptr<UnifiedEditorController> m_controller;
    std::shared_ptr<EditorAutosaver> m_autosaver;
    // The autosaver's flush in the window's close and quit, while it is there.
    QuitSaves::Registration m_quitSave;
    QPointer<UnifiedEditor> m_editor;
    std::optional<QString> m_draftNoteId;
    bool m_editorReady = false;
    bool m_savingAsNote = false;
    bool m_autosaveRunning = false;
    std::optional<DateTime> m_lastSavedAt;
    std::optional<QString> m_statusMessage;
    bool m_statusIsError = false;
    std::unique_ptr<Timer> m_statusTimer;
    // Set while the panel changes the document itself (the focus placement): not the user's typing.
    bool m_changingDocument = false;
    bool m_userEdited = false;
    // Set while the caret's fresh line is being added, and after it while that line is all there is to save: a window
    // focus may still replace the editor then.
    bool m_placingCaret = false;
    bool m_onlyFreshLinePending = false;
    bool m_askingConflict = false;
    bool m_tearingDown = false;
    QPointer<QWidget> m_watchedWindow;

    ScratchPadSaveButton* m_saveButton = nullptr;
    IconButton* m_popOutButton = nullptr;
    IconButton* m_closeButton = nullptr;
    QWidget* m_divider = nullptr;
    QWidget* m_bodyArea = nullptr;
    QLabel* m_placeholder = nullptr;
    QWidget* m_errorView = nullptr;
    IconView* m_footerIcon = nullptr;
    QLabel* m_footerText = nullptr;
    AutosaveIndicator* m_indicator = nullptr;

    Subscription m_stateWatch;
    Subscription m_conflictWatch;
    Subscription m_focusRequests;
};

} // namespace korvella
