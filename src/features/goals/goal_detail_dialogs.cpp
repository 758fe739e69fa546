/*
 * Builds the goal page's overflow menu and its dialogs, and turns typed texts into update
 * requests. The dialogs send nothing themselves: each hands its answer to a `done` callback, and
 * goalTargetUpdate or goalCoverUpdate can make the request from the texts. The two field dialogs
 * follow a fixed order: create shared holders, build a GoalFieldsDialog around a callback that
 * reads them, add the fields, then show it. The holders are needed because that callback is made
 * before the fields and the overlay it works on exist.
 */
#include "features/goals/goal_detail_dialogs.h"

#include "features/goals/goal_detail_parts.h"
#include "features/goals/goal_progress.h"
#include "shared/components/menus/dialog_text_button.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/text_painting.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace korvella {

namespace {

// With the padding on both sides, the fields get 360 - 2 * 24 = 312 pixels of width.
constexpr int kGoalDialogWidth = 360;
constexpr int kGoalDialogPadding = 24;
constexpr int kGoalDialogFieldHeight = 44;

bool takesUnit(const QString& goalType) {
    return goalType == QLatin1String("currency") || goalType == QLatin1String("numeric");
}

// The filled main action of a goal dialog.
GoalPaintedButton* filledDialogButton(const QString& label, std::function<void()> onPressed, QWidget* parent) {
    // Captured by value below, because the paint function outlives this call; the same style also
    // measures the width, so the label fits what is painted.
    const TextStyle style = TextStyle::make(14, 600);
    auto* button = new GoalPaintedButton(
        label, 36,
        [label, style](QPainter& p, const QRectF& box, bool hovered, bool pressed) {
            p.setPen(Qt::NoPen);
            // Pressed is tested first: a pressed button is normally hovered too, and would
            // otherwise keep the lighter hover shade.
            p.setBrush(pressed ? accentColor.darker(115) : hovered ? accentColor.lighter(108) : accentColor);
            p.drawRoundedRect(box, 8, 8);
            p.setPen(Qt::white);
            p.setFont(style.font());
            p.drawText(box, Qt::AlignCenter, label);
        },
        std::move(onPressed), parent);
    button->setObjectName(label);
    // The label's width is rounded up so that its last glyph is not clipped, and 32 leaves 16
    // pixels on each side of the centred text: an advance of 41.3 gives 42 + 32 = 74.
    button->setFixedWidth(int(std::ceil(QFontMetricsF(style.font()).horizontalAdvance(label))) + 32);
    return button;
}

} // namespace

QList<ContextMenuEntry> goalDetailMenuEntries(const Goal& goal) {
    QList<ContextMenuEntry> entries;
    if (goal.goalType() != QLatin1String("binary") && goal.goalType() != QLatin1String("deadline"))
        entries << contextMenuItem(0xE673, QStringLiteral("Edit target"), QStringLiteral("edit_target"));
    entries << contextMenuItem(0xE23E, QStringLiteral("Set target date"), QStringLiteral("set_date"));
    // An empty address counts as no cover. Both wordings answer "cover_image", so whoever handles
    // the menu needs one branch for the two.
    const bool hasCover = goal.coverImageUrl() && !goal.coverImageUrl()->isEmpty();
    entries << (hasCover ? contextMenuItem(0xE332, QStringLiteral("Change cover image"), QStringLiteral("cover_image"))
                         : contextMenuItem(0xF120, QStringLiteral("Add cover image"), QStringLiteral("cover_image")));
    entries << contextMenuDivider();
    entries << contextMenuItem(0xE1BB, QStringLiteral("Delete"), QStringLiteral("delete"), kGoalDetailDanger,
                               kGoalDetailDanger);
    return entries;
}

QString goalTargetValueText(std::optional<double> value) {
    // Infinity and NaN give an empty text as well, since parseGoalTargetValue would refuse them
    // when read back.
    if (!value || !std::isfinite(*value))
        return QString();
    QString text = QString::number(*value, 'g', QLocale::FloatingPointShortest);
    // A text in exponent form is left alone: ".0" behind an exponent, as in "1e+20.0", would no
    // longer parse as a number.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

std::optional<double> parseGoalTargetValue(const QString& text) {
    const QString trimmed = text.trimmed();
    // Blank input is "no value" here, not zero, so saving an emptied target field yields no
    // update.
    if (trimmed.isEmpty())
        return std::nullopt;
    // Plain decimal notation only: no words such as "inf" or "nan".
    for (const QChar c : trimmed)
        if (!c.isDigit() && c != QLatin1Char('.') && c != QLatin1Char('-') && c != QLatin1Char('+') &&
            c != QLatin1Char('e') && c != QLatin1Char('E'))
            return std::nullopt;
    // The character scan lets through misplaced signs and dots such as "1-2" or "1.2.3"; the
    // conversion rejects those. A grouped "1,000" has already failed at its comma. Sign and size
    // are not judged here, so "-5" and "0" are returned as they are.
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<UpdateGoalRequest> goalTargetUpdate(const Goal& goal, const QString& valueText, const QString& unitText) {
    const std::optional<double> value = parseGoalTargetValue(valueText);
    if (!value)
        return std::nullopt;
    // Fields not assigned here stay unset in the request, so the update carries the target value
    // and at most the unit.
    UpdateGoalRequest::Fields fields;
    fields.targetValue = *value;
    // For other goal types the typed unit is dropped, even when `unitText` holds something.
    if (takesUnit(goal.goalType()))
        fields.unit = unitText.trimmed();
    return UpdateGoalRequest(std::move(fields));
}

UpdateGoalRequest goalCoverUpdate(const QString& fieldText) {
    return UpdateGoalRequest({.coverImageUrl = fieldText.trimmed()});
}

DatePickerRequest goalTargetDateRequest(const Goal& goal, Date today) {
    const Date first = Date::fromYmd(2020, 1, 1);
    const Date last = today.addDays(3650);
    // Without a target day, a `today` of 1 January 2025 opens the picker on 31 January 2025.
    Date initial = goalTargetDay(goal).value_or(today.addDays(30));
    // std::clamp needs `first` to be no later than `last`, which holds as long as `today` plus
    // 3650 days does not fall before 2020. A stored day in 2019 opens on 1 January 2020.
    initial = std::clamp(initial, first, last);
    return DatePickerRequest{
        .title = QStringLiteral("Target date"), .initialDate = initial, .firstDate = first, .lastDate = last};
}

// ---- the dialog card -----------------------------------------------------------------------------

GoalFieldsDialog::GoalFieldsDialog(QString title, QList<Action> actions, std::function<void(QString)> onAction,
                                   QWidget* parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_actions(std::move(actions))
    , m_onAction(std::move(onAction))
    , m_fieldsBox(new QWidget(this))
    , m_buttons(new QWidget(this)) {
    setObjectName(QStringLiteral("goalFieldsDialog"));
    setAccessibleName(m_title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kGoalDialogPadding, kGoalDialogPadding, kGoalDialogPadding, 16);
    column->setSpacing(0);
    column->addWidget(new GoalTextLine(
        m_title, TextStyle::make(18, 600), [](const AppColors& c) { return c.textPrimary; }, this));
    column->addSpacing(16);
    auto* fields = new QVBoxLayout(m_fieldsBox);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(0);
    column->addWidget(m_fieldsBox);
    column->addSpacing(24);
    auto* row = new QHBoxLayout(m_buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The stretch takes up the spare width, which pushes the buttons to the right in the order of
    // the action list.
    row->addStretch(1);
    for (const Action& action : m_actions) {
        const QString value = action.value;
        // The answer is copied into the handler because the button keeps it after the loop has
        // moved on.
        const auto press = [this, value] {
            if (m_onAction)
                m_onAction(value);
        };
        QWidget* button = nullptr;
        if (action.filled) {
            button = filledDialogButton(action.label, press, m_buttons);
        } else {
            auto* text = new DialogTextButton(action.label, action.color, press, m_buttons);
            text->setObjectName(action.label);
            text->setFixedHeight(36);
            button = text;
        }
        row->addWidget(button);
    }
    column->addWidget(m_buttons);
    setFixedWidth(kGoalDialogWidth);
    // Gives the card a valid height even before a field is added; addField and showEvent measure
    // again.
    finishLayout();
}

QLineEdit* GoalFieldsDialog::addField(const QString& label, const QString& hint, const QString& text) {
    // The cast holds because the constructor gives this box a QVBoxLayout; changing that layout's
    // type means changing this line too.
    auto* fields = static_cast<QVBoxLayout*>(m_fieldsBox->layout());
    // The gap goes in front of the second and later fields only, so the first sits directly under
    // the title's spacing.
    if (!m_fields.isEmpty())
        fields->addSpacing(12);
    fields->addWidget(new GoalTextLine(
        label, TextStyle::make(12, 500, 0.5), [](const AppColors& c) { return c.textSecondary; }, m_fieldsBox));
    fields->addSpacing(6);
    auto* field = new QLineEdit(m_fieldsBox);
    field->setObjectName(label);
    field->setAccessibleName(label);
    field->setPlaceholderText(hint);
    field->setText(text);
    // At least the dialog's field height, and more when the theme's padding and the font's line ask for it (a fixed
    // height cut the descenders off); the card is measured again once the theme styled the field (showEvent).
    field->setMinimumHeight(kGoalDialogFieldHeight);
    // Enter in a field acts as the first filled action. With no filled action in the list it does
    // nothing.
    connect(field, &QLineEdit::returnPressed, this, [this] {
        for (const Action& action : m_actions)
            if (action.filled) {
                choose(action.value);
                return;
            }
    });
    fields->addWidget(field);
    // This test must run before the field is appended below; afterwards the list is never empty
    // and no field would get the focus.
    if (m_fields.isEmpty())
        field->setFocus();
    m_fields << field;
    finishLayout();
    return field;
}

void GoalFieldsDialog::finishLayout() {
    // The fields' box is measured first: the column's cached hint of it predates the fields added since.
    m_fieldsBox->layout()->invalidate();
    // Setting the box's minimum height makes the outer column reserve room for all its fields.
    // Only then is the outer layout recomputed and the card fixed to its hint; in the reverse
    // order the card would keep the height from before the last field.
    m_fieldsBox->setMinimumHeight(m_fieldsBox->layout()->sizeHint().height());
    layout()->invalidate();
    layout()->activate();
    setFixedHeight(layout()->sizeHint().height());
}

QStringList GoalFieldsDialog::actionLabels() const {
    QStringList labels;
    for (const Action& action : m_actions)
        labels << action.label;
    return labels;
}

// The value goes straight to the callback without being looked up among the actions, so a caller
// must pass one the callback understands.
void GoalFieldsDialog::choose(const QString& value) {
    if (m_onAction)
        m_onAction(value);
}

// finishLayout has already fixed the card's size, so the current size is the wanted one.
QSize GoalFieldsDialog::sizeHint() const {
    return size();
}

void GoalFieldsDialog::showEvent(QShowEvent* event) {
    // The fields took the theme's padding when they were polished on the way here.
    finishLayout();
    QWidget::showEvent(event);
}

void GoalFieldsDialog::paintEvent(QPaintEvent*) {
    // The overlay paints the card.
}

namespace {

// Shows `dialog` and hands the closing value (none for a tap beside) to `done`, while `context` is there.
void showGoalFieldsDialog(QWidget* context, GoalFieldsDialog* dialog, const std::shared_ptr<QPointer<Overlay>>& overlay,
                          std::function<void(std::optional<QString>)> done) {
    *overlay = OverlayHost::of(context)->showDialog(dialog);
    // `context` is the receiver, so the connection ends with it and `done` is not called on behalf
    // of a destroyed widget. Any result that was not a dismissal reaches `done` as a string, an
    // empty one included; only a dismissal becomes nullopt.
    QObject::connect(*overlay, &Overlay::finished, context,
                     [done = std::move(done)](const QVariant& result, bool dismissed) {
                         if (done)
                             done(dismissed ? std::nullopt : std::optional<QString>(result.toString()));
                     });
}

std::function<void(QString)> closeWith(const std::shared_ptr<QPointer<Overlay>>& overlay,
                                       std::function<QString(const QString&)> answerOf) {
    // The lambda shares the holder, not the overlay itself: it is built while the holder is still
    // empty, and showGoalFieldsDialog fills it later.
    return [overlay, answerOf = std::move(answerOf)](const QString& value) {
        // Ignores a press before the dialog is shown, after its overlay is destroyed, or once it
        // has closed, so a second tap cannot answer twice.
        if (!*overlay || !(*overlay)->isOpen())
            return;
        // "cancel" is a reserved answer: it skips `answerOf` and dismisses, so it ends like a tap
        // beside the dialog. Other values close with the text `answerOf` returns, read while the
        // fields still exist.
        if (value == QLatin1String("cancel")) {
            (*overlay)->dismiss();
            return;
        }
        (*overlay)->close(answerOf(value));
    };
}

} // namespace

void showCoverImageDialog(QWidget* context, const Goal& goal, std::function<void(std::optional<QString>)> done) {
    if (!context)
        return;
    const bool hasCover = goal.coverImageUrl() && !goal.coverImageUrl()->isEmpty();
    QList<GoalFieldsDialog::Action> actions;
    // Offered only with a cover present, so the row holds three buttons in that case and two
    // otherwise.
    if (hasCover)
        actions << GoalFieldsDialog::Action{QStringLiteral("Remove"), QStringLiteral("remove"), kGoalDetailDanger};
    actions << GoalFieldsDialog::Action{QStringLiteral("Cancel"), QStringLiteral("cancel"), std::nullopt};
    // The trailing `true` marks the filled action, which is also the one Enter triggers from the
    // field.
    actions << GoalFieldsDialog::Action{QStringLiteral("Save"), QStringLiteral("save"), std::nullopt, true};
    auto overlay = std::make_shared<QPointer<Overlay>>();
    // Filled once addField returns. The QPointer turns null if the field is destroyed, and the
    // callback then answers with an empty text.
    auto field = std::make_shared<QPointer<QLineEdit>>();
    auto* dialog =
        new GoalFieldsDialog(QStringLiteral("Cover image"), actions, closeWith(overlay, [field](const QString& value) {
                                 // "Remove" empties the field, then answers as "Save" does.
                                 if (value == QLatin1String("remove") && *field)
                                     (*field)->clear();
                                 // Saving an emptied field gives the same empty answer as
                                 // "Remove", so the receiver cannot tell the two apart and need
                                 // not.
                                 return *field ? (*field)->text() : QString();
                             }));
    *field = dialog->addField(QStringLiteral("Image URL"), QStringLiteral("https://..."),
                              goal.coverImageUrl().value_or(QString()));
    showGoalFieldsDialog(context, dialog, overlay, std::move(done));
}

void showEditTargetDialog(QWidget* context, const Goal& goal,
                          std::function<void(std::optional<GoalTargetAnswer>)> done) {
    if (!context)
        return;
    QList<GoalFieldsDialog::Action> actions{
        {QStringLiteral("Cancel"), QStringLiteral("cancel"), std::nullopt},
        {QStringLiteral("Save"), QStringLiteral("save"), std::nullopt, true},
    };
    auto overlay = std::make_shared<QPointer<Overlay>>();
    // The overlay closes with a single string, but this dialog has two texts to report. They
    // travel in this shared object, which the press handler fills and the closing handler reads.
    auto answer = std::make_shared<GoalTargetAnswer>();
    auto value = std::make_shared<QPointer<QLineEdit>>();
    auto unit = std::make_shared<QPointer<QLineEdit>>();
    auto* dialog = new GoalFieldsDialog(QStringLiteral("Edit target"), actions,
                                        closeWith(overlay, [answer, value, unit](const QString&) {
                                            // Both texts are passed on as typed; trimming and
                                            // number checks happen in goalTargetUpdate, so "Save"
                                            // closes the dialog even when the value is not a
                                            // number.
                                            answer->value = *value ? (*value)->text() : QString();
                                            answer->unit = *unit ? (*unit)->text() : QString();
                                            // The returned word only marks the close as an answer;
                                            // its content is not read.
                                            return QStringLiteral("save");
                                        }));
    *value = dialog->addField(QStringLiteral("Target value"), QString(), goalTargetValueText(goal.targetValue()));
    (*value)->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // For a percentage goal the `unit` holder stays null, so the answer's unit is an empty text.
    if (goal.goalType() != QLatin1String("percentage"))
        *unit = dialog->addField(QStringLiteral("Unit (e.g. USD, books)"), QString(), goal.unit().value_or(QString()));
    showGoalFieldsDialog(context, dialog, overlay, [answer, done = std::move(done)](std::optional<QString> closed) {
        // The answer is copied out only on a real close. After a dismissal the untouched object is
        // not handed over, so the caller can tell "cancelled" from "saved with empty fields".
        if (done)
            done(closed ? std::optional<GoalTargetAnswer>(*answer) : std::nullopt);
    });
}

QString goalDeleteDialogText() {
    return QStringLiteral("The goal and its progress are deleted. You can undo this for a few seconds afterwards.");
}

void showDeleteGoalDialog(QWidget* context, std::function<void(bool)> done) {
    // The delete waits out an Undo toast (deleteGoalShowingUndo): the text says so rather than "cannot be undone".
    askChoice(context, QStringLiteral("Delete goal?"), goalDeleteDialogText(),
              {DialogChoice{QStringLiteral("Cancel"), QStringLiteral("cancel")},
               DialogChoice{QStringLiteral("Delete"), QStringLiteral("delete"), kGoalDetailDanger}},
              [done = std::move(done)](std::optional<QString> answer) {
                  // A dismissed dialog gives an empty optional, which compares unequal to "delete"
                  // and so counts as false without a separate check.
                  if (done)
                      done(answer == QStringLiteral("delete"));
              });
}

} // namespace korvella
