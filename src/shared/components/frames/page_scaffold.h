#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QWidget>

namespace korvella {

class PageScrollRegistry;

// The body frame of list screens: page background, a centred column of at most maxWidth, and the page's
// scroll area, registered for keyboard scrolling and fed the wheel turns no inner view took.
class PageScaffold : public QWidget {
    Q_OBJECT
public:
    struct Options {
        double maxWidth = 720; // 0: unbounded
        double horizontalInset = 0;
    };

    PageScaffold(QWidget* content, PageScrollRegistry* registry, Options options, QWidget* parent = nullptr);
    PageScaffold(QWidget* content, PageScrollRegistry* registry, QWidget* parent = nullptr)
        : PageScaffold(content, registry, Options{}, parent) {}
    ~PageScaffold() override;

    QScrollArea* scrollArea() const { return m_scroll; }
    QWidget* column() const { return m_column; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QScrollArea* m_scroll;
    QWidget* m_column;
    QPointer<PageScrollRegistry> m_registry;
    Options m_options;
    bool m_registered = false;
};

} // namespace korvella
