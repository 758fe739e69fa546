#pragma once

#include "core/state/subscription.h"
#include "data/models/organization.h"
#include "data/models/person.h"
#include "features/people/people_dialog_parts.h"
#include "shared/components/search/pressable_control.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace korvella {

class FocusNode;
class ProviderContainer;
class SearchField;
class TextController;

// A row of "Select Organization": a 32 by 32 box in the organization's colour at 20 % with its icon or initials
// (or, for "No organization", a muted box and italic text), the name and the domain, an accent check mark when
// it is the current one.
class OrganizationPickerRow : public PressableControl {
    Q_OBJECT
public:
    // No organization: the "No organization" row.
    OrganizationPickerRow(std::optional<Organization> organization, bool current, std::function<void()> onPressed,
                          QWidget* parent = nullptr);
    const std::optional<Organization>& organization() const { return m_organization; }
    bool current() const { return m_current; }
    QString title() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<Organization> m_organization;
    bool m_current;
};

// A row of "Add Existing Person": the initial in an accent circle, the name and the e-mail or organization.
class ExistingPersonPickerRow : public PressableControl {
    Q_OBJECT
public:
    ExistingPersonPickerRow(PersonWithOrg person, std::function<void()> onPressed, QWidget* parent = nullptr);
    const PersonWithOrg& person() const { return m_person; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PersonWithOrg m_person;
};

// What both pickers share: the card (at most 400 by 500), the header with its title and "Close", the filled
// search field with its clear control, a divider, then the rows scrolling inside the card or a centred message.
class PeoplePickerCard : public PeopleDialogCard {
    Q_OBJECT
public:
    static constexpr int maxWidth = 400;
    static constexpr int maxHeight = 500;

    SearchField* searchField() const { return m_search; }
    // The query as typed.
    QString query() const;
    // The centred text shown while no row passes; empty while rows show.
    QString message() const;
    QSize sizeHint() const override;

protected:
    PeoplePickerCard(QString title, QString hint, bool focusSearch, std::function<void()> onClose,
                     QWidget* parent = nullptr);
    // Where a picker puts what stays above the scrolling rows (the "No organization" row).
    QVBoxLayout* fixedRows() const { return m_fixed; }
    QVBoxLayout* rows() const { return m_rows; }
    // Shows the rows, or the message instead of them when `text` is not empty.
    void showMessage(const QString& text);
    // The search changed: the picker filters again.
    virtual void refilter() = 0;
    void fitHeight();

private:
    TextController* m_controller;
    FocusNode* m_focus;
    SearchField* m_search;
    QVBoxLayout* m_fixed;
    QScrollArea* m_scroll;
    QVBoxLayout* m_rows;
    PeopleDialogText* m_message;
    QWidget* m_header;
    QWidget* m_divider;
};

// "Select Organization": the active organizations in list order (archived ones never), found by name or domain
// with the trimmed query. A tap answers the organization's id, "No organization" answers "".
class OrganizationPicker : public PeoplePickerCard {
    Q_OBJECT
public:
    OrganizationPicker(ProviderContainer& container, std::optional<QString> currentOrganizationId,
                       std::function<void(QString)> onChosen, std::function<void()> onClose, QWidget* parent = nullptr);
    OrganizationPickerRow* noOrganizationRow() const { return m_none; }
    // The rows shown now, in order (not "No organization").
    QList<OrganizationPickerRow*> shownRows() const;

protected:
    void refilter() override;

private:
    void rebuild(const QList<Organization>& organizations);

    std::optional<QString> m_current;
    std::function<void(QString)> m_onChosen;
    OrganizationPickerRow* m_none;
    QList<Organization> m_organizations;
    QList<OrganizationPickerRow*> m_rowViews;
    Subscription m_active;
};

// "Add Existing Person": the active people in list order but the organization's own members, found by name or
// e-mail with the trimmed query. A tap answers the person.
class AddExistingPersonPicker : public PeoplePickerCard {
    Q_OBJECT
public:
    AddExistingPersonPicker(ProviderContainer& container, QString organizationId,
                            std::function<void(PersonWithOrg)> onChosen, std::function<void()> onClose,
                            QWidget* parent = nullptr);
    QList<ExistingPersonPickerRow*> shownRows() const;

    // Opens the picker over `context`'s window; `onResult` gets the chosen person, or none when it was closed or
    // dismissed, and runs only while `context` lives.
    static void open(QWidget* context, ProviderContainer& container, QString organizationId,
                     std::function<void(std::optional<PersonWithOrg>)> onResult);

protected:
    void refilter() override;

private:
    void rebuild(const QList<PersonWithOrg>& people);

    QString m_organizationId;
    std::function<void(PersonWithOrg)> m_onChosen;
    QList<PersonWithOrg> m_people;
    QList<ExistingPersonPickerRow*> m_rowViews;
    Subscription m_active;
};

// Opens "Select Organization" over `context`'s window; `onResult` gets the chosen id, "" for "No organization",
// or none when it was closed or dismissed, and runs only while `context` lives.
void showOrganizationPicker(QWidget* context, ProviderContainer& container,
                            std::optional<QString> currentOrganizationId,
                            std::function<void(std::optional<QString>)> onResult);

} // namespace korvella
