#pragma once

#include "data/models/organization.h"
#include "features/people/people_dialogs.h"
#include "shared/components/search/pressable_control.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

namespace korvella {

class PeopleDialogButton;

// An entry of "Choose parent organization": "No parent" with its icon, or a candidate with its initials in a
// small circle, its name and its website; a marked entry is tinted with a check mark at its end.
class ParentOrganizationEntry : public PressableControl {
    Q_OBJECT
public:
    // No organization: the "No parent" entry.
    ParentOrganizationEntry(std::optional<Organization> candidate, bool marked, std::function<void()> onPressed,
                            QWidget* parent = nullptr);
    const std::optional<Organization>& candidate() const { return m_candidate; }
    bool marked() const { return m_marked; }
    QString title() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<Organization> m_candidate;
    bool m_marked;
};

// "Choose parent organization": "No parent", a divider, then one entry per candidate (scrolling past the room
// there is), and "Cancel". The current parent is marked only when it is among the candidates (an archived or
// missing one marks nothing); "No parent" is marked only when there is no parent id.
class ChooseParentOrganizationDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int listWidth = 320;

    ChooseParentOrganizationDialog(const QList<Organization>& candidates, std::optional<QString> currentParentId,
                                   std::function<void(std::optional<ParentOrganizationChoice>)> done,
                                   QWidget* parent = nullptr);
    // "No parent" first.
    const QList<ParentOrganizationEntry*>& entries() const { return m_entries; }
    PeopleDialogButton* cancelButton() const { return m_cancel; }
    QSize sizeHint() const override;

private:
    void fitList();

    QList<ParentOrganizationEntry*> m_entries;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    PeopleDialogButton* m_cancel = nullptr;
};

// Opens the dialog over `context`'s window: the no-parent choice, a candidate's id, or none on Cancel or
// dismissal; `onResult` runs only while `context` lives.
void showParentOrganizationPicker(QWidget* context, QList<Organization> candidates,
                                  std::optional<QString> currentParentId,
                                  std::function<void(std::optional<ParentOrganizationChoice>)> onResult);

} // namespace korvella
