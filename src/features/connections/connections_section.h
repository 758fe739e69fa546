#pragma once

#include "core/state/subscription.h"
#include "features/connections/connections_panel.h"
#include "features/connections/link_providers.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QScrollArea;

namespace korvella {

class AnimationController;
class ConnectionsExpander;
class ConnectionsSectionHeader;
class ProviderContainer;
class RouteNavigator;

// "<n> possible" for a count of one or more, else empty: what the collapsed header shows and what assistive
// technology reads as the header's value.
QString connectionsPossibleText(qint64 count);

// The collapsible "Connections" block at the foot of an item's detail: collapsed, one header telling how many
// possible connections the server has for the item; expanded, the item's ConnectionsPanel in a scroll area of at
// most 320 units. The panel exists only while expanded, so its lists load on the first expansion.
class ConnectionsSection : public QWidget {
    Q_OBJECT
public:
    // Where the possible-count is drawn: nowhere, as a badge after the title, or as a line under it (large text).
    enum class CountPlacement { none, badge, line };

    ConnectionsSection(ProviderContainer& container, RouteNavigator* navigator, EntityKey item,
                       QWidget* parent = nullptr);
    ~ConnectionsSection() override;

    const EntityKey& item() const { return m_item; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    void toggle();

    qint64 possibleCount() const { return m_count; }
    CountPlacement countPlacement() const;
    ConnectionsSectionHeader* header() const { return m_header; }
    // The panel while expanded, else nullptr.
    ConnectionsPanel* panel() const { return m_panel; }
    QScrollArea* scrollArea() const { return m_scroll; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showCount(qint64 count);
    void dropPanel();

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    EntityKey m_item;
    bool m_expanded = false;
    qint64 m_count = 0;
    ConnectionsSectionHeader* m_header;
    QWidget* m_body;
    QScrollArea* m_scroll;
    ConnectionsExpander* m_expander;
    QPointer<ConnectionsPanel> m_panel;
    Subscription m_countWatch;
};

// The section's header row: connections icon, "Connections" (at most two lines), the possible-count and a
// chevron that turns half a circle while expanded. One button for assistive technology.
class ConnectionsSectionHeader : public QWidget {
    Q_OBJECT
public:
    explicit ConnectionsSectionHeader(ConnectionsSection* section);

    // The possible-count's text as drawn now ("" when none is drawn).
    QString drawnCountText() const;
    double chevronTurn() const;
    void refresh(bool animate);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    double titleRoom(int width) const;

    ConnectionsSection* m_section;
    AnimationController* m_turn;
    bool m_hovered = false;
};

} // namespace korvella
