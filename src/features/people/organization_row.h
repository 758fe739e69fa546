#pragma once

#include "core/state/subscription.h"
#include "data/models/organization.h"
#include "features/people/people_row_entrances.h"
#include "shared/components/menus/context_menu.h"

#include <QColor>
#include <QList>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace korvella {

class AnimationController;
class AnimationTimer;
class IconButton;
class KeyboardRow;
class OrganizationRowAvatar;
class OrganizationRowBody;
class ProviderContainer;
class RouteNavigator;

// What a list tells a row besides its organization.
struct OrganizationRowOptions {
    bool animateEntrance = true;
    std::chrono::milliseconds entranceDelay{0};
    // Remembers played entrances across recycled rows; none: the row remembers only its last organization.
    std::shared_ptr<OrganizationRowEntrances> entrances;
    // Replaces the long press's options sheet (the hierarchy lifts the row instead); given the press's place.
    std::function<void(QPoint globalPos)> onLongPress;
};

// The flat list's entrance delay of the row at `index`: 50 ms an index, the index clamped to 0 … 10.
std::chrono::milliseconds organizationRowEntranceDelay(int index);
// "Organization: <name>".
QString organizationRowAccessibleName(const QString& name);
// The options sheet: "Edit", "Archive" and a red "Delete", answering "edit", "archive" and "delete".
QList<ContextMenuEntry> organizationRowSheetEntries();
// "/organizations/<id>".
QString organizationPagePath(const QString& organizationId);

// One organization in the organizations list, flat or in the hierarchy: its avatar, the name and the website line,
// the people pill and "More options" while hovered. A tap, Enter or Space opens the organization; a long press or
// "More options" opens the sheet (Edit, Archive, Delete); Delete asks and then deletes with an Undo. It keeps no
// state of its item beyond what it shows, so a list recycles it.
class OrganizationRow : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kLongPress{500};
    static constexpr std::chrono::milliseconds kHoverFade{150};
    static constexpr std::chrono::milliseconds kEntrance{300};
    static constexpr int kMarginX = 8;
    static constexpr int kMarginY = 2;
    static constexpr int kPadding = 12;
    static constexpr int kAvatar = 40;

    OrganizationRow(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);
    ~OrganizationRow() override;

    void setOrganization(const Organization& organization, OrganizationRowOptions options = {});
    const Organization& organization() const { return m_organization; }
    bool isBound() const { return m_bound; }

    // A tap: "/organizations/<id>" pushed.
    void open();
    // The long press: the options, unless the list replaced it.
    void longPress(QPoint globalPos);
    // The options sheet; its choice goes to perform().
    void showMenu();
    // "edit", "archive" or "delete".
    void perform(const QString& choice);
    // Asks "Delete organization" first, then takes it out with "Deleted <name>" and its Undo.
    void confirmDelete();

    // What the row shows, for views and tests.
    // The website line: the domain when the organization has one (an empty text still takes its line).
    std::optional<QString> websiteLine() const { return m_organization.domain(); }
    int peopleCount() const { return m_peopleCount; }
    bool showsPeoplePill() const { return m_peopleCount > 0; }
    bool hovered() const { return m_hovered; }
    // 0 while the pointer is outside the row, 1 once its fade in has run.
    double moreOptionsOpacity() const;
    double entranceProgress() const;
    // The fill of the row's box now: the text colour at 3 % while hovered, else none.
    QColor backgroundColor() const;
    IconButton* moreButton() const { return m_more; }
    KeyboardRow* keyboardRow() const { return m_keys; }
    OrganizationRowAvatar* avatar() const { return m_avatar; }
    // Where the actions' toasts are shown from: the list around the row (which outlives a recycled row), else
    // the row.
    QWidget* actionContext();

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class OrganizationRowBody;

    void setHovered(bool hovered);
    void applyHover();
    void applyFrame();
    void playEntrance();
    void heightChanged();

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    Organization m_organization;
    OrganizationRowOptions m_options;
    bool m_bound = false;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_longPressed = false;
    QPoint m_pressPos;
    QString m_lastEntranceId;
    int m_peopleCount = 0;
    int m_measuredHeight = -1;

    KeyboardRow* m_keys;
    OrganizationRowBody* m_body;
    OrganizationRowAvatar* m_avatar;
    IconButton* m_more;
    AnimationController* m_hover;
    AnimationController* m_entrance;
    AnimationTimer* m_entranceDelay;
    QTimer* m_longPressTimer;

    Subscription m_counts; // last: ends before the children go
};

} // namespace korvella
