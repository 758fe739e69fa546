/*
 * Builds an archive page and the rows listed on it. A row is handed two coroutine factories,
 * starts them detached and shows their toasts from the page found by walking up its parents, so a
 * message does not depend on the row staying. The page keeps its bodies (rows, empty text,
 * spinner, error) in one layout and switches between them through showOnly(). Title and count are
 * painted straight onto the page instead of living in labels, and m_count, set only while rows or
 * the empty text show, decides whether the count appears.
 */
#include "shared/components/archive/archived_items_view.h"

#include "core/async/detached.h"
#include "shared/components/frames/detail_back_button.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/components/page_states/error_state_view.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/text_painting.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvella {

namespace {

constexpr char32_t kArchivedUnarchiveGlyph = 0xF46E;
constexpr char32_t kArchivedDeleteGlyph = 0xE1BB;
constexpr char32_t kArchivedEmptyGlyph = 0xEE82;
constexpr int kArchivedRowHeight = 56;
constexpr int kArchivedHeaderHeight = 72;
// A wider page keeps the column at this width and the layout centres it.
constexpr int kArchivedContentWidth = 720;
constexpr QColor kArchivedDestructive{0xB0, 0x43, 0x2A};

TextStyle archivedNameStyle() {
    return TextStyle::make(15, 500);
}
TextStyle archivedSecondLineStyle() {
    return TextStyle::make(12.5, 400);
}

} // namespace

// Zero takes the plural as well: 0 gives "0 items".
QString archivedItemCountText(int count) {
    return count == 1 ? QStringLiteral("1 item") : QString::number(count) + QStringLiteral(" items");
}

ArchivedItemRow::ArchivedItemRow(Spec spec, std::function<QCoro::Task<>()> restore,
                                 std::function<QCoro::Task<>()> remove, QWidget* parent)
    : QWidget(parent)
    , m_spec(std::move(spec))
    , m_restore(std::move(restore))
    , m_remove(std::move(remove)) {
    setObjectName(QStringLiteral("archivedItemRow"));
    setAccessibleName(m_spec.name);
    setFixedHeight(kArchivedRowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_unarchive = new IconButton(
        kArchivedUnarchiveGlyph, 20, QSize(40, 40), QStringLiteral("Unarchive"), [this] { unarchive(); }, this);
    m_unarchive->setToolTip(QStringLiteral("Unarchive"));
    m_delete = new IconButton(
        kArchivedDeleteGlyph, 20, QSize(40, 40), QStringLiteral("Delete"), [this] { askDelete(); }, this);
    m_delete->setToolTip(QStringLiteral("Delete"));
    m_delete->setColor(kArchivedDestructive);
    // Changing the parent hides a widget in Qt, so without show() the leading view would stay
    // invisible.
    if (m_spec.leading) {
        m_spec.leading->setParent(this);
        m_spec.leading->show();
    }
}

// Left margin, then the mark or leading view, then a gap: the round mark gives 16 + 10 + 14 = 40,
// a leading view 24 px wide gives 54. The 10 has to match the ellipse drawn in paintEvent().
int ArchivedItemRow::textLeft() const {
    const int mark = m_spec.leading ? m_spec.leading->sizeHint().width() : 10;
    return 16 + mark + 14;
}

QSize ArchivedItemRow::sizeHint() const {
    return {360, kArchivedRowHeight};
}

// Looked up when an action starts, while the row still hangs under its page; once it is detached
// from there, the walk would end at the row itself.
QWidget* ArchivedItemRow::actionContext() {
    // The item leaves the list as soon as its action changes it, and its row with it; the page stays and speaks.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* page = qobject_cast<ArchivedItemsView*>(w))
            return page;
    return this;
}

void ArchivedItemRow::unarchive() {
    if (!m_restore)
        return;
    detach(unarchiveWithToast(actionContext(), m_spec.name, m_restore), QStringLiteral("ArchivedItemRow: unarchive"));
}

void ArchivedItemRow::askDelete() {
    QList<DialogChoice> choices{{QStringLiteral("Cancel"), QStringLiteral("false")},
                                {QStringLiteral("Delete"), QStringLiteral("true"), kArchivedDestructive}};
    askChoice(this, m_spec.confirmTitle, m_spec.confirmMessage, std::move(choices),
              [this](const std::optional<QString>& answer) {
                  // An empty optional never equals a value, so an answer of none stops here just
                  // as "false" does.
                  if (answer != QStringLiteral("true") || !m_remove)
                      return;
                  // The page is searched for after the answer, not when the question was put.
                  detach(deleteArchivedWithToast(actionContext(), m_remove), QStringLiteral("ArchivedItemRow: delete"));
              });
}

// Places the buttons from the right edge inwards. In a row 360 px wide Delete sits at 360 - 8 - 40
// = 312 and Unarchive at 312 - 4 - 40 = 268. The 40s repeat the button size given in the
// constructor and must change with it.
void ArchivedItemRow::resizeEvent(QResizeEvent*) {
    const int y = (height() - 40) / 2;
    m_delete->move(width() - 8 - 40, y);
    m_unarchive->move(m_delete->x() - 4 - 40, y);
    if (m_spec.leading) {
        const QSize size = m_spec.leading->sizeHint();
        m_spec.leading->setGeometry(16, (height() - size.height()) / 2, size.width(), size.height());
    }
}

void ArchivedItemRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    if (!m_spec.leading) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_spec.markColor.value_or(colors.textTertiary));
        p.drawEllipse(QRectF(16, (height() - 10) / 2.0, 10, 10));
    }
    const qreal left = textLeft();
    // The text stops 8 px before Unarchive, so this relies on resizeEvent() having placed the
    // button. At a width of 360 that is 260, which leaves 220 px for text starting at 40.
    const qreal right = m_unarchive->x() - 8;
    if (m_spec.secondLine && !m_spec.secondLine->isEmpty()) {
        const qreal nameHeight = archivedNameStyle().lineHeight();
        const qreal lineHeight = archivedSecondLineStyle().lineHeight();
        // Both lines and the 2 px between them are centred as one block: line heights of 20 and 16
        // in a 56 px row give a top of 9.
        const qreal top = (height() - nameHeight - 2 - lineHeight) / 2;
        paintOneLine(p, QRectF(left, top, right - left, nameHeight), archivedNameStyle(), m_spec.name,
                     colors.textPrimary);
        paintOneLine(p, QRectF(left, top + nameHeight + 2, right - left, lineHeight), archivedSecondLineStyle(),
                     *m_spec.secondLine, colors.textSecondary);
    } else {
        paintOneLine(p, QRectF(left, 0, right - left, height()), archivedNameStyle(), m_spec.name, colors.textPrimary);
    }
    // The half pixel puts the 1 px pen onto the last pixel row; on a whole coordinate,
    // antialiasing would smear it over two. The line starts under the text, not under the mark.
    p.setPen(QPen(colors.border, 1));
    p.drawLine(QPointF(left, height() - 0.5), QPointF(width(), height() - 0.5));
}

ArchivedItemsView::ArchivedItemsView(QString title, QString emptyText, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_emptyText(std::move(emptyText)) {
    setObjectName(QStringLiteral("archivedItemsView"));
    setAccessibleName(m_title);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The header only reserves height and holds the back button. It fills no background, so the
    // title painted by the page shows through it.
    auto* header = new QWidget(this);
    header->setFixedHeight(kArchivedHeaderHeight);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 8, 12, 8);
    headerRow->addWidget(new DetailBackButton({}, navigator, QStringLiteral("/settings")), 0, Qt::AlignTop);
    headerRow->addStretch(1);
    outer->addWidget(header);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget();
    m_list->setObjectName(QStringLiteral("archivedItemsList"));
    auto* centring = new QHBoxLayout(m_list);
    centring->setContentsMargins(12, 8, 12, 24);
    auto* column = new QWidget(m_list);
    column->setMaximumWidth(kArchivedContentWidth);
    m_listColumn = new QVBoxLayout(column);
    m_listColumn->setContentsMargins(0, 0, 0, 0);
    m_listColumn->setSpacing(0);
    // This stretch must stay the last item: it pushes short lists to the top, and setRows()
    // inserts in front of it.
    m_listColumn->addStretch(1);
    centring->addWidget(column);
    m_scroll->setWidget(m_list);
    // QScrollArea::setWidget() switches background filling on for its widget, so both fills are
    // turned off after that call, not before.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    outer->addWidget(m_scroll, 1);

    EmptyState::Content empty;
    empty.icon = kArchivedEmptyGlyph;
    empty.title = m_emptyText;
    m_empty = new EmptyState(empty, nullptr, this);
    outer->addWidget(m_empty, 1);
    m_spinner = new LoadingSpinner(32, 2.5, std::nullopt, this);
    outer->addWidget(m_spinner, 1, Qt::AlignCenter);
    // Runs last because showOnly() touches the scroll area, empty view and spinner, which must
    // exist by then.
    showLoading();
}

// Empty while loading or after an error, when no count is known.
QString ArchivedItemsView::countText() const {
    return m_count ? archivedItemCountText(*m_count) : QString();
}

// The error view is null until the first failure, hence the check. The final update() repaints the
// count, which belongs to the page itself and not to a part being switched.
void ArchivedItemsView::showOnly(QWidget* shown) {
    for (QWidget* part : {static_cast<QWidget*>(m_scroll), static_cast<QWidget*>(m_empty),
                          static_cast<QWidget*>(m_spinner), static_cast<QWidget*>(m_error)})
        if (part)
            part->setVisible(part == shown);
    update();
}

void ArchivedItemsView::setRows(const QList<QWidget*>& rows) {
    // A row may have been destroyed elsewhere in the meantime; its QPointer is then null and is
    // skipped.
    for (const QPointer<QWidget>& old : m_rows)
        if (old) {
            // Deletion waits for the event loop, so hiding takes the old row out of view and out
            // of the layout's space at once.
            old->hide();
            old->deleteLater();
        }
    m_rows.clear();
    for (QWidget* row : rows) {
        // count() includes the trailing stretch, so count() - 1 is the slot just before it: with
        // two rows in place it is 3 - 1 = 2, and the order of the list is kept.
        m_listColumn->insertWidget(m_listColumn->count() - 1, row);
        m_rows.append(row);
    }
    // An empty list still counts as loaded, so "0 items" is painted above the empty text.
    m_count = int(rows.size());
    showOnly(rows.isEmpty() ? static_cast<QWidget*>(m_empty) : static_cast<QWidget*>(m_scroll));
}

void ArchivedItemsView::showLoading() {
    m_count.reset();
    showOnly(m_spinner);
}

void ArchivedItemsView::showError(const std::exception_ptr& error, std::function<void()> retry) {
    m_count.reset();
    // Created on the first failure and reused later, so a repeated error has to replace both the
    // exception and the retry callback.
    if (!m_error) {
        m_error = new ErrorStateView(error, std::move(retry), false, this);
        // The cast holds because the constructor installs a QVBoxLayout; the plain QLayout
        // interface has no stretch argument.
        static_cast<QVBoxLayout*>(layout())->addWidget(m_error, 1);
    } else {
        m_error->setError(error);
        m_error->setOnRetry(std::move(retry));
    }
    showOnly(m_error);
}

// isHidden() reports the part's own state, so the answer is right even before the page itself is
// on screen, where isVisible() would be false.
bool ArchivedItemsView::showsEmpty() const {
    return !m_empty->isHidden();
}
bool ArchivedItemsView::showsLoading() const {
    return !m_spinner->isHidden();
}
bool ArchivedItemsView::showsError() const {
    return m_error && !m_error->isHidden();
}

void ArchivedItemsView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppColors& colors = AppColors::of(this);
    // Clears the header's 12 px margin and the back button: the text starts at x = 64.
    const int left = 12 + 40 + 12;
    const TextStyle titleStyle = TextStyle::make(22, 700, -0.2);
    paintOneLine(p, QRectF(left, 14, width() - left - 16, titleStyle.lineHeight()), titleStyle, m_title,
                 colors.textPrimary);
    if (m_count) {
        const TextStyle countStyle = TextStyle::make(13, 400);
        paintOneLine(p, QRectF(left, 14 + titleStyle.lineHeight() + 2, width() - left - 16, countStyle.lineHeight()),
                     countStyle, countText(), colors.textSecondary);
    }
}

} // namespace korvella
