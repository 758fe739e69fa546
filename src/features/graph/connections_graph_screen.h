#pragma once

#include "core/state/watch.h"
#include "features/graph/graph_painter.h"
#include "features/graph/graph_view_state.h"
#include "features/graph/layout/layout_hit_index.h"
#include "shared/components/overlay/overlay.h"

#include <QPointer>
#include <QTransform>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;
class QStackedLayout;

namespace korvella {

class ProviderContainer;
class RouteNavigator;
class GraphCanvasView;
class GraphMinimap;
class GraphNodeDetailPanel;
class GraphToolbar;
class GraphLegend;

// The note under the legend: the nearby cut, else "Showing <edges> of <total> relationships" when truncated.
QString graphLegendNote(const GraphData& graph);
// The scene-to-view transform that centres a scene point in a view area at a zoom.
QTransform graphCentredTransform(QPointF scene, double zoom, const QRectF& area);
// The transform that fits every position (with a margin of 200, filling 0.9 of the view), zoom 0.1 to 5.
QTransform graphFitTransform(const LayoutFrame& frame, QSizeF view);
// The scene rectangle between the view's corners under the transform.
QRectF graphVisibleSceneRect(const QTransform& transform, QSizeF view);
// The transform `t` of the way from a to b, entry by entry.
QTransform interpolateGraphTransform(const QTransform& a, const QTransform& b, double t);
// A hash of the node count, each node's key and connection count, each edge's pair key and the edge count:
// only a change there restarts the layout.
quint64 graphLayoutSignature(const GraphData& graph);
// The established chain between two nodes (at most 7 nodes), as pair keys; empty when there is none.
QSet<QString> graphShortestPath(const GraphData& graph, const QString& from, const QString& to);

// A pressed node and whether it moved past the drag threshold.
struct NodeDragState {
    std::optional<QString> key;
    std::optional<QPointF> downPosition;
    bool moved = false;
    bool isEmpty() const { return !key; }
};

// The screen's own state beside the view state providers.
struct ConnectionsGraphScreenState {
    static constexpr int kWideThreshold = 900;
    static constexpr int kPanelWidth = 360;
    static constexpr double kDragThreshold = 18;
    static constexpr double kMinZoom = 0.1;
    static constexpr double kMaxZoom = 5;
    static constexpr double kHitTolerance = 22;
    static constexpr double kHitSearchRadius = 60;

    QTransform transform;
    GraphViewStateHandles handles;
    std::optional<QString> hoveredKey;
    std::optional<QString> selectedKey;
    std::optional<QString> pendingFocusKey;
    std::optional<QString> lastFocusRequest;
    NodeDragState drag;
    LayoutHitIndex hitIndex;
    bool hitIndexBuilt = false;
    std::shared_ptr<const GraphData> lastLaidOutGraph;
    std::optional<quint64> layoutSignature;
    std::shared_ptr<const GraphData> pendingLayoutGraph;
    bool layoutScheduled = false;
    bool fitPending = false;
    bool autoFitDone = false;
    bool downOnBackground = false;
    int framesWithPositions = 0;
};

// The "/graph" screen: the filtered graph on a pannable, zoomable canvas, the selected node's panel docked
// beside it on wide windows or in a sheet on narrow ones, focus requests, Ctrl+F, Escape and empty states.
class ConnectionsGraphScreen : public QWidget {
    Q_OBJECT
public:
    ConnectionsGraphScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);
    ~ConnectionsGraphScreen() override;

    void selectNode(std::optional<QString> key);
    // Nothing selected any more (the panel or sheet closed, Escape, a tap beside the nodes): a density that needs
    // an item to reach from goes back to the whole workspace, so the graph never empties for want of one.
    void clearSelection();
    // A node tapped on the canvas: selected and centred, its panel docked or its sheet opened.
    void handleNodeTap(const QString& key);
    // An item chosen in the finder or a panel: selected, centred, the path from the old selection lit.
    void goToNode(const QString& key);
    void centreOnNode(const QString& key);
    void centreOnScenePoint(QPointF scene);
    void fitAll();
    void openItemFinder();
    void showItemPanelSheet(const QString& key);

    const ConnectionsGraphScreenState& state() const { return m_state; }
    const LayoutFrame& frame() const { return m_frame; }
    GraphCanvasView* canvas() const { return m_canvas; }
    double zoom() const;
    QRectF visibleSceneRect() const;
    // The node under a view point, if any (the hit index rebuilt first when the frame changed).
    std::optional<QString> nodeAt(QPointF viewPoint);
    bool isWide() const { return width() > ConnectionsGraphScreenState::kWideThreshold; }
    GraphNodeDetailPanel* dockedPanel() const { return m_panel; }
    GraphToolbar* toolbar() const { return m_toolbar; }
    Overlay* sheet() const { return m_sheet; }

    // The canvas's pointer events.
    void pointerDown(QPointF viewPoint);
    void pointerMove(QPointF viewPoint, bool pressed);
    void pointerUp(QPointF viewPoint);
    void pointerCancel();
    void wheelZoom(QPointF viewPoint, double factor);

    GraphPaintInputs paintInputs() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void applyFocusRequest(const GraphData& graph);
    void scheduleLayout(std::shared_ptr<const GraphData> graph);
    void onGraphChange(const std::shared_ptr<const GraphData>& graph);
    void onFrame(const LayoutFrame& frame);
    void setTransform(const QTransform& transform);
    void animateTo(const QTransform& target);
    void watchConnectedKeys();
    void updatePanel();
    void updateLegend();
    void placeOverlays();
    // The legend at the bottom left, as large as it asks to be (it grows upwards when opened).
    void placeLegend();
    QRectF cameraArea() const;
    void backgroundTap();
    void setHovered(std::optional<QString> key);

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    ConnectionsGraphScreenState m_state;
    LayoutFrame m_frame;
    std::shared_ptr<const GraphData> m_graph;    // filtered
    std::shared_ptr<const GraphData> m_allGraph; // unfiltered
    std::shared_ptr<const QSet<QString>> m_connected;
    std::shared_ptr<const QSet<QString>> m_matches;
    std::shared_ptr<const QSet<QString>> m_path;
    std::optional<QString> m_connectedFor;
    int m_dataState = 0; // 0 loading, 1 failed, 2 loaded
    QTransform m_cameraFrom;
    QTransform m_cameraTo;
    QPointF m_panFrom;
    bool m_panning = false;
    bool m_closed = false;

    QStackedLayout* m_pages = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_error = nullptr;
    QWidget* m_body = nullptr;
    QWidget* m_canvasArea = nullptr;
    GraphCanvasView* m_canvas = nullptr;
    QWidget* m_empty = nullptr;
    bool m_emptyForNothing = false; // the empty state shown says the workspace holds nothing
    GraphMinimap* m_minimap = nullptr;
    GraphToolbar* m_toolbar = nullptr;
    QWidget* m_legend = nullptr;
    QStringList m_legendKinds;
    bool m_legendPossible = false;
    QString m_legendNote;
    GraphNodeDetailPanel* m_panel = nullptr;
    std::optional<QString> m_panelKey;
    QPointer<Overlay> m_sheet;
    QVariantAnimation* m_entrance = nullptr;
    QVariantAnimation* m_camera = nullptr;
    QVariantAnimation* m_dim = nullptr;

    Subscription m_dataWatch;
    Subscription m_filteredWatch;
    Subscription m_frameWatch;
    Subscription m_selectionWatch;
    Subscription m_focusWatch;
    Subscription m_matchesWatch;
    Subscription m_pathWatch;
    Subscription m_connectedWatch;
};

// The canvas: paints the screen's graph under its transform and hands pointer events to the screen.
class GraphCanvasView : public QWidget {
    Q_OBJECT
public:
    explicit GraphCanvasView(ConnectionsGraphScreen* screen, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ConnectionsGraphScreen* m_screen;
};

// The 160 × 120 overview of large graphs; a tap centres the canvas there.
class GraphMinimap : public QWidget {
    Q_OBJECT
public:
    GraphMinimap(std::function<void(QPointF)> centreOn, QWidget* parent = nullptr);
    void setContent(std::shared_ptr<const GraphData> graph, LayoutFrame frame, QRectF viewport, QRectF bounds);
    QRectF bounds() const { return m_bounds; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::function<void(QPointF)> m_centreOn;
    std::shared_ptr<const GraphData> m_graph;
    LayoutFrame m_frame;
    QRectF m_viewport;
    QRectF m_bounds;
};

// What the screen shows while the graph loads.
class GraphLoadingView : public QWidget {
    Q_OBJECT
public:
    explicit GraphLoadingView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace korvella
