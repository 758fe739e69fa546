/*
 * Builds the title field and the status line at the head of the note page. The field measures its
 * own wrapped text and asks the layout for a new height only when that height changes, whether
 * through typing or resizing. The status line is a row of small painted parts that hide while
 * empty. Its setters fill their parts and then call placeSeparators(), which decides from the
 * date, m_saveShown and the words where dots belong.
 */
#include "features/notes/note_detail_parts.h"

#include "features/editor/autosave_indicator.h"
#include "features/notes/note_detail_text.h"
#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/text_painting.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>

#include <cmath>

namespace korvella {

// ---- the title ------------------------------------------------------------------------------------------------

NoteTitleField::NoteTitleField(QWidget* parent)
    : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("noteTitleField"));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Tab leaves the field instead of typing a tab character.
    setTabChangesFocus(true);
    // The fixed vertical policy makes sizeHint() the real height, so the field grows and shrinks
    // with its text.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // heightForWidth() counts no document margin, so there must be none.
    document()->setDocumentMargin(0);
    setDailyNote(false);
    applyLook();
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // m_lastHeight starts at -1, so the first measurement always counts as a change. After
        // that, typing within a line does not disturb the layout.
        const int height = heightForWidth(width());
        if (height != m_lastHeight) {
            m_lastHeight = height;
            updateGeometry();
        }
        // Height is followed for every change, but text set by setTitle() is not reported as the
        // user's.
        if (!m_setting && onChanged)
            onChanged(toPlainText());
    });
}

void NoteTitleField::setDailyNote(bool daily) {
    m_daily = daily;
    setPlaceholderText(daily ? QStringLiteral("Today's note") : QStringLiteral("Title"));
    setAccessibleName(daily ? QStringLiteral("Daily note title") : QStringLiteral("Note title"));
}

void NoteTitleField::setTitle(const QString& title) {
    // Leaves the cursor and the undo history alone when the text is already there; setPlainText
    // would reset both.
    if (title == toPlainText())
        return;
    // setPlainText emits textChanged before it returns, so the flag covers exactly that signal.
    m_setting = true;
    setPlainText(title);
    m_setting = false;
    moveCursor(QTextCursor::End);
}

// Runs at construction and again from event(). The last updateGeometry() is there because a new
// font can change the height.
void NoteTitleField::applyLook() {
    setFont(textStyle().font());
    const AppColors& colors = AppColors::of(this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, colors.textPrimary);
    palette.setColor(QPalette::PlaceholderText, withOpacity(colors.textSecondary, 0.5));
    setPalette(palette);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    updateGeometry();
}

int NoteTitleField::heightForWidth(int width) const {
    // Laid out as the field lays its one paragraph out, so the height it asks for is the height it draws.
    const QString text = toPlainText().isEmpty() ? placeholderText() : toPlainText();
    // A layout of empty text could give no usable height, so a single space stands in for one
    // line.
    QTextLayout layout(text.isEmpty() ? QStringLiteral(" ") : text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const QMargins margins = contentsMargins();
    // A width of 200 with no margins leaves 198 for the text; the floor of 1 keeps a very narrow
    // field from getting a zero or negative line width.
    const qreal lineWidth = std::max(1, width - margins.left() - margins.right() - 2);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Must be set for the leading to be part of line.height().
        line.setLeadingIncluded(true);
        line.setLineWidth(lineWidth);
        height += line.height();
    }
    layout.endLayout();
    // Rounded up so that no fraction of a line is cut: lines adding up to 68.4 with no margins
    // give 69 + 2 = 71.
    return int(std::ceil(height)) + margins.top() + margins.bottom() + 2;
}

QSize NoteTitleField::sizeHint() const {
    // Measured at the present width, or at 200 while the field has none.
    return {200, heightForWidth(width() > 0 ? width() : 200)};
}

QSize NoteTitleField::minimumSizeHint() const {
    // The same height as sizeHint(), so a tight layout can narrow the field to 40 but not cut off
    // its lines.
    return {40, heightForWidth(width() > 0 ? width() : 200)};
}

void NoteTitleField::keyPressEvent(QKeyEvent* event) {
    // Only the key is compared, so Enter with Shift is caught too and breaks no line. The key is
    // swallowed even when onSubmitted is unset.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        if (onSubmitted)
            onSubmitted();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void NoteTitleField::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText())
        return;
    QString text = source->text();
    // The pair goes first: "a\r\nb" becomes "a b", where replacing each character by itself would
    // leave two spaces.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    // An ordinary insert, which replaces the selection and reaches onChanged as a user edit.
    insertPlainText(text);
}

void NoteTitleField::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const int height = heightForWidth(width());
    // Another width can wrap the text differently. Asking for a new layout only on a changed
    // height keeps resize and layout from calling each other without end.
    if (height != m_lastHeight) {
        m_lastHeight = height;
        updateGeometry();
    }
}

bool NoteTitleField::event(QEvent* event) {
    // The colours are looked up through the widget, so a new parent can bring others just as a
    // theme change does.
    if (event->type() == ThemeChangeEvent::type() || event->type() == QEvent::ParentChange)
        applyLook();
    return QPlainTextEdit::event(event);
}

// ---- the status line ------------------------------------------------------------------------------------------

// One painted part of the line; it takes no room while empty.
class NoteStatusLine::Part : public QWidget {
public:
    Part(const char* name, QWidget* parent, bool accent = false)
        : QWidget(parent)
        , m_accent(accent) {
        setObjectName(QString::fromLatin1(name));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // A part starts without text, so it starts hidden; setText() shows it.
        hide();
    }
    void setText(const QString& text) {
        // Unchanged text costs no layout and no repaint, so callers may set every part each time.
        if (text == m_text)
            return;
        m_text = text;
        setVisible(!text.isEmpty());
        setAccessibleName(text);
        updateGeometry();
        update();
    }
    const QString& text() const { return m_text; }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(NoteStatusLine::textStyle().font());
        // Rounded up, so an advance of 41.2 asks for 42 and the last letter is not cut.
        return {int(std::ceil(metrics.horizontalAdvance(m_text))), NoteStatusLine::height};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintOneLine(p, QRectF(rect()), NoteStatusLine::textStyle(), m_text,
                     m_accent ? accentColor : AppColors::of(this).textSecondary);
    }

private:
    QString m_text;
    bool m_accent = false;
};

// "Retry" after a failed save: a small accent text that is a button for the mouse, the keyboard and screen readers.
class NoteStatusLine::RetryPart : public Part {
public:
    RetryPart(NoteStatusLine* line)
        : Part("noteStatusRetry", line, true)
        , m_line(line) {
        setAccessibleRole(this, QAccessible::Button);
        // Reachable with Tab, while a click does not take the focus from where the user is typing.
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Accepted here so that the press does not pass on to the line behind it.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Letting go outside the text cancels the press.
        if (rect().contains(event->position().toPoint()))
            press();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
            press();
            return;
        }
        Part::keyPressEvent(event);
    }

private:
    void press() {
        // Looked up at press time, so a callback set or replaced after construction is the one
        // that runs.
        if (m_line->m_onRetry)
            m_line->m_onRetry();
    }
    NoteStatusLine* m_line;
};

NoteStatusLine::NoteStatusLine(TimerFactory& timers, const Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_date(new Part("noteStatusDate", this))
    , m_dateSeparator(new Part("noteStatusDateSeparator", this))
    , m_indicator(new AutosaveIndicator(timers, clock, this))
    , m_notice(new Part("noteStatusNotice", this))
    , m_retry(new RetryPart(this))
    , m_wordSeparator(new Part("noteStatusWordSeparator", this))
    , m_words(new Part("noteStatusWords", this)) {
    setObjectName(QStringLiteral("noteStatusLine"));
    setFixedHeight(height);
    m_indicator->setTextStyle(textStyle());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_date);
    row->addWidget(m_dateSeparator);
    row->addWidget(m_indicator);
    row->addWidget(m_notice);
    row->addWidget(m_retry);
    row->addWidget(m_wordSeparator);
    row->addWidget(m_words);
    // Takes the spare width, so the shown parts stay together on the left.
    row->addStretch(1);
}

void NoteStatusLine::setDailyDate(std::optional<DateTime> date) {
    m_date->setText(date ? noteDailyDateText(*date) : QString());
    placeSeparators();
}

void NoteStatusLine::setSaveState(bool saving, std::optional<DateTime> savedAt, NoteSaveNotice notice) {
    // A notice stands in for the saved time, which would read as if the latest text had reached the server.
    const bool noticeShown = !saving && notice != NoteSaveNotice::none;
    m_indicator->setSaving(saving);
    m_indicator->setLastSavedAt(noticeShown ? std::nullopt : savedAt);
    // A failed save reads "Couldn't save · Retry": this part ends in its own dot and m_retry adds
    // the word. The queued text stands alone, with m_retry empty and hidden.
    m_notice->setText(!noticeShown                       ? QString()
                      : notice == NoteSaveNotice::queued ? QString::fromUtf8(queuedText)
                                                         : QString::fromUtf8(failedText) + QStringLiteral(" \u00B7 "));
    m_retry->setText(noticeShown && notice == NoteSaveNotice::failed ? QStringLiteral("Retry") : QString());
    // Must be set before placeSeparators(), which reads it. When not saving, with no notice and no
    // saved time, the save part counts as absent.
    m_saveShown = saving || noticeShown || savedAt.has_value();
    placeSeparators();
}

QWidget* NoteStatusLine::retryButton() const {
    // Defined here because the header only declares RetryPart, and the conversion to QWidget needs
    // its full definition.
    return m_retry;
}

void NoteStatusLine::setWordCount(int count) {
    m_words->setText(noteWordCountText(count));
    placeSeparators();
}

// The word separator serves whatever stands before the words. Date, save state and words get both
// dots; date and words alone get only the second; words alone get none. Every setter must call
// this, since a dot depends on its neighbours.
void NoteStatusLine::placeSeparators() {
    const QString dot = QStringLiteral("  \u00B7  ");
    const bool date = !m_date->text().isEmpty();
    m_dateSeparator->setText(date && m_saveShown ? dot : QString());
    m_wordSeparator->setText(!m_words->text().isEmpty() && (date || m_saveShown) ? dot : QString());
}

QString NoteStatusLine::text() const {
    // Joins the parts in the order of the layout. The indicator's text counts only while
    // m_saveShown is set.
    return m_date->text() + m_dateSeparator->text() +
           (m_saveShown ? m_indicator->text() + m_notice->text() + m_retry->text() : QString()) +
           m_wordSeparator->text() + m_words->text();
}

QWidget* NoteStatusLine::wordCountLabel() const {
    return m_words;
}

} // namespace korvella
