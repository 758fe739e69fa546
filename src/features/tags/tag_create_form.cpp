/*
 * Lays out and paints a form with a name field, a row of round colour swatches and a Cancel and
 * Create pair. The constructor builds the controls once, taking sizes and margins from the look it
 * is given, and their presses run lambdas back into the form. The choice of colour is one index,
 * m_swatch, from which both the ring and color() follow. Nothing is created here: Create and Enter
 * only call the owner's callback, and the owner then reads name() and color() and can switch
 * setBusy() around its work.
 */
#include "features/tags/tag_create_form.h"

#include "features/tags/tag_picker_state.h"
#include "features/tags/tag_view_parts.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace korvella {

namespace {

constexpr char32_t kNoColorGlyph = 0xE0E1;

// A round colour choice; the chosen one ringed.
class Swatch : public PressableControl {
public:
    Swatch(std::optional<QColor> color, TagFormLook look, std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent)
        , m_color(color)
        , m_look(look) {
        // Fixed per look, so paintEvent can work from rect() alone: a 22 px swatch has a disc 18
        // px wide.
        const int size = look == TagFormLook::sheet ? 32 : 22;
        setFixedSize(size, size);
        setCursor(Qt::PointingHandCursor);
        // A swatch shows no text, so the hex value is what a screen reader has to tell one from
        // another.
        setAccessibleName(color ? colorToHex(*color) : QStringLiteral("No colour"));
    }
    // Marks this swatch only. Keeping a single one ringed is left to chooseSwatch, which calls
    // this on the whole row.
    void setChosen(bool chosen) {
        m_chosen = chosen;
        update();
    }
    bool chosen() const { return m_chosen; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        // The 2 px margin is kept for the ring: its 2 px pen, centred 1 px inside the edge, fills
        // just that margin and neither covers the disc nor gets clipped.
        const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
        p.setPen(Qt::NoPen);
        if (m_color) {
            p.setBrush(*m_color);
        } else {
            p.setBrush(m_look == TagFormLook::sheet ? colors.surfaceSunken : withOpacity(colors.textPrimary, 0.08));
        }
        p.drawEllipse(box);
        if (!m_color)
            IconPainter::paint(p, box, kNoColorGlyph, box.width() * 0.55, colors.textSecondary);
        if (m_chosen) {
            const QColor ring = m_look == TagFormLook::sheet ? accentColor : colors.textPrimary;
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(ring, 2));
            p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
    }

private:
    std::optional<QColor> m_color;
    TagFormLook m_look;
    bool m_chosen = false;
};

enum class ButtonKind { text, outlined, filled };

// "Cancel" and "Create": a label on nothing, in an outline or on an accent fill; dimmed while off.
class FormButton : public PressableControl {
public:
    FormButton(QString label, ButtonKind kind, bool small, std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent)
        , m_label(std::move(label))
        , m_kind(kind)
        , m_small(small) {
        // Reads the member, as the parameter has been moved from by now.
        setAccessibleName(m_label);
        setCursor(Qt::PointingHandCursor);
        const QFont font = TextStyle::make(m_small ? 12.5 : 13.5, 600).font();
        const int textWidth = QFontMetrics(font).horizontalAdvance(m_label);
        // Measured in the font paintEvent uses, then fixed: a 40 px label makes a small button 64
        // by 30. Hiding the label later leaves the size as it is.
        setFixedSize(textWidth + (m_small ? 24 : 32), m_small ? 30 : 36);
    }
    // The way in for Enter and for the form's pressCreate and pressCancel. The check makes a
    // disabled button ignore these calls as it ignores the mouse.
    void press() {
        if (isEnabled())
            activate();
    }
    void setLabelShown(bool shown) {
        m_labelShown = shown;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        // Set before the first shape is drawn, so fill, outline and label are dimmed alike.
        if (!isEnabled())
            p.setOpacity(0.5);
        // Half a pixel in, the 1 px outline falls on whole pixels and stays inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = m_small ? 8 : 10;
        QColor text = m_kind == ButtonKind::filled
                          ? QColor(Qt::white)
                          : (m_kind == ButtonKind::outlined ? colors.textSecondary : accentColor);
        switch (m_kind) {
        case ButtonKind::filled:
            p.setPen(Qt::NoPen);
            p.setBrush(hovered() || pressed() ? accentColor.darker(108) : accentColor);
            p.drawRoundedRect(box, radius, radius);
            break;
        case ButtonKind::outlined:
            p.setPen(QPen(colors.border, 1));
            p.setBrush(hovered() ? withOpacity(colors.textPrimary, 0.05) : QColor(Qt::transparent));
            p.drawRoundedRect(box, radius, radius);
            break;
        case ButtonKind::text:
            // This kind has no shape at rest, so the tint is its only painted sign of hover, press
            // or focus.
            if (hovered() || pressed() || keyboardFocus()) {
                p.setPen(Qt::NoPen);
                p.setBrush(withOpacity(text, 0.08));
                p.drawRoundedRect(box, radius, radius);
            }
            break;
        }
        if (!m_labelShown)
            return;
        p.setPen(text);
        p.setFont(TextStyle::make(m_small ? 12.5 : 13.5, 600).font());
        p.drawText(rect(), Qt::AlignCenter, m_label);
    }

private:
    QString m_label;
    ButtonKind m_kind;
    bool m_small;
    bool m_labelShown = true;
};

// The name input: an outlined box (accent while focused) around a bare line edit.
class NameBox : public QWidget {
public:
    NameBox(QLineEdit* input, TagFormLook look, QWidget* parent)
        : QWidget(parent)
        , m_input(input)
        , m_look(look) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 12, 0);
        // Adding the input to this layout makes the box its parent, though the form created it and
        // keeps using the pointer.
        row->addWidget(input);
        setFixedHeight(look == TagFormLook::sheet ? 44 : 36);
        // The border is drawn here but the focus goes to the input, so the box has to watch the
        // input's focus events to know when to repaint.
        input->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_input && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
            update();
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        applyInputPalette(m_input);
        const bool focused = m_input->hasFocus();
        p.setBrush(m_look == TagFormLook::popover ? withOpacity(colors.textPrimary, 0.03) : QColor(Qt::transparent));
        p.setPen(QPen(focused ? accentColor : colors.borderStrong, focused ? 1.5 : 1));
        const double r = m_look == TagFormLook::sheet ? 10 : 8;
        // The inset is half the 1.5 px focus pen, so the thicker border is not cut off at the
        // edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), r, r);
    }

private:
    QLineEdit* m_input;
    TagFormLook m_look;
};

} // namespace

TagCreateForm::TagCreateForm(TagCreateFormOptions options, std::function<void()> onCreate,
                             std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent)
    , m_options(options)
    , m_onCreate(std::move(onCreate))
    , m_onCancel(std::move(onCancel)) {
    setObjectName(QStringLiteral("tagCreateForm"));
    const bool sheet = options.look == TagFormLook::sheet;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(sheet ? 16 : 8, sheet ? 14 : 8, sheet ? 16 : 8, sheet ? 14 : 8);
    column->setSpacing(sheet ? 12 : 10);
    if (sheet) {
        column->addWidget(
            new TagText(QStringLiteral("Create New Tag"), TextStyle::make(15, 600), &AppColors::textPrimary, this));
    }
    m_name = new QLineEdit(this);
    // NameBox draws the border, so the line edit's own frame would be a second one.
    m_name->setFrame(false);
    m_name->setPlaceholderText(QStringLiteral("Tag name"));
    m_name->setFont(TextStyle::make(14, 400).font());
    // setMaxLength(0) would let nothing be typed, so for "no limit" the call is skipped and Qt's
    // default stays.
    if (options.maxNameLength > 0)
        m_name->setMaxLength(options.maxNameLength);
    // Enter goes through the button and its enabled check, so it does nothing while the form is
    // busy.
    connect(m_name, &QLineEdit::returnPressed, this, [this] { pressCreate(); });
    column->addWidget(new NameBox(m_name, options.look, this));

    auto* swatches = new QHBoxLayout();
    swatches->setContentsMargins(0, 0, 0, 0);
    swatches->setSpacing(sheet ? 8 : 6);
    // Runs one past the palette: index 0 has no colour and index i shows kTagPalette[i - 1], so i
    // = 3 takes entry [2]. color() undoes the same offset, and the two must change together.
    for (int i = 0; i <= int(kTagPalette.size()); ++i) {
        const std::optional<QColor> color =
            i == 0 ? std::nullopt : std::optional<QColor>(QColor(QString::fromLatin1(kTagPalette[std::size_t(i - 1)])));
        auto* swatch = new Swatch(
            color, options.look, [this, i] { chooseSwatch(i); }, this);
        m_swatches << swatch;
        swatches->addWidget(swatch);
    }
    swatches->addStretch(1);
    column->addLayout(swatches);

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel = new FormButton(
        QStringLiteral("Cancel"), sheet ? ButtonKind::text : ButtonKind::outlined, !sheet,
        [this] {
            // Either callback may be empty; the press then has no effect.
            if (m_onCancel)
                m_onCancel();
        },
        this);
    m_create = new FormButton(
        QStringLiteral("Create"), ButtonKind::filled, !sheet,
        [this] {
            if (m_onCreate)
                m_onCreate();
        },
        this);
    // A child of the button, placed by hand because the button has no layout. Centring it once is
    // enough as the button's size is fixed: at a height of 36 it sits 10 px down.
    auto* spinner = new LoadingSpinner(16, 2, QColor(Qt::white), m_create);
    spinner->setGeometry((m_create->width() - 16) / 2, (m_create->height() - 16) / 2, 16, 16);
    spinner->hide();
    m_spinner = spinner;
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_create);
    column->addLayout(buttons);
    // Swatches start without a ring, so the default choice is marked here, once the whole row
    // exists.
    chooseSwatch(0);
}

QString TagCreateForm::name() const {
    return m_name->text();
}

void TagCreateForm::setName(const QString& name) {
    m_name->setText(name);
}

// Gives the palette's string as it is stored, not a QColor: swatch 2 returns kTagPalette[1].
std::optional<QString> TagCreateForm::color() const {
    if (m_swatch <= 0)
        return std::nullopt;
    return QString::fromLatin1(kTagPalette[std::size_t(m_swatch - 1)]);
}

// An index out of range is pulled to the nearest end, so -1 selects no colour and color() can
// never read past the palette. The cast holds because the constructor puts nothing but Swatch
// objects into m_swatches.
void TagCreateForm::chooseSwatch(int index) {
    m_swatch = std::clamp(index, 0, int(kTagPalette.size()));
    for (int i = 0; i < m_swatches.size(); ++i)
        static_cast<Swatch*>(m_swatches[i])->setChosen(i == m_swatch);
}

// Leaves the busy state alone; that ends only with setBusy(false).
void TagCreateForm::reset() {
    m_name->clear();
    chooseSwatch(0);
}

// The name field and the swatches stay usable meanwhile. Only the two buttons are held back, and
// Enter with them.
void TagCreateForm::setBusy(bool busy) {
    m_busy = busy;
    m_cancel->setEnabled(!busy);
    m_create->setEnabled(!busy);
    static_cast<FormButton*>(m_create)->setLabelShown(!busy);
    m_spinner->setVisible(busy);
}

void TagCreateForm::focusName() {
    m_name->setFocus(Qt::OtherFocusReason);
}

void TagCreateForm::paintEvent(QPaintEvent*) {
    if (m_options.look != TagFormLook::sheet)
        return;
    // The sheet shows the form as a card at the end of its list.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    p.setPen(QPen(colors.border, 1));
    p.setBrush(withOpacity(colors.textPrimary, 0.03));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// The header knows the button only as a PressableControl. The cast is valid because the
// constructor makes it a FormButton, and pressCancel relies on the same.
void TagCreateForm::pressCreate() {
    static_cast<FormButton*>(m_create)->press();
}

void TagCreateForm::pressCancel() {
    static_cast<FormButton*>(m_cancel)->press();
}

} // namespace korvella
