#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QSvgRenderer;

namespace korvella {

class AnimationController;

// Shown when a list is empty: a glyph (or the logo), a title, an optional subtitle and an optional action,
// fading in while it grows from 90 %; scaled down as a whole, never cut, when space is short.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    struct Content {
        std::optional<char32_t> icon; // absent: the application logo
        QString title;
        std::optional<QString> subtitle;
        std::optional<QColor> iconColor; // default: textSecondary at 50 %
        double iconSize = 64;
    };

    explicit EmptyState(Content content, QWidget* action = nullptr, QWidget* parent = nullptr);

    // A new title or subtitle does not replay the entrance.
    void setContent(Content content);
    const Content& content() const { return m_content; }
    QWidget* action() const { return m_action; }

    // The scale the column is drawn at to fit (1 when it fits), before the entrance animation.
    double fitScale() const;
    double entranceProgress() const;
    QSizeF naturalSize() const;
    QRectF iconRect() const; // where the glyph or logo is drawn, in widget coordinates, fitted and settled

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Layout;
    Layout layoutFor(double width) const;
    void placeAction();
    double drawScale() const;

    Content m_content;
    QPointer<QWidget> m_action;
    AnimationController* m_controller;
    QSvgRenderer* m_logo = nullptr;
};

} // namespace korvella
