#pragma once

#include "data/text/mention_markup.h"
#include "features/editor/view/unified_editor.h"
#include "shared/components/search/pressable_control.h"

#include <QFont>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace korvella {

class RouteNavigator;
class UnifiedEditor;

// The lines `text` takes at `width` in `font`, at most `maxLines`: each paragraph starts a line, and the last
// allowed line takes the rest of the text, cut with an ellipsis.
QStringList clampedNoteTextLines(const QString& text, const QFont& font, int width, int maxLines);

// Where a mention in a note editor leads: the mentioned item's page, or "/" for a kind without one.
QString noteMentionRoute(const MentionToken& mention);

// A panel's note editor while editing: full mode, autofocus, mentions that lead to their pages through
// `navigator` (which must outlive the editor).
UnifiedEditorSettings notePanelEditorSettings(const char* placeholder, std::optional<QString> noteId, QMargins padding,
                                              std::function<void()> onChanged, RouteNavigator* navigator);

// Runs `start` after the frame in which the read-only editor `view` was clicked, reached with Tab or activated
// with Enter. Not on every focus: the focus can land there by itself (a window turning active, a view going).
void startEditingFromReadOnly(UnifiedEditor* view, std::function<void()> start);

// Calls `onPress` after the frame in which the pointer went down somewhere in `inside`'s window but outside
// `inside`. Presses on the window's overlays (the editor's menus, toasts) do not count. Ends with `inside`.
class NotePanelOutsidePress final : public QObject {
    Q_OBJECT
public:
    NotePanelOutsidePress(QWidget* inside, std::function<void()> onPress);
    ~NotePanelOutsidePress() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_inside;
    std::function<void()> m_onPress;
};

// A label in one of the theme's text colours, following a change of theme.
class NoteThemedLabel final : public QLabel {
    Q_OBJECT
public:
    enum class Tone { primary, secondary, tertiary };
    NoteThemedLabel(const QString& text, Tone tone, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    void applyTone();
    Tone m_tone;
};

// A text painted on at most `maxLines` lines, the last cut with an ellipsis (a note's title in the panel).
class NotePanelClampedText final : public QWidget {
    Q_OBJECT
public:
    NotePanelClampedText(QFont font, int maxLines, QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return m_text; }
    QStringList linesAt(int width) const { return clampedNoteTextLines(m_text, m_font, width, m_maxLines); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont m_font;
    int m_maxLines;
    QString m_text;
};

// A text filling the space it gets ("Tap to start writing…" in italics by default); a click (or Enter, Space)
// runs its action.
class NotePanelPrompt final : public PressableControl {
    Q_OBJECT
public:
    static QString startWritingText() { return QStringLiteral("Tap to start writing…"); }
    NotePanelPrompt(std::function<void()> onPressed, int inset, QString text = startWritingText(), bool italic = true,
                    QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    QSize sizeHint() const override { return {240, 80}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_inset;
    QString m_text;
    bool m_italic;
};

} // namespace korvella
