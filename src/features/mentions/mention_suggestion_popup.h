#pragma once

#include "data/models/search_result.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace korvella {

class AnimationController;
class LoadingSpinner;

// Where the "@" suggestions go for a field at `field` (window coordinates; none before it is laid out) in a
// window of `window`: 320 wide (the window less 32 when narrower than 360), below the field unless the space
// there is under 280 and smaller than the space above, at most the chosen space clamped to 120..280 high.
struct MentionPopupPlacement {
    int width = 320;
    int maxHeight = 280;
    bool above = false;
    QPoint anchor; // below: the top-left corner; above: the bottom-left corner

    // The popup's rectangle for a content of `height` (already within maxHeight).
    QRect rectFor(int height) const;
    friend bool operator==(const MentionPopupPlacement&, const MentionPopupPlacement&) = default;
};
MentionPopupPlacement placeMentionPopup(QSize window, std::optional<QRect> field);

// "Task", "Note", "Person", "Org", …: the short kind label of a suggestion's badge; "Link" for other words.
QString mentionKindShortLabel(const QString& kind);

// One suggestion: the kind-coloured initial, the display name with the name or subtitle below it, the kind badge.
// A tap picks it.
class MentionSuggestionRow : public QWidget {
    Q_OBJECT
public:
    MentionSuggestionRow(SearchResult result, std::function<void(const SearchResult&)> onPick,
                         QWidget* parent = nullptr);

    const SearchResult& result() const { return m_result; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // The second line: the name (and subtitle) under a matched alias, else the subtitle; empty for none.
    QString secondLine() const;
    // The letter in the circle: the first user-perceived character of the display name, upper-cased; "?" if none.
    QString initial() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int textWidth(int width) const;

    SearchResult m_result;
    std::function<void(const SearchResult&)> m_onPick;
    bool m_selected = false;
    bool m_pressed = false;
    AnimationController* m_selectedLook;
    AnimationController* m_hoverLook;
};

// The floating list of "@" suggestions under a mention field: "Mention" and an "@" badge, then "Searching…" while
// loading, "No results found" for none, or the rows with the selected one marked.
class MentionSuggestionPopup : public QWidget {
    Q_OBJECT
public:
    MentionSuggestionPopup(std::function<void(const SearchResult&)> onPick, QWidget* parent = nullptr);

    void setState(const QList<SearchResult>& results, bool isLoading, int selectedIndex);
    void setMaxHeight(int maxHeight);

    // What the body shows now: "Searching…", "No results found" or the rows' display names.
    bool showsLoading() const;
    bool showsEmpty() const;
    QList<MentionSuggestionRow*> rows() const { return m_rows; }

    QSize sizeHint() const override;

private:
    std::function<void(const SearchResult&)> m_onPick;
    QList<SearchResult> m_results;
    QList<MentionSuggestionRow*> m_rows;
    QWidget* m_loading;
    LoadingSpinner* m_spinner = nullptr;
    QWidget* m_empty;
    QScrollArea* m_scroll;
    QWidget* m_list;
    QVBoxLayout* m_listColumn;
    int m_maxHeight = 280;
};

} // namespace korvella
