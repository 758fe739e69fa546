#pragma once

#include "data/models/pinned_filter.h"
#include "shared/components/sidebar/sidebar_menu_row.h"
#include "shared/components/theme/app_colors.h"

#include <functional>

namespace korvella {

// One saved filter in the sidebar: a colour dot and the name; while hovered a "more" glyph opens its menu
// ("Edit", "Delete"), and the selected row ends with a glyph that opens the filter again.
class SidebarFilterRow : public SidebarMenuRow {
    Q_OBJECT
public:
    struct Spec {
        PinnedFilter filter;
        bool selected = false; // the location is "/filters/<id>"
    };
    enum class Trailing { none, more, open };
    static constexpr int kIndent = 28;
    static constexpr int kHeight = 36;

    SidebarFilterRow(Spec spec, std::function<void()> onOpen, std::function<void()> onEdit,
                     std::function<void()> onDelete, QWidget* parent = nullptr);

    void setSpec(Spec spec);
    const Spec& spec() const { return m_spec; }
    Trailing trailing() const;
    QWidget* trailingButton() const { return m_trailing; }

    // The accent when selected, else the filter's colour, or the secondary text colour when it has none or it
    // does not parse.
    static QColor dotColor(const Spec& spec, const AppColors& colors);
    // The accent at 10 % when selected, at 5 % while hovered, else none (invalid).
    static QColor fillFor(bool selected, bool hovered);

    // "Edit" (value "edit") and "Delete" (value "delete", in the danger red); dismissing it does nothing.
    void showContextMenu(QPoint globalPos) override;

    QSize sizeHint() const override { return {240, kHeight}; }
    QSize minimumSizeHint() const override { return {kIndent + 80, kHeight}; }

protected:
    void hoverChanged() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QRectF pressArea() const override { return boxRect(); }

private:
    QRectF boxRect() const;
    void refreshTrailing();

    Spec m_spec;
    std::function<void()> m_onOpen;
    std::function<void()> m_onEdit;
    std::function<void()> m_onDelete;
    QWidget* m_trailing;
};

} // namespace korvella
