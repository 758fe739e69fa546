#pragma once

#include "data/models/note.h"
#include "data/writes/create_attempt.h"
#include "shared/components/search/pressable_control.h"

#include <QCoroTask>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class AnimationController;
class DialogTextButton;
class ProviderContainer;
class QuickAddSubmitButton;
class RouteNavigator;

// The path that opens a note.
QString notePath(const QString& noteId);

// The dialog's title field: one wrapping paragraph of at most `maxLength` characters, growing with its text; Enter
// runs `onEnter` instead of starting a line.
class AddNoteTitleField : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int maxLength = 255;
    explicit AddNoteTitleField(std::function<void()> onEnter, QWidget* parent = nullptr);
    QString text() const { return toPlainText(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void capAndFit();
    std::function<void()> m_onEnter;
    bool m_capping = false;
};

// "Add note": a title and an optional text, "Cancel" and "Add note". Creates the note in the Inbox, confirms it
// with "Note created" and its "View", and closes with the note; a failure shows its error and keeps the text.
class AddNoteDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 520;

    // `close` ends the dialog with the created note, or none.
    AddNoteDialog(ProviderContainer& container, RouteNavigator* navigator,
                  std::function<void(std::optional<Note>)> close, QWidget* parent = nullptr);
    ~AddNoteDialog() override;

    AddNoteTitleField* titleField() const { return m_title; }
    QPlainTextEdit* bodyField() const { return m_body; }
    QuickAddSubmitButton* addButton() const { return m_add; }
    DialogTextButton* cancelButton() const { return m_cancel; }
    bool submitting() const { return m_submitting; }
    // Whether "Add note" takes a press now: a title that is not blank and no create running.
    bool canSubmit() const;
    // What "Add note" does.
    void submit();
    // "Cancel": closes with no note, also while a create runs (that create completes, unseen).
    void cancel();
    // Whether the dialog is still up: not closed by either button, the barrier or Escape.
    bool isShown() const { return !m_closed; }
    // The overlay closed it.
    void markClosed() { m_closed = true; }

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    friend QCoro::Task<> runAddNoteSubmit(QPointer<AddNoteDialog> dialog);
    void setSubmitting(bool submitting);
    void refreshButton();
    void fitBody();

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    std::function<void(std::optional<Note>)> m_close;
    AddNoteTitleField* m_title;
    QPlainTextEdit* m_body;
    DialogTextButton* m_cancel;
    QuickAddSubmitButton* m_add;
    // The create while the dialog is open: a press after a failed send sends the same record again.
    std::shared_ptr<CreateAttempt> m_createAttempt = std::make_shared<CreateAttempt>();
    bool m_submitting = false;
    bool m_focused = false;
    bool m_closed = false;
};

// Shows the dialog over `context`'s window on the modal barrier (black at 54 %) and completes with the created
// note, or none when it was cancelled or dismissed.
QCoro::Task<std::optional<Note>> showAddNoteDialog(ProviderContainer& container, QWidget* context,
                                                   RouteNavigator* navigator);

// The add-note row: a thin "+" in a 22 px circle and "Add note", muted until the pointer is over it, then in the
// accent with the circle filled at 10 % (150 ms). A click opens the dialog and then opens the created note.
class AddNoteButton : public PressableControl {
    Q_OBJECT
public:
    static constexpr int circleSize = 22;

    AddNoteButton(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);

    bool isHovered() const { return hovered(); }
    // 0 (muted) … 1 (accent).
    double hoverProgress() const;
    // What a click does: the dialog, then the note's page while this row is still there.
    void onTap();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void animateHover(bool hovered);

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    AnimationController* m_hover;
};

} // namespace korvella
