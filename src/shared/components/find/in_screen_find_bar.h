#pragma once

#include "shared/components/search/pressable_control.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QTimer;

namespace korvella {

class FocusNode;
class IconView;
class TextController;

// A 28 px button of the find bar: an 18 px glyph in the secondary text colour (40 % when disabled), an 8 px
// rounded hover highlight and its tooltip after 400 ms.
class FindBarIconButton : public PressableControl {
    Q_OBJECT
public:
    static constexpr int kTooltipDelayMs = 400;

    FindBarIconButton(char32_t glyph, QString tooltip, QString accessibleName, std::function<void()> onPressed,
                      QWidget* parent = nullptr);

    char32_t glyph() const { return m_glyph; }
    QSize sizeHint() const override { return {28, 28}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    char32_t m_glyph;
    QTimer* m_tooltipDelay;
};

// The find bar of a screen: search glyph, the find field, the "3 of 7" status and previous, next and close. The
// field's text lives in the host's controller and its focus in the host's node; the bar only reports: each edit
// (onQueryChanged), Enter (onNext), Shift+Enter (onPrevious), Esc and the close button (onClose).
class InScreenFindBar : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const QString&)> onQueryChanged;
        std::function<void()> onNext;
        std::function<void()> onPrevious;
        std::function<void()> onClose;
    };

    InScreenFindBar(TextController* controller, FocusNode* focusNode, Callbacks callbacks, QWidget* parent = nullptr);
    ~InScreenFindBar() override;

    // The host's count and current index, as the state holds them.
    void setMatches(int matchCount, int currentMatchIndex);
    int matchCount() const { return m_matchCount; }
    int currentMatchIndex() const { return m_currentMatchIndex; }

    QLineEdit* field() const { return m_field; }
    QString statusText() const;
    FindBarIconButton* previousButton() const { return m_previous; }
    FindBarIconButton* nextButton() const { return m_next; }
    FindBarIconButton* closeButton() const { return m_close; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Esc and Shift+Enter, on their first press; true when taken.
    bool handleKey(QKeyEvent* event);
    void syncFromController();
    void refreshStatus();
    void applyLook();

    QPointer<TextController> m_controller;
    QPointer<FocusNode> m_focusNode;
    Callbacks m_callbacks;
    IconView* m_icon;
    QLineEdit* m_field;
    QLabel* m_status;
    FindBarIconButton* m_previous;
    FindBarIconButton* m_next;
    FindBarIconButton* m_close;
    int m_matchCount = 0;
    int m_currentMatchIndex = 0;
};

} // namespace korvella
