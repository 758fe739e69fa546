/*
 * Draws the floating list of "@" suggestions and works out where it goes in the window. The owner
 * pushes results, a loading flag and the selected index into the popup, which rebuilds its rows
 * when the results differ and shows one of three bodies: searching, nothing found, or the
 * scrolling rows. A click travels back from a row through the popup's callback to the owner. Rows
 * paint their own text, so their height calculation repeats the measurements used in painting, and
 * the two must change together.
 */
#include "features/mentions/mention_suggestion_popup.h"

#include "shared/components/animation/animation_controller.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/entity_kinds.h"
#include "shared/utils/wrapped_lines.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace korvella {
namespace {

constexpr int kRowPadH = 12;
constexpr int kRowPadV = 8;
constexpr int kCircle = 28;
constexpr int kGap = 10;
// The popup's sizeHint adds up these two heights itself instead of asking the layout, so they must
// match what the header and the message rows really take.
constexpr int kHeaderHeight = 34;
constexpr int kMessageHeight = 40;
// Row height and row painting both wrap to this limit; with two different limits the text would
// spill out of the row or leave a gap.
constexpr int kMaxLines = 2;

// The heavier weight makes the name wider, so it can wrap differently once the row is selected.
// Measuring and painting must pass the same flag.
TextStyle nameStyle(bool selected) {
    return TextStyle::make(14, selected ? 600 : 500);
}
TextStyle secondStyle() {
    return TextStyle::make(11, 400);
}
TextStyle badgeStyle() {
    return TextStyle::make(10, 600);
}

// Header: "Mention" and the small "@" badge.
class PopupHeader : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return {200, kHeaderHeight}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        const QFont title = TextStyle::make(11, 600, 0.5).font();
        p.setFont(title);
        p.setPen(colors.textSecondary);
        const QString label = QStringLiteral("Mention");
        // The label is measured so that the badge can start 8 pixels after it, whatever width the
        // font gives.
        const qreal labelWidth = QFontMetricsF(title).horizontalAdvance(label);
        p.drawText(QRectF(kRowPadH, 0, labelWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
        QFont mono(QStringLiteral("monospace"));
        mono.setStyleHint(QFont::Monospace);
        mono.setPixelSize(10);
        const qreal badgeWidth = QFontMetricsF(mono).horizontalAdvance(QStringLiteral("@")) + 10;
        const QRectF badge(kRowPadH + labelWidth + 8, (height() - 16) / 2.0, badgeWidth, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors.textPrimary, 0.06));
        p.drawRoundedRect(badge, 4, 4);
        p.setFont(mono);
        p.setPen(colors.textSecondary);
        p.drawText(badge, Qt::AlignCenter, QStringLiteral("@"));
    }
};

// "No results found" or "Searching…", in the secondary text colour.
class MessageText : public QWidget {
public:
    MessageText(QString text, int indent, QWidget* parent)
        : QWidget(parent)
        , m_text(std::move(text))
        , m_indent(indent) {
        // The text is painted rather than held in a label, so assistive tools learn it from this
        // name. It reads m_text because the parameter has already been moved from.
        setAccessibleName(m_text);
    }
    QSize sizeHint() const override { return {200, kMessageHeight}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(TextStyle::make(13, 400).font());
        p.setPen(AppColors::of(this).textSecondary);
        // The indent is 0 inside the loading row, whose layout adds the side padding, and kRowPadH
        // where the message stands alone.
        p.drawText(rect().adjusted(m_indent, 0, -kRowPadH, 0), Qt::AlignVCenter | Qt::AlignLeft, m_text);
    }

private:
    QString m_text;
    int m_indent;
};

} // namespace

QRect MentionPopupPlacement::rectFor(int height) const {
    // Above the field the anchor is the bottom-left corner, so the top rises as the content grows:
    // an anchor y of 492 and a height of 200 give a top of 292.
    if (above)
        return QRect(QPoint(anchor.x(), anchor.y() - height), QSize(width, height));
    return QRect(anchor, QSize(width, height));
}

MentionPopupPlacement placeMentionPopup(QSize window, std::optional<QRect> field) {
    MentionPopupPlacement out;
    // A window 340 wide gives a popup of 308.
    out.width = window.width() >= 360 ? 320 : window.width() - 32;
    // With no field to measure against, the anchor keeps its default and the caller has to set
    // one.
    if (!field) {
        out.maxHeight = 280;
        return out;
    }
    // The desktop window has no system insets, so both are 0 here.
    const int spaceBelow = window.height() - (field->top() + field->height()) - 8;
    const int spaceAbove = field->top() - 8;
    // In a window 700 high, a field with its top at 500 and a height of 40 leaves 152 below and
    // 492 above, so the popup goes above, its height limit is cut from 492 to 280 and the anchor's
    // y is 492. Equal space on both sides keeps it below.
    out.above = !(spaceBelow >= 280 || spaceBelow >= spaceAbove);
    out.maxHeight = std::clamp(out.above ? spaceAbove : spaceBelow, 120, 280);
    out.anchor =
        out.above ? QPoint(field->left(), field->top() - 8) : QPoint(field->left(), field->top() + field->height() + 8);
    return out;
}

QString mentionKindShortLabel(const QString& kind) {
    // Built on the first call and reused after that. Rows look the label up here both to measure
    // the badge and to paint it, so the two agree.
    static const QHash<QString, QString> labels{
        {QStringLiteral("task"), QStringLiteral("Task")},       {QStringLiteral("note"), QStringLiteral("Note")},
        {QStringLiteral("person"), QStringLiteral("Person")},   {QStringLiteral("organization"), QStringLiteral("Org")},
        {QStringLiteral("project"), QStringLiteral("Project")}, {QStringLiteral("area"), QStringLiteral("Area")},
        {QStringLiteral("goal"), QStringLiteral("Goal")},       {QStringLiteral("habit"), QStringLiteral("Habit")},
        {QStringLiteral("tag"), QStringLiteral("Tag")}};
    return labels.value(kind, QStringLiteral("Link"));
}

// ---- MentionSuggestionRow ----------------------------------------------------------------------------------

MentionSuggestionRow::MentionSuggestionRow(SearchResult result, std::function<void(const SearchResult&)> onPick,
                                           QWidget* parent)
    : QWidget(parent)
    , m_result(std::move(result))
    , m_onPick(std::move(onPick))
    , m_selectedLook(new AnimationController(this, std::chrono::milliseconds(200)))
    , m_hoverLook(new AnimationController(this, std::chrono::milliseconds(200))) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // A click on a row must leave the keyboard focus in the text field, which goes on handling the
    // keys.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(displayNameOf(m_result));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The height follows from how the text wraps at a given width, so the layout has to ask
    // heightForWidth.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // An animation step needs no more than a repaint: the row's geometry depends on m_selected,
    // not on the animated value.
    connect(m_selectedLook, &AnimationController::valueChanged, this, [this] { update(); });
    connect(m_hoverLook, &AnimationController::valueChanged, this, [this] { update(); });
}

void MentionSuggestionRow::setSelected(bool selected) {
    // The popup calls this on each of its rows at every update, so an unchanged flag must return
    // before it starts the animation and the layout again.
    if (selected == m_selected)
        return;
    m_selected = selected;
    if (selected)
        m_selectedLook->forward();
    else
        m_selectedLook->reverse();
    updateGeometry(); // the name's weight changes its wrapping
    update();
}

QString MentionSuggestionRow::secondLine() const {
    if (m_result.matchedAlias()) {
        // A name "Garden" with the subtitle "Home" gives "Garden · Home".
        QString line = m_result.name();
        if (m_result.subtitle())
            line += QStringLiteral(" · ") + *m_result.subtitle();
        return line;
    }
    return m_result.subtitle().value_or(QString());
}

QString MentionSuggestionRow::initial() const {
    const QString name = displayNameOf(m_result);
    if (name.isEmpty())
        return QStringLiteral("?");
    // One visible character can span several UTF-16 units, as an emoji or a letter with a
    // combining accent does, and cutting after the first unit would break it. The 1 below is a
    // fallback for when no boundary is found.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    const qsizetype next = finder.toNextBoundary();
    return name.left(next > 0 ? next : 1).toUpper();
}

// The width left for text after the side padding, the circle, two gaps and the badge: at 320 with
// a label 20 wide, 320 - 24 - 28 - 10 - 10 - 32 = 216. The 12 must equal the padding paintEvent
// adds to the badge. The floor of 40 keeps the wrapping width positive in a very narrow row.
int MentionSuggestionRow::textWidth(int width) const {
    const qreal badge =
        QFontMetricsF(badgeStyle().font()).horizontalAdvance(mentionKindShortLabel(m_result.entityType()));
    return std::max(40, int(width - 2 * kRowPadH - kCircle - kGap - kGap - (badge + 12)));
}

int MentionSuggestionRow::heightForWidth(int width) const {
    const int w = textWidth(width);
    const TextStyle name = nameStyle(m_selected);
    // An empty name still counts as one line.
    const int nameLines = std::max<int>(1, wrappedLines(displayNameOf(m_result), name.font(), w, kMaxLines).size());
    int text = int(std::ceil(nameLines * QFontMetricsF(name.font()).lineSpacing()));
    const QString second = secondLine();
    if (!second.isEmpty()) {
        const QFont font = secondStyle().font();
        // The 2 is the gap paintEvent leaves between the name and the second line.
        text += 2 + int(std::ceil(wrappedLines(second, font, w, kMaxLines).size() * QFontMetricsF(font).lineSpacing()));
    }
    // The circle sets the least height, 28 + 16 = 44. With a name line of 17 and a second line of
    // 14 the text takes 17 + 2 + 14 = 33, and the row 49.
    return std::max(kCircle, text) + 2 * kRowPadV;
}

QSize MentionSuggestionRow::sizeHint() const {
    const int w = width() > 0 ? width() : 320;
    return {w, heightForWidth(w)};
}

void MentionSuggestionRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width can change the wrapping. The comparison keeps a resize that already fits from
    // starting another layout pass.
    if (height() != heightForWidth(width()))
        updateGeometry();
}

void MentionSuggestionRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QColor kind = entityKindColor(m_result.entityType());

    // Background: the kind's tint when selected, a light ink tint under the pointer.
    QColor background = withOpacity(kind, 0.09 * m_selectedLook->value());
    // Selection pushes the hover tint out: under full hover with the selection a quarter in, hover
    // counts for 0.75, and at full selection for nothing, so the tints never add up.
    const double hover = m_hoverLook->value() * (1.0 - m_selectedLook->value());
    if (hover > 0)
        background = blendColors(background, withOpacity(colors.textPrimary, 0.04), hover);
    if (background.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(background);
        p.drawRoundedRect(QRectF(rect()).adjusted(6, 1, -6, -1), 8, 8);
    }

    // The initial in its circle.
    const QRectF circle(kRowPadH, (height() - kCircle) / 2.0, kCircle, kCircle);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(kind, 0.15));
    p.drawEllipse(circle);
    p.setFont(TextStyle::make(12, 700).font());
    p.setPen(kind);
    p.drawText(circle, Qt::AlignCenter, initial());

    // The badge at the end.
    const QString label = mentionKindShortLabel(m_result.entityType());
    const QFont badgeFont = badgeStyle().font();
    const qreal badgeWidth = QFontMetricsF(badgeFont).horizontalAdvance(label) + 12;
    const QRectF badge(width() - kRowPadH - badgeWidth, (height() - 18) / 2.0, badgeWidth, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(kind, 0.10));
    p.drawRoundedRect(badge, 5, 5);
    p.setFont(badgeFont);
    p.setPen(kind);
    p.drawText(badge, Qt::AlignCenter, label);

    // The name and the second line, centred as a block beside the circle.
    const int w = textWidth(width());
    const QFont name = nameStyle(m_selected).font();
    const QStringList nameLines = wrappedLines(displayNameOf(m_result), name, w, kMaxLines);
    const QFont small = secondStyle().font();
    const QStringList secondLines = wrappedLines(secondLine(), small, w, kMaxLines);
    const qreal nameStep = QFontMetricsF(name).lineSpacing();
    const qreal smallStep = QFontMetricsF(small).lineSpacing();
    // The same sum as in heightForWidth but unrounded. Where the circle is taller than the text,
    // the spare height is split evenly above and below the block.
    const qreal block = nameLines.size() * nameStep + (secondLines.isEmpty() ? 0 : 2 + secondLines.size() * smallStep);
    qreal y = (height() - block) / 2.0;
    const qreal x = kRowPadH + kCircle + kGap;
    p.setFont(name);
    p.setPen(colors.textPrimary);
    for (const QString& line : nameLines) {
        p.drawText(QRectF(x, y, w, nameStep), Qt::AlignVCenter | Qt::AlignLeft, line);
        y += nameStep;
    }
    if (!secondLines.isEmpty()) {
        y += 2;
        p.setFont(small);
        p.setPen(colors.textSecondary);
        for (const QString& line : secondLines) {
            p.drawText(QRectF(x, y, w, smallStep), Qt::AlignVCenter | Qt::AlignLeft, line);
            y += smallStep;
        }
    }
}

void MentionSuggestionRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    m_hoverLook->forward();
}

void MentionSuggestionRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    m_hoverLook->reverse();
    m_pressed = false;
}

void MentionSuggestionRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        // Accepting the press makes Qt send the matching release to this row.
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void MentionSuggestionRow::mouseReleaseEvent(QMouseEvent* event) {
    // A tap needs a left press that began on this row and a release inside it.
    const bool tapped = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (!tapped) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // The pick may close the popup that owns this row: work from a copy.
    if (auto pick = m_onPick) {
        const SearchResult chosen = m_result;
        // Nothing may touch a member after this call.
        pick(chosen);
    }
}

// ---- MentionSuggestionPopup --------------------------------------------------------------------------------

MentionSuggestionPopup::MentionSuggestionPopup(std::function<void(const SearchResult&)> onPick, QWidget* parent)
    : QWidget(parent)
    , m_onPick(std::move(onPick))
    , m_loading(new QWidget(this))
    , m_empty(new MessageText(QStringLiteral("No results found"), kRowPadH, this))
    , m_scroll(new QScrollArea(this))
    , m_list(new QWidget)
    , m_listColumn(new QVBoxLayout(m_list)) {
    setObjectName(QStringLiteral("mentionSuggestionPopup"));
    setAccessibleName(QStringLiteral("Mention"));
    setFocusPolicy(Qt::NoFocus);
    // These limits match the clamp in sizeHint; an owner that calls setFixedWidth replaces both.
    setMinimumWidth(240);
    setMaximumWidth(320);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PopupHeader(this));

    auto* loadingRow = new QHBoxLayout(m_loading);
    loadingRow->setContentsMargins(kRowPadH, 0, kRowPadH, 0);
    loadingRow->setSpacing(12);
    m_spinner = new LoadingSpinner(16, 2, accentColor, m_loading);
    loadingRow->addWidget(m_spinner, 0, Qt::AlignVCenter);
    loadingRow->addWidget(new MessageText(QStringLiteral("Searching…"), 0, m_loading), 1);
    m_loading->setFixedHeight(kMessageHeight);
    column->addWidget(m_loading);

    m_empty->setFixedHeight(kMessageHeight);
    column->addWidget(m_empty);

    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_listColumn->setContentsMargins(0, 0, 0, 6);
    m_listColumn->setSpacing(0);
    // The stretch must stay last: setState inserts rows just before it, and it takes up the height
    // left over when there are few of them.
    m_listColumn->addStretch();
    // m_list was made without a parent; the scroll area takes ownership of it here.
    m_scroll->setWidget(m_list);
    column->addWidget(m_scroll, 1);
    // Starts out as "No results found", so that one body is showing before the owner's first
    // update.
    setState({}, false, 0);
}

bool MentionSuggestionPopup::showsLoading() const {
    // isHidden reads the widget's own flag, so the answer holds while the popup is not yet on
    // screen, when isVisible would be false.
    return !m_loading->isHidden();
}

bool MentionSuggestionPopup::showsEmpty() const {
    return !m_empty->isHidden();
}

void MentionSuggestionPopup::setMaxHeight(int maxHeight) {
    if (maxHeight == m_maxHeight)
        return;
    // Kept as a member too because sizeHint caps its own sum with it.
    m_maxHeight = maxHeight;
    setMaximumHeight(maxHeight);
    updateGeometry();
}

void MentionSuggestionPopup::setState(const QList<SearchResult>& results, bool isLoading, int selectedIndex) {
    // Equal results keep their rows, so moving the selection does not cut off running animations
    // or lose the scroll position.
    if (results != m_results || m_rows.size() != results.size()) {
        m_results = results;
        // A row may still be inside its own mouse handler when its pick leads here, so it must not
        // be deleted on the spot. m_rows is emptied at once, and rows awaiting deletion no longer
        // count in sizeHint.
        for (auto* row : m_rows)
            row->deleteLater();
        m_rows.clear();
        for (const SearchResult& r : results) {
            auto* row = new MentionSuggestionRow(
                r,
                [this](const SearchResult& picked) {
                    if (m_onPick)
                        m_onPick(picked);
                },
                m_list);
            m_listColumn->insertWidget(m_listColumn->count() - 1, row);
            m_rows << row;
        }
    }
    // An index outside the list, such as -1, leaves no row selected.
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setSelected(i == selectedIndex);
    m_loading->setVisible(isLoading);
    m_empty->setVisible(!isLoading && results.isEmpty());
    m_scroll->setVisible(!isLoading && !results.isEmpty());
    // The arrow keys can move the selection past the visible part of the list.
    if (!isLoading && selectedIndex >= 0 && selectedIndex < m_rows.size())
        m_scroll->ensureWidgetVisible(m_rows[selectedIndex], 0, 0);
    updateGeometry();
}

QSize MentionSuggestionPopup::sizeHint() const {
    const int w = std::clamp(width() > 0 ? width() : 320, 240, 320);
    int h = kHeaderHeight;
    // Loading is tested first, as in setState, because rows from earlier results may still be held
    // while a search runs.
    if (!m_loading->isHidden())
        h += kMessageHeight;
    else if (m_rows.isEmpty())
        h += kMessageHeight;
    else {
        // Three rows of 48 give 34 + 144 + 6 = 184; twelve give 616, which is cut to the maximum
        // height, and the list scrolls. The 6 is the bottom margin of the list's layout.
        for (auto* row : m_rows)
            h += row->heightForWidth(w);
        h += 6;
    }
    return {w, std::min(h, m_maxHeight)};
}

} // namespace korvella
