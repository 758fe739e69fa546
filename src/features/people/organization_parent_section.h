#pragma once

#include "core/state/subscription.h"
#include "data/models/organization.h"
#include "shared/components/search/pressable_control.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace korvella {

class PeopleCountPill;
class ProviderContainer;

// The box under "PARENT": the parent's name (a link of its own) or "No parent organization", and the edit mark.
// A press on the name runs `onOpenParent`, anywhere else on the box (or Enter) `onPick`.
class OrganizationParentBox : public PressableControl {
    Q_OBJECT
public:
    OrganizationParentBox(std::function<void()> onPick, std::function<void()> onOpenParent, QWidget* parent = nullptr);

    void setParentName(std::optional<QString> name);
    const std::optional<QString>& parentName() const { return m_parentName; }
    QString text() const;
    // Where the parent's name is drawn (its link), in the box's coordinates; empty without a parent.
    QRectF nameRect() const;

    QSize sizeHint() const override { return {320, 44}; }
    QSize minimumSizeHint() const override { return {120, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void activateAt(QPoint globalPos) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::optional<QString> m_parentName;
    QPointF m_pointer{-1, -1};
    std::function<void()> m_onPick;
    std::function<void()> m_onOpenParent;
};

// One direct sub-organization: its initials in a small circle, its name and a chevron; a press opens it.
class SubOrganizationRow : public PressableControl {
    Q_OBJECT
public:
    SubOrganizationRow(Organization organization, std::function<void(const QString&)> onOpen,
                       QWidget* parent = nullptr);
    const Organization& organization() const { return m_organization; }
    QSize sizeHint() const override { return {320, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Organization m_organization;
    QString m_initials;
};

// The organization page's place in the hierarchy: "PARENT" with the active parent (an archived or missing one shows
// as none), and "SUB-ORGANIZATIONS" with their count and rows while the organization has active children. It
// follows the lists; choosing the parent and opening an organization are the page's.
class OrganizationParentSection : public QWidget {
    Q_OBJECT
public:
    OrganizationParentSection(ProviderContainer& container, std::function<void()> onPickParent,
                              std::function<void(const QString&)> onOpenOrganization, QWidget* parent = nullptr);

    void setOrganization(const Organization& organization);

    OrganizationParentBox* parentBox() const { return m_box; }
    // The sub-organizations shown, in their order.
    QList<SubOrganizationRow*> subOrganizationRows() const { return m_rows; }
    bool showsSubOrganizations() const;
    int subOrganizationCount() const;

private:
    void showParent();
    void showChildren(const QList<Organization>& children);

    ProviderContainer& m_container;
    std::function<void(const QString&)> m_onOpen;
    std::optional<Organization> m_organization;
    std::optional<QString> m_parentId;
    OrganizationParentBox* m_box = nullptr;
    QWidget* m_childrenBlock = nullptr;
    PeopleCountPill* m_childCount = nullptr;
    QVBoxLayout* m_childColumn = nullptr;
    QList<SubOrganizationRow*> m_rows;
    QString m_watchedId;
    Subscription m_active;
    Subscription m_children;
};

} // namespace korvella
