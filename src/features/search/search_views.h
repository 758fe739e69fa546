#pragma once

#include "data/models/search_result.h"
#include "features/search/search_labels.h"
#include "shared/components/search/pressable_control.h"

#include <QColor>
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace korvella {

class ProviderContainer;

// A chip of the search: a scope (one entity kind) or an option; accent-tinted while selected.
class FilterOptionChip : public PressableControl {
    Q_OBJECT
public:
    struct Look {
        QString label;
        bool selected = false;
        char32_t icon = 0;                    // none: no icon
        std::optional<char32_t> selectedIcon; // the icon while selected, when it differs
    };
    FilterOptionChip(Look look, std::function<void()> onTap, QWidget* parent = nullptr);

    const QString& label() const { return m_look.label; }
    bool isSelected() const { return m_look.selected; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
    mutable QSize m_size; // measured once: the look never changes
};

// The chip of kind `kind`: its plural label, on while searchFilterProvider holds it; a tap narrows to it or back.
FilterOptionChip* makeSearchScopeChip(ProviderContainer& container, const QString& kind, QWidget* parent = nullptr);
// "Include completed" and "Include archived": each flips its option.
FilterOptionChip* makeIncludeCompletedChip(ProviderContainer& container, QWidget* parent = nullptr);
FilterOptionChip* makeIncludeArchivedChip(ProviderContainer& container, QWidget* parent = nullptr);

// One search result: the kind's icon, the name with the query's matches in bold, the subtitle (two lines at
// most), an "Archived" badge and the kind's short label. The highlighted row is accent-tinted; a tap opens it.
class SearchResultRow : public PressableControl {
    Q_OBJECT
public:
    SearchResultRow(SearchResult result, QString query, std::function<void()> onTap, std::function<void()> onEnter,
                    QWidget* parent = nullptr);

    const SearchResult& result() const { return m_result; }
    // The task's line of due label, priority and "Done" (searchResultMetaLine), shown in place of the subtitle.
    void setMetaLine(std::optional<SearchMetaLine> line);
    const std::optional<SearchMetaLine>& metaLine() const { return m_meta; }
    void setHighlighted(bool on);
    bool isHighlighted() const { return m_highlighted; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    struct Geometry;
    Geometry geometryFor(int width, bool shapeTitle = true) const;
    void paintMetaLine(QPainter& p, QPointF at, const QColor& muted) const;

    SearchResult m_result;
    QString m_query;
    std::optional<SearchMetaLine> m_meta;
    std::function<void()> m_onEnter;
    bool m_highlighted = false;
    // Layouts ask the height for a few widths many times over; shaping the title again each time is the cost.
    mutable std::vector<std::pair<int, int>> m_heights;
    mutable double m_kindWidth = -1; // the kind label and badge, measured once
    mutable double m_badgeWidth = 0;
};

} // namespace korvella
