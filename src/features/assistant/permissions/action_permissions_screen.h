#pragma once

#include "core/state/subscription.h"
#include "data/models/action_permission.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace korvella {

class ProviderContainer;
class RouteNavigator;

// The compact drop-down of one action's level; its icon and text turn the strong accent colour for the two
// "always" levels.
class PermissionLevelPicker : public QWidget {
    Q_OBJECT
public:
    PermissionLevelPicker(ActionPermissionLevel level, std::function<void(ActionPermissionLevel)> onPicked,
                          QWidget* parent = nullptr);
    ActionPermissionLevel level() const { return m_level; }
    void setLevel(ActionPermissionLevel level);
    // A choice from the open list (tests call it directly): the same level does nothing.
    void pick(ActionPermissionLevel level);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void openList();

    ActionPermissionLevel m_level;
    std::function<void(ActionPermissionLevel)> m_onPicked;
    bool m_hovered = false;
};

// "/settings/action-permissions": how the assistant handles each changing action, following
// `actionPermissionsProvider` (the loading indicator, "Could not load permissions.", or the grouped rows).
class ActionPermissionsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxContentWidth = 720;
    ActionPermissionsScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);
    ~ActionPermissionsScreen() override;

    // The picker of an action's row (null while the list is not shown).
    PermissionLevelPicker* pickerFor(const QString& action) const;
    bool showsLoading() const;
    bool showsError() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showState();
    QWidget* buildList();

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    QWidget* m_body = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_error = nullptr;
    QWidget* m_list = nullptr;
    QList<std::pair<QString, PermissionLevelPicker*>> m_pickers;
    Subscription m_permissions; // last: ends before the children go
};

} // namespace korvella
