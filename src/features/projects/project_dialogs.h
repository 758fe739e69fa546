#pragma once

#include "shared/components/search/pressable_control.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace korvella {

class ColorChoiceField;
class IconChoiceField;

// What the area and project dialogs collect; none of them talks to the server.
struct AreaDialogResult {
    QString name;
    std::optional<QString> color; // "#RRGGBB"; absent (create) or "" (edit) without a colour
    QString icon;                 // decimal text of an icon code
    friend bool operator==(const AreaDialogResult&, const AreaDialogResult&) = default;
};

struct ProjectDialogResult {
    QString name;
    std::optional<QString> color;
    QString icon;
    friend bool operator==(const ProjectDialogResult&, const ProjectDialogResult&) = default;
};

struct EditProjectResult {
    QString name;
    std::optional<QString> color; // "" clears; absent when archive is true
    bool archive = false;
    friend bool operator==(const EditProjectResult&, const EditProjectResult&) = default;
};

// A text button of the area and project dialogs: its label in the theme's text colour, the secondary text colour
// or the accent, a light fill of it while hovered, pressed or focused from the keyboard.
class EntityDialogButton : public PressableControl {
    Q_OBJECT
public:
    enum class Tone { text, secondary, accent };
    EntityDialogButton(QString label, Tone tone, std::function<void()> onPressed, QWidget* parent = nullptr);
    const QString& label() const { return m_label; }
    Tone tone() const { return m_tone; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    Tone m_tone;
};

// What one of the four dialogs shows and starts from.
struct NameColorIconForm {
    QString title;
    QString fieldLabel;
    QString fieldHint;
    QString confirmLabel;
    // A small line above the name field ("In Work"); empty: none.
    QString parentLine;
    QString name;
    std::optional<QColor> color;
    // The icon grid, and the glyph marked at the start (a glyph outside the table marks nothing).
    bool hasIcon = true;
    char32_t icon = 0;
    // Longest name the field takes; 0: no limit.
    int maxNameLength = 0;
    // "Archive" at the left of the buttons.
    bool hasArchive = false;
};

// The shared body of the area and project dialogs: title, name field, "Color" swatches, "Icon" grid and the
// buttons. It only reports: confirming with a name that is empty once trimmed does nothing.
class NameColorIconDialog : public QWidget {
    Q_OBJECT
public:
    struct Answer {
        QString name; // trimmed
        std::optional<QColor> color;
        // The glyph the user chose; none while the starting icon was left alone.
        std::optional<char32_t> chosenIcon;
        bool archive = false;
    };

    NameColorIconDialog(NameColorIconForm form, std::function<void(Answer)> onAnswer, std::function<void()> onCancel,
                        QWidget* parent = nullptr);

    const NameColorIconForm& form() const { return m_form; }
    QLineEdit* nameField() const { return m_name; }
    ColorChoiceField* colorField() const { return m_colors; }
    IconChoiceField* iconField() const { return m_icons; }
    EntityDialogButton* confirmButton() const { return m_confirm; }
    EntityDialogButton* cancelButton() const { return m_cancel; }
    EntityDialogButton* archiveButton() const { return m_archive; }
    std::optional<QColor> chosenColor() const { return m_color; }
    // The glyph marked now (the starting one until the user chose another).
    char32_t markedIcon() const { return m_chosenIcon.value_or(m_form.icon); }

    // As the buttons do.
    void confirm();
    void archive();
    void cancel();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void chooseColor(std::optional<QColor> color);
    void chooseIcon(char32_t glyph);

    NameColorIconForm m_form;
    std::function<void(Answer)> m_onAnswer;
    std::function<void()> m_onCancel;
    QLineEdit* m_name = nullptr;
    ColorChoiceField* m_colors = nullptr;
    IconChoiceField* m_icons = nullptr;
    EntityDialogButton* m_confirm = nullptr;
    EntityDialogButton* m_cancel = nullptr;
    EntityDialogButton* m_archive = nullptr;
    std::optional<QColor> m_color;
    std::optional<char32_t> m_chosenIcon;
};

// "Create area": an empty name, no colour and the default icon.
class CreateAreaDialog : public NameColorIconDialog {
    Q_OBJECT
public:
    CreateAreaDialog(std::function<void(std::optional<AreaDialogResult>)> done, QWidget* parent = nullptr);
};

// "Edit area": starts from the area's name, colour and icon. An icon left alone comes back as the stored text it
// was given, so a code the table does not know is never rewritten unasked.
class EditAreaDialog : public NameColorIconDialog {
    Q_OBJECT
public:
    EditAreaDialog(const QString& areaId, const QString& name, const QString& color, const QString& icon,
                   std::function<void(std::optional<AreaDialogResult>)> done, QWidget* parent = nullptr);
    const QString& areaId() const { return m_areaId; }

private:
    QString m_areaId;
};

// "Create Project" under an area, "Create Sub-project" under a project; starts on the default icon of the table.
class CreateProjectDialog : public NameColorIconDialog {
    Q_OBJECT
public:
    CreateProjectDialog(const QString& parentKind, const QString& parentName,
                        std::function<void(std::optional<ProjectDialogResult>)> done, QWidget* parent = nullptr);
};

// "Edit Project": name and colour, and "Archive", which answers at once with archive set.
class EditProjectDialog : public NameColorIconDialog {
    Q_OBJECT
public:
    EditProjectDialog(const QString& projectId, const QString& name, const QString& color,
                      std::function<void(std::optional<EditProjectResult>)> done, QWidget* parent = nullptr);
    const QString& projectId() const { return m_projectId; }

private:
    QString m_projectId;
};

// The stored text of a chosen glyph: the table's code for it, else the glyph's own code.
QString storedIconCode(char32_t glyph);

// Modal over `context`'s window; `done` gets the result, or nothing on Cancel or dismissal. Nothing runs once
// `context` is gone.
void showCreateAreaDialog(QWidget* context, std::function<void(std::optional<AreaDialogResult>)> done);
void showEditAreaDialog(QWidget* context, const QString& areaId, const QString& name, const QString& color,
                        const QString& icon, std::function<void(std::optional<AreaDialogResult>)> done);
// `parentKind` is "area" or "project".
void showCreateProjectDialog(QWidget* context, const QString& parentKind, const QString& parentName,
                             std::function<void(std::optional<ProjectDialogResult>)> done);
void showEditProjectDialog(QWidget* context, const QString& projectId, const QString& name, const QString& color,
                           std::function<void(std::optional<EditProjectResult>)> done);

} // namespace korvella
