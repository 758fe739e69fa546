#pragma once

#include "core/state/subscription.h"
#include "features/graph/graph_records.h"
#include "shared/components/search/pressable_control.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;

namespace korvella {

class Overlay;
class ProviderContainer;

// The graph's round header button: a glyph at 20 px in a 44 x 44 box, its tooltip also its name; drawn tinted
// while active.
class GraphHeaderIconButton : public PressableControl {
    Q_OBJECT
public:
    GraphHeaderIconButton(char32_t glyph, const QString& tooltip, std::function<void()> onPressed,
                          QWidget* parent = nullptr);

    void setActive(bool active);
    bool isActive() const { return m_active; }
    QSize sizeHint() const override { return {44, 44}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t m_glyph;
    bool m_active = false;
};

// The card at the graph's top left: "Connections", the counts, settings, the item finder, "Fit all", and while
// filters are active the "Filters active" strip with "Reset".
class GraphToolbar : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> fitAll;
        // A key chosen in the item finder, while the toolbar is still shown.
        std::function<void(const QString& nodeKey)> itemFound;
    };

    GraphToolbar(ProviderContainer& container, GraphData graph, std::optional<QString> selectedKey, Callbacks callbacks,
                 QWidget* parent = nullptr);
    ~GraphToolbar() override;

    void setGraph(GraphData graph);
    void setSelectedKey(std::optional<QString> key);

    // Opens the item finder over the toolbar's nodes.
    void pickEntity();
    // The settings panel: a dialog from 600 px of window width, else a bottom sheet.
    Overlay* openSettings();

    QString subtitleText() const;
    bool filtersActiveShown() const;
    GraphHeaderIconButton* settingsButton() const { return m_settings; }
    GraphHeaderIconButton* findButton() const { return m_find; }
    GraphHeaderIconButton* fitButton() const { return m_fit; }
    QWidget* resetButton() const { return m_reset; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshFilters();

    ProviderContainer& m_container;
    GraphData m_graph;
    std::optional<QString> m_selected;
    Callbacks m_callbacks;
    QLabel* m_subtitle = nullptr;
    GraphHeaderIconButton* m_settings = nullptr;
    GraphHeaderIconButton* m_find = nullptr;
    GraphHeaderIconButton* m_fit = nullptr;
    QWidget* m_filterRow = nullptr;
    QWidget* m_reset = nullptr;
    std::vector<Subscription> m_watches;
};

// The legend card, collapsed at first: kinds, line styles and node sizes. Nothing at all without kinds.
class GraphLegend : public QWidget {
    Q_OBJECT
public:
    GraphLegend(QStringList kinds, bool hasPossible, QWidget* parent = nullptr);

    void setKinds(QStringList kinds, bool hasPossible);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    void toggle() { setExpanded(!m_expanded); }
    // The body's row texts, in order (empty while collapsed).
    QStringList rowTexts() const;
    QWidget* headerButton() const { return m_header; }
    // The area the legend sits over, which bounds its size when open (the parent widget when none is given).
    void setArea(QWidget* area) { m_area = area; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildBody();

    QStringList m_kinds;
    bool m_hasPossible = false;
    bool m_expanded = false;
    QWidget* m_header = nullptr;
    QWidget* m_body = nullptr;
    QPointer<QWidget> m_area;
};

} // namespace korvella
