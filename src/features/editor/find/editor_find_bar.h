#pragma once

#include "core/async/timer.h"
#include "core/time/clock.h"
#include "features/editor/engine/editor_find.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <memory>

class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QTimer;

namespace korvella {

class EditorState;

// A 26 px button of the editor's find bar: a 16 px glyph in the tertiary text colour, the surface colour on hover,
// its tooltip after 400 ms. It never takes the focus from the fields.
class EditorFindIconButton : public QAbstractButton {
    Q_OBJECT
public:
    EditorFindIconButton(char32_t glyph, const QString& tooltip, QWidget* parent = nullptr);
    void setGlyph(char32_t glyph) {
        m_glyph = glyph;
        update();
    }
    char32_t glyph() const { return m_glyph; }
    QSize sizeHint() const override { return {26, 26}; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t m_glyph;
    QTimer* m_tooltipDelay;
};

// The "Aa" and ".*" toggles: checkable, so assistive tools read them as toggles with their state.
class EditorFindToggle : public QAbstractButton {
    Q_OBJECT
public:
    EditorFindToggle(const QString& label, const QString& tooltip, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {26, 26}; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* m_tooltipDelay;
};

// A 192 by 28 field of the find bar, filled with the surface colour, corners of 8.
class EditorFindField : public QLineEdit {
    Q_OBJECT
public:
    explicit EditorFindField(const QString& hint, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {192, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The find-and-replace bar of a full editor (Ctrl+F, Ctrl+H). It owns the search service over the editor's state
// and acts only through it; the view places it over the editor and removes it in `onDismiss`. The find field is
// debounced, so a long document is searched once typing pauses. Keys: Esc closes, Shift+Enter steps back, Enter
// in the find field steps on and in the replace field replaces the current match.
class EditorFindBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSearchDebounceMs = 150;
    static constexpr int kRefocusDelayMs = 50;
    // Room around the panel for its shadow.
    static constexpr int kShadowMargin = 12;

    EditorFindBar(EditorState& state, bool showReplace, std::function<void()> onDismiss,
                  TimerFactory& timers = systemTimers(), const Clock& clock = Clock::system(),
                  QWidget* parent = nullptr);
    ~EditorFindBar() override;

    EditorSearchService& searchService() { return *m_service; }
    // Esc and Shift+Enter; true when taken. The bar calls it for its own fields; a window filter may feed it too.
    bool handleKey(QKeyEvent* event);
    // Runs a search the debounce still holds, at once.
    void flushSearch();
    void navigate(bool backward = false);
    void close();
    void setReplaceShown(bool shown);
    bool replaceShown() const { return m_showReplace; }

    QString counterText() const;
    QLineEdit* findField() const { return m_find; }
    QLineEdit* replaceField() const { return m_replace; }
    QAbstractButton* replaceToggle() const { return m_replaceToggle; }
    QAbstractButton* matchCaseToggle() const { return m_matchCase; }
    QAbstractButton* regexToggle() const { return m_regex; }
    QAbstractButton* previousButton() const { return m_previous; }
    QAbstractButton* nextButton() const { return m_next; }
    QAbstractButton* closeButton() const { return m_close; }
    QAbstractButton* replaceButton() const { return m_replaceOne; }
    QAbstractButton* replaceAllButton() const { return m_replaceAll; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void applyLook();

    std::unique_ptr<EditorSearchService> m_service;
    std::function<void()> m_onDismiss;
    bool m_showReplace;
    bool m_searchPending = false;
    bool m_closed = false;
    EditorFindIconButton* m_replaceToggle;
    EditorFindField* m_find;
    EditorFindToggle* m_matchCase;
    EditorFindToggle* m_regex;
    QLabel* m_counter;
    EditorFindIconButton* m_previous;
    EditorFindIconButton* m_next;
    EditorFindIconButton* m_close;
    QWidget* m_replaceRow;
    EditorFindField* m_replace;
    EditorFindIconButton* m_replaceOne;
    EditorFindIconButton* m_replaceAll;
    std::unique_ptr<Timer> m_debounce;
};

} // namespace korvella
