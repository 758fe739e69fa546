#pragma once

#include "features/notes/scratch_pad_save_as_note.h"
#include "shared/components/search/pressable_control.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QScrollArea;

namespace korvella {

class LoadingSpinner;
class Overlay;
class ProviderContainer;
class SaveLocationField;

// One row of the "Save to" list: the option's icon (the accent for the Inbox) and label, indented by its depth.
class SaveLocationRow : public PressableControl {
    Q_OBJECT
public:
    static constexpr int indentPerDepth = 16;
    static constexpr int rowHeight = 36;

    SaveLocationRow(SaveLocationOption option, bool selected, std::function<void()> onPressed,
                    QWidget* parent = nullptr);
    const SaveLocationOption& option() const { return m_option; }
    QSize sizeHint() const override { return {240, rowHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SaveLocationOption m_option;
    bool m_selected;
};

// "Save Note": the title (Enter saves) and the place of the new note. It only answers: Save with a title that is
// empty once trimmed does nothing and the dialog stays.
class SaveNoteDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 340;

    SaveNoteDialog(QString suggestedTitle, QString content, std::function<void(std::optional<SaveNoteResult>)> done,
                   QWidget* parent = nullptr);

    // The list behind the field: the Inbox, then `options`; the Inbox is selected and the ring gives way.
    void setOptions(QList<SaveLocationOption> options);
    bool optionsReady() const { return m_ready; }
    const QList<SaveLocationOption>& options() const { return m_options; }
    const SaveLocationOption& selection() const { return m_options.at(m_selected); }
    void select(int index);

    QLineEdit* titleField() const { return m_title; }
    QWidget* locationField() const;
    QWidget* saveButton() const { return m_save; }
    QWidget* cancelButton() const { return m_cancel; }
    LoadingSpinner* spinner() const { return m_spinner; }

    // As the buttons do.
    void save();
    void cancel();
    // Opens the list of places under the field (the field's press).
    void openLocations();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_content;
    std::function<void(std::optional<SaveNoteResult>)> m_done;
    QList<SaveLocationOption> m_options;
    int m_selected = 0;
    bool m_ready = false;
    QLineEdit* m_title = nullptr;
    SaveLocationField* m_location = nullptr;
    LoadingSpinner* m_spinner = nullptr;
    QWidget* m_save = nullptr;
    QWidget* m_cancel = nullptr;
    QPointer<Overlay> m_list;
};

// Opens "Save Note" over `context`'s window with the places of `container`; `done` gets the answer, or nothing on
// Cancel or dismissal, and only while `context` lives.
void showSaveNoteDialog(QWidget* context, ProviderContainer& container, QString suggestedTitle, QString content,
                        std::function<void(std::optional<SaveNoteResult>)> done);

} // namespace korvella
