#pragma once

#include "data/models/resolved_favorite.h"
#include "shared/components/sidebar/sidebar_menu_row.h"
#include "shared/components/theme/app_colors.h"

#include <functional>

namespace korvella {

// The glyph of a favourite's kind, shown when the favourite has no icon of its own; no two kinds share one.
char32_t favoriteKindGlyph(FavoriteType type);

// One favourite in the sidebar: its icon and title, a star that removes it while the pointer is over the row,
// and a menu with "Remove from favorites".
class SidebarFavoriteRow : public SidebarMenuRow {
    Q_OBJECT
public:
    struct Spec {
        ResolvedFavorite favorite;
        // The location is the favourite's route or lies below it.
        bool selected = false;
    };
    struct Look {
        QColor fill; // invalid: none
        QColor icon;
        QColor title;
        int titleWeight = 400;
        bool struckThrough = false;
        friend bool operator==(const Look&, const Look&) = default;
    };
    static constexpr int kIndent = 28;
    static constexpr int kHeight = 36;

    SidebarFavoriteRow(Spec spec, std::function<void()> onOpen, std::function<void()> onRemove,
                       QWidget* parent = nullptr);

    void setSpec(Spec spec);
    const Spec& spec() const { return m_spec; }
    QWidget* starButton() const { return m_star; }

    static Look lookFor(const Spec& spec, bool hovered, const AppColors& colors);
    // The favourite's own icon when it has one, else the glyph of its kind.
    static char32_t glyphFor(const ResolvedFavorite& favorite);

    // The menu with the single entry "Remove from favorites" (value "remove"), which runs the removal.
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

    Spec m_spec;
    std::function<void()> m_onRemove;
    QWidget* m_star;
};

} // namespace korvella
