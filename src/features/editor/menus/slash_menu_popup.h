#pragma once

#include "features/editor/engine/slash_menu.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace korvella {

class AnimationController;

// The slash menu's floating list, painted: the matching items under their group titles with the highlighted row
// marked, or the no-match text. 300 wide, at most 340 high, scrolling inside. A tap on a row reports its flat
// index; the popup never takes the focus (the editor keeps the keys).
class SlashMenuPopup : public QWidget {
    Q_OBJECT
public:
    explicit SlashMenuPopup(std::function<void(int flatIndex)> onPick, QWidget* parent = nullptr);

    void setContent(std::vector<VisibleSlashGroup> groups, const QString& query, int highlighted);

    // What the popup shows, for tests and the accessibility text.
    bool showsNoMatch() const { return m_groups.empty(); }
    QString noMatchText() const;
    QStringList rowTitles() const;
    int highlighted() const { return m_highlighted; }
    // A row's rectangle in the popup (scrolled), empty for an index it does not show.
    QRect rowRect(int flatIndex) const;
    qreal scrollOffset() const { return m_scroll; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Line {
        bool header = false;
        int flatIndex = -1;
        QRectF rect; // in content coordinates
        QStringList titleLines;
        QStringList descriptionLines;
        const SlashItem* item = nullptr;
        QString title;
    };
    void relayoutLines();
    qreal contentHeight() const;
    qreal maxScroll() const;
    void setScroll(qreal offset);
    void scrollToHighlighted(bool grew);
    int rowAt(QPointF point) const;

    std::function<void(int)> m_onPick;
    std::vector<VisibleSlashGroup> m_groups;
    QString m_query;
    int m_highlighted = 0;
    std::vector<Line> m_lines;
    qreal m_listHeight = 0;
    qreal m_scroll = 0;
    qreal m_scrollFrom = 0;
    qreal m_scrollTo = 0;
    int m_hovered = -1;
    int m_pressed = -1;
    int m_fadingFrom = -1;
    AnimationController* m_entrance;
    AnimationController* m_highlightLook;
    AnimationController* m_scrollMotion;
};

} // namespace korvella
