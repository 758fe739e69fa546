#pragma once

#include "core/state/subscription.h"
#include "shared/utils/quit_saves.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace korvella {

class AutosaveIndicator;
class NotePanelOutsidePress;
class NotePanelSession;
class ProviderContainer;
class RouteNavigator;
class UnifiedEditor;
class UnifiedEditorController;

// Today's note as the detail panel shows it by default: a read-only preview of the note (or "Tap to start
// writing…"), and in place, after a tap, the editor with its autosave label. Editing ends on a click outside the
// editor or when the panel turns to a task or another note; what is pending is saved first.
// dailyNotePanelEditingProvider mirrors the mode.
class DailyNotePanel final : public QWidget {
    Q_OBJECT
public:
    enum class Mode { loading, error, none, preview, prompt, editing };
    static constexpr const char* placeholder = "What's on your mind today? (@ to mention, / for commands)";

    DailyNotePanel(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);
    ~DailyNotePanel() override;

    Mode mode() const { return m_mode; }
    // The text of the loading, error and empty states; empty otherwise.
    QString stateText() const;
    NotePanelSession& session() const { return *m_session; }
    UnifiedEditor* editorView() const { return m_editor; }
    UnifiedEditor* previewView() const { return m_preview; }
    UnifiedEditorController* previewDocument() const { return m_previewDocument.get(); }
    AutosaveIndicator* indicator() const { return m_indicator; }
    QWidget* prompt() const { return m_prompt; }

    void startEditing();
    void stopEditing();
    QCoro::Task<bool> flush();

private:
    void noteChanged();
    void refresh();
    void clearBody();
    void showState(Mode mode, const QString& text);
    void showPreview();
    void showPrompt();
    void showEditor();
    void dropEditorView();
    void applySessionState();
    void setEditingFlag(bool on);

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    std::shared_ptr<NotePanelSession> m_session;
    QVBoxLayout* m_layout;
    Mode m_mode = Mode::loading;
    bool m_shownAny = false;
    QWidget* m_body = nullptr;
    QString m_stateText;
    UnifiedEditor* m_editor = nullptr;
    UnifiedEditor* m_preview = nullptr;
    std::unique_ptr<UnifiedEditorController> m_previewDocument;
    std::optional<QString> m_previewKey;
    AutosaveIndicator* m_indicator = nullptr;
    QWidget* m_prompt = nullptr;
    NotePanelOutsidePress* m_outside = nullptr;
    QuitSaves::Registration m_quitSave;
    Subscription m_contentWatch;
    Subscription m_editingWatch;
    Subscription m_noteWatch;
};

} // namespace korvella
