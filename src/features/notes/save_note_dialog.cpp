/*
 * Asks for a note's title and a place to save it, then hands the answer to a callback; nothing is
 * stored here. showSaveNoteDialog() builds the dialog, gives it to an overlay and, one event loop
 * turn later, fills in the places through setOptions(). The field and the rows of its popup both
 * change the choice through select(), which keeps m_selected and the text of the field in step.
 * save() and cancel() report through m_done, which records the answer and closes the overlay; the
 * caller's function runs only when the overlay has finished.
 */
#include "features/notes/save_note_dialog.h"

#include "shared/components/icon/icon_painter.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/menus/dialog_text_button.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/text_painting.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace korvella {

namespace {

// The left, top and right margins of the dialog; the bottom margin is 16.
constexpr int kSaveNotePadding = 24;
// Shared by the title input, the location field and the box around it, so the two inputs match in
// height.
constexpr int kSaveNoteFieldHeight = 52;
constexpr char32_t kSaveNoteHeadingGlyph = 0xE44A; // note_add
constexpr char32_t kSaveNoteChevronGlyph = 0xE353; // keyboard_arrow_down

// The color goes into the palette's WindowText role, which QLabel draws its text with. Plain text
// format shows any markup in the text as typed.
QLabel* saveNoteLabel(const QString& text, const TextStyle& style, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(style.font());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The filled accent "Save".
class SaveNoteFilledButton : public PressableControl {
public:
    // The width follows the label: its advance in the font paintEvent() uses, plus 16 px on each
    // side. The body reads m_label, since the parameter has been moved from by then.
    SaveNoteFilledButton(QString label, std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent)
        , m_label(std::move(label)) {
        setAccessibleName(m_label);
        setObjectName(m_label);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(QFontMetrics(TextStyle::make(14, 600).font()).horizontalAdvance(m_label) + 32, 36);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(pressed() ? accentColor.darker(115) : hovered() ? accentColor.lighter(108) : accentColor);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        // The ring is inset by 1 px because its 2 px pen is centered on the outline; on the bare
        // rect half of it would be clipped.
        if (keyboardFocus()) {
            p.setPen(QPen(AppColors::of(this).textPrimary, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        }
        p.setPen(Qt::white);
        p.setFont(TextStyle::make(14, 600).font());
        p.drawText(rect(), Qt::AlignCenter, m_label);
    }

private:
    QString m_label;
};

} // namespace

// The "Save to" field: the chosen place and a chevron; a press, Enter or Space opens the list, Up and Down step
// through the places.
class SaveLocationField : public PressableControl {
public:
    SaveLocationField(SaveNoteDialog* dialog, QWidget* parent)
        : PressableControl([dialog] { dialog->openLocations(); }, parent)
        , m_dialog(dialog) {
        setObjectName(QStringLiteral("saveLocationField"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedHeight(kSaveNoteFieldHeight);
    }
    // Keeps a copy of the option for painting. The accessible name changes with it, so a screen
    // reader gets the same place as the one drawn.
    void setOption(const SaveLocationOption& option) {
        m_option = option;
        setAccessibleName(QStringLiteral("Save to: ") + option.label);
        update();
    }

protected:
    // Steps from the place of the current selection in the dialog's options. At either end the key
    // is not consumed: with 3 places and the last one chosen, Down gives 2 + 1 < 3, which is
    // false, so the event goes on to the base class, as every other key does.
    void keyPressEvent(QKeyEvent* event) override {
        const int at = m_dialog->options().indexOf(m_dialog->selection());
        if (event->key() == Qt::Key_Down && at + 1 < m_dialog->options().size()) {
            m_dialog->select(at + 1);
            return;
        }
        if (event->key() == Qt::Key_Up && at > 0) {
            m_dialog->select(at - 1);
            return;
        }
        PressableControl::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        p.setPen(QPen(keyboardFocus() ? accentColor : colors.borderStrong, keyboardFocus() ? 2 : 1));
        p.setBrush(hovered() ? colors.surfaceSunken : colors.surface);
        // The half-pixel inset puts the 1 px border on pixel centers, so its straight edges stay
        // sharp with antialiasing.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        const QColor iconColor = m_option.isInbox() ? accentColor : colors.textSecondary;
        IconPainter::paint(p, QRectF(12, (height() - 18) / 2.0, 18, 18), m_option.icon, 18, iconColor);
        // The text starts 8 px after the icon (12 + 18 + 8 = 38) and ends 4 px before the chevron.
        // In a field 300 px wide it runs from 38 to 266, and the chevron from 270 to 290.
        paintOneLine(p, QRectF(38, 0, width() - 38 - 34, height()), TextStyle::make(14, 400), m_option.label,
                     colors.textPrimary);
        IconPainter::paint(p, QRectF(width() - 30, (height() - 20) / 2.0, 20, 20), kSaveNoteChevronGlyph, 20,
                           colors.textSecondary);
    }

private:
    SaveNoteDialog* m_dialog;
    SaveLocationOption m_option;
};

// Whether the row is selected is fixed for its lifetime; openLocations() makes new rows each time
// the list opens.
SaveLocationRow::SaveLocationRow(SaveLocationOption option, bool selected, std::function<void()> onPressed,
                                 QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_option(std::move(option))
    , m_selected(selected) {
    setAccessibleName(m_option.label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(rowHeight);
}

void SaveLocationRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    if (m_selected || hovered() || keyboardFocus()) {
        p.setPen(Qt::NoPen);
        // The accent tint of the selected row wins over the hover and focus fill, so the current
        // choice stays visible under the pointer.
        p.setBrush(m_selected ? withOpacity(accentColor, 0.12) : colors.surfaceSunken);
        p.drawRoundedRect(QRectF(rect()).adjusted(4, 1, -4, -1), 6, 6);
    }
    // Each level of depth moves the icon and the text right, and the text gives up that width. At
    // depth 0 in a row 300 px wide, the icon spans 12 to 30 and the text 38 to 288.
    const qreal indent = 12 + indentPerDepth * m_option.depth;
    const QColor iconColor = m_option.isInbox() ? accentColor : colors.textSecondary;
    IconPainter::paint(p, QRectF(indent, (height() - 18) / 2.0, 18, 18), m_option.icon, 18, iconColor);
    paintOneLine(p, QRectF(indent + 26, 0, width() - indent - 26 - 12, height()), TextStyle::make(14, 400),
                 m_option.label, colors.textPrimary);
}

// The colors of the labels are read from the parent once, here, so a parent must be given even if
// the dialog is detached afterwards.
SaveNoteDialog::SaveNoteDialog(QString suggestedTitle, QString content,
                               std::function<void(std::optional<SaveNoteResult>)> done, QWidget* parent)
    : QWidget(parent)
    , m_content(std::move(content))
    , m_done(std::move(done)) {
    setObjectName(QStringLiteral("saveNoteDialog"));
    setAccessibleName(QStringLiteral("Save Note"));
    setMaximumWidth(maxWidth);
    // The Inbox is there from the start, so the location field has an option to show before the
    // other places arrive.
    m_options.append(inboxLocationOption());
    const AppColors& colors = AppColors::of(parent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kSaveNotePadding, kSaveNotePadding, kSaveNotePadding, 16);
    column->setSpacing(0);

    auto* heading = new QHBoxLayout();
    heading->setSpacing(10);
    auto* icon = new IconView(kSaveNoteHeadingGlyph, 22, this);
    icon->setColor(accentColor);
    heading->addWidget(icon);
    heading->addWidget(saveNoteLabel(QStringLiteral("Save Note"), TextStyle::make(18, 600), colors.textPrimary, this),
                       1);
    column->addLayout(heading);
    column->addSpacing(20);

    // The title field is made first of the inputs, so it has the focus when the dialog opens.
    column->addWidget(
        saveNoteLabel(QStringLiteral("Title"), TextStyle::make(12, 500, 0.5), colors.textSecondary, this));
    column->addSpacing(6);
    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("saveNoteTitle"));
    m_title->setAccessibleName(QStringLiteral("Title"));
    m_title->setPlaceholderText(QStringLiteral("Enter a title…"));
    m_title->setText(suggestedTitle);
    // The theme's field padding is the same on all sides: lower than this, the letters' tails are cut.
    m_title->setFixedHeight(kSaveNoteFieldHeight);
    connect(m_title, &QLineEdit::returnPressed, this, [this] { save(); });
    column->addWidget(m_title);
    column->addSpacing(16);

    column->addWidget(
        saveNoteLabel(QStringLiteral("Save to"), TextStyle::make(12, 500, 0.5), colors.textSecondary, this));
    column->addSpacing(6);
    // The spinner and the field share one box of fixed height, so swapping them in setOptions()
    // does not change the height of the dialog.
    auto* place = new QWidget(this);
    place->setFixedHeight(kSaveNoteFieldHeight);
    auto* placeRow = new QHBoxLayout(place);
    placeRow->setContentsMargins(0, 0, 0, 0);
    m_spinner = new LoadingSpinner(20, 2, accentColor, place);
    placeRow->addWidget(m_spinner, 0, Qt::AlignLeft | Qt::AlignVCenter);
    m_location = new SaveLocationField(this, place);
    m_location->setOption(m_options.first());
    m_location->hide();
    placeRow->addWidget(m_location, 1);
    column->addWidget(place);
    column->addSpacing(24);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancelButton = new DialogTextButton(
        QStringLiteral("Cancel"), std::nullopt, [this] { cancel(); }, this);
    cancelButton->setObjectName(QStringLiteral("Cancel"));
    cancelButton->setFixedHeight(36);
    m_cancel = cancelButton;
    m_save = new SaveNoteFilledButton(
        QStringLiteral("Save"), [this] { save(); }, this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    setFixedWidth(maxWidth);
    // Measured once, after all rows have been added; a row added later would not make the dialog
    // taller.
    setFixedHeight(column->sizeHint().height());
    setTabOrder(m_title, m_location);
    // The overlay that shows it gives the title the focus: taken here, it would be taken before the overlay notes
    // where the focus was, and could not go back there.
}

QSize SaveNoteDialog::sizeHint() const {
    return size();
}

QWidget* SaveNoteDialog::locationField() const {
    return m_location;
}

void SaveNoteDialog::paintEvent(QPaintEvent*) {
    // The overlay paints the card.
}

// Replaces the places, with the Inbox put in front at index 0, so an empty list still leaves one
// choice. The selection returns to the Inbox, and m_ready lets openLocations() work from now on.
void SaveNoteDialog::setOptions(QList<SaveLocationOption> options) {
    m_options = {inboxLocationOption()};
    m_options.append(std::move(options));
    m_ready = true;
    m_spinner->hide();
    m_location->show();
    select(0);
}

// An index outside the options is ignored and the current choice stays.
void SaveNoteDialog::select(int index) {
    if (index < 0 || index >= m_options.size())
        return;
    m_selected = index;
    m_location->setOption(m_options.at(index));
}

// Does nothing until the places are set or while the list is already open, so repeated presses do
// not stack popups. The rows are built anew from m_options on each opening.
void SaveNoteDialog::openLocations() {
    if (!m_ready || (m_list && m_list->isOpen()))
        return;
    auto* list = new QScrollArea();
    list->setObjectName(QStringLiteral("saveLocationList"));
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setWidgetResizable(true);
    auto* rows = new QWidget(list);
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(0);
    // The rows belong to the popup's content, not to the dialog, so a press checks that the dialog
    // still exists. The popup is looked up through the dialog at that time, as m_list is assigned
    // only after the rows are made.
    QPointer<SaveNoteDialog> self = this;
    SaveLocationRow* selectedRow = nullptr;
    for (int i = 0; i < m_options.size(); ++i) {
        auto* row = new SaveLocationRow(
            m_options.at(i), i == m_selected,
            [self, i] {
                if (!self)
                    return;
                self->select(i);
                if (self->m_list)
                    self->m_list->close();
            },
            rows);
        row->setObjectName(QStringLiteral("saveLocationRow%1").arg(i));
        column->addWidget(row);
        if (i == m_selected)
            selectedRow = row;
    }
    list->setWidget(rows);
    // 6 px above and below the rows, capped at 280: once the rows need more than 268 px, the list
    // scrolls.
    const int height = std::min(6 * 2 + SaveLocationRow::rowHeight * int(m_options.size()), 280);
    list->setFixedSize(std::max(m_location->width(), 200), height);
    m_list = OverlayHost::of(this)->showPopup(list, m_location);
    // Comes after showPopup(), when the row is in a window and can take the focus, so keyboard use
    // starts at the current choice.
    if (selectedRow)
        selectedRow->setFocus();
}

// The title is trimmed, so "  Plan " is saved as "Plan", and a blank one leaves the dialog open
// with nothing reported. The label of the place is passed only when it is not the Inbox. The
// result is complete before the popup is dismissed and m_done runs.
void SaveNoteDialog::save() {
    const QString title = m_title->text().trimmed();
    if (title.isEmpty())
        return;
    const SaveLocationOption& chosen = selection();
    SaveNoteResult result{title, m_content, chosen.areaId, chosen.projectId,
                          chosen.isInbox() ? std::nullopt : std::optional<QString>(chosen.label)};
    if (m_list)
        m_list->dismiss();
    if (m_done)
        m_done(std::move(result));
}

// Reports nullopt, the same answer the caller gets when the overlay is dismissed.
void SaveNoteDialog::cancel() {
    if (m_list)
        m_list->dismiss();
    if (m_done)
        m_done(std::nullopt);
}

// Returns at once; `done` runs later, when the overlay finishes. It is not called when `context`
// is null, nor when `context` is destroyed first, because the connection ends with it.
void showSaveNoteDialog(QWidget* context, ProviderContainer& container, QString suggestedTitle, QString content,
                        std::function<void(std::optional<SaveNoteResult>)> done) {
    if (!context)
        return;
    // Shared boxes, because the dialog's callback is made before the overlay exists and both
    // callbacks outlive this function. The first fills the answer, and the second reads it once
    // the overlay has finished.
    auto answer = std::make_shared<std::optional<SaveNoteResult>>();
    auto overlay = std::make_shared<QPointer<Overlay>>();
    auto* dialog = new SaveNoteDialog(
        std::move(suggestedTitle), std::move(content),
        [answer, overlay](std::optional<SaveNoteResult> result) {
            // An answer counts only while the overlay is open, so a second press of "Save" during
            // closing cannot replace the first.
            if (!*overlay || !(*overlay)->isOpen())
                return;
            *answer = std::move(result);
            (*overlay)->close(QVariant(true));
        },
        context);
    // The context was the parent only for the constructor to read its colors; the dialog is
    // detached before the overlay gets it.
    dialog->setParent(nullptr);
    *overlay = OverlayHost::of(context)->showDialog(dialog);
    dialog->titleField()->setFocus(Qt::OtherFocusReason);
    QObject::connect(*overlay, &Overlay::finished, context,
                     [answer, done = std::move(done)](const QVariant&, bool dismissed) {
                         if (done)
                             done(dismissed ? std::nullopt : *answer);
                     });
    // The places are read once the dialog is up; the ring stands in for them until then.
    QPointer<SaveNoteDialog> shown = dialog;
    // Kept by address, so the container must still exist when the timer fires. With the dialog as
    // the timer's context object, the call is dropped if the dialog goes first.
    ProviderContainer* places = &container;
    QTimer::singleShot(0, dialog, [shown, places] {
        if (shown)
            shown->setOptions(buildLocationOptions(*places));
    });
}

} // namespace korvella
