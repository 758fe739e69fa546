#pragma once

#include "core/state/subscription.h"
#include "data/models/note.h"
#include "features/editor/view/unified_editor.h"
#include "features/notes/note_detail_parts.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/route_pop_guards.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace korvella {

class FavoriteToggleButton;
class NoteDetailSession;
class ProviderContainer;
class RouteNavigator;
class Timer;
class UnifiedEditorController;

// The full page of one note ("/notes/<id>", with `mention` and `mentionName` to reveal a block): the title, the
// status line and the body in the block editor, saved 1500 ms after the last change; no save button. Back and the
// system back save first and stay while the save fails; a route change, a closing window or quitting cannot be
// refused, so the last save runs in the background and the draft covers one that does not finish. Another
// device's change stops the saving and asks which text to keep; a note deleted elsewhere shows "This note was
// deleted" and lets the user go.
class NoteDetailScreen : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, error, gone, note };
    // Back refused because the text could not be saved.
    static constexpr const char* refusedBackText = "Couldn't save your changes, so the note stays open";

    NoteDetailScreen(ProviderContainer& container, RouteNavigator* navigator, QString noteId,
                     std::optional<QString> mention = std::nullopt, std::optional<QString> mentionName = std::nullopt,
                     QWidget* parent = nullptr);
    ~NoteDetailScreen() override;

    const QString& noteId() const { return m_noteId; }
    State state() const { return m_state; }
    NoteDetailSession& session() const { return *m_session; }

    // The parts of the note page (null in the other states, and while the body reloads).
    NoteTitleField* titleField() const { return m_titleField; }
    NoteStatusLine* statusLine() const { return m_statusLine; }
    UnifiedEditor* editorView() const { return m_editorView; }
    IconButton* pinButton() const { return m_pin; }
    IconButton* moreButton() const { return m_more; }
    FavoriteToggleButton* favoriteSlot() const;
    IconButton* connectionsButton() const { return m_connectionsButton; }
    QWidget* connectionsPanelSlot() const { return m_connectionsPanel; }
    int wordCount() const { return m_wordCount; }
    // The text column's inset on each side.
    int textInset() const { return m_inset; }

    // Saves what is pending now; true when nothing is left unsaved.
    QCoro::Task<bool> flushPending();

    // The leaving steps of the back control and the system back.
    void goBack();
    // The app bar's and the sheet's actions.
    void showMenu();
    // A sheet key: "pin", "favorite", "graph", "version_history", "copy", "attachments", "move", "archive",
    // "delete".
    void runMenuChoice(const QString& key);
    void togglePin();
    void openGraph();
    void copyNoteText();
    void showAttachments();
    void archiveNote();
    void confirmAndDelete();
    // Reveals the block that mentions the route's `mention`.
    void scrollToMention();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void onLoaded();
    void showState(State state);
    void clearPage();
    QWidget* backBar();
    void buildNotePage();
    void buildBody();
    void dropEditorView();
    void bindNote(const Note& note);
    void wireSession();
    void afterFirstFrame();
    void onTitleChanged(const QString& text);
    void onBodyChanged();
    void updateWordCount();
    void updateStatus();
    void updatePin();
    bool isPinned() const;
    bool isWide() const;
    void applyWidth();
    UnifiedEditorSettings editorSettings();
    void leaveNow();
    bool allowsPop();
    void askAboutConflict();
    void showGone();
    void deleteConfirmed();
    void followTheme();

    static QCoro::Task<> goBackRun(QPointer<NoteDetailScreen> self);
    static QCoro::Task<> togglePinRun(QPointer<NoteDetailScreen> self);
    static QCoro::Task<> openGraphRun(QPointer<NoteDetailScreen> self);
    static QCoro::Task<> versionHistoryRun(QPointer<NoteDetailScreen> self);
    static QCoro::Task<> refetchAfterRestore(QPointer<NoteDetailScreen> self);
    static QCoro::Task<> moveRun(QPointer<NoteDetailScreen> self);
    static QCoro::Task<> archiveRun(QPointer<NoteDetailScreen> self);

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    QString m_noteId;
    std::optional<QString> m_mention;
    std::optional<QString> m_mentionName;
    std::shared_ptr<NoteDetailSession> m_session;
    std::vector<Subscription> m_watches;
    RoutePopGuards::Registration m_popGuard;
    std::unique_ptr<Timer> m_mentionTimer;
    std::unique_ptr<Timer> m_collapseTimer;

    // The theme the parts took their look from (the screen is built before it joins the window's tree).
    std::optional<Theme> m_lookTheme;
    State m_state = State::loading;
    bool m_leaving = false;
    bool m_allowPop = false;
    bool m_asking = false;
    bool m_reloading = false;
    bool m_wordCountDue = false;
    int m_wordCount = 0;
    int m_inset = 24;
    bool m_wide = true;
    // The pin of a note the loaded list does not hold, as this page last set it.
    std::optional<bool> m_unlistedPinned;

    QVBoxLayout* m_root;
    QPointer<QWidget> m_page;
    QPointer<QVBoxLayout> m_bodyColumn;
    QPointer<QWidget> m_bodySpinner;
    QPointer<IconButton> m_pin;
    QPointer<IconButton> m_more;
    QPointer<FavoriteToggleButton> m_favoriteSlot;
    QPointer<IconButton> m_connectionsButton;
    QPointer<QWidget> m_connectionsPanel;
    QPointer<UnifiedEditor> m_editorView;
    // The controller the editor view shows, kept until that view is gone.
    std::shared_ptr<UnifiedEditorController> m_shownEditor;
    QPointer<NoteTitleField> m_titleField;
    QPointer<NoteStatusLine> m_statusLine;
};

} // namespace korvella
