#pragma once

#include "data/models/organization.h"
#include "features/people/people_dialog_parts.h"
#include "features/people/people_editor_base.h"
#include "shared/components/search/pressable_control.h"

#include <QColor>
#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace korvella {

class ProviderContainer;

// One of the organization editor's two chips: an icon and, when given, a label; drawn in the chosen colour on
// that colour at 15 %, or in the secondary text colour without a fill while no colour is chosen.
class OrganizationEditorChip : public PressableControl {
    Q_OBJECT
public:
    OrganizationEditorChip(char32_t icon, QString label, std::function<void()> onPressed, QWidget* parent = nullptr);
    void setIcon(char32_t icon);
    void setLabel(QString label);
    void setColor(std::optional<QColor> color);
    char32_t icon() const { return m_icon; }
    const QString& label() const { return m_label; }
    const std::optional<QColor>& color() const { return m_color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t m_icon;
    QString m_label;
    std::optional<QColor> m_color;
};

// The organization editor: a name, an optional website, a colour and an icon (the organization icon at first);
// "Cancel" and "Add organization". The create closes the dialog with the organization (the optimistic one when it
// waits in the offline queue); a failure shows its error and keeps the input. Below 600 logical pixels of window
// the chips and the buttons take a row each.
class OrganizationEditorDialog : public PeopleEditorDialogBase {
    Q_OBJECT
public:
    static constexpr int maxWidth = 520;
    static constexpr int nameMaxLength = 255;
    static constexpr int websiteMaxLength = 253;

    OrganizationEditorDialog(ProviderContainer& container, std::function<void(std::optional<Organization>)> close,
                             QWidget* parent = nullptr);

    QLineEdit* websiteField() const { return m_website; }
    OrganizationEditorChip* colorChip() const { return m_colorChip; }
    OrganizationEditorChip* iconChip() const { return m_iconChip; }
    const std::optional<QColor>& chosenColor() const { return m_color; }
    char32_t chosenIcon() const { return m_icon; }
    // The chips' pickers; what they answer while the editor is shown becomes its colour or icon.
    void pickColor();
    void pickIcon();
    void chooseColor(std::optional<QColor> color);
    void chooseIcon(char32_t icon);

private:
    void closeEmpty() override;
    QCoro::Task<std::optional<PeopleEditorCreated>> startCreate() override;

    std::function<void(std::optional<Organization>)> m_close;
    std::optional<QColor> m_color;
    char32_t m_icon;
    PeopleEditorField* m_website;
    OrganizationEditorChip* m_colorChip;
    OrganizationEditorChip* m_iconChip;
};

// Opens the organization editor over `context`'s window on the modal barrier; `onResult` gets the created
// organization, or none when it was cancelled or dismissed, and runs only while `context` lives.
void showOrganizationEditorDialog(QWidget* context, ProviderContainer& container,
                                  std::function<void(std::optional<Organization>)> onResult);

} // namespace korvella
