#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class AnimationController;

// The small upper-case header of a list section: an optional chevron, danger dot, glyph and count, a rule to the
// end of the line and a trailing view. With a toggle the whole header is one button that collapses the section.
class CollapsibleSectionHeader : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString title;
        std::optional<char32_t> icon;
        std::optional<int> count;
        QWidget* trailing = nullptr;
        std::function<void()> onToggle;
        bool showChevron = false;
        bool collapsed = false;
        bool danger = false;
        QMargins insets{20, 22, 20, 6};
    };

    explicit CollapsibleSectionHeader(Fields fields, QWidget* parent = nullptr);

    // Rebinding a recycled header: a new collapsed state turns the chevron over 200 ms.
    void setFields(Fields fields);
    const Fields& fields() const { return m_fields; }
    // The text drawn: the title in upper case.
    QString displayTitle() const { return m_fields.title.toUpper(); }
    // 0 pointing down (expanded), 1 pointing right (collapsed).
    double chevronTurn() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyAccessibility();
    void placeTrailing();

    Fields m_fields;
    QPointer<QWidget> m_trailing;
    AnimationController* m_turn;
};

// The header of one day in a list of days: the day's name, its date, a count on the right and a view below.
class DayHeader : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString title;
        QString subtitle;
        int count = 0;
        QWidget* child = nullptr;
        QMargins insets{20, 18, 20, 8};
    };

    explicit DayHeader(Fields fields, QWidget* parent = nullptr);
    void setFields(Fields fields);
    const Fields& fields() const { return m_fields; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int lineHeight() const;
    void placeChild();

    Fields m_fields;
    QPointer<QWidget> m_child;
};

} // namespace korvella
