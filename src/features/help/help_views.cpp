/*
 * Draws the widgets that the help pages are made of: texts, the app bar, guide cards, table of
 * contents rows, item cards, code blocks and callouts. Constructors build fixed child layouts from
 * the guide data, while theme colours are looked up in the paint events, so a theme change needs a
 * repaint and no rebuild. The cards paint the backgrounds of their icon boxes, dots and example
 * boxes themselves: those children are empty placeholders found by object name, so a name set in a
 * constructor must match the one its paintEvent looks up.
 */
#include "features/help/help_views.h"

#include "core/async/timer.h"
#include "shared/components/frames/detail_back_button.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <chrono>

namespace korvella {

namespace {

constexpr char32_t kGuideChevron = 0xF63B;
constexpr char32_t kCopyGlyph = 0xF66C;
constexpr char32_t kCopiedGlyph = 0xF636;
const QColor kCopiedGreen(0x7A, 0x85, 0x60);

// The switch has no default, so a compiler can warn about a new role that is not handled. The
// primary role breaks out to the final return, which also serves a value outside the enum.
QColor guideTextColor(const QWidget* context, GuideTextColor role) {
    const AppColors& colors = AppColors::of(context);
    switch (role) {
    case GuideTextColor::secondary:
        return colors.textSecondary;
    case GuideTextColor::tertiary:
        return colors.textTertiary;
    case GuideTextColor::primary:
        break;
    }
    return colors.textPrimary;
}

// Insets the rectangle by half a pixel because a 1-pixel pen is centred on its path: a widget 100
// wide gets a path from 0.5 to 99.5, and the stroke fills exactly the first and last pixel
// columns. An invalid border colour means no outline. The pen and brush stay set on the painter
// afterwards, so callers that go on drawing must choose their own.
void paintGuideBox(QPainter& p, const QWidget* w, QColor fill, QColor border, double radius) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(border.isValid() ? QPen(border, 1) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

} // namespace

GuideMarkupText::GuideMarkupText(QString text, Size size, GuideTextColor color, QWidget* parent)
    : PaintedRichText(parent)
    , m_text(std::move(text))
    , m_color(color) {
    // The two sizes differ in letter spacing as well as in pixels, and this style is also the base
    // from which buildRuns takes its fonts.
    setTextStyle(size == Size::intro ? TextStyle::make(16, 400, 0.5, 1.6) : TextStyle::make(13, 400, 0.25, 1.6));
    // Strips the markers from a copy, since m_text must keep them for buildRuns: "Tap **Save**
    // now" is announced as "Tap Save now".
    QString plain = m_text;
    setAccessibleName(plain.remove(QStringLiteral("**")));
    // The height depends on the wrapping, so layouts have to ask for it per width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Turns the marked-up text into runs that differ only in weight, both fonts coming from the same
// base style. The runs name no colour of their own, as QColor() is invalid; paintEvent passes the
// role's colour when it draws, which lets the layout outlive a theme change.
QList<RichRun> GuideMarkupText::buildRuns() const {
    const TextStyle& base = textStyle();
    const QFont normal = base.font();
    const QFont bold = base.withWeight(700).font();
    QList<RichRun> runs;
    for (const MarkupPiece& piece : splitGuideMarkup(m_text))
        runs.push_back({piece.text, piece.bold ? bold : normal, QColor(), -1});
    return runs;
}

void GuideMarkupText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintRichText(p, currentLayout(), QPointF(0, 0), guideTextColor(this, m_color));
}

GuideTextLabel::GuideTextLabel(QString text, const TextStyle& style, GuideTextColor color, bool oneLine,
                               QWidget* parent, bool italic)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_font(style.font())
    , m_color(color)
    , m_oneLine(oneLine) {
    m_font.setItalic(italic);
    setAccessibleName(m_text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Has to agree with hasHeightForWidth(): only a wrapping label trades width for height.
    policy.setHeightForWidth(!oneLine);
    setSizePolicy(policy);
}

// The height of 1 << 20 is just a bound no text reaches, so the result is what the wrapped text
// needs. A width of zero or less is raised to 1 to keep the measuring rectangle valid. A one-line
// label has the same height at whatever width.
int GuideTextLabel::heightForWidth(int width) const {
    const QFontMetrics metrics(m_font);
    if (m_oneLine)
        return metrics.height();
    return metrics.boundingRect(QRect(0, 0, std::max(1, width), 1 << 20), Qt::TextWordWrap, m_text).height();
}

// Asks for the widest line of the unwrapped text plus 2 pixels of slack. If that line measures
// 118, the hint is 120 wide, and its height is the one found by wrapping at 120.
QSize GuideTextLabel::sizeHint() const {
    // Measured as the wrapping measures it (an italic's overhang included), so this width holds one line per line.
    const int width =
        QFontMetrics(m_font).boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::AlignLeft, m_text).width() + 2;
    return {width, heightForWidth(width)};
}

// A one-line label claims its full width, so a layout squeezes its neighbours first. A wrapping
// label may shrink to 40 pixels, or to its own width if that is less: a hint of 300 gives 40, a
// hint of 25 stays 25. The height is still the unwrapped one; the taller wrapped height comes from
// heightForWidth.
QSize GuideTextLabel::minimumSizeHint() const {
    const QSize hint = sizeHint();
    return {m_oneLine ? hint.width() : std::min(40, hint.width()), hint.height()};
}

void GuideTextLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(m_font);
    p.setPen(guideTextColor(this, m_color));
    // The ellipsis appears only when the label is given less width than the text needs. The
    // wrapping branch uses the same flag as heightForWidth, so the lines break where they were
    // measured.
    if (m_oneLine)
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(m_font).elidedText(m_text, Qt::ElideRight, width()));
    else
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_text);
}

// Whether there is a back button is decided once, here, from the navigator's state at
// construction; a later change of the history does not add or remove it. A null navigator counts
// as having nothing to go back to.
HelpAppBar::HelpAppBar(QString title, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_title(new QLabel(title, this)) {
    setObjectName(QStringLiteral("helpAppBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 20, 8);
    row->setSpacing(8);
    if (navigator && navigator->canPop())
        row->addWidget(new DetailBackButton({}, navigator, QStringLiteral("/settings/help")));
    else
        row->addSpacing(8);
    m_title->setObjectName(QStringLiteral("helpAppBarTitle"));
    m_title->setFont(TextStyle::make(18, 700, -0.2).font());
    row->addWidget(m_title, 1);
    setFixedHeight(56);
}

QString HelpAppBar::title() const {
    return m_title->text();
}

void HelpAppBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::of(this).background);
}

// Keeps just the slug from the guide; the other values go straight into the child widgets, so a
// changed guide needs a new card.
GuideCard::GuideCard(const Guide& guide, std::function<void()> onOpen, QWidget* parent)
    : PressableControl(std::move(onOpen), parent)
    , m_slug(guide.slug) {
    setObjectName(QStringLiteral("guideCard_") + guide.slug);
    setAccessibleName(guide.title);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    auto* iconBox = new QWidget(this);
    iconBox->setFixedSize(40, 40);
    auto* icon = new IconView(guide.icon, 20, iconBox);
    icon->setColor(accentColor);
    icon->setMirroredInRightToLeft(guide.iconMirrored);
    // Centres the 20-pixel icon in the 40-pixel box by hand, (40 - 20) / 2 = 10, as the box has no
    // layout.
    icon->setGeometry(10, 10, 20, 20);
    iconBox->setObjectName(QStringLiteral("guideIconBox"));
    row->addWidget(iconBox, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(new GuideTextLabel(guide.title, TextStyle::make(14, 600), GuideTextColor::primary, false, this));
    text->addWidget(
        new GuideTextLabel(guide.subtitle, TextStyle::make(12, 400), GuideTextColor::secondary, false, this));
    row->addLayout(text, 1);
    // The count is a one-line label whose minimum is its full width, so in a narrow card the title
    // and subtitle wrap while the count stays whole.
    row->addWidget(new GuideTextLabel(guideSectionCountLabel(int(guide.sections.size())), TextStyle::make(11, 500),
                                      GuideTextColor::tertiary, true, this),
                   0, Qt::AlignVCenter);
    auto* chevron = new IconView(kGuideChevron, 18, this);
    chevron->setMirroredInRightToLeft(true);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
}

// The icon box's tint is drawn here, beneath the children, which Qt paints after their parent. Its
// geometry() can be used directly because the box is a direct child and its coordinates are
// already the card's.
void GuideCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const AppColors& colors = AppColors::of(this);
    const bool over = hovered();
    paintGuideBox(p, this, over ? withOpacity(colors.textPrimary, 0.02) : colors.surface,
                  over ? colors.borderStrong : colors.border, 12);
    if (auto* box = findChild<QWidget*>(QStringLiteral("guideIconBox"))) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(accentColor, 0.08));
        p.drawRoundedRect(QRectF(box->geometry()), 8, 8);
    }
}

GuideTocRow::GuideTocRow(int number, QString title, std::function<void()> onOpen, QWidget* parent)
    : PressableControl(std::move(onOpen), parent)
    , m_number(number)
    , m_title(std::move(title)) {
    // Reads the member because the title parameter has already been moved from.
    setAccessibleName(m_title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Rounds the line height up before adding 8 pixels of padding, so a line of 19.6 would give 20 + 8
// = 28. The fixed vertical policy set in the constructor makes layouts keep to this height; the
// width of 320 is only a preference.
QSize GuideTocRow::sizeHint() const {
    return {320, int(std::ceil(TextStyle::make(14, 400).lineHeight())) + 8};
}

// The number has a column of 22 pixels and the title starts after it, so titles line up behind
// "1." and "12." alike. A row 320 wide leaves the title 298 pixels before it is cut with an
// ellipsis.
void GuideTocRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppColors& colors = AppColors::of(this);
    p.setFont(TextStyle::make(12, 400).font());
    p.setPen(colors.textTertiary);
    p.drawText(QRectF(0, 0, 22, height()), Qt::AlignVCenter | Qt::AlignLeft, QString::number(m_number) + '.');
    const QFont font = TextStyle::make(14, 400).font();
    p.setFont(font);
    p.setPen(hovered() ? accentColor : colors.textSecondary);
    const QRectF text(22, 0, width() - 22, height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(font).elidedText(m_title, Qt::ElideRight, int(text.width())));
}

// The item's colour is optional and decides three things: the icon's colour, whether there is a
// dot beside the title, and the tint used in paintEvent. Without it the icon keeps its default
// colour and the card has no dot.
GuideItemCard::GuideItemCard(const GuideItem& item, QWidget* parent)
    : QWidget(parent)
    , m_color(item.color) {
    setObjectName(QStringLiteral("guideItem"));
    setAccessibleName(item.title);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    auto* iconBox = new QWidget(this);
    iconBox->setObjectName(QStringLiteral("guideItemIconBox"));
    iconBox->setFixedSize(32, 32);
    auto* icon = new IconView(item.icon, 16, iconBox);
    icon->setGeometry(8, 8, 16, 16);
    icon->setMirroredInRightToLeft(item.iconMirrored);
    // Rebuilds the colour from red, green and blue, which drops any alpha the item's colour
    // carries; paintEvent does the same for its tint.
    if (item.color)
        icon->setColor(QColor(item.color->red(), item.color->green(), item.color->blue()));
    row->addWidget(iconBox, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(new GuideTextLabel(item.title, TextStyle::make(14, 600), GuideTextColor::primary, false, this));
    if (item.color) {
        auto* dot = new QWidget(this);
        dot->setObjectName(QStringLiteral("guideItemDot"));
        dot->setFixedSize(7, 7);
        titleRow->addWidget(dot, 0, Qt::AlignVCenter);
    }
    // Takes up the spare width so that the dot stays next to the title instead of drifting to the
    // right edge.
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    column->addWidget(
        new GuideMarkupText(item.description, GuideMarkupText::Size::body, GuideTextColor::secondary, this));
    if (item.example) {
        column->addSpacing(4);
        auto* example = new QWidget(this);
        example->setObjectName(QStringLiteral("guideItemExample"));
        auto* exampleLayout = new QHBoxLayout(example);
        exampleLayout->setContentsMargins(8, 4, 8, 4);
        exampleLayout->addWidget(
            new GuideTextLabel(*item.example, TextStyle::make(12, 400), GuideTextColor::tertiary, false, example, true),
            1);
        example->setProperty("exampleText", *item.example);
        // The left alignment lets the box take its preferred width, so a short example gets a
        // small box and not one as wide as the column.
        column->addWidget(example, 0, Qt::AlignLeft);
    }
    row->addLayout(column, 1);
}

// Order matters here: the icon box step turns the pen off, and the dot and the example box after
// it rely on that to be drawn without an outline. The dot and example steps are skipped when the
// constructor made no such child.
void GuideItemCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const AppColors& colors = AppColors::of(this);
    paintGuideBox(p, this, colors.surface, colors.border, 12);
    const QColor tint = m_color ? QColor(m_color->red(), m_color->green(), m_color->blue()) : colors.textSecondary;
    if (auto* box = findChild<QWidget*>(QStringLiteral("guideItemIconBox"))) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(tint, 0.10));
        p.drawRoundedRect(QRectF(box->geometry()), 8, 8);
    }
    if (auto* dot = findChild<QWidget*>(QStringLiteral("guideItemDot"))) {
        p.setBrush(tint);
        p.drawEllipse(QRectF(dot->mapTo(this, QPoint(0, 0)), QSizeF(7, 7)));
    }
    if (auto* example = findChild<QWidget*>(QStringLiteral("guideItemExample"))) {
        p.setBrush(withOpacity(colors.textPrimary, 0.04));
        p.drawRoundedRect(QRectF(QRect(example->mapTo(this, QPoint(0, 0)), example->size())), 6, 6);
    }
}

namespace {

// The "Copy" / "Copied" text button of a code block.
class GuideCopyButton : public PressableControl {
public:
    GuideCopyButton(std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent) {
        setObjectName(QStringLiteral("guideCopy"));
        setCursor(Qt::PointingHandCursor);
        // Sets the accessible name along with the initial look, so both start out from the same
        // state.
        setCopied(false);
    }
    // "Copied" is wider than "Copy", so the layout has to ask for the size hint again; a repaint
    // alone would leave the new word in the old width.
    void setCopied(bool copied) {
        m_copied = copied;
        setAccessibleName(copied ? QStringLiteral("Copied") : QStringLiteral("Copy"));
        updateGeometry();
        update();
    }
    QString label() const { return m_copied ? QStringLiteral("Copied") : QStringLiteral("Copy"); }
    // Adds up what paintEvent draws: 8 pixels of padding, the 16-pixel icon, a gap of 6, the
    // label, and 8 pixels on the right. The label thus starts at x = 30, and one 30 pixels wide
    // makes a button of 68.
    QSize sizeHint() const override {
        const QFontMetrics metrics(TextStyle::make(12, 600).font());
        return {16 + 6 + metrics.horizontalAdvance(label()) + 16, 32};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor color = m_copied ? kCopiedGreen : AppColors::of(this).textTertiary;
        if (hovered()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(color, 0.08));
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        IconPainter::paint(p, QRectF(8, 0, 16, height()), m_copied ? kCopiedGlyph : kCopyGlyph, 16, color);
        p.setFont(TextStyle::make(12, 600).font());
        p.setPen(color);
        p.drawText(QRectF(30, 0, width() - 30, height()), Qt::AlignVCenter | Qt::AlignLeft, label());
    }

private:
    bool m_copied = false;
};

} // namespace

GuideCodeBlockView::GuideCodeBlockView(const GuideCodeBlock& block, TimerFactory& timers, QWidget* parent)
    : QWidget(parent)
    , m_code(guideCodeText(block)) {
    setObjectName(QStringLiteral("guideCodeBlock"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 4, 4, 12);
    column->setSpacing(4);
    auto* header = new QHBoxLayout;
    header->addWidget(
        new GuideTextLabel(block.label, TextStyle::make(11, 700, 1.76), GuideTextColor::tertiary, true, this), 1,
        Qt::AlignVCenter);
    m_button = new GuideCopyButton([this] { copy(); }, this);
    header->addWidget(m_button);
    column->addLayout(header);
    auto* code = new QLabel(m_code, this);
    code->setObjectName(QStringLiteral("guideCode"));
    // Without this, QLabel guesses the format, and code that looks like HTML would be rendered as
    // rich text instead of shown literally.
    code->setTextFormat(Qt::PlainText);
    code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(12);
    code->setFont(mono);
    // The window's style sheet gives every label the text family; the code keeps its own.
    code->setStyleSheet(QStringLiteral("QLabel { font-family: monospace; font-size: 12px; }"));
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(code);
    // The label keeps its own size so that long lines run past the viewport and can be scrolled.
    // The scroll area then no longer sizes it, hence the adjustSize() below, which has to follow
    // the font and style sheet to measure the right text.
    scroll->setWidgetResizable(false);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    code->adjustSize();
    // Vertical scrolling has no bar, so the area must be tall enough for the whole code; the extra
    // 14 pixels leave space for the horizontal bar. Code 60 pixels high gives an area of 74.
    scroll->setFixedHeight(code->sizeHint().height() + 14);
    // Keeps the viewport from filling itself, so the tint painted by the block shows around the
    // code label.
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll);
    column->setContentsMargins(12, 4, 12, 12);
    m_reset = timers.createTimer([this] { setCopied(false); });
}

// Defined here because the header only forward-declares Timer, and unique_ptr needs the complete
// type to delete it.
GuideCodeBlockView::~GuideCodeBlockView() = default;

// Reads the clipboard back before reporting success, and does nothing when there is no clipboard.
// With copies at 0 and 1.5 seconds the look ends at 2 seconds; a copy after that starts a new
// period.
void GuideCodeBlockView::copy() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    clipboard->setText(m_code);
    // A write the clipboard did not take leaves the button as it was.
    if (clipboard->text() != m_code)
        return;
    setCopied(true);
    // The first copy's 2 seconds end the "Copied" look, also when another copy came in between.
    if (!m_reset->isActive())
        m_reset->start(std::chrono::seconds(2));
}

void GuideCodeBlockView::setCopied(bool copied) {
    m_copied = copied;
    // The member is a plain QWidget pointer because the button's class is local to the source; the
    // cast holds as long as the constructor assigns nothing but a GuideCopyButton.
    static_cast<GuideCopyButton*>(m_button)->setCopied(copied);
}

void GuideCodeBlockView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const AppColors& colors = AppColors::of(this);
    paintGuideBox(p, this, withOpacity(colors.textPrimary, 0.04), colors.border, 12);
    if (auto* code = findChild<QLabel*>(QStringLiteral("guideCode"))) {
        QPalette palette = code->palette();
        // Compares first because setPalette() makes the label update; setting it on each paint
        // could keep triggering further paints. The label's style sheet sets no colour, so the
        // palette decides the text colour.
        if (palette.color(QPalette::WindowText) != colors.textPrimary) {
            palette.setColor(QPalette::WindowText, colors.textPrimary);
            code->setPalette(palette);
        }
    }
}

GuideCalloutBox::GuideCalloutBox(const QString& text, GuideCalloutKind kind, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind) {
    const GuideCalloutLook look = guideCalloutLook(kind);
    setObjectName(QStringLiteral("guideCallout"));
    setAccessibleName(look.label);
    auto* row = new QHBoxLayout(this);
    // The left margin is 16 pixels of padding plus the 3-pixel coloured edge drawn in paintEvent;
    // change the two together.
    row->setContentsMargins(16 + 3, 12, 16, 12);
    row->setSpacing(8);
    auto* icon = new IconView(look.icon, 15, this);
    icon->setColor(look.color);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* body = new GuideMarkupText(text, GuideMarkupText::Size::body, GuideTextColor::primary, this);
    // Clears the name that GuideMarkupText gave itself, leaving the kind's word on the box as the
    // callout's name.
    body->setAccessibleName(QString());
    row->addWidget(body, 1);
}

void GuideCalloutBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const GuideCalloutLook look = guideCalloutLook(m_kind);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 12, 12);
    // The clip has to be set before the fills: it rounds both the tint and the straight coloured
    // edge to the box's corners.
    p.setClipPath(box);
    p.fillRect(rect(), withOpacity(look.color, 0.07));
    p.fillRect(QRectF(0, 0, 3, height()), look.color);
}

} // namespace korvella
