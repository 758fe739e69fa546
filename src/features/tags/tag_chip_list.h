#pragma once

#include "data/models/tag.h"

#include <QList>
#include <QWidget>

namespace korvella {

class InlineChip;

// A task's tags as small chips: the first three, then "+" and the number of the others, wrapped with 4 px
// between chips and lines. Takes no space without tags.
class TagChipList : public QWidget {
    Q_OBJECT
public:
    static constexpr int shownTags = 3;

    explicit TagChipList(QList<Tag> tags = {}, QWidget* parent = nullptr);

    void setTags(QList<Tag> tags);
    // The widest a chip's name is drawn before it is cut with an ellipsis (90 by default); 0: only the list's width
    // cuts it.
    void setMaxTextWidth(double width);
    const QList<Tag>& tags() const { return m_tags; }
    // The chips' texts in order ("work", "home", "+2").
    QStringList chipTexts() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    // Places the chips for `width` and returns the height used.
    int place(int width, bool apply) const;

    QList<Tag> m_tags;
    QList<InlineChip*> m_chips;
    double m_maxTextWidth = 90;
};

} // namespace korvella
