/*
 * Edits notes in a mention field inside a painted rounded box, and tells the user's edits from
 * text set by code. Both routes meet in m_shown, the last text known here: typed text differs from
 * it, is recorded and goes on to onEdited, while setText records its text first so that the
 * callback finds nothing new.
 */
#include "features/people/people_notes_field.h"

#include "features/mentions/mention_text_field.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/text_controller.h"

#include <QEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace korvella {
namespace {

constexpr int kNotesPadding = 12;
// The notes grow with their text; the page scrolls them.
constexpr int kNotesMaxLines = 1000;

} // namespace

PeopleNotesField::PeopleNotesField(ProviderContainer& container, const QString& hint, int minLines, QWidget* parent)
    : QWidget(parent)
    , m_text(new TextController(QString(), this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kNotesPadding - 2, kNotesPadding - 2, kNotesPadding - 2, kNotesPadding - 2);
    MentionTextField::Options options;
    options.hintText = hint;
    options.style = TextStyle::make(14, 400);
    options.multiLine = true;
    options.minLines = minLines;
    options.maxLines = kNotesMaxLines;
    options.onChanged = [this](const QString& text) {
        if (text == m_shown)
            return; // a caret move, or the text set from outside
        m_shown = text;
        if (onEdited)
            onEdited(text);
    };
    m_field = new MentionTextField(container, m_text, nullptr, std::move(options), this);
    m_field->plainEdit()->setAccessibleName(hint);
    // The inner editor takes the focus, so its focus events are watched there to repaint the
    // border drawn here.
    m_field->plainEdit()->installEventFilter(this);
    column->addWidget(m_field);
    setFocusProxy(m_field);
}

QString PeopleNotesField::text() const {
    return m_field->text();
}

void PeopleNotesField::setText(const QString& text) {
    if (text == m_field->text())
        return;
    // Has to come before the controller's setText: a callback made during that call would
    // otherwise compare with the old text and report a user's edit.
    m_shown = text;
    m_text->setText(text);
}

QPlainTextEdit* PeopleNotesField::input() const {
    return m_field->plainEdit();
}

bool PeopleNotesField::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        update(); // the border follows the focus
    // The base returns false, so the editor still receives the event.
    return QWidget::eventFilter(watched, event);
}

void PeopleNotesField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    p.setBrush(withOpacity(colors.textPrimary, 0.03));
    p.setPen(QPen(input()->hasFocus() ? colors.borderStrong : colors.border, 1));
    // The half-pixel inset keeps the 1-pixel border wholly inside the widget instead of clipping
    // it at the edges.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

} // namespace korvella
