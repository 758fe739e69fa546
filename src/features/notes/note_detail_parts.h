#pragma once

#include "core/async/timer.h"
#include "core/time/clock.h"
#include "core/time/date_time.h"
#include "shared/components/theme/text_style.h"

#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class AutosaveIndicator;

// The note page's title: large type that wraps onto as many lines as the title needs (one paragraph: Enter moves
// on instead of breaking the line, and pasted line breaks become spaces). "Today's note" and "Daily note title"
// stand in for "Title" and "Note title" on a daily note.
class NoteTitleField : public QPlainTextEdit {
    Q_OBJECT
public:
    static TextStyle textStyle() { return TextStyle::make(28, 800, -0.7); }

    explicit NoteTitleField(QWidget* parent = nullptr);

    void setDailyNote(bool daily);
    bool isDailyNote() const { return m_daily; }
    // Sets the text without reporting it as an edit.
    void setTitle(const QString& title);
    QString title() const { return toPlainText(); }

    // Every change the user makes, with the new text.
    std::function<void(const QString&)> onChanged;
    // Enter: the focus moves on.
    std::function<void()> onSubmitted;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyLook();

    bool m_daily = false;
    bool m_setting = false;
    int m_lastHeight = -1;
};

// One line of small secondary text under the title: a daily note's date, the save state and the word count, each
// part only when it has something to say, "  ·  " between the shown ones. Each part redraws on its own, so typing
// redraws only the word count.
// What the save part says instead of "Saved · " and its age: the last save waits in the offline queue, or failed
// (then with "Retry").
enum class NoteSaveNotice { none, queued, failed };

class NoteStatusLine : public QWidget {
    Q_OBJECT
public:
    static TextStyle textStyle() { return TextStyle::make(11, 500); }
    static constexpr int height = 16;
    static constexpr const char* queuedText = "Saved offline \u00B7 not synced yet";
    static constexpr const char* failedText = "Couldn't save";

    NoteStatusLine(TimerFactory& timers, const Clock& clock, QWidget* parent = nullptr);

    void setDailyDate(std::optional<DateTime> date);
    // "Saving…" while saving, else the notice when there is one, else "Saved · " with the age of `savedAt`.
    void setSaveState(bool saving, std::optional<DateTime> savedAt, NoteSaveNotice notice = NoteSaveNotice::none);
    void setWordCount(int count);
    // What "Retry" after a failed save does.
    void setOnRetry(std::function<void()> onRetry) { m_onRetry = std::move(onRetry); }

    // The line as shown (for tests and accessibility).
    QString text() const;
    AutosaveIndicator* indicator() const { return m_indicator; }
    QWidget* wordCountLabel() const;
    // "Retry", shown after a failed save.
    QWidget* retryButton() const;

private:
    class Part;
    class RetryPart;
    void placeSeparators();

    Part* m_date;
    Part* m_dateSeparator;
    AutosaveIndicator* m_indicator;
    Part* m_notice;
    RetryPart* m_retry;
    Part* m_wordSeparator;
    Part* m_words;
    bool m_saveShown = false;
    std::function<void()> m_onRetry;
};

} // namespace korvella
