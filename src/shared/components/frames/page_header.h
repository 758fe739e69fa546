#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;

namespace korvella {

class CompactTopBar;

// "3 of 8" and an 80 × 5 bar filled by done ÷ total.
class PageProgress : public QWidget {
    Q_OBJECT
public:
    PageProgress(int done, int total, QWidget* parent = nullptr);
    // done ÷ total clamped to 0..1; 0 when total is 0.
    static double fraction(int done, int total);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_done;
    int m_total;
};

// The shared header of top-level pages: on compact windows the top bar first, then the title, optional subtitle
// and extra view, progress or actions on the right, a 16-pixel gap and a divider. With a right side and less
// than 380 pixels it stacks.
class PageHeader : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString title;
        std::optional<QString> subtitle;
        std::optional<int> doneCount;
        std::optional<int> totalCount;
        QWidget* extra = nullptr;
        QWidget* action = nullptr;
        QWidget* secondAction = nullptr;
        QMargins insets;
    };
    explicit PageHeader(Fields fields, QWidget* parent = nullptr);

    bool hasProgress() const;
    bool hasRightSide() const;
    bool isStacked() const { return m_stacked; }
    bool showsTopBar() const;
    CompactTopBar* topBar() const { return m_topBar; }
    QWidget* leftColumn() const { return m_left; }
    QWidget* rightColumn() const { return m_right; }
    static constexpr int stackBelow = 380;
    static constexpr int compactBelow = 600;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyColors();
    struct Arrangement {
        bool stacked = false;
        QRect topBar, left, right;
        int height = 0;
    };
    Arrangement arrangementFor(int width) const;
    void arrange();
    Fields m_fields;
    CompactTopBar* m_topBar;
    QWidget* m_left;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QWidget* m_right = nullptr;
    QPointer<QWidget> m_window;
    bool m_stacked = false;
};

// The page a destination shows until its own screen exists: the header with the destination's title.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    PlaceholderPage(const QString& title, QWidget* parent = nullptr);
    QString title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
};

} // namespace korvella
