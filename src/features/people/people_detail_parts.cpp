/*
 * Builds the text fields, labels, top bar and menu sheets of a people page from Qt widgets that
 * take their colours from the theme. The editable fields set their palette in applyLook, when
 * built and again on show or theme change, while the painted widgets look colours up at each
 * paint. User edits reach the owner through onEdited, and the text area measures its own text to
 * ask the layout for a new height. A menu choice travels through the overlay's result, so the
 * caller hears of it only from the overlay's finished signal.
 */
#include "features/people/people_detail_parts.h"

#include "shared/components/frames/detail_back_button.h"
#include "shared/components/frames/sheet_frame.h"
#include "shared/components/menus/context_menu.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/text_painting.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace korvella {

namespace {

constexpr double kPeopleFieldPadding = 12;

// Line breaks typed or pasted into a one-paragraph field become spaces.
QString peopleOneParagraph(QString text) {
    // The CR LF pair has to go first: "a\r\nb" then gets one space, where replacing the two
    // characters one by one would leave two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QChar(QChar::ParagraphSeparator), QLatin1Char(' '));
    text.replace(QChar(QChar::LineSeparator), QLatin1Char(' '));
    return text;
}

} // namespace

// ---- PeopleDetailLineEdit --------------------------------------------------------------------------

PeopleDetailLineEdit::PeopleDetailLineEdit(TextStyle style, QString hint, PeopleTextColor color,
                                           Qt::Alignment alignment, QWidget* parent)
    : QLineEdit(parent)
    , m_style(style)
    , m_color(std::move(color)) {
    setFrame(false);
    setPlaceholderText(hint);
    setAccessibleName(hint);
    setAlignment(alignment | Qt::AlignVCenter);
    setTextMargins(0, 0, 0, 0);
    // Rounded up so that no part of a glyph is cut off: a font height of 18.4 gives 19 + 8 = 27
    // pixels.
    setFixedHeight(int(std::ceil(QFontMetricsF(m_style.font()).height())) + 8);
    applyLook();
    // QLineEdit sends textEdited for the user's changes and not for setText; textChanged would
    // report both.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (onEdited)
            onEdited(text);
    });
}

void PeopleDetailLineEdit::applyLook() {
    setFont(m_style.font());
    const AppColors& colors = AppColors::of(this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    // The colour is kept as a function and asked again on each call, so it follows whichever theme
    // the field sits under now.
    palette.setColor(QPalette::Text, m_color(colors));
    palette.setColor(QPalette::PlaceholderText, colors.textFaint);
    setPalette(palette);
}

bool PeopleDetailLineEdit::event(QEvent* event) {
    // Colours made before the field sat under the window's theme follow it now.
    if (event->type() == ThemeChangeEvent::type() || event->type() == QEvent::Show)
        applyLook();
    return QLineEdit::event(event);
}

// ---- PeopleDetailTextArea --------------------------------------------------------------------------

PeopleDetailTextArea::PeopleDetailTextArea(Look look, QWidget* parent)
    : QTextEdit(parent)
    , m_look(std::move(look)) {
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setPlaceholderText(m_look.hint);
    setAccessibleName(m_look.hint);
    setTabChangesFocus(true);
    // heightForWidth gives its measuring document the same margin; if the two differed, the field
    // would come out too high or too low for its text.
    document()->setDocumentMargin(padding());
    // The vertical policy is Fixed because the height follows from the width: the layout asks
    // heightForWidth instead of stretching the field.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    applyLook();
    // textChanged also fires when setText fills the field, so the height is updated in both cases
    // while m_filling keeps the fill out of onEdited.
    connect(this, &QTextEdit::textChanged, this, [this] {
        followHeight();
        if (!m_filling && onEdited)
            onEdited(toPlainText());
    });
}

double PeopleDetailTextArea::padding() const {
    return m_look.bordered ? kPeopleFieldPadding : 2;
}

void PeopleDetailTextArea::applyLook() {
    const QFont font = m_look.style.font();
    setFont(font);
    document()->setDefaultFont(font);
    const AppColors& colors = AppColors::of(this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    // A style without a valid colour of its own falls back to the theme's primary text colour.
    palette.setColor(QPalette::Text, m_look.style.color.isValid() ? m_look.style.color : colors.textPrimary);
    palette.setColor(QPalette::PlaceholderText, colors.textFaint);
    setPalette(palette);
    viewport()->setAutoFillBackground(false);
}

bool PeopleDetailTextArea::event(QEvent* event) {
    if (event->type() == ThemeChangeEvent::type() || event->type() == QEvent::Show)
        applyLook();
    return QTextEdit::event(event);
}

// Equal text returns early, which leaves the caret, the selection and the undo history alone;
// setPlainText would reset them.
void PeopleDetailTextArea::setText(const QString& text) {
    if (text == toPlainText())
        return;
    const int position = textCursor().position();
    // textChanged arrives while setPlainText is still running, so the flag has to be set around
    // exactly this call.
    m_filling = true;
    setPlainText(text);
    m_filling = false;
    QTextCursor cursor = textCursor();
    // The caret is held within the new text: from position 12, a text of 5 characters puts it at
    // 5.
    cursor.setPosition(std::min(position, int(text.size())));
    setTextCursor(cursor);
}

// Lays the text out in a throwaway document, so that asking for the height at some other width
// never disturbs the layout on screen. Font, margin and text must match the real document for the
// answer to fit.
int PeopleDetailTextArea::heightForWidth(int width) const {
    QTextDocument measure;
    measure.setDefaultFont(m_look.style.font());
    measure.setDocumentMargin(padding());
    measure.setPlainText(toPlainText().isEmpty() ? QStringLiteral(" ") : toPlainText());
    // A negative width would turn wrapping off in QTextDocument, hence the lower bound of 1.
    measure.setTextWidth(std::max(1, width));
    // The margin counts at top and bottom: three lines of 20 pixels need 3 * 20 + 2 * 12 = 84 with
    // a border and 3 * 20 + 2 * 2 = 64 without.
    const double minimum = m_look.minLines * QFontMetricsF(m_look.style.font()).lineSpacing() + 2 * padding();
    return int(std::ceil(std::max(measure.size().height(), minimum)));
}

QSize PeopleDetailTextArea::sizeHint() const {
    return {240, heightForWidth(width() > 0 ? width() : 240)};
}

QSize PeopleDetailTextArea::minimumSizeHint() const {
    return {40, heightForWidth(width() > 0 ? width() : 240)};
}

// Asks for a new layout only when the height really changes. The resize that follows comes back
// here through resizeEvent, finds the same height and ends the round. The starting value of -1
// matches no real height, so the first call always goes through.
void PeopleDetailTextArea::followHeight() {
    const int height = heightForWidth(width());
    if (height != m_lastHeight) {
        m_lastHeight = height;
        updateGeometry();
    }
}

void PeopleDetailTextArea::keyPressEvent(QKeyEvent* event) {
    // Only the key is tested, not the modifiers, so Shift+Enter, which would otherwise insert a
    // line separator, moves the focus on too.
    if (m_look.singleParagraph && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        focusNextChild();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

// QTextEdit brings both pasted and dropped content through here, past keyPressEvent, so line
// breaks have to be taken out a second time.
void PeopleDetailTextArea::insertFromMimeData(const QMimeData* source) {
    if (!m_look.singleParagraph || !source || !source->hasText()) {
        QTextEdit::insertFromMimeData(source);
        return;
    }
    // Inserting through the cursor replaces the selection and fires textChanged with m_filling
    // false, so a paste reaches onEdited like typing.
    textCursor().insertText(peopleOneParagraph(source->text()));
}

void PeopleDetailTextArea::focusInEvent(QFocusEvent* event) {
    QTextEdit::focusInEvent(event);
    // The border colour depends on hasFocus, so the whole viewport is repainted, not just the
    // caret's area.
    viewport()->update();
}

void PeopleDetailTextArea::focusOutEvent(QFocusEvent* event) {
    QTextEdit::focusOutEvent(event);
    viewport()->update();
}

void PeopleDetailTextArea::paintEvent(QPaintEvent* event) {
    if (m_look.bordered) {
        // The painter works on the viewport, where QTextEdit draws its text. The block ends it
        // before the base class opens its own painter on the same surface, and the fill ends up
        // beneath the text.
        QPainter p(viewport());
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        p.setBrush(withOpacity(colors.textPrimary, 0.03));
        p.setPen(QPen(hasFocus() ? colors.borderStrong : colors.border, 1));
        // The half-pixel inset puts the 1-pixel line on whole pixels: at a width of 100 it runs
        // from 0.5 to 99.5 and is not cut at the edge.
        p.drawRoundedRect(QRectF(viewport()->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    QTextEdit::paintEvent(event);
}

void PeopleDetailTextArea::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    // A new width can wrap the text into more or fewer lines.
    followHeight();
}

// ---- labels, pills, dividers -----------------------------------------------------------------------

PeopleSectionLabel::PeopleSectionLabel(QString text, TextStyle style, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_style(style) {
    setAccessibleName(m_text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize PeopleSectionLabel::sizeHint() const {
    const QSizeF size = TextBlock{m_style, m_text}.measure(1000);
    // The two extra pixels leave some slack over the measured width when the line is painted.
    return {int(std::ceil(size.width())) + 2, int(std::ceil(m_style.lineHeight()))};
}

void PeopleSectionLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintOneLine(p, QRectF(rect()), m_style, m_text, AppColors::of(this).textSecondary);
}

PeopleCountPill::PeopleCountPill(int count, QWidget* parent)
    : QWidget(parent)
    , m_count(count) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QString::number(m_count));
}

// The size policy is Fixed, so the size hint alone sets the width: going from 9 to 10 needs
// updateGeometry for the wider pill as well as a repaint.
void PeopleCountPill::setCount(int count) {
    if (count == m_count)
        return;
    m_count = count;
    setAccessibleName(QString::number(m_count));
    updateGeometry();
    update();
}

QSize PeopleCountPill::sizeHint() const {
    const TextStyle style = TextStyle::make(11, 500);
    const QSizeF text = TextBlock{style, QString::number(m_count)}.measure(200);
    // The 16 and 4 are twice the 8 and 2 taken off in paintEvent, so the two places must change
    // together. A text 13.2 wide gives 14 + 16 = 30.
    return {int(std::ceil(text.width())) + 16, int(std::ceil(style.lineHeight())) + 4};
}

void PeopleCountPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(colors.textSecondary, 0.15));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    TextBlock{TextStyle::make(11, 500), QString::number(m_count), Qt::AlignHCenter}.paint(
        p, QRectF(rect()).adjusted(8, 2, -8, -2), colors.textSecondary);
}

PeopleDetailDivider::PeopleDetailDivider(int inset, QWidget* parent)
    : QWidget(parent)
    , m_inset(inset) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PeopleDetailDivider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // With an inset of 16, a width of 300 draws 268 pixels from x = 16; a width of 20 would give
    // -12, which is held at 0.
    p.fillRect(QRect(m_inset, 0, std::max(0, width() - 2 * m_inset), 1),
               withOpacity(AppColors::of(this).textPrimary, 0.06));
}

// ---- the bar and the menu --------------------------------------------------------------------------

QWidget* viewConnectionsButton(const QString& objectName, std::function<void()> onPressed) {
    // The button is made without a parent; it gets one when it is put into a layout, as
    // peopleDetailTopBar does with its trailing widgets.
    auto* button = new IconButton(kPeopleConnectionsGlyph, 22, QSize(40, 40), QStringLiteral("View connections"),
                                  std::move(onPressed));
    button->setObjectName(objectName);
    button->setToolTip(QStringLiteral("View connections"));
    return button;
}

QWidget* peopleDetailTopBar(RouteNavigator* navigator, const QString& fallback, QList<QWidget*> trailing,
                            QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("peopleDetailTopBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(4);
    // The row already belongs to the bar, so each widget added becomes the bar's child. The
    // stretch after the back button pushes the trailing ones to the far end, in list order.
    row->addWidget(new DetailBackButton({}, navigator, fallback));
    row->addStretch(1);
    for (QWidget* widget : trailing)
        row->addWidget(widget);
    return bar;
}

void leavePeopleDetailPage(RouteNavigator* navigator, const QString& pageLocation, const QString& fallback) {
    // This test has to come before the pop, which would otherwise close whatever page the user has
    // moved to since.
    if (!navigator || navigator->location() != pageLocation)
        return;
    if (navigator->canPop())
        navigator->pop();
    else
        navigator->go(fallback);
}

Overlay* showPeopleMenuSheet(QWidget* context, const QList<ContextMenuEntry>& entries, const QString& objectName,
                             const QString& accessibleName, int maxWidth, std::function<void(QString)> onChosen) {
    if (!context)
        return nullptr;
    // The menu needs its callback before the overlay exists, so both share this holder, which is
    // filled once the sheet is shown. The QPointer inside turns null when the overlay is
    // destroyed.
    auto overlayRef = std::make_shared<QPointer<Overlay>>();
    auto* menu = new ContextMenu(entries, [overlayRef](const QString& value) {
        // Closing with the value makes it the overlay's result; a second choice made after the
        // overlay has closed is dropped here.
        if (*overlayRef && (*overlayRef)->isOpen())
            (*overlayRef)->close(value);
    });
    menu->setObjectName(objectName);
    if (!accessibleName.isEmpty())
        menu->setAccessibleName(accessibleName);
    Overlay* overlay = showAppBottomSheet(context, new SheetFrame(menu, QMargins(0, 12, 0, 12)), maxWidth);
    if (!overlay)
        return nullptr;
    *overlayRef = overlay;
    // With context as the receiver, Qt drops the connection when that widget is destroyed, so
    // onChosen cannot run after it.
    QObject::connect(overlay, &Overlay::finished, context,
                     [onChosen = std::move(onChosen)](const QVariant& result, bool dismissed) {
                         if (dismissed || !result.isValid() || !onChosen)
                             return;
                         onChosen(result.toString());
                     });
    return overlay;
}

Overlay* showPeopleRecordMenuSheet(QWidget* context, bool archived, std::function<void(QString)> onChosen) {
    // Both forms of the first entry answer "archive", so onChosen has to know the record's state
    // itself to tell which way to switch it.
    const QList<ContextMenuEntry> entries = {
        archived ? contextMenuItem(kPeopleUnarchiveGlyph, QStringLiteral("Unarchive"), QStringLiteral("archive"))
                 : contextMenuItem(kPeopleArchiveGlyph, QStringLiteral("Archive"), QStringLiteral("archive")),
        contextMenuItem(kPeopleDeleteGlyph, QStringLiteral("Delete"), QStringLiteral("delete"), kPeopleDestructiveColor,
                        kPeopleDestructiveColor),
    };
    return showPeopleMenuSheet(context, entries, QStringLiteral("peopleRecordMenu"), QString(), 560,
                               std::move(onChosen));
}

} // namespace korvella
