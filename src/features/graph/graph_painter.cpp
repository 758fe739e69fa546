/*
 * Paints the graph and its overview map from a graph, a layout frame and view settings, and holds
 * the geometry and selection rules for both. A paint draws edges, then nodes with their labels,
 * then the hover card, so later parts cover earlier ones. Nodes come from cached sprites, texts
 * from cached layouts, and edges from a stroke layer drawn in bands, while a shared index turns
 * node and edge keys into frame positions. These caches are statics shared by all painters without
 * a lock, so painting must stay on one thread.
 */
#include "features/graph/graph_painter.h"

#include "features/graph/graph_stroke_layer.h"
#include "features/graph/layout/force_layout.h"
#include "shared/components/animation/curves.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/shadow/shadow_painter.h"
#include "shared/utils/entity_kinds.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <QStaticText>
#include <QTextBoundaryFinder>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <optional>

namespace korvella {

namespace {

// A graph of 1000 edges draws them all; one of 1001 draws 500, unless the focus and the path alone
// need more.
constexpr int kAllEdgesLimit = 1000;
constexpr int kChosenEdges = 500;
// Checked once at the start of a paint, not at each insert, so the cache may grow past it within
// one paint.
constexpr int kLabelCacheLimit = 2048;
constexpr int kSpriteCacheLimit = 4096;

const CubicBezierCurve kGraphEaseOut(0, 0, 0.58, 1);

// The colour's own alpha is replaced, not multiplied. The clamp is there because setAlphaF expects
// 0 to 1.
QColor graphAlpha(QColor colour, double alpha) {
    colour.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return colour;
}

// The laid-out texts of every painter, by text, size, colour, weight, family and wrap width.
struct GraphLabelKey {
    QString text;
    double size = 0;
    QRgb argb = 0;
    int weight = 0;
    QString family;
    double wrapWidth = 0;
    friend bool operator==(const GraphLabelKey&, const GraphLabelKey&) = default;
};
size_t qHash(const GraphLabelKey& k, size_t seed = 0) {
    return qHashMulti(seed, k.text, k.size, k.argb, k.weight, k.family, k.wrapWidth);
}

// The measured size is stored with the text, so placing labels and sizing the hover card need no
// second measurement.
struct GraphLabel {
    QStaticText text;
    QFont font;
    QColor colour;
    QSizeF size;
};

QHash<GraphLabelKey, GraphLabel>& graphLabelCache() {
    static QHash<GraphLabelKey, GraphLabel> cache;
    return cache;
}
// The theme last painted with. paint() compares it and empties the label cache on a change, as the
// labels of the other theme have other colours.
bool& graphLabelCacheDark() {
    static bool dark = false;
    return dark;
}

// Asked at each lookup, so a changed application font leads to new cache entries instead of old
// texts in the former family.
QString graphLabelFamily() {
    return QFont().family();
}

// wrapWidth > 0 lays the text out at that width (one line unless maxLines > 1), else unbounded.
const GraphLabel& graphLabel(const QString& text, double size, const QColor& colour, int weight, double wrapWidth,
                             int maxLines = 1) {
    const QString family = graphLabelFamily();
    GraphLabelKey key{text, size, colour.rgba(), weight, family, wrapWidth};
    auto& cache = graphLabelCache();
    auto it = cache.find(key);
    if (it != cache.end())
        return *it;
    GraphLabel label;
    label.font = QFont(family);
    // Pixel sizes are whole numbers and must be above zero, so 10.4 becomes 10 and anything below
    // 1 becomes 1.
    label.font.setPixelSize(std::max(1, qRound(size)));
    label.font.setWeight(QFont::Weight(weight));
    label.colour = colour;
    QString shown = text;
    const QFontMetricsF metrics(label.font);
    // The cache key holds the uncut text, so the ellipsis is worked out once per entry and not at
    // each paint.
    if (wrapWidth > 0 && maxLines <= 1)
        shown = metrics.elidedText(text, Qt::ElideRight, wrapWidth);
    label.text = QStaticText(shown);
    // A title holding "<b>" is drawn as typed; left to itself, QStaticText could take it for rich
    // text.
    label.text.setTextFormat(Qt::PlainText);
    if (wrapWidth > 0 && maxLines > 1) {
        label.text.setTextWidth(wrapWidth);
        // The rectangle is practically without a bottom, so the wrapped text is measured in full
        // before the line limit caps its height.
        const QRectF bound = metrics.boundingRect(QRectF(0, 0, wrapWidth, 1e6), Qt::TextWordWrap, text);
        label.size =
            QSizeF(std::min(wrapWidth, bound.width()), std::min(bound.height(), metrics.lineSpacing() * maxLines));
    } else {
        label.size = QSizeF(metrics.horizontalAdvance(shown), metrics.height());
    }
    // Does the layout work now, so that drawing the cached text in later frames does not have to.
    label.text.prepare(QTransform(), label.font);
    return *cache.insert(key, label);
}

// Font and pen stay changed on the painter, so a caller that draws a shape afterwards must set its
// own pen.
void drawGraphLabel(QPainter& painter, const GraphLabel& label, QPointF topLeft) {
    painter.setFont(label.font);
    painter.setPen(label.colour);
    painter.drawStaticText(topLeft, label.text);
}

// Sprites in device pixels: a node's shape at one size, or a blurred disc or shape.
struct GraphSpriteKey {
    // Also stands for the fill: the callers take the fill from the kind's colour, so it needs no
    // field of its own.
    QString kind;
    int shape = 0;
    int level = 0;    // 0 dot, 1 small, 2 medium or full, 3 blurred
    int radiusQ = 0;  // device radius in quarter pixels
    int outlineQ = 0; // outline width (or blur sigma) in quarter pixels
    QRgb ink = 0;
    bool icon = false;
    // The device pixel ratio in quarters: 4 is a ratio of 1, and 5 is 1.25.
    int dprQ = 4;
    friend bool operator==(const GraphSpriteKey&, const GraphSpriteKey&) = default;
};
size_t qHash(const GraphSpriteKey& k, size_t seed = 0) {
    return qHashMulti(seed, k.kind, k.shape, k.level, k.radiusQ, k.outlineQ, k.ink, k.icon, k.dprQ);
}

QHash<GraphSpriteKey, QPixmap>& graphSpriteCache() {
    static QHash<GraphSpriteKey, QPixmap> cache;
    return cache;
}

// A value of 3.3 gives 13 and 0.05 gives 1. Rounding lets nearby zoom levels share one sprite, and
// the lower bound keeps radii and widths from becoming zero.
int quarter(double v) {
    return std::max(1, int(std::lround(v * 4)));
}

// Three box blurs of the alpha channel approximate a Gaussian of `sigma` pixels.
void blurGraphAlpha(QImage& image, double sigma) {
    const int w = image.width();
    const int h = image.height();
    // Each pass reads a along the rows into tmp and then tmp down the columns back into a, so no
    // blur reads values it has already overwritten.
    std::vector<float> a(size_t(w) * h), tmp(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            a[size_t(y) * w + x] = float(qAlpha(line[x]));
    }
    // The usual box width for three passes. A sigma of 8 gives the root of 257, rounded to 16, so
    // half is 8 and the window covers 17 pixels.
    const int box = std::max(1, int(std::lround(std::sqrt(12.0 * sigma * sigma / 3 + 1))));
    const int half = box / 2;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            float sum = 0;
            // Pixels outside the image count as zero, so the blur fades towards the borders.
            for (int x = -half; x <= half; ++x)
                sum += (x >= 0 && x < w) ? a[size_t(y) * w + x] : 0;
            for (int x = 0; x < w; ++x) {
                tmp[size_t(y) * w + x] = sum / float(2 * half + 1);
                // The window slides by dropping one pixel and adding one, so the cost per pixel
                // does not grow with sigma.
                const int out = x - half;
                const int in = x + half + 1;
                sum -= (out >= 0) ? a[size_t(y) * w + out] : 0;
                sum += (in < w) ? a[size_t(y) * w + in] : 0;
            }
        }
        for (int x = 0; x < w; ++x) {
            float sum = 0;
            for (int y = -half; y <= half; ++y)
                sum += (y >= 0 && y < h) ? tmp[size_t(y) * w + x] : 0;
            for (int y = 0; y < h; ++y) {
                a[size_t(y) * w + x] = sum / float(2 * half + 1);
                const int out = y - half;
                const int in = y + half + 1;
                sum -= (out >= 0) ? tmp[size_t(out) * w + x] : 0;
                sum += (in < h) ? tmp[size_t(in) * w + x] : 0;
            }
        }
    }
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Rounding in the running sums can carry a value slightly below 0 or above 255, hence
            // the clamp.
            const int v = std::clamp(int(a[size_t(y) * w + x]), 0, 255);
            line[x] = qRgba(v, v, v, v); // premultiplied white
        }
    }
}

// Draws one sprite on a transparent image. A level 3 sprite is painted white, blurred and then
// tinted; the others get fill, outline and perhaps an icon directly.
QPixmap makeGraphSprite(const GraphSpriteKey& key, NodeShape shape, const QColor& fill) {
    const double dpr = key.dprQ / 4.0;
    const double r = key.radiusQ / 4.0;
    // Room around the shape in logical pixels: three sigmas for a blur, where a Gaussian has
    // almost faded out, otherwise the outline and one pixel more.
    const double extra = key.level == 3 ? (key.outlineQ / 4.0) * 3 : key.outlineQ / 4.0 + 1;
    // Radius 14 and outline 1 at a ratio of 2 give (14 + 2) * 2 * 2 + 2 = 66 device pixels.
    const int side = std::max(2, int(std::ceil((r + extra) * 2 * dpr)) + 2);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // This painter lives in an inner block so that it has ended before the image is blurred or
        // turned into a pixmap.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        const QPointF c(side / (2 * dpr), side / (2 * dpr));
        const QPainterPath path = graphNodeShapePath(shape, c, r);
        if (key.level == 3) {
            // White is a placeholder: only the alpha survives the blur, and the fill replaces the
            // colour afterwards.
            p.fillPath(path, Qt::white);
        } else {
            p.fillPath(path, fill);
            QPen pen(graphAlpha(QColor::fromRgba(key.ink), 0.52), key.outlineQ / 4.0);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
            if (key.icon) {
                // Through the icon table: the bundled font knows its icons by ligature, not by these code points.
                IconPainter::paint(p, QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), entityKindIcon(key.kind),
                                   std::max(1.0, std::round(0.9 * r)), graphAlpha(contrastInkFor(fill), 0.95));
            }
        }
    }
    if (key.level == 3) {
        // The blur counts device pixels while the key holds logical ones, hence the factor dpr.
        blurGraphAlpha(image, key.outlineQ / 4.0 * dpr);
        QPainter p(&image);
        // SourceIn keeps the blurred alpha of the image and takes the colour from the fill.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), fill);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    // Without the ratio, drawPixmap would show the sprite enlarged by dpr.
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

// The reference holds until the cache grows or is cleared, so callers blit the sprite or copy the
// pixmap at once.
const QPixmap& graphSprite(const GraphSpriteKey& key, NodeShape shape, const QColor& fill) {
    auto& cache = graphSpriteCache();
    auto it = cache.find(key);
    if (it != cache.end())
        return *it;
    // A full cache is emptied as a whole, and the sprites still needed are made again as they come
    // up.
    if (cache.size() >= kSpriteCacheLimit)
        cache.clear();
    return *cache.insert(key, makeGraphSprite(key, shape, fill));
}

void blitSprite(QPainter& painter, const QPixmap& sprite, QPointF deviceCentre, double opacity) {
    if (opacity <= 0)
        return;
    // At a whole device pixel the blit is a plain copy; a fraction would resample the sprite.
    const double dpr = sprite.devicePixelRatio();
    const QSizeF size = sprite.deviceIndependentSize();
    // At a ratio of 2, a left edge of 5.3 becomes round(10.6) / 2 = 5.5, which is device pixel 11.
    const QPointF topLeft(std::round((deviceCentre.x() - size.width() / 2) * dpr) / dpr,
                          std::round((deviceCentre.y() - size.height() / 2) * dpr) / dpr);
    // The opacity is touched only when it differs, since thousands of sprites in a row often share
    // one value.
    if (painter.opacity() != std::min(1.0, opacity))
        painter.setOpacity(std::min(1.0, opacity));
    painter.drawPixmap(topLeft, sprite);
}

// Kind colours are looked up per node; the table is small and the strings repeat.
QColor kindColour(const QString& kind) {
    // Kept as long as the program runs, and clearCaches() leaves it alone, so a kind's colour must
    // not change in between.
    static QHash<QString, QColor> colours;
    auto it = colours.constFind(kind);
    if (it != colours.constEnd())
        return *it;
    return *colours.insert(kind, entityKindColor(kind));
}

struct EdgeTierStyle {
    double lightAlpha;
    double darkAlpha;
    double baseWidth;
};
EdgeTierStyle edgeTierStyle(EdgeTier tier) {
    switch (tier) {
    case EdgeTier::primary:
        return {0.5, 0.55, 1.4};
    case EdgeTier::secondary:
        return {0.42, 0.46, 0.9};
    case EdgeTier::weak:
        break;
    }
    // Weak edges end up here, as would a value outside the enum.
    return {0.34, 0.37, 0.7};
}

// The part of the segment a to b inside rect, as the interval [t0, t1] of its parameter (Liang-Barsky); none when
// it misses the rectangle.
std::optional<std::pair<double, double>> clippedSegmentSpan(QPointF a, QPointF b, const QRectF& rect) {
    double t0 = 0;
    double t1 = 1;
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    // One entry per side, in the order left, right, top, bottom: p tells how fast the segment
    // moves towards that side's outside, q how far a lies inside it.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - rect.left(), rect.right() - a.x(), a.y() - rect.top(), rect.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this side, so it is either outside along its whole length
        // or not limited by the side at all.
        if (p[i] == 0) {
            if (q[i] < 0)
                return std::nullopt;
            continue;
        }
        const double t = q[i] / p[i];
        // A negative p enters across the side and raises t0, a positive one leaves and lowers t1.
        // From (0,0) to (10,0), a rectangle from x 2 to 6 around that line gives 0.2 and 0.6.
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return std::nullopt;
    }
    return std::pair{t0, t1};
}

// Where each node and edge end sits in the frame, made once per graph and layout run rather than by key each
// frame; with the kind of each node as a small number for the sprite lookups.
struct GraphPaintIndex {
    std::weak_ptr<const GraphData> graph;
    std::weak_ptr<const LayoutKeyIndex> keys;
    // Plain addresses for a quick comparison. A new graph can be given the address of a freed one,
    // so the weak pointers above must also still be alive.
    const GraphData* graphSeen = nullptr;
    const LayoutKeyIndex* keysSeen = nullptr;
    std::vector<int> nodeSlot; // frame index per node, -1 without a position
    std::vector<int> edgeSource;
    std::vector<int> edgeTarget;
    std::vector<int> nodeKind; // index into kinds
    QStringList kinds;
};

const GraphPaintIndex& graphPaintIndex(const std::shared_ptr<const GraphData>& graph, const LayoutFrame& frame) {
    // Only the last index is kept. Painters of the same graph and layout share it, while painters
    // of two different graphs would rebuild it in turn. The returned reference is overwritten by
    // such a rebuild.
    static GraphPaintIndex index;
    const std::shared_ptr<const LayoutKeyIndex>& keys = frame.keyIndex();
    // A frame without a key index counts as expired, so its index is made afresh at each call with
    // -1 in each slot.
    const bool same = index.graphSeen == graph.get() && index.keysSeen == keys.get() && !index.graph.expired() &&
                      !index.keys.expired();
    if (same)
        return index;
    index = GraphPaintIndex{graph, keys, graph.get(), keys.get(), {}, {}, {}, {}, {}};
    const QList<GraphNode>& nodes = graph->nodes;
    index.nodeSlot.reserve(size_t(nodes.size()));
    index.nodeKind.reserve(size_t(nodes.size()));
    QHash<QString, int> kindIndex;
    for (const GraphNode& node : nodes) {
        index.nodeSlot.push_back(keys ? keys->indexOf(node.key()) : -1);
        auto it = kindIndex.constFind(node.type);
        if (it == kindIndex.constEnd()) {
            // The number is taken before the append, so kinds are numbered from 0 in the order
            // they first appear.
            it = kindIndex.insert(node.type, int(index.kinds.size()));
            index.kinds.append(node.type);
        }
        index.nodeKind.push_back(*it);
    }
    index.edgeSource.reserve(size_t(graph->edges.size()));
    index.edgeTarget.reserve(size_t(graph->edges.size()));
    for (const GraphEdge& e : graph->edges) {
        index.edgeSource.push_back(keys ? keys->indexOf(e.sourceKey()) : -1);
        index.edgeTarget.push_back(keys ? keys->indexOf(e.targetKey()) : -1);
    }
    return index;
}

// The edge strokes of every painter, their buffers reused from frame to frame.
GraphStrokeBands& graphStrokeBands() {
    static GraphStrokeBands bands;
    return bands;
}

// The painter's device size in logical pixels.
QSizeF graphDeviceSize(const QPaintDevice* device) {
    if (!device)
        return {};
    // Images and pixmaps report width() in physical pixels and need the ratio divided out; other
    // devices go through the plain width and height below.
    if (device->devType() == QInternal::Image)
        return static_cast<const QImage*>(device)->deviceIndependentSize();
    if (device->devType() == QInternal::Pixmap)
        return static_cast<const QPixmap*>(device)->deviceIndependentSize();
    return QSizeF(device->width(), device->height());
}

// The overview map's dot: radius 1.5 in the kind colour at alpha 0.7.
QPixmap minimapDot(const QColor& colour, double dpr) {
    // Four logical pixels hold the dot's diameter of 3 and half a pixel on each side for
    // antialiasing.
    const int side = int(std::ceil(4 * dpr));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.setPen(Qt::NoPen);
        p.setBrush(graphAlpha(colour, 0.7));
        p.drawEllipse(QPointF(side / (2 * dpr), side / (2 * dpr)), 1.5, 1.5);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

// Which of the four node sizes a connection count gives (the radius rule's steps).
int graphRadiusStep(qint64 connections) {
    // 2 connections give 0, 5 give 1, 10 give 2 and 11 give 3. paintNodes() also uses the step to
    // address four sprite slots per kind, so it must stay below 4.
    return connections <= 2 ? 0 : connections <= 5 ? 1 : connections <= 10 ? 2 : 3;
}

} // namespace

GraphNodeDetail graphNodeDetailFor(double zoom, int nodeCount) {
    if (zoom < 0.2)
        return GraphNodeDetail::dot;
    if (zoom < 0.4)
        return GraphNodeDetail::small;
    // A graph of 30 nodes is drawn in full from zoom 0.4 up; one of 31 is medium until 0.8.
    if (zoom >= 0.8 || nodeCount <= 30)
        return GraphNodeDetail::full;
    return GraphNodeDetail::medium;
}

double graphEdgeZoomFactor(double zoom) {
    // The bounds are exclusive, unlike those of the node detail: at zoom 0.8 exactly the nodes are
    // full, but the factor here is still 0.8.
    if (zoom > 0.8)
        return 1;
    if (zoom > 0.4)
        return 0.8;
    if (zoom > 0.2)
        return 0.5;
    return 0.3;
}

// The keyed form of the edge choice, used when the focus or a path pair has no place in the frame.
// The indices come back in ascending order, so edges are drawn in the order of the list.
std::vector<int> chooseGraphEdges(const QList<GraphEdge>& edges, const std::optional<QString>& focusKey,
                                  const QSet<QString>& path) {
    const int n = int(edges.size());
    std::vector<int> chosen;
    if (n <= kAllEdgesLimit) {
        chosen.resize(size_t(n));
        for (int i = 0; i < n; ++i)
            chosen[size_t(i)] = i;
        return chosen;
    }
    std::vector<char> taken(size_t(n), 0);
    int count = 0;
    // Edges at the focus and on the path are taken without a limit, ahead of the others.
    if (focusKey || !path.isEmpty()) {
        for (int i = 0; i < n; ++i) {
            const GraphEdge& e = edges[i];
            const bool atFocus = focusKey && (e.sourceKey() == *focusKey || e.targetKey() == *focusKey);
            if (atFocus || (!path.isEmpty() && path.contains(graphPairKey(e)))) {
                taken[size_t(i)] = 1;
                ++count;
            }
        }
    }
    // With 20 such edges the next 480 in list order fill up to 500; with 700 the loop adds none
    // and all 700 are drawn.
    for (int i = 0; i < n && count < kChosenEdges; ++i) {
        if (!taken[size_t(i)]) {
            taken[size_t(i)] = 1;
            ++count;
        }
    }
    chosen.reserve(size_t(count));
    for (int i = 0; i < n; ++i)
        if (taken[size_t(i)])
            chosen.push_back(i);
    return chosen;
}

bool graphDashesResolved(double deviceScale) {
    // A dash and its gap measure 10 units together. At a scale of 0.3 that is 3 device pixels; any
    // finer and the dashes would run into one another.
    return 10 * deviceScale >= 3;
}

bool segmentMeetsRect(QPointF a, QPointF b, const QRectF& rect) {
    // The two cheap tests settle edges with an end inside; the span finds those that cross the
    // rectangle with both ends outside.
    return rect.contains(a) || rect.contains(b) || clippedSegmentSpan(a, b, rect).has_value();
}

double graphNodeEntranceOpacity(double entrance, int index, int nodeCount) {
    if (entrance >= 1)
        return 1;
    if (nodeCount <= 0)
        return 0;
    // Nodes appear from the last to the first. Of ten nodes, index 9 starts at 0 and index 0 at
    // 0.63; each fades in over 0.3, so the last one is done at 0.93.
    const double start = double(nodeCount - 1 - index) / nodeCount * 0.7;
    return kGraphEaseOut(std::clamp((entrance - start) / 0.3, 0.0, 1.0));
}

bool graphLabelShown(bool selected, bool hovered, double zoom, int nodeCount) {
    if (selected)
        return true;
    // The hover card already carries the title. A node both selected and hovered keeps its label,
    // because the selection is tested first.
    if (hovered)
        return false;
    return nodeCount > 30 ? zoom > 1.0 : zoom > 0.65;
}

// Places labels greedily: the selected one first, then by falling connection count, each only
// where it meets no label placed before it.
std::vector<bool> graphLabelsPlaced(const std::vector<GraphLabelCandidate>& candidates) {
    std::vector<std::size_t> order(candidates.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // The stable sort keeps candidates of equal rank in their given order, so the same labels win
    // from frame to frame.
    std::stable_sort(order.begin(), order.end(), [&candidates](std::size_t a, std::size_t b) {
        if (candidates[a].selected != candidates[b].selected)
            return candidates[a].selected;
        return candidates[a].connections > candidates[b].connections;
    });
    std::vector<bool> placed(candidates.size(), false);
    std::vector<QRectF> taken;
    taken.reserve(candidates.size());
    for (const std::size_t i : order) {
        // A little air between two labels, so neighbouring lines do not touch.
        const QRectF spaced = candidates[i].box.adjusted(-2, -1, 2, 1);
        // Only the new box carries the margin, so two labels end up at least 2 units apart
        // sideways or 1 unit apart vertically.
        if (std::any_of(taken.begin(), taken.end(),
                        [&spaced](const QRectF& other) { return other.intersects(spaced); }))
            continue;
        taken.push_back(candidates[i].box);
        // Written at the candidate's own index, so the result lines up with the caller's list
        // despite the sorting.
        placed[i] = true;
    }
    return placed;
}

// Cuts at whole graphemes, so an emoji or an accented letter made of several code units is not
// split. With keep 18 and limit 20, a text of 20 stays whole and one of 21 becomes 18 and an
// ellipsis. keep must not exceed limit, or no cut position is known when the limit is passed.
QString cutGraphemes(const QString& text, int keep, int limit) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype keepEnd = -1;
    while (finder.toNextBoundary() >= 0) {
        ++count;
        if (count == keep)
            keepEnd = finder.position();
        if (count > limit)
            return text.left(keepEnd) + QStringLiteral("…");
    }
    return text;
}

QString graphHoverDetailText(const GraphNode& node) {
    QString detail = entityKindLabel(node.type) + QStringLiteral(" • ") + QString::number(node.connectionCount) +
                     QStringLiteral(" connections");
    if (node.stackCount >= 2)
        detail += QStringLiteral(" • Recurring series • ") + QString::number(node.stackCount) +
                  QStringLiteral(" occurrences");
    return detail;
}

QPainterPath graphNodeShapePath(NodeShape shape, QPointF c, double r) {
    QPainterPath path;
    switch (shape) {
    case NodeShape::circle:
        path.addEllipse(c, r, r);
        break;
    case NodeShape::roundedSquare:
        // The rounded corners reach about 0.5r times the root of 2 plus 0.3r, or 1.01r, so the
        // square stays practically within the node's circle.
        path.addRoundedRect(QRectF(c.x() - 0.8 * r, c.y() - 0.8 * r, 1.6 * r, 1.6 * r), 0.3 * r, 0.3 * r);
        break;
    case NodeShape::hexagon: {
        QPolygonF polygon;
        for (int i = 0; i < 6; ++i) {
            // Starting at -30 degrees puts corners at the top and the bottom and upright edges at
            // the left and right.
            const double angle = qDegreesToRadians(-30.0 + 60.0 * i);
            polygon << QPointF(c.x() + r * std::cos(angle), c.y() + r * std::sin(angle));
        }
        path.addPolygon(polygon);
        path.closeSubpath();
        break;
    }
    case NodeShape::diamond: {
        QPolygonF polygon;
        // The diamond is narrower than it is tall: 0.8r to either side, but the full r up and
        // down.
        polygon << QPointF(c.x(), c.y() - r) << QPointF(c.x() + 0.8 * r, c.y()) << QPointF(c.x(), c.y() + r)
                << QPointF(c.x() - 0.8 * r, c.y());
        path.addPolygon(polygon);
        path.closeSubpath();
        break;
    }
    }
    return path;
}

std::vector<std::pair<QPointF, QPointF>> graphDashSegments(QPointF a, QPointF b, const QRectF& clip) {
    std::vector<std::pair<QPointF, QPointF>> dashes;
    const QPointF d = b - a;
    const double length = std::hypot(d.x(), d.y());
    // Two ends in the same place have no direction, and the division below would be by zero.
    if (length <= 0)
        return dashes;
    const QPointF unit = d / length;
    // Only the periods that cross the clip rectangle are made; the pattern still starts at a.
    double from = 0;
    double to = length;
    if (!clip.isNull()) {
        const std::optional<std::pair<double, double>> span = clippedSegmentSpan(a, b, clip);
        if (!span)
            return dashes;
        // Rounded down to a whole period so that dashes keep their place while the view pans. On
        // an edge 100 long entered at 0.37, the first dash starts at 30.
        from = std::floor(span->first * length / 10) * 10;
        to = std::min(length, span->second * length + 10);
    }
    for (double at = from; at < to; at += 10) {
        const double end = std::min(at + 5, length);
        // A last piece shorter than 1 is left out: a length of 20.5 ends with the gap after the
        // second dash.
        if (end - at < 1)
            break;
        dashes.emplace_back(a + unit * at, a + unit * end);
    }
    return dashes;
}

QPointF MinimapFit::toMap(QPointF p) const {
    return {offsetX + (p.x() - bounds.left()) * scale, offsetY + (p.y() - bounds.top()) * scale};
}

// The inverse of toMap(). It divides by the scale, so the fit must have one other than zero.
QPointF MinimapFit::toScene(QPointF p) const {
    return {bounds.left() + (p.x() - offsetX) / scale, bounds.top() + (p.y() - offsetY) / scale};
}

MinimapFit minimapFit(const QRectF& bounds, QSizeF size) {
    MinimapFit fit;
    fit.bounds = bounds;
    if (bounds.width() <= 0 || bounds.height() <= 0)
        return fit;
    // The smaller ratio lets the whole area fit, and the spare room is halved on the other axis.
    // Bounds of 1000 by 500 in 200 by 150 give a scale of 0.2, offsetX 0 and offsetY 25.
    fit.scale = std::min(size.width() / bounds.width(), size.height() / bounds.height());
    fit.offsetX = (size.width() - bounds.width() * fit.scale) / 2;
    fit.offsetY = (size.height() - bounds.height() * fit.scale) / 2;
    return fit;
}

QRectF graphPositionBounds(const LayoutFrame& frame) {
    if (frame.isEmpty())
        return {};
    double minX = frame.points().front().x(), maxX = minX;
    double minY = frame.points().front().y(), maxY = minY;
    for (const QPointF& p : frame.points()) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    // The margin of 50 also gives a single node an area of 100 by 100, so the minimap does not
    // take its bounds for empty.
    return QRectF(QPointF(minX - 50, minY - 50), QPointF(maxX + 50, maxY + 50));
}

QSizeF graphCanvasSize(const LayoutFrame& frame) {
    // The side grows with the root of the node count: 400 nodes still get 2000, and 900 get 3000.
    const double base = std::max(2000.0, std::sqrt(double(frame.size())) * 100);
    if (frame.isEmpty())
        return {base, base};
    // The margin is taken off again to get the bare spread of the nodes, and 800 then adds 400 on
    // each side.
    const QRectF spread = graphPositionBounds(frame).adjusted(50, 50, -50, -50);
    return {std::max(base, spread.width() + 800), std::max(base, spread.height() + 800)};
}

QStringList orderEntityKinds(const QStringList& kinds) {
    // The set drops duplicates and keeps track of the kinds not yet placed.
    QSet<QString> left(kinds.begin(), kinds.end());
    QStringList ordered;
    for (const char* known : {"task", "note", "person", "project", "area", "goal", "habit", "organization", "date"}) {
        const QString kind = QString::fromLatin1(known);
        if (left.remove(kind))
            ordered.append(kind);
    }
    QStringList rest(left.begin(), left.end());
    // Sorted because a set gives no dependable order, and unknown kinds would otherwise change
    // places between runs.
    std::sort(rest.begin(), rest.end());
    return ordered + rest;
}

ConnectionsGraphPainter::ConnectionsGraphPainter(GraphPaintInputs inputs)
    : m_in(std::move(inputs)) {
    // An empty graph takes the place of a null one, so the paint methods need no check.
    if (!m_in.graph)
        m_in.graph = std::make_shared<const GraphData>();
}

std::optional<QString> ConnectionsGraphPainter::focusKey() const {
    // A hovered node takes over the focus from the selected one for as long as the pointer is on
    // it.
    return m_in.hoveredKey ? m_in.hoveredKey : m_in.selectedKey;
}

int ConnectionsGraphPainter::labelCacheSize() {
    return int(graphLabelCache().size());
}

int ConnectionsGraphPainter::spriteCacheSize() {
    return int(graphSpriteCache().size());
}

void ConnectionsGraphPainter::clearCaches() {
    graphLabelCache().clear();
    graphSpriteCache().clear();
}

bool ConnectionsGraphPainter::shouldRepaint(const ConnectionsGraphPainter& old) const {
    const GraphPaintInputs& a = m_in;
    const GraphPaintInputs& b = old.m_in;
    // Graph, key index and points are compared by address, not by content. That is cheap, but a
    // change made inside the same buffers would go unnoticed.
    return a.graph != b.graph || a.frame.keyIndex() != b.frame.keyIndex() ||
           a.frame.points().data() != b.frame.points().data() || a.connectedKeys != b.connectedKeys ||
           a.searchMatches != b.searchMatches || a.highlightedPath != b.highlightedPath ||
           a.colours.dark != b.colours.dark || a.hoveredKey != b.hoveredKey || a.selectedKey != b.selectedKey ||
           a.zoom != b.zoom || a.entrance != b.entrance || a.dim != b.dim || a.viewport != b.viewport ||
           a.colours.text != b.colours.text || a.colours.secondary != b.colours.secondary ||
           a.colours.card != b.colours.card;
}

void ConnectionsGraphPainter::paint(QPainter& painter) const {
    auto& cache = graphLabelCache();
    // Done before this paint fetches a label, so no label in use is dropped.
    if (graphLabelCacheDark() != m_in.colours.dark || cache.size() > kLabelCacheLimit)
        cache.clear();
    graphLabelCacheDark() = m_in.colours.dark;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Below a zoom of 0.1 the edges are left out, and with them the work of choosing and stroking
    // them.
    if (m_in.zoom >= 0.1)
        paintEdges(painter);
    paintNodes(painter);
    if (m_in.hoveredKey)
        paintHoverCard(painter);
    painter.restore();
}

// Works in three stages: it chooses the edges, gathers their strokes in the layer while noting the
// labels, then draws the layer and puts the labels on top.
void ConnectionsGraphPainter::paintEdges(QPainter& painter) const {
    static const QSet<QString> kNoKeys;
    const QSet<QString>& path = m_in.highlightedPath ? *m_in.highlightedPath : kNoKeys;
    const std::optional<QString> focus = focusKey();
    const QList<GraphEdge>& edges = m_in.graph->edges;
    const GraphPaintIndex& index = graphPaintIndex(m_in.graph, m_in.frame);
    const std::vector<QPointF>& points = m_in.frame.points();
    const int n = int(edges.size());

    // The focus and the path by frame index; a key the frame lacks leaves the choice to the keyed rule.
    const int focusSlot = focus && m_in.frame.keyIndex() ? m_in.frame.keyIndex()->indexOf(*focus) : -1;
    // Stays true only if the focus and each path pair are found in the frame. The choice can then
    // compare integers instead of building key strings for each edge.
    bool byIndex = !focus || focusSlot >= 0;
    QSet<QPair<int, int>> pathSlots;
    for (const QString& pair : path) {
        bool found = false;
        // The bar that joins the two keys might also occur inside one, so each bar is tried until
        // both halves are keys of the frame.
        for (qsizetype bar = pair.indexOf(QLatin1Char('|')); bar >= 0 && !found;
             bar = pair.indexOf(QLatin1Char('|'), bar + 1)) {
            const int a = m_in.frame.keyIndex()->indexOf(pair.left(bar));
            const int b = m_in.frame.keyIndex()->indexOf(pair.mid(bar + 1));
            if (a >= 0 && b >= 0) {
                // The smaller slot goes first, here and in the lookup, so the direction of an edge
                // does not matter.
                pathSlots.insert({std::min(a, b), std::max(a, b)});
                found = true;
            }
        }
        byIndex = byIndex && found;
    }
    auto onPathAt = [&](int i) {
        const int a = index.edgeSource[size_t(i)];
        const int b = index.edgeTarget[size_t(i)];
        return !pathSlots.isEmpty() && a >= 0 && b >= 0 && pathSlots.contains({std::min(a, b), std::max(a, b)});
    };
    auto atFocus = [&](int i) {
        return focusSlot >= 0 && (index.edgeSource[size_t(i)] == focusSlot || index.edgeTarget[size_t(i)] == focusSlot);
    };
    std::vector<int> chosen;
    if (!byIndex) {
        chosen = chooseGraphEdges(edges, focus, path);
    } else if (n <= kAllEdgesLimit || (focusSlot < 0 && pathSlots.isEmpty())) {
        // With neither focus nor path, no edge has priority and the first 500 of a large graph are
        // taken unmarked.
        const int count = n <= kAllEdgesLimit ? n : kChosenEdges;
        chosen.resize(size_t(count));
        for (int i = 0; i < count; ++i)
            chosen[size_t(i)] = i;
    } else {
        // The same rule as chooseGraphEdges(), by slot instead of by key. The two must stay in
        // step, or the edges shown would depend on which one ran.
        std::vector<char> taken(size_t(n), 0);
        int count = 0;
        for (int i = 0; i < n; ++i)
            if (atFocus(i) || onPathAt(i)) {
                taken[size_t(i)] = 1;
                ++count;
            }
        for (int i = 0; i < n && count < kChosenEdges; ++i)
            if (!taken[size_t(i)]) {
                taken[size_t(i)] = 1;
                ++count;
            }
        chosen.reserve(size_t(count));
        for (int i = 0; i < n; ++i)
            if (taken[size_t(i)])
                chosen.push_back(i);
    }

    // Strokes are gathered in device pixels and drawn band by band over the painter's device.
    const QTransform world = painter.worldTransform();
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // World coordinates first become logical pixels and then device pixels, so the order of the
    // product matters.
    const QTransform toLayer = world * QTransform::fromScale(dpr, dpr);
    // The root of the area factor is the length factor: a zoom of 0.5 at a ratio of 2 gives 1.
    // Stroke widths are multiplied by it.
    const double scale = std::sqrt(std::abs(toLayer.determinant()));
    const QSizeF logical = graphDeviceSize(painter.device());
    GraphStrokeBands& layer = graphStrokeBands();
    // The layer gets its size in physical pixels before the first stroke is added.
    layer.begin(QSize(int(std::ceil(logical.width() * dpr)), int(std::ceil(logical.height() * dpr))));

    // The margin places the cut ends of clipped edges outside the visible part.
    const QRectF grown = m_in.viewport.adjusted(-50, -50, 50, 50);
    const double zf = graphEdgeZoomFactor(m_in.zoom);
    const QColor text = m_in.colours.text;
    struct EdgeLabel {
        QString text;
        QPointF mid;
    };
    std::vector<EdgeLabel> labels;
    // Only the part inside the grown viewport is stroked; a colour running along the edge is cut with it.
    auto strokeClipped = [&](QPointF a, QPointF b, double width, QRgb from, QRgb to) {
        const std::optional<std::pair<double, double>> span = clippedSegmentSpan(a, b, grown);
        if (!span)
            return;
        const auto [t0, t1] = *span;
        const QPointF d = b - a;
        QRgb c0 = from;
        QRgb c1 = to;
        // A stroke of one colour skips the mixing. Otherwise the ends get the colours at the cuts:
        // red going from 0 to 200 and cut at 0.25 starts at 50.
        if (from != to) {
            auto mix = [&](double t) {
                const QColor x = QColor::fromRgba(from);
                const QColor y = QColor::fromRgba(to);
                return qRgba(int(std::lround(x.red() + (y.red() - x.red()) * t)),
                             int(std::lround(x.green() + (y.green() - x.green()) * t)),
                             int(std::lround(x.blue() + (y.blue() - x.blue()) * t)),
                             int(std::lround(x.alpha() + (y.alpha() - x.alpha()) * t)));
            };
            c0 = mix(t0);
            c1 = mix(t1);
        }
        layer.stroke(toLayer.map(a + d * t0), toLayer.map(a + d * t1), width * scale, c0, c1);
    };
    for (int i : chosen) {
        const int sa = index.edgeSource[size_t(i)];
        const int sb = index.edgeTarget[size_t(i)];
        // An end without a position has no point to draw to, so the edge is passed over.
        if (sa < 0 || sb < 0)
            continue;
        const GraphEdge& e = edges[i];
        const QPointF a = points[size_t(sa)];
        const QPointF b = points[size_t(sb)];
        if (!segmentMeetsRect(a, b, grown))
            continue;
        const bool onPath = onPathAt(i);
        const bool highlighted = onPath || atFocus(i);
        // Only a focus dims the other edges; a highlighted path by itself leaves them as they are.
        const bool dimmed = focus && !highlighted;
        // Tested before the path, so an inferred edge on the path stays dashed and only gets
        // stronger.
        if (e.isInferred()) {
            const QRgb colour = graphAlpha(text, (highlighted ? 0.7 : 0.5) * (dimmed ? 0.45 : 1)).rgba();
            const double width = (highlighted ? 1.4 : 1.0) * zf;
            if (graphDashesResolved(scale)) {
                // Only the periods crossing the grown viewport are made, and what a dash has beyond it is off the
                // device too: the dashes go to the layer uncut, most frames holding thousands of them.
                const bool scaled = toLayer.type() <= QTransform::TxScale;
                // A transform that only moves and scales needs two multiplications per point,
                // which counts with this many dashes; rotation or shear takes the general route.
                auto toDevice = [&](QPointF p) {
                    return scaled ? QPointF(p.x() * toLayer.m11() + toLayer.dx(), p.y() * toLayer.m22() + toLayer.dy())
                                  : toLayer.map(p);
                };
                for (const auto& [from, to] : graphDashSegments(a, b, grown))
                    layer.stroke(toDevice(from), toDevice(to), width * scale, colour);
            } else {
                // Half on, half off: the same ink as one solid line at half the alpha.
                const QRgb half = graphAlpha(QColor::fromRgba(colour), qAlpha(colour) / 255.0 / 2).rgba();
                strokeClipped(a, b, width, half, half);
            }
        } else if (onPath) {
            // Path and focus strokes leave out zf, which thins the ordinary edges as the zoom
            // falls.
            const QRgb colour = graphAlpha(kindColour(e.sourceType), 0.9).rgba();
            strokeClipped(a, b, 3, colour, colour);
        } else if (highlighted) {
            strokeClipped(a, b, 2.5, graphAlpha(kindColour(e.sourceType), 0.8).rgba(),
                          graphAlpha(kindColour(e.targetType), 0.8).rgba());
        } else {
            const EdgeTierStyle style = edgeTierStyle(e.tier);
            const double alpha = (m_in.colours.dark ? style.darkAlpha : style.lightAlpha) * (dimmed ? 0.35 : 1);
            const QRgb colour = graphAlpha(text, alpha).rgba();
            // A primary edge with relevance 1 above zoom 0.8 is 1.4 + 0.5 = 1.9 wide before the
            // layer's scale.
            strokeClipped(a, b, (style.baseWidth + e.relevance * 0.5) * zf, colour, colour);
        }
        // Labels are only noted here, since the strokes are not on the painter yet and would cover
        // them. A plain "related" gets no label.
        if (highlighted && m_in.zoom > 0.8) {
            QString label;
            if (e.isInferred())
                label = QStringLiteral("Possibly related");
            else if (!e.relationType.isEmpty() && e.relationType != QLatin1String("related"))
                label = relationshipPresentationFor(e.linkType, e.relationType).label;
            if (!label.isEmpty())
                labels.push_back({label, (a + b) / 2});
        }
    }
    // The bands hold device pixels with the zoom already applied, so the world transform must be
    // out of the way.
    painter.setWorldTransform(QTransform());
    layer.draw([&](const QImage& band, const QRect& inked, QPoint at) {
        // Dividing by dpr gives the logical rectangle that the device scales back, so one band
        // pixel lands on one device pixel.
        painter.drawImage(QRectF(QPointF(at) / dpr, QSizeF(inked.size()) / dpr), band, QRectF(inked));
    });
    painter.setWorldTransform(world);
    for (const EdgeLabel& l : labels) {
        // A reference is enough here, because the label is drawn before the next lookup.
        const GraphLabel& label = graphLabel(l.text, 9, graphAlpha(m_in.colours.secondary, 0.8), 400, 0);
        // The padding is 5 at the sides and 3 above and below, matching the text's offset when it
        // is drawn.
        const QRectF box(l.mid.x() - (label.size.width() + 10) / 2, l.mid.y() - (label.size.height() + 6) / 2,
                         label.size.width() + 10, label.size.height() + 6);
        painter.setBrush(graphAlpha(m_in.colours.card, 0.85));
        painter.setPen(QPen(graphAlpha(m_in.colours.secondary, 0.15), 0.5));
        painter.drawRoundedRect(box, 4, 4);
        drawGraphLabel(painter, label, box.topLeft() + QPointF(5, 3));
    }
}

// Draws in two passes: all sprites in device space, then the labels under the world transform, so
// no node covers a label.
void ConnectionsGraphPainter::paintNodes(QPainter& painter) const {
    const QList<GraphNode>& nodes = m_in.graph->nodes;
    const int n = int(nodes.size());
    const double zoom = m_in.zoom;
    const GraphNodeDetail detail = graphNodeDetailFor(zoom, n);
    const QTransform world = painter.worldTransform();
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int dprQ = quarter(dpr);
    const QRgb ink = m_in.colours.text.rgba();
    const bool anyFocus = m_in.hoveredKey || m_in.selectedKey;
    // The outline stays at 1 pixel between zoom 0.25 and 2. Outside that range it follows the
    // zoom: 0.8 at zoom 0.2, and 2 at zoom 4.
    const double outlineDevice = zoom / std::clamp(zoom, 0.25, 2.0);
    const double lodRadiusFactor = detail == GraphNodeDetail::small ? 0.7 : 1.0;
    const GraphPaintIndex& index = graphPaintIndex(m_in.graph, m_in.frame);
    const std::vector<QPointF>& points = m_in.frame.points();
    const std::shared_ptr<const LayoutKeyIndex>& keys = m_in.frame.keyIndex();
    const int selectedSlot = m_in.selectedKey && keys ? keys->indexOf(*m_in.selectedKey) : -1;
    const int hoveredSlot = m_in.hoveredKey && keys ? keys->indexOf(*m_in.hoveredKey) : -1;
    // Comparing the radius for n nodes with the radius for one leaves the factor that the node
    // count alone brings; the four sizes below are multiplied by it.
    const double scale = graphNodeRadius(0, n) / graphNodeRadius(0, 1);
    struct NodeLabel {
        int index;
        QPointF centre;
        double r;
        double opacity;
        bool selected;
    };
    std::vector<NodeLabel> labels;
    // The plain sprite of each kind and size for this paint, so most nodes skip the cache's keyed lookup.
    std::vector<QPixmap> plainSprites(size_t(index.kinds.size()) * 4);

    // Sprites are made at their final size, so the transform is taken off and each centre is
    // mapped by hand.
    painter.setWorldTransform(QTransform());
    for (int j = 0; j < n; ++j) {
        const int slot = index.nodeSlot[size_t(j)];
        if (slot < 0)
            continue;
        const GraphNode& node = nodes[j];
        const QPointF c = points[size_t(slot)];
        const int step = graphRadiusStep(node.connectionCount);
        const double r = (step == 0 ? 14 : step == 1 ? 20 : step == 2 ? 28 : 36) * scale;
        // The margin lets a node just outside the view still show its glow or label inside.
        if (!m_in.viewport.adjusted(-(r + 60), -(r + 60), r + 60, r + 60).contains(c))
            continue;
        double o = graphNodeEntranceOpacity(m_in.entrance, j, n);
        if (o <= 0)
            continue;
        // The selected and hovered slots are -1 when there is none, and slot is at least 0 here,
        // so they cannot match by accident.
        const bool selected = slot == selectedSlot;
        const bool hovered = slot == hoveredSlot;
        const QString& key = m_in.frame.keyAt(slot);
        // Nodes outside the focus and its neighbours fade: at dim 1 they keep 0.12 of their
        // opacity.
        if (anyFocus && !selected && !hovered && !(m_in.connectedKeys && m_in.connectedKeys->contains(key)))
            o *= 1 - m_in.dim * 0.88;
        const int kind = index.nodeKind[size_t(j)];
        const QColor k = kindColour(node.type);
        const NodeShape shape = nodeShapeForKind(node.type);
        const QPointF dc = world.map(c);

        // Radius and sigma are multiplied by the zoom here because no transform does it for them.
        auto blurred = [&](NodeShape s, double radius, double sigma, double alpha) {
            GraphSpriteKey bk{node.type, int(s), 3,   quarter(radius * zoom), quarter(sigma * zoom),
                              k.rgba(),  false,  dprQ};
            blitSprite(painter, graphSprite(bk, s, k), dc, alpha);
        };
        auto ring = [&](double alpha) {
            // The ring's alpha already holds the node's opacity, so the opacity left by an earlier
            // sprite must be reset or it would count twice.
            painter.setOpacity(1);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(graphAlpha(k, alpha), 1.5 * zoom));
            painter.drawPath(graphNodeShapePath(shape, dc, (r + 3) * zoom));
        };
        auto plain = [&](int memo, const GraphSpriteKey& sk, NodeShape s) {
            // Detail, zoom and ratio are fixed within a paint, so kind and size step are enough to
            // tell the plain sprites apart.
            QPixmap& sprite = plainSprites[size_t(kind) * 4 + size_t(memo)];
            if (sprite.isNull())
                sprite = graphSprite(sk, s, k);
            blitSprite(painter, sprite, dc, o);
        };

        if (detail == GraphNodeDetail::dot) {
            // At this level the nodes share a radius of 3 whatever their connections, so one slot
            // per kind is enough.
            plain(0, {node.type, int(NodeShape::circle), 0, quarter(3 * zoom), quarter(zoom), ink, false, dprQ},
                  NodeShape::circle);
        } else {
            const bool full = detail == GraphNodeDetail::full;
            // The glow and the ring are drawn before the node, so the node's own shape covers
            // their middle.
            if (full && (selected || hovered)) {
                if (selected)
                    blurred(shape, r, 12, 0.5 * o);
                else
                    blurred(shape, r, 8, 0.4 * o);
            }
            if ((full || detail == GraphNodeDetail::medium) && (selected || hovered))
                ring(0.7 * o);
            const double rr = r * lodRadiusFactor;
            // An icon needs at least 6 pixels. A node of radius 14 gets one from a zoom of about
            // 0.48.
            const bool icon = detail != GraphNodeDetail::small && zoom * 0.9 * r >= 6;
            plain(step, {node.type, int(shape), 2, quarter(rr * zoom), quarter(outlineDevice), ink, icon, dprQ}, shape);
            if (full && graphLabelShown(selected, hovered, zoom, n))
                labels.push_back({j, c, r, o, selected});
        }
        // The halo has a fixed alpha instead of o, so matches stay visible while other nodes are
        // dimmed or fading in.
        if (m_in.searchMatches && m_in.searchMatches->contains(key))
            blurred(NodeShape::circle, r + 8, 12, 0.28);
        if (selected && zoom >= 0.4)
            blurred(NodeShape::circle, r + 4, 8, 0.15);
    }
    // The last sprite leaves its opacity on the painter, so it is set back before the labels.
    painter.setOpacity(1);
    painter.setWorldTransform(world);
    std::vector<GraphLabelCandidate> candidates;
    std::vector<GraphLabel> shown; // copies: a later lookup may grow the cache and move its entries
    std::vector<QPointF> corners;
    candidates.reserve(labels.size());
    shown.reserve(labels.size());
    corners.reserve(labels.size());
    for (const NodeLabel& l : labels) {
        const QString title = cutGraphemes(nodes[l.index].title, 18, 20);
        const GraphLabel& label = l.selected ? graphLabel(title, 11, m_in.colours.text, 500, 120)
                                             : graphLabel(title, 10, graphAlpha(m_in.colours.text, 0.55), 400, 120);
        // Centred under the node with a gap of 6. These are world units, so the labels grow and
        // shrink with the zoom.
        const QPointF topLeft(l.centre.x() - label.size.width() / 2, l.centre.y() + l.r + 6);
        candidates.push_back({QRectF(topLeft, label.size), l.selected, nodes[l.index].connectionCount});
        shown.push_back(label);
        corners.push_back(topLeft);
    }
    const std::vector<bool> placed = graphLabelsPlaced(candidates);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (!placed[i])
            continue;
        painter.setOpacity(std::clamp(labels[i].opacity, 0.0, 1.0));
        drawGraphLabel(painter, shown[i], corners[i]);
    }
    painter.setOpacity(1);
}

void ConnectionsGraphPainter::paintHoverCard(QPainter& painter) const {
    const QList<GraphNode>& nodes = m_in.graph->nodes;
    const std::shared_ptr<const LayoutKeyIndex>& keys = m_in.frame.keyIndex();
    // Reads the hovered key without a test, so it must be set; paint() calls this method only
    // then.
    const int hoveredSlot = keys ? keys->indexOf(*m_in.hoveredKey) : -1;
    if (hoveredSlot < 0)
        return;
    const GraphPaintIndex& index = graphPaintIndex(m_in.graph, m_in.frame);
    // The frame gives a slot but not a node, so the nodes are searched for the one that holds it.
    // The first match is drawn and ends the search.
    for (int j = 0; j < int(nodes.size()); ++j) {
        if (index.nodeSlot[size_t(j)] != hoveredSlot)
            continue;
        const GraphNode& node = nodes[j];
        // The card is read, not zoomed: drawn at its own size on the screen, below the node as the zoom places it.
        const QTransform world = painter.worldTransform();
        const QPointF c = world.map(m_in.frame.points()[size_t(hoveredSlot)]);
        const double scale = std::sqrt(std::abs(world.determinant()));
        // The count is capped at about a million before it is narrowed to int, so a huge value
        // cannot wrap round.
        const double r = graphNodeRadius(int(std::min<qint64>(node.connectionCount, 1 << 20)), int(nodes.size())) *
                         (std::isfinite(scale) && scale > 0 ? scale : 1.0);
        // Copies: the second lookup may grow the cache and move the first entry.
        const GraphLabel title = graphLabel(cutGraphemes(node.title, 38, 40), 12, m_in.colours.text, 600, 160, 2);
        const GraphLabel detail = graphLabel(graphHoverDetailText(node), 10, m_in.colours.secondary, 400, 160);
        const double w = std::max(title.size.width(), detail.size.width()) + 20;
        // The extra height of 18 is 6 above the title, 4 between the two lines and 8 below; the 20
        // in the width is 10 on each side.
        const QRectF card(c.x() - w / 2, c.y() + r + 14, w, title.size.height() + detail.size.height() + 18);
        painter.setWorldTransform(QTransform());
        // The shadow goes first so that the card covers its middle.
        ShadowPainter::paint(painter, card, 8, {BoxShadow{QColor(0, 0, 0, 38), QPointF(0, 2), 9.5, 0}});
        painter.setBrush(m_in.colours.card);
        painter.setPen(QPen(graphAlpha(kindColour(node.type), 0.5), 1));
        painter.drawRoundedRect(card, 8, 8);
        drawGraphLabel(painter, title, card.topLeft() + QPointF(10, 6));
        drawGraphLabel(painter, detail, card.topLeft() + QPointF(10, 6 + title.size.height() + 4));
        painter.setWorldTransform(world);
        return;
    }
}

GraphMinimapPainter::GraphMinimapPainter(std::shared_ptr<const GraphData> graph, LayoutFrame frame, QRectF viewport,
                                         QRectF bounds, QColor frameColour)
    : m_graph(graph ? std::move(graph) : std::make_shared<const GraphData>())
    , m_frame(std::move(frame))
    , m_viewport(viewport)
    , m_bounds(bounds)
    , m_frameColour(frameColour) {}

bool GraphMinimapPainter::shouldRepaint(const GraphMinimapPainter& old) const {
    return m_viewport != old.m_viewport || m_frame.keyIndex() != old.m_frame.keyIndex() ||
           m_frame.points().data() != old.m_frame.points().data();
}

void GraphMinimapPainter::paint(QPainter& painter, QSizeF size) const {
    // Without an area there is no scale to fit, so nothing is drawn.
    if (m_bounds.width() <= 0 || m_bounds.height() <= 0)
        return;
    const MinimapFit fit = minimapFit(m_bounds, size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // One dot sprite a kind, blitted: thousands of small ellipses would stall a pan that repaints the map.
    const GraphPaintIndex& index = graphPaintIndex(m_graph, m_frame);
    const QTransform world = painter.worldTransform();
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    std::vector<QPixmap> dots(size_t(index.kinds.size()));
    painter.setWorldTransform(QTransform());
    for (int j = 0; j < int(m_graph->nodes.size()); ++j) {
        const int slot = index.nodeSlot[size_t(j)];
        if (slot < 0)
            continue;
        QPixmap& dot = dots[size_t(index.nodeKind[size_t(j)])];
        // A kind's dot is made when its first node comes up, so kinds without a placed node cost
        // nothing.
        if (dot.isNull()) {
            const QString& kind = m_graph->nodes[j].type;
            const QColor colour = kindColour(kind);
            dot = minimapDot(colour, dpr);
        }
        // The transform is off for the sprites, so the point goes from layout to map and then
        // through the saved transform by hand.
        blitSprite(painter, dot, world.map(fit.toMap(m_frame.points()[size_t(slot)])), 1);
    }
    painter.setOpacity(1);
    // Put back before the view rectangle, whose corners are in map coordinates.
    painter.setWorldTransform(world);
    const QRectF view(fit.toMap(m_viewport.topLeft()), fit.toMap(m_viewport.bottomRight()));
    painter.setPen(QPen(graphAlpha(m_frameColour, 0.5), 1));
    painter.setBrush(graphAlpha(m_frameColour, 0.06));
    painter.drawRect(view);
    painter.restore();
}

} // namespace korvella
