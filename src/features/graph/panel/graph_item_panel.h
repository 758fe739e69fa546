#pragma once

#include "core/state/subscription.h"
#include "features/graph/graph_records.h"
#include "features/graph/panel/graph_item_connections.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace korvella {

class Overlay;
class ProviderContainer;
class RouteNavigator;

// The item panel's top: the kind tile, title and kind line, "Open item" and "Close (Esc)". With large text it
// stacks and "Open item" becomes a labelled button under the title.
class GraphItemPanelHeader : public QWidget {
    Q_OBJECT
public:
    GraphItemPanelHeader(GraphNode node, std::function<void()> onOpen, std::function<void()> onClose,
                         QWidget* parent = nullptr);

    void setNode(GraphNode node);
    const GraphNode& node() const { return m_node; }
    QString titleText() const;
    QString subtitleText() const;
    // Whether the large-text layout is in use.
    bool stacked() const { return m_stacked; }
    QWidget* openButton() const { return m_open; }
    QWidget* closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    GraphNode m_node;
    std::function<void()> m_onOpen;
    std::function<void()> m_onClose;
    bool m_stacked = false;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QWidget* m_tile = nullptr;
    QWidget* m_open = nullptr;
    QWidget* m_close = nullptr;
};

// The selected item's panel: header, the "View" control writing graphDensityProvider, the established
// connections grouped by kind and the possible matches with confirm and dismiss. Standalone: the screen gives
// the node, the graph shown and the callbacks. Its hidden suggestions live with the panel across node changes;
// show-all goes back to off for another node.
class GraphNodeDetailPanel : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        // A neighbour or a possible match chosen: the screen moves the selection there.
        std::function<void(const QString& nodeKey)> goToNode;
        std::function<void()> close;
    };

    GraphNodeDetailPanel(ProviderContainer& container, RouteNavigator* navigator, GraphNode node, GraphData graph,
                         Callbacks callbacks, QWidget* parent = nullptr);
    ~GraphNodeDetailPanel() override;

    void setNode(GraphNode node);
    void setGraph(GraphData graph);
    const GraphNode& node() const { return m_node; }
    QColor accentColor() const;

    // Pushes the node's route.
    void openItem();
    // Writes the density (a selection click first).
    void setDensity(GraphDensity density);
    void goToNode(const QString& nodeKey);

    GraphItemPanelHeader* header() const { return m_header; }
    const GraphItemConnections& connections() const { return m_connections; }
    const QSet<QString>& hiddenLinkIds() const { return m_hidden; }
    bool showsAllPossible() const { return m_showAll; }
    // The texts of the body now shown, top to bottom (tests and accessibility).
    QStringList bodyTexts() const;
    // The possible-match rows' link ids now listed.
    QStringList possibleRowIds() const;
    // Confirms or dismisses the listed possible match of that link id, as its row's buttons do; false when it is
    // not listed.
    bool confirmPossible(const QString& linkId);
    bool dismissPossible(const QString& linkId);
    void showAllPossible();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void judge(const QString& linkId, bool confirming);

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    GraphNode m_node;
    GraphData m_graph;
    Callbacks m_callbacks;
    GraphItemConnections m_connections;
    QSet<QString> m_hidden;
    bool m_showAll = false;
    GraphItemPanelHeader* m_header = nullptr;
    QScrollArea* m_scroll = nullptr;
    QPointer<QWidget> m_body;
    std::vector<Subscription> m_watches;
};

// The narrow window's bottom sheet holding the item panel: starts at half the height, dragged between 30 % and
// 85 %. `onClosed` hears the key of a connected item chosen in the panel, or none when the sheet was closed
// otherwise; it never runs once `context` is gone.
Overlay* showGraphItemPanelSheet(QWidget* context, ProviderContainer& container, RouteNavigator* navigator,
                                 GraphNode node, GraphData graph, std::function<void(std::optional<QString>)> onClosed);

} // namespace korvella
