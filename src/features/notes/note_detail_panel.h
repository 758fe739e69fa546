#pragma once

#include "core/state/subscription.h"
#include "shared/utils/quit_saves.h"

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace korvella {

class AutosaveIndicator;
class IconButton;
class IconView;
class NotePanelClampedText;
class NotePanelOutsidePress;
class NotePanelSession;
class ProviderContainer;
class RouteNavigator;
class UnifiedEditor;
class UnifiedEditorController;

// One note inside the detail panel, beside the list it was opened from: a read view (pin mark, title, the body or
// "Tap to start writing…"), and after a click an edit view (title field, pin button, the editor, the autosave
// label) that saves as the user types. Editing ends on a click outside the edit view or when the panel turns to
// something else; what is pending is saved first. The read view and every later edit start from what was saved
// last.
class NoteDetailPanel final : public QWidget {
    Q_OBJECT
public:
    enum class Mode { loading, error, read, edit };
    static constexpr const char* placeholder = "Start writing… (@ to mention, / for commands)";

    NoteDetailPanel(ProviderContainer& container, RouteNavigator* navigator, QString noteId, QWidget* parent = nullptr);
    ~NoteDetailPanel() override;

    const QString& noteId() const { return m_noteId; }
    Mode mode() const { return m_mode; }
    NotePanelSession& session() const { return *m_session; }
    // The read view's parts (null when not shown).
    QWidget* titleRow() const { return m_titleRow; }
    NotePanelClampedText* titleText() const { return m_titleText; }
    IconView* pinMark() const { return m_pinMark; }
    UnifiedEditor* readBody() const { return m_readBody; }
    UnifiedEditorController* readDocument() const { return m_readDocument.get(); }
    QWidget* prompt() const { return m_prompt; }
    // The edit view's parts (null when not shown).
    QLineEdit* titleField() const { return m_titleField; }
    IconButton* pinButton() const { return m_pinButton; }
    UnifiedEditor* editorView() const { return m_editor; }
    AutosaveIndicator* indicator() const { return m_indicator; }
    QString stateText() const { return m_stateText; }

    void startEditing();
    void stopEditing();
    QCoro::Task<bool> flush();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadedChanged();
    void refresh();
    void clearBody();
    void showState(Mode mode, const QString& text);
    void showRead();
    void showEdit();
    void applySessionState();
    void updatePin();

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    QString m_noteId;
    std::shared_ptr<NotePanelSession> m_session;
    QVBoxLayout* m_layout;
    Mode m_mode = Mode::loading;
    QWidget* m_body = nullptr;
    QString m_stateText;
    std::optional<QString> m_readKey;
    std::unique_ptr<UnifiedEditorController> m_readDocument;
    QWidget* m_titleRow = nullptr;
    NotePanelClampedText* m_titleText = nullptr;
    IconView* m_pinMark = nullptr;
    UnifiedEditor* m_readBody = nullptr;
    QWidget* m_prompt = nullptr;
    QLineEdit* m_titleField = nullptr;
    IconButton* m_pinButton = nullptr;
    UnifiedEditor* m_editor = nullptr;
    AutosaveIndicator* m_indicator = nullptr;
    NotePanelOutsidePress* m_outside = nullptr;
    bool m_startQueued = false;
    bool m_loadFailed = false;
    QuitSaves::Registration m_quitSave;
    Subscription m_contentWatch;
    Subscription m_listWatch;
    Subscription m_noteWatch;
};

} // namespace korvella
