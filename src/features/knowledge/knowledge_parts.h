#pragma once

#include "shared/components/search/pressable_control.h"
#include "shared/components/text/wrapped_label.h"
#include "shared/components/theme/text_style.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QStackedLayout;

#include <exception>
#include <functional>
#include <optional>

namespace korvella {

// The painted buttons of the knowledge screens: filled in a colour (white text) or outlined in it, with an
// optional glyph before the label.
class KnowledgeButton : public PressableControl {
    Q_OBJECT
public:
    enum class Look { filled, outlined, text };
    KnowledgeButton(QString label, Look look, std::optional<QColor> color, char32_t icon,
                    std::function<void()> onPressed, QWidget* parent = nullptr);

    const QString& label() const { return m_label; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color() const;

    QString m_label;
    Look m_look;
    std::optional<QColor> m_color; // none: the accent
    char32_t m_icon;
};

// A wrapped plain text of the knowledge screens: the theme's primary text at an opacity, or a fixed colour.
class KnowledgeText : public WrappedLabel {
    Q_OBJECT
public:
    KnowledgeText(const QString& text, TextStyle style, double opacity = 1.0, std::optional<QColor> color = {},
                  QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    void applyColor();
    double m_opacity;
    std::optional<QColor> m_color;
};

// Lays its one child out centred, at most `maxWidth` wide, over the whole height.
class KnowledgeColumn : public QWidget {
public:
    KnowledgeColumn(QWidget* child, int maxWidth, QWidget* parent = nullptr);
    QWidget* child() const { return m_child; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_child;
    int m_maxWidth;
};

// Five placeholder cards of three shimmering bars, while a knowledge list loads.
QWidget* makeKnowledgeLoadingList(QWidget* parent = nullptr);

class KnowledgeErrorPane;

// What a knowledge tab shows in its stack.
enum class KnowledgeTabBody { loading, error, empty, list };

// Puts `body` in front of `stack`; the loading placeholder is made on demand, and it and the error pane are
// dropped once something else shows.
void showKnowledgeTabBody(QStackedLayout* stack, KnowledgeTabBody body, QWidget*& loading, KnowledgeErrorPane*& error,
                          QWidget* empty, QWidget* list);

// A failed load of a knowledge list, centred: the error glyph, the compact error view without its own retry and
// a filled "Retry".
class KnowledgeErrorPane : public QWidget {
    Q_OBJECT
public:
    KnowledgeErrorPane(const std::exception_ptr& error, std::function<void()> onRetry, QWidget* parent = nullptr);
    KnowledgeButton* retryButton() const { return m_retry; }

private:
    KnowledgeButton* m_retry;
};

} // namespace korvella
