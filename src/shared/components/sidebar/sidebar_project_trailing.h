#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

namespace korvella {

class SidebarAddButton;
class SidebarCountText;

// The 44-wide block at the right end of a project row: a 12 by 12 indicator (normally the progress ring), a gap
// of 4 and a 28-wide box with the open count. While hovered, an add button takes the count's place and the
// indicator's box is left empty.
class SidebarProjectTrailing : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 44;

    // Takes ownership of `indicator` and `addButton` (either may be null). An invalid colour follows the theme's
    // secondary text colour.
    SidebarProjectTrailing(QWidget* indicator, std::optional<int> openCount, QColor countColor,
                           SidebarAddButton* addButton = nullptr, QWidget* parent = nullptr);

    void setHovered(bool hovered);
    void setOpenCount(std::optional<int> openCount);
    void setCountColor(const QColor& color);

    bool showsIndicator() const;
    bool showsCount() const;
    bool showsAddButton() const;
    QWidget* indicator() const { return m_indicator; }
    SidebarAddButton* addButton() const { return m_add; }
    SidebarCountText* countText() const { return m_count; }

    QSize sizeHint() const override { return {kWidth, 24}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void place();

    QWidget* m_indicator;
    SidebarAddButton* m_add;
    SidebarCountText* m_count;
    std::optional<int> m_openCount;
    bool m_hovered = false;
};

} // namespace korvella
