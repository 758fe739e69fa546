#pragma once

#include "features/graph/graph_records.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace korvella {

class Overlay;

// A searchable list of the items shown, in an order fixed when it opens; closes with the chosen node's key, or
// none from its close button.
class GraphItemFinder : public QWidget {
    Q_OBJECT
public:
    GraphItemFinder(QList<GraphNode> nodes, std::optional<QString> selectedKey,
                    std::function<void(std::optional<QString>)> onClose, QWidget* parent = nullptr);

    void setQuery(const QString& query);
    // Chooses the first matching node; nothing without a match.
    void submit();
    void choose(const QString& nodeKey);
    void closeWithoutChoice();

    const QList<GraphNode>& order() const { return m_order; }
    // The keys of the rows now listed.
    QStringList shownKeys() const;
    bool showsNoMatches() const;
    QLineEdit* searchInput() const { return m_search; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuildRows();

    QList<GraphNode> m_order;
    std::optional<QString> m_selected;
    std::function<void(std::optional<QString>)> m_onClose;
    QString m_query;
    bool m_closed = false;
    QLineEdit* m_search = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QLabel* m_empty = nullptr;
};

// Opens the finder in a dialog over `context`'s window; `onChosen` hears the key it closed with, or none, and
// never runs once `context` is gone.
Overlay* showGraphItemFinder(QWidget* context, QList<GraphNode> nodes, std::optional<QString> selectedKey,
                             std::function<void(std::optional<QString>)> onChosen);

} // namespace korvella
