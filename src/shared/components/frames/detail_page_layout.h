#pragma once

#include <QPointer>
#include <QScrollArea>

class QBoxLayout;

namespace korvella {

// The scrolling page of an item's detail: its content column centred and at most `maxWidth` wide with its
// `sideMargins` on both sides, and the side section (the item's connections) beside the column when the page has
// room for both, else under it. Without a side section the column stands alone.
class DetailPageLayout : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kSideSectionWidth = 320;

    DetailPageLayout(QWidget* content, QWidget* sideSection = nullptr, int maxWidth = 720, int sideMargins = 24,
                     QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    QWidget* sideSection() const { return m_side; }
    // Whether the side section stands beside the column (else under it).
    bool sideBeside() const { return m_beside; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QWidget* m_content;
    QPointer<QWidget> m_side;
    int m_maxWidth;
    int m_sideMargins;
    QWidget* m_column = nullptr;
    QBoxLayout* m_columnLayout = nullptr;
    bool m_beside = false;
};

} // namespace korvella
