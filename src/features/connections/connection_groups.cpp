/*
 * Lays out and paints two expandable groups: links gathered by kind, and suggested links that can
 * be confirmed or rejected. In both sections a header toggle sets the expander and then calls
 * onToggled, while setExpandedNow sets header and expander together. A suggestion row paints its
 * texts and icon by hand around a child chip and two child buttons, so measureHeight, resizeEvent
 * and paintEvent repeat the same offsets and must change together. One entrance value drives both
 * the painted parts and the positions of the children.
 */
#include "features/connections/connection_groups.h"

#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/entity_kinds.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"
#include "shared/utils/text_scale.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kStructureSectionGlyph = 0xE2A3; // account_tree
constexpr char32_t kPossiblyRelatedGlyph = 0xE0B7;  // auto_awesome
constexpr char32_t kPossibleConfirmGlyph = 0xE156;  // check
constexpr char32_t kPossibleDismissGlyph = 0xE16A;  // close
const QColor kPossiblePositive{0x7A, 0x85, 0x60};

TextStyle structureHeadingStyle() {
    return TextStyle::make(11, 700, 0.6);
}

TextStyle possibleTitleStyle() {
    return TextStyle::make(12, 600);
}

// Measured on the first call and kept, so the height, placement and paint code all work with the
// same number.
double possibleTitleLine() {
    static const double line = possibleTitleStyle().lineHeight();
    return line;
}

// A group heading of the structure section: the kind's icon and its upper-case plural with the count.
class StructureGroupHeading : public QWidget {
public:
    StructureGroupHeading(QString kind, QString text, QWidget* parent)
        : QWidget(parent)
        , m_kind(std::move(kind))
        , m_text(std::move(text)) {
        setAccessibleName(m_text);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    const QString& text() const { return m_text; }
    QSize sizeHint() const override {
        // Rounding up keeps a fractional line from being cut, and 18 is the floor: a line of 15.4
        // gives 18, one of 20.3 gives 21.
        return {200, std::max(18, int(std::ceil(structureHeadingStyle().lineHeight())))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor kindColor = entityKindColor(m_kind);
        // The icon spans x 4 to 18 and the text starts at 22, a gap of 4. In a heading 18 high the
        // icon's top is at 2.
        IconPainter::paint(p, QRectF(4, (height() - 14) / 2.0, 14, 14), entityKindIcon(m_kind), 14, kindColor);
        paintOneLine(p, QRectF(22, 0, std::max(0, width() - 22), height()), structureHeadingStyle(), m_text,
                     AppColors::of(this).textTertiary);
    }

private:
    QString m_kind;
    QString m_text;
};

} // namespace

// Groups appear in the order in which their kind first occurs, and links keep their order inside a
// group. Kinds a, b, a give group a with two links, then group b with one. An empty list gives no
// groups.
QList<StructureGroup> structureGroupsOf(const QList<LinkedEntity>& links) {
    QList<StructureGroup> groups;
    for (const LinkedEntity& link : links) {
        auto found = std::find_if(groups.begin(), groups.end(),
                                  [&](const StructureGroup& g) { return g.kind == link.entityType(); });
        if (found == groups.end())
            groups.append({link.entityType(), {link}});
        else
            found->links.append(link);
    }
    return groups;
}

QString structureGroupHeading(const StructureGroup& group) {
    return (graphKindPluralLabel(group.kind) + QStringLiteral(" (") + QString::number(group.links.size()) +
            QStringLiteral(")"))
        .toUpper();
}

// ---- StructureSection ----------------------------------------------------------------------------------

StructureSection::StructureSection(QList<LinkedEntity> links, std::function<void(const LinkedEntity&)> onOpen,
                                   QWidget* parent)
    : QWidget(parent)
    , m_links(std::move(links)) {
    setObjectName(QStringLiteral("structureSection"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Without links the section stays hidden and neither header nor expander is created, which is
    // why the methods below test m_expander or m_links before going further.
    if (m_links.isEmpty()) {
        hide();
        return;
    }
    auto* body = new QWidget;
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 8);
    bodyColumn->setSpacing(0);
    for (const StructureGroup& group : structureGroupsOf(m_links)) {
        bodyColumn->addSpacing(8);
        auto* heading = new StructureGroupHeading(group.kind, structureGroupHeading(group), body);
        m_headings.append(heading);
        bodyColumn->addWidget(heading);
        for (const LinkedEntity& link : group.links) {
            auto* row = new LinkedItemRow(link, onOpen, {}, {}, body);
            m_rows.append(row);
            bodyColumn->addWidget(row);
        }
    }
    m_expander = new ConnectionsExpander(body, false, this);
    // The count is that of all links, not of groups: five links in two groups show as 5.
    m_header = new ConnectionsGroupHeader(
        {kStructureSectionGlyph, QStringLiteral("Structure"), int(m_links.size()),
         structureHeaderLabel(int(m_links.size()))},
        [this](bool expanded) {
            // The expander is set first, so a listener hears of the toggle after it has been
            // applied.
            m_expander->setExpanded(expanded);
            if (onToggled)
                onToggled(expanded);
        },
        this);
    column->addWidget(m_header);
    column->addWidget(m_expander);
}

// Sets both parts directly and does not call onToggled itself. Header and expander must be given
// the same value, or the header would show a state the body is not in.
void StructureSection::setExpandedNow(bool expanded) {
    if (!m_expander)
        return;
    m_header->setExpandedNow(expanded);
    m_expander->setExpanded(expanded);
}

bool StructureSection::isExpanded() const {
    return m_expander && m_expander->isExpanded();
}

QStringList StructureSection::groupHeadings() const {
    QStringList headings;
    // The cast holds because the constructor appends nothing but StructureGroupHeading to
    // m_headings. That type is local to this file, so the list stores plain widgets.
    for (QWidget* heading : m_headings)
        headings << static_cast<StructureGroupHeading*>(heading)->text();
    return headings;
}

bool StructureSection::hasHeightForWidth() const {
    return true;
}

int StructureSection::heightForWidth(int width) const {
    if (m_links.isEmpty())
        return 0;
    return layout()->totalHeightForWidth(width);
}

QSize StructureSection::sizeHint() const {
    // Before the first layout the width can be zero; 320 then stands in, so that the height is
    // worked out for a usable width.
    const int w = width() > 0 ? width() : 320;
    return {w, heightForWidth(w)};
}

// ---- PossibleConnectionRow -----------------------------------------------------------------------------

PossibleConnectionRow::PossibleConnectionRow(LinkedEntity suggestion, std::function<void()> onConfirm,
                                             std::function<void()> onReject, std::function<void()> onOpen,
                                             QWidget* parent)
    : PressableControl(std::move(onOpen), parent)
    , m_suggestion(std::move(suggestion))
    , m_onConfirm(std::move(onConfirm))
    , m_onReject(std::move(onReject))
    , m_stacked(drawsLargeText())
    , m_kindText(suggestionKindLine(m_suggestion))
    , m_explanation(possibleConnectionExplanation(m_suggestion))
    , m_chip(
          new RelationshipChip(relationshipPresentationFor(m_suggestion.linkType(), m_suggestion.relationType()), this))
    , m_entrance(new AnimationController(this, std::chrono::milliseconds(260))) {
    setObjectName(QStringLiteral("suggestion:") + m_suggestion.id());
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleRole(this, QAccessible::Button);
    setAccessibleName(m_suggestion.title());
    // The kind and the explanation are painted, not held in labels, so assistive technology can
    // learn them only from this description.
    setAccessibleDescription(m_kindText + QStringLiteral(". ") + m_explanation);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    m_confirm = new ConnectionActionButton(
        {QStringLiteral("Good connection to ") + m_suggestion.title(), true, kPossiblePositive,
         withOpacity(kPossiblePositive, 0.14), kPossibleConfirmGlyph},
        [this] { press(true); }, this);
    m_reject = new ConnectionActionButton(
        {QStringLiteral("Mark ") + m_suggestion.title() + QStringLiteral(" not related"), false,
         AppColors::of(this).textTertiary, std::nullopt, kPossibleDismissGlyph},
        [this] { press(false); }, this);
    // The painter's shift does not move child widgets, so every animation step runs the placement
    // again. resizeEvent is called with null here and must therefore never read its event.
    connect(m_entrance, &AnimationController::valueChanged, this, [this] {
        resizeEvent(nullptr);
        update();
    });
}

// The canonical id wins when there is one; otherwise the entity id is used.
QString PossibleConnectionRow::displayId() const {
    return m_suggestion.canonicalId().value_or(m_suggestion.entityId());
}

double PossibleConnectionRow::entrance() const {
    return m_entrance->value();
}

// Takes a single answer. The first press sets m_busy and empties both buttons' callbacks, and
// nothing in this method undoes that, so a second press on either button does nothing.
void PossibleConnectionRow::press(bool confirming) {
    if (m_busy)
        return;
    // Set before the outside callback runs, so a press that arrives during it is already turned
    // away.
    m_busy = true;
    m_confirm->setPressCallback({});
    m_reject->setPressCallback({});
    if (confirming && m_onConfirm)
        m_onConfirm();
    else if (!confirming && m_onReject)
        m_onReject();
}

void PossibleConnectionRow::showEvent(QShowEvent* event) {
    PressableControl::showEvent(event);
    if (m_entered)
        return;
    // A row can be shown many times, for example when its section is hidden and shown again, but
    // the entrance plays only the first time.
    m_entered = true;
    // With reduced motion the value jumps to its end, where the row is fully opaque and its shift
    // is 0.
    if (reduceMotionOf(this))
        m_entrance->setValue(1.0);
    else
        m_entrance->forward(0.0);
}

// Layouts ask for the same width again and again, and the stacked form has to measure text, so
// each result is kept by width. Nothing here empties the cache: it relies on the title,
// explanation and chip staying as they were built.
int PossibleConnectionRow::heightForWidth(int width) const {
    if (const auto known = m_measured.constFind(width); known != m_measured.cend())
        return *known;
    const int height = measureHeight(width);
    m_measured.insert(width, height);
    return height;
}

int PossibleConnectionRow::measureHeight(int width) const {
    // One title line, a gap of 4, the 18 high chip line and 8 above and below. A title line of 16
    // gives 54; the floor of 52 takes over when the line is 14 or less.
    if (!m_stacked)
        return std::max(52, int(std::ceil(8 + possibleTitleLine() + 4 + 18 + 8)));
    // What is left beside the 28 wide tile and its margins: a row 320 wide leaves 266. The floor
    // of 1 keeps text from being measured at a zero or negative width.
    const double column = std::max(1.0, width - 8.0 - 28 - 10 - 8);
    const double title =
        TextBlock{possibleTitleStyle(), m_suggestion.title(), Qt::AlignLeft, 2}.measure(column).height();
    // Must match the room paintEvent gives the explanation. With a row of 320 and a chip of 90
    // this is 206, and painting starts at 106 and ends 8 before the edge, which is 206 too.
    const double explanationWidth = std::max(1.0, width - 16.0 - m_chip->sizeHint().width() - 8);
    const double explanation =
        TextBlock{connectionsSmallStyle(), m_explanation, Qt::AlignLeft, 2}.measure(explanationWidth).height();
    const double top = std::max(28.0, title + connectionsSmallLine());
    // Top part, chip line, then the 44 high buttons with 4 above and below. With a title of 32, a
    // small line of 16 and an explanation of 30 the sum is 8 + 48 + 6 + 30 + 4 + 44 + 4 = 144.
    return int(std::ceil(8 + top + 6 + std::max(18.0, explanation) + 4 + 44 + 4));
}

QSize PossibleConnectionRow::sizeHint() const {
    const int w = width() > 0 ? width() : 320;
    return {w, heightForWidth(w)};
}

void PossibleConnectionRow::resizeEvent(QResizeEvent*) {
    // The shift falls from 8 to 0 as the eased value goes from 0 to 1. It is rounded because
    // widgets sit on whole pixels.
    const int offset = int(std::round((1.0 - Curves::easeOutCubic()(m_entrance->value())) * 8));
    const QSize chip = m_chip->sizeHint();
    if (!m_stacked) {
        // Two buttons of 44 with 2 between them take 90. In a row 320 wide, confirm sits at 230
        // and reject at 276.
        const int buttons = 44 + 2 + 44;
        m_reject->move(width() - 44, (height() - 44) / 2 + offset);
        m_confirm->move(width() - buttons, (height() - 44) / 2 + offset);
        const int left = 8 + 28 + 10;
        const int top = int((height() - (possibleTitleLine() + 4 + 18)) / 2.0 + possibleTitleLine() + 4);
        // The chip gives way to the buttons: at 320 it gets at most 320 - 90 - 46 - 4 = 180, and a
        // very narrow row gives it 0 instead of a negative width.
        m_chip->setGeometry(left, top + offset, std::min(chip.width(), std::max(0, width() - buttons - left - 4)),
                            chip.height());
        return;
    }
    const int column = std::max(1, width() - 8 - 28 - 10 - 8);
    const double title =
        TextBlock{possibleTitleStyle(), m_suggestion.title(), Qt::AlignLeft, 2}.measure(column).height();
    // The same top part as in measureHeight, so the chip starts below the title and the kind line,
    // however many lines the title takes.
    const int top = int(std::ceil(8 + std::max(28.0, title + connectionsSmallLine()) + 6));
    m_chip->setGeometry(8, top + offset, std::min(chip.width(), std::max(0, width() - 16)), chip.height());
    m_reject->move(width() - 44 - 4, height() - 44 - 4 + offset);
    m_confirm->move(width() - 44 - 4 - 2 - 44, height() - 44 - 4 + offset);
}

void PossibleConnectionRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = Curves::easeOutCubic()(m_entrance->value());
    // Opacity and shift act only on what this painter draws. The chip and buttons are placed by
    // resizeEvent with the same curve and do not fade.
    p.setOpacity(t);
    p.translate(0, (1.0 - t) * 8);
    const AppColors& colors = AppColors::of(this);
    if (hovered() || pressed() || keyboardFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors.textPrimary, pressed() ? 0.07 : 0.035));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const QString kind = m_suggestion.entityType();
    const QColor kindColor = entityKindColor(kind);
    // The tile is centred in the one-line form and fixed at 8 in the stacked form, where the row
    // is much taller than the tile. A row 54 high puts it at 13.
    const double tileTop = m_stacked ? 8 : (height() - 28) / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(kindColor, 0.14));
    p.drawRoundedRect(QRectF(8, tileTop, 28, 28), 6, 6);
    IconPainter::paint(p, QRectF(14, tileTop + 6, 16, 16), entityKindIcon(kind), 16, kindColor);
    const double left = 8 + 28 + 10;
    if (!m_stacked) {
        // Read from the button itself, so the text ends 4 before wherever resizeEvent has put it.
        const double right = m_confirm->x() - 4;
        const double lineHeight = possibleTitleLine();
        const double top = (height() - (lineHeight + 4 + 18)) / 2.0;
        const double kindWidth =
            std::ceil(QFontMetricsF(connectionsSmallStyle().font()).horizontalAdvance(m_kindText)) + 1;
        // The kind's width is reserved first, so a long title is shortened and the kind stays
        // readable. With left 46, right 226 and a kind of 60, the title gets at most 114; a title
        // of 50 takes only 50 and the kind follows at 102.
        const double titleRoom = std::max(0.0, right - left - kindWidth - 6);
        const double titleWidth =
            std::min(titleRoom,
                     std::ceil(QFontMetricsF(possibleTitleStyle().font()).horizontalAdvance(m_suggestion.title())) + 1);
        paintOneLine(p, QRectF(left, top, titleWidth, lineHeight), possibleTitleStyle(), m_suggestion.title(),
                     colors.textPrimary);
        paintOneLine(p, QRectF(left + titleWidth + 6, top, std::max(0.0, right - left - titleWidth - 6), lineHeight),
                     connectionsSmallStyle(), m_kindText, colors.textTertiary);
        // QRect's right() is the last pixel inside the rectangle, hence the added 1. A chip at 46
        // that is 90 wide has right() 135, and the text starts at 142, a gap of 6.
        const double explanationLeft = m_chip->geometry().right() + 1 + 6;
        paintOneLine(p, QRectF(explanationLeft, top + lineHeight + 4, std::max(0.0, right - explanationLeft), 18),
                     connectionsSmallStyle(), m_explanation, colors.textTertiary);
        return;
    }
    const double column = std::max(1, width() - 8 - 28 - 10 - 8);
    const TextBlock title{possibleTitleStyle(), m_suggestion.title(), Qt::AlignLeft, 2};
    // The painted height is needed for the next line: the title may take one or two lines, and the
    // kind goes directly below.
    const double titleHeight = title.paint(p, QRectF(left, 8, column, 200), colors.textPrimary);
    paintOneLine(p, QRectF(left, 8 + titleHeight, column, connectionsSmallLine()), connectionsSmallStyle(), m_kindText,
                 colors.textTertiary);
    const double explanationLeft = m_chip->geometry().right() + 1 + 8;
    TextBlock{connectionsSmallStyle(), m_explanation, Qt::AlignLeft, 2}.paint(
        p, QRectF(explanationLeft, m_chip->y() + 1, std::max(1.0, width() - 8 - explanationLeft), 100),
        colors.textTertiary);
}

// ---- PossiblyRelatedSection ----------------------------------------------------------------------------

PossiblyRelatedSection::PossiblyRelatedSection(int count, QList<QWidget*> children, QWidget* parent)
    : QWidget(parent)
    , m_header(new ConnectionsGroupHeader(
          {kPossiblyRelatedGlyph, QStringLiteral("Possibly related"), count, possiblyRelatedHeaderLabel(count)},
          [this](bool expanded) {
              // m_expander is assigned later, in the constructor's body; the lambda reads it
              // through this when a toggle happens, not when it is created.
              m_expander->setExpanded(expanded);
              if (onToggled)
                  onToggled(expanded);
          },
          this))
    , m_body(new QWidget)
    , m_bodyColumn(new QVBoxLayout(m_body)) {
    setObjectName(QStringLiteral("possiblyRelatedSection"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_bodyColumn->setContentsMargins(0, 0, 0, 0);
    m_bodyColumn->setSpacing(0);
    m_expander = new ConnectionsExpander(m_body, false, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_expander);
    // Runs last because it needs the header, the body's column and the expander in place.
    setChildren(count, std::move(children));
}

bool PossiblyRelatedSection::isExpanded() const {
    return m_expander->isExpanded();
}

void PossiblyRelatedSection::setExpandedNow(bool expanded) {
    m_header->setExpandedNow(expanded);
    m_expander->setExpanded(expanded);
}

// Replaces the rows and the count. The count is passed in separately and is not checked against
// the number of children. Every widget handed in becomes a child of m_body, which then owns it.
void PossiblyRelatedSection::setChildren(int count, QList<QWidget*> children) {
    m_header->setCount(count, possiblyRelatedHeaderLabel(count));
    while (QLayoutItem* item = m_bodyColumn->takeAt(0)) {
        // A row handed in again stays (its entrance played once); the others go, later, since one of them may be
        // what led here.
        if (QWidget* old = item->widget(); old && !children.contains(old)) {
            old->hide();
            old->deleteLater();
        }
        // Deleting a layout item leaves its widget alive, so a kept row is only taken out of the
        // column here and added again below in its new position.
        delete item;
    }
    for (QWidget* child : children) {
        child->setParent(m_body);
        m_bodyColumn->addWidget(child);
        // Qt hides a widget when it gets a new parent, so a new row would stay invisible without
        // this.
        child->show();
    }
    // The height for a given width has changed with the rows, and the surrounding layout has to be
    // told to ask again.
    updateGeometry();
}

bool PossiblyRelatedSection::hasHeightForWidth() const {
    return true;
}

int PossiblyRelatedSection::heightForWidth(int width) const {
    // The header adds a fixed height whatever the width; only the expander's part depends on it. A
    // header of 36 over an expander of 104 gives 140.
    return m_header->sizeHint().height() + m_expander->heightForWidth(width);
}

QSize PossiblyRelatedSection::sizeHint() const {
    const int w = width() > 0 ? width() : 320;
    return {w, heightForWidth(w)};
}

} // namespace korvella
