#pragma once

#include <QWidget>

class QScrollArea;

namespace korvella {

// The inside of an anchored popover: a header and a footer that stay put and, between them, a body that scrolls
// once the overlay cuts the card to the window. Its natural height is the three parts' together; it can shrink to
// the header, the footer and a sliver of the body.
class PopoverFrame : public QWidget {
    Q_OBJECT
public:
    explicit PopoverFrame(QWidget* parent = nullptr);

    // Each part is taken over by the frame; a part set again replaces (and deletes) the old one.
    void setHeader(QWidget* header);
    void setBody(QWidget* body);
    void setFooter(QWidget* footer);
    QWidget* header() const { return m_header; }
    QWidget* body() const { return m_body; }
    QWidget* footer() const { return m_footer; }
    QScrollArea* bodyScroll() const { return m_scroll; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void replace(QWidget*& slot, QWidget* part, int index);
    int partHeight(const QWidget* part, int width) const;
    int bodyHeight(int width) const;

    QWidget* m_header = nullptr;
    QWidget* m_body = nullptr;
    QWidget* m_footer = nullptr;
    QScrollArea* m_scroll;
};

} // namespace korvella
