#pragma once

#include "shared/components/text/rich_text_layout.h"
#include "shared/components/theme/text_style.h"

#include <QWidget>

#include <optional>

namespace korvella {

// Base of the read-only painted texts: runs laid out for the widget's width (cached), wrapped up to a line
// limit with an ellipsis, heights for widths. A run without a colour takes the style's colour, else the
// palette's primary text colour.
class PaintedRichText : public QWidget {
    Q_OBJECT
public:
    explicit PaintedRichText(QWidget* parent = nullptr);

    const TextStyle& textStyle() const { return m_style; }
    void setTextStyle(const TextStyle& style);
    int maxLines() const { return m_maxLines; }
    void setMaxLines(int maxLines); // 0: no limit

    // The layout at the current width.
    const RichTextLayout& currentLayout() const { return layoutFor(width()); }
    const RichTextLayout& layoutFor(int width) const;
    // What is shown, a line feed between lines, "…" where cut.
    QString shownText() const { return richLayoutText(currentLayout()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // Called when the runs must be made again (text, style or palette changed).
    virtual QList<RichRun> buildRuns() const = 0;
    virtual double lineHeight() const { return m_style.lineHeight(); }
    // Chips' backgrounds, drawn before the text.
    virtual void paintChips(QPainter&, const RichTextLayout&) {}
    void invalidateRuns();
    const QList<RichRun>& runs() const;

    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    TextStyle m_style;
    int m_maxLines = 0;
    mutable std::optional<QList<RichRun>> m_runs;
    mutable std::optional<std::pair<int, RichTextLayout>> m_layout;
    mutable std::optional<QSize> m_naturalSize;
};

} // namespace korvella
