/*
 * Lets the user link one item to another through a searchable bottom sheet. Typing restarts a
 * short wait, after which searchMentions cancels the running search and starts a new one; the
 * answer returns through finishSearch, which rebuilds the rows. Tapping a row sends a link request
 * with the chosen relation, and finishConnect either closes the sheet or makes the rows tappable
 * again. The coroutines hold the sheet through a QPointer, while m_token tells the current search
 * from older ones and m_closed stops late answers from acting. The overlay is attached after the
 * sheet is shown, so that closing it ends the pending work.
 */
#include "features/connections/add_connection_sheet.h"

#include "core/async/cancel_token.h"
#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/async/timer.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "data/models/link.h"
#include "data/repositories/search_repository.h"
#include "features/connections/connections_label.h"
#include "features/connections/link_mutations.h"
#include "features/connections/link_presentation.h"
#include "features/mentions/mention_controller.h"
#include "shared/components/frames/sheet_frame.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/layout/wrap_layout.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/search/search_field.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/entity_kinds.h"
#include "shared/utils/text_controller.h"
#include "shared/utils/text_painting.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kConnectionAddGlyph = 0xE380; // link
constexpr double kResultIconBox = 32;
constexpr double kResultMinHeight = 44;

// Measuring and painting both take the style from here, so a row's height matches the text drawn
// in it.
TextStyle resultNameStyle() {
    return TextStyle::make(14, 500);
}

TextStyle resultKindStyle() {
    return TextStyle::make(12, 400);
}

TextStyle relationChipStyle(bool selected) {
    return TextStyle::make(13, selected ? 700 : 500);
}

} // namespace

// Built once and handed out by reference. The order here is the order of the chips, and a choice
// without a relation sends none in the link request.
const QList<ConnectionRelationChoice>& connectionRelationChoices() {
    static const QList<ConnectionRelationChoice> choices{
        {QStringLiteral("Related"), std::nullopt},
        {QStringLiteral("References"), QStringLiteral("references")},
        {QStringLiteral("Similar"), QStringLiteral("similar_to")},
    };
    return choices;
}

// ---- ConnectionRelationChip --------------------------------------------------------------------------------

ConnectionRelationChip::ConnectionRelationChip(ConnectionRelationChoice choice, std::function<void()> onPressed,
                                               QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_choice(std::move(choice)) {
    setObjectName(QStringLiteral("connectionRelationChip"));
    setAccessibleName(m_choice.label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ConnectionRelationChip::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    updateGeometry();
    update();
}

QSize ConnectionRelationChip::sizeHint() const {
    // Measured in the bold, selected style whatever the state, so a chip keeps its width when
    // selected and its neighbours do not shift. The 28 leaves 14 on each side: a label 60.2 wide
    // gives 61 + 28 = 89.
    const QSizeF label = TextBlock{relationChipStyle(true), m_choice.label}.measure(300);
    return {int(std::ceil(label.width())) + 28, 32};
}

void ConnectionRelationChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    // The half-pixel inset puts a one-pixel outline on whole pixels and keeps it from being cut at
    // the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor outline = m_selected ? colors.textPrimary : colors.border;
    // Selection and keyboard focus both thicken the outline, but only selection changes its
    // colour, so a focused chip does not look chosen.
    p.setPen(QPen(outline, m_selected || keyboardFocus() ? 1.5 : 1));
    p.setBrush(m_selected ? withOpacity(colors.textPrimary, 0.06)
                          : (hovered() ? withOpacity(colors.textPrimary, 0.03) : QColor(Qt::transparent)));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const TextStyle style = relationChipStyle(m_selected);
    const QSizeF label = TextBlock{style, m_choice.label}.measure(width());
    paintOneLine(p, QRectF((width() - label.width()) / 2, 0, label.width() + 1, height()), style, m_choice.label,
                 m_selected ? colors.textPrimary : colors.textSecondary);
}

// ---- ConnectionResultRow -----------------------------------------------------------------------------------

ConnectionResultRow::ConnectionResultRow(SearchResult result, std::function<void()> onPressed, QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_result(std::move(result)) {
    setObjectName(QStringLiteral("connectionResultRow"));
    setAccessibleName(m_result.name());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Qt's layouts ask for heightForWidth only when the policy carries this flag; without it a
    // name that wraps to two lines would not make the row taller.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ConnectionResultRow::setTappable(bool tappable) {
    if (tappable == m_tappable)
        return;
    m_tappable = tappable;
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void ConnectionResultRow::activateAt(QPoint globalPos) {
    // Activation is dropped here while the widget stays enabled, so a row can keep the keyboard
    // focus during a save.
    if (m_tappable)
        PressableControl::activateAt(globalPos);
}

double ConnectionResultRow::textWidth(int width) const {
    // icon box, 12 gap, text, 12 gap, the mark
    return std::max(40.0, width - 8 - kResultIconBox - 12 - 12 - 20 - 8);
}

int ConnectionResultRow::heightForWidth(int width) const {
    const double name =
        TextBlock{resultNameStyle(), m_result.name(), Qt::AlignLeft, 2}.measure(textWidth(width)).height();
    const double kind = resultKindStyle().lineHeight();
    // The 16 is 8 above and 8 below, and the 2 is the gap between the lines. A name block of 40
    // and a kind line of 16 give 40 + 2 + 16 + 16 = 74; short rows are raised to the minimum.
    return int(std::ceil(std::max(kResultMinHeight, name + 2 + kind + 16)));
}

QSize ConnectionResultRow::sizeHint() const {
    return {360, heightForWidth(360)};
}

void ConnectionResultRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const double opacity = m_tappable ? 1.0 : 0.5;
    p.setOpacity(opacity);
    // The hover tint goes away while the row is not tappable, but the focus tint stays so that
    // keyboard users keep their place.
    if ((hovered() && m_tappable) || keyboardFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors.textPrimary, 0.04));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const QString& kind = m_result.entityType();
    const QColor kindColor = entityKindColor(kind);
    const double mid = height() / 2.0;
    const QRectF iconBox(8, mid - kResultIconBox / 2, kResultIconBox, kResultIconBox);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(kindColor, 0.12));
    p.drawRoundedRect(iconBox, 8, 8);
    IconPainter::paint(p, iconBox, entityKindIcon(kind), 18, kindColor, entityKindIconMirrored(kind));

    // The text starts at 8 + 32 + 12 = 52. In a row 360 wide it ends at 52 + 268 = 320, which is
    // 12 before the mark at 332.
    const double x = iconBox.right() + 12;
    const double w = textWidth(width());
    const TextBlock name{resultNameStyle(), m_result.name(), Qt::AlignLeft, 2};
    const double nameHeight = name.measure(w).height();
    const double kindHeight = resultKindStyle().lineHeight();
    // Centres name, gap and kind as one block, using the same sizes as heightForWidth: in a row 74
    // high with a name of 40 and a kind line of 16, the top is at 8.
    const double top = (height() - nameHeight - 2 - kindHeight) / 2;
    name.paint(p, QRectF(x, top, w, nameHeight), colors.textPrimary);
    paintOneLine(p, QRectF(x, top + nameHeight + 2, w, kindHeight), resultKindStyle(), entityKindLabel(kind),
                 colors.textSecondary);
    IconPainter::paint(p, QRectF(width() - 8 - 20, mid - 10, 20, 20), kConnectionAddGlyph, 20, colors.textTertiary);
}

// ---- AddConnectionSheet ------------------------------------------------------------------------------------

AddConnectionSheet::AddConnectionSheet(ProviderContainer& container, EntityKey item, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_item(std::move(item))
    , m_text(new TextController({}, this)) {
    setObjectName(QStringLiteral("addConnectionSheet"));
    setAccessibleName(QStringLiteral("Add connection"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("addConnectionScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);

    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ConnectionsLabel(QStringLiteral("Add connection"), TextStyle::make(18, 600),
                                           &AppColors::textPrimary, 1, body));
    column->addSpacing(12);
    m_search = new SearchField(
        m_text, nullptr, [this](const QString& text) { typed(text); },
        SearchField::Options{.hintText = QStringLiteral("Search notes, people, projects\u2026"), .autofocus = true},
        body);
    m_search->setObjectName(QStringLiteral("addConnectionSearch"));
    column->addWidget(m_search);
    column->addSpacing(12);

    auto* chips = new QWidget(body);
    auto* chipRow = new WrapLayout(chips, 8);
    chipRow->setContentsMargins(0, 0, 0, 0);
    for (const ConnectionRelationChoice& choice : connectionRelationChoices()) {
        // The chip's action captures its own copy of the relation, and setRelation then updates
        // the whole group.
        auto* chip = new ConnectionRelationChip(
            choice, [this, relation = choice.relation] { setRelation(relation); }, chips);
        chip->setSelected(choice.relation == m_relation);
        chipRow->addWidget(chip);
        m_chips.append(chip);
    }
    column->addWidget(chips);
    column->addSpacing(8);

    m_resultsBox = new QWidget(body);
    m_resultsBox->setObjectName(QStringLiteral("addConnectionResults"));
    m_resultsColumn = new QVBoxLayout(m_resultsBox);
    m_resultsColumn->setContentsMargins(0, 0, 0, 0);
    m_resultsColumn->setSpacing(0);
    column->addWidget(m_resultsBox);
    // Takes up the spare height, so a short result list stays at the top under the chips.
    column->addStretch(1);
    // Done once the body has its layout and contents, as QScrollArea expects. The body was made
    // without a parent, and the scroll area owns it from here on.
    scroll->setWidget(body);

    // Results show before anything is typed.
    searchMentions(QString());
}

AddConnectionSheet::~AddConnectionSheet() {
    // Covers a sheet destroyed without its overlay reporting an end; the search would otherwise
    // run on for nobody.
    if (m_token)
        m_token->cancel(QStringLiteral("add connection sheet closed"));
}

void AddConnectionSheet::attachOverlay(Overlay* overlay) {
    m_overlay = overlay;
    if (!overlay)
        return;
    // The class has a connect of its own, which hides the one from QObject, so the qualified name
    // is needed. With `this` as context the connection ends with the sheet.
    QObject::connect(overlay, &Overlay::finished, this, [this] {
        // Set before the timer and search are stopped, so anything that still arrives finds the
        // sheet closed and does nothing.
        m_closed = true;
        if (m_debounce)
            m_debounce->stop();
        if (m_token)
            m_token->cancel(QStringLiteral("add connection sheet closed"));
    });
}

void AddConnectionSheet::typed(const QString& text) {
    // The field also reports the text it starts with; only a change restarts the wait.
    if (text == m_lastText)
        return;
    // Only the latest text is compared: going from "a" to "ab" and back to "a" counts as two
    // changes and restarts the wait both times.
    m_lastText = text;
    if (m_closed)
        return;
    // A new timer per change: it carries the text of this change.
    m_debounce = m_container.read(mentionTimersProvider)->createTimer([this, text] { searchMentions(text); });
    m_debounce->start(kDebounce);
}

void AddConnectionSheet::searchMentions(const QString& query) {
    if (m_closed)
        return;
    // Set before showResults runs, so the spinner takes the place of the old rows, which belong to
    // another query.
    m_searching = true;
    if (m_token)
        m_token->cancel(QStringLiteral("mention search superseded"));
    auto token = CancelToken::create();
    // Stored before the search starts, because finishSearch recognises the current search by
    // comparing its token with this one.
    m_token = token;
    showResults();
    detach(runSearch(QPointer(this), m_container.read(mentionSearchProvider), query, std::move(token)),
           QStringLiteral("[AddConnectionSheet]"));
}

// The arguments are owned by the coroutine, so the service, query and token last through the wait
// even if the sheet does not. The sheet is touched again only after the check on `self`.
QCoro::Task<> AddConnectionSheet::runSearch(QPointer<AddConnectionSheet> self,
                                            std::shared_ptr<MentionSearchService> service, QString query,
                                            std::shared_ptr<CancelToken> token) {
    std::optional<QList<SearchResult>> hits;
    try {
        hits = co_await service->search(std::move(query), token);
    } catch (const CancelledError&) {
        // Caught ahead of the general handler so that a superseded or closed search is not logged
        // as a failure. Rethrowing also skips finishSearch.
        throw;
    } catch (const std::exception& error) {
        // `hits` stays without a value after a failure, and finishSearch then shows an empty list,
        // which also takes the spinner away.
        logLine(QStringLiteral("[AddConnectionSheet] mention search failed: ") + errorText(error));
    }
    if (!self)
        co_return;
    self->finishSearch(token, std::move(hits));
}

void AddConnectionSheet::finishSearch(const std::shared_ptr<CancelToken>& token,
                                      std::optional<QList<SearchResult>> hits) {
    if (token != m_token || m_closed)
        return; // a newer search started, or the sheet closed
    m_token.reset();
    QList<SearchResult> shown;
    if (hits) {
        for (SearchResult& hit : *hits) {
            // Type and id are compared together, because an id alone need not be unique across
            // kinds of items.
            if (hit.entityType() == m_item.first && hit.id() == m_item.second)
                continue; // never the item itself
            shown.append(std::move(hit));
        }
    }
    m_results = std::move(shown);
    m_searching = false;
    showResults();
}

// Affects the next tap on a result. A link request already under way was built with the relation
// chosen at that time and is not changed.
void AddConnectionSheet::setRelation(std::optional<QString> relation) {
    m_relation = std::move(relation);
    for (ConnectionRelationChip* chip : m_chips)
        chip->setSelected(chip->choice().relation == m_relation);
}

void AddConnectionSheet::connect(const SearchResult& result) {
    // One link is written at a time: a second tap during a save is ignored, as is one after the
    // sheet has closed.
    if (m_connecting || m_closed)
        return;
    m_connecting = true;
    for (ConnectionResultRow* row : resultRows())
        row->setTappable(false);
    // Built before the coroutine starts, so it holds its own copies of the ids and relation. The
    // linkType is the same for each chip; the user's choice travels in relationType.
    CreateLinkRequest request({.sourceType = m_item.first,
                               .sourceId = m_item.second,
                               .targetType = result.entityType(),
                               .targetId = result.id(),
                               .linkType = QStringLiteral("related"),
                               .relationType = m_relation});
    // The shared pointer keeps the mutations object alive until the write ends, even if the sheet
    // closes first. The cast turns the base pointer back into the type that runConnect needs.
    auto mutations = m_container.read(linkMutationsProvider.notifier()).shared_from_this();
    detach(runConnect(QPointer(this), std::static_pointer_cast<LinkMutations>(mutations), std::move(request),
                      result.name()),
           QStringLiteral("[AddConnectionSheet]"));
}

QCoro::Task<> AddConnectionSheet::runConnect(QPointer<AddConnectionSheet> self,
                                             std::shared_ptr<LinkMutations> mutations, CreateLinkRequest request,
                                             QString title) {
    bool succeeded = false;
    // `title` is passed on without a move because it is needed again below for the toast.
    try {
        // A write queued offline comes back as none and counts as done.
        co_await mutations->createLinkOptimistic(std::move(request), title);
        succeeded = true;
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[AddConnectionSheet] create link failed: ") + errorText(error));
    }
    if (!self)
        co_return;
    self->finishConnect(succeeded, title);
}

void AddConnectionSheet::finishConnect(bool succeeded, const QString& title) {
    if (m_closed)
        return; // closed mid-save: neither toast
    // Taken before closeSheet so that the toast does not reach through the sheet's members after
    // closing. `title` belongs to the coroutine, not to a row, and is still there too.
    ProviderContainer& container = m_container;
    if (succeeded) {
        closeSheet();
        showToast(container, QStringLiteral("Connected to ") + title, ToastTone::success);
        return;
    }
    // After a failure the sheet stays open and its rows become tappable again, so the user can
    // retry without a new search.
    m_connecting = false;
    for (ConnectionResultRow* row : resultRows())
        row->setTappable(true);
    showErrorToast(container, QStringLiteral("Couldn't create the connection"));
}

void AddConnectionSheet::closeSheet() {
    // Set before the overlay is told to close, so whatever runs during the closing already sees
    // the sheet as closed.
    m_closed = true;
    if (m_overlay)
        m_overlay->close();
}

QList<ConnectionResultRow*> AddConnectionSheet::resultRows() const {
    // Rows are found among the box's direct children and not kept in a list. That is why
    // showResults has to detach old rows at once: one merely waiting for deletion would still be
    // counted.
    return m_resultsBox->findChildren<ConnectionResultRow*>(Qt::FindDirectChildrenOnly);
}

bool AddConnectionSheet::showsNoMatches() const {
    const auto labels = m_resultsBox->findChildren<ConnectionsLabel*>(Qt::FindDirectChildrenOnly);
    return std::any_of(labels.begin(), labels.end(), [](const ConnectionsLabel* label) {
        // Compares with the exact text that showResults puts up, so the two strings have to change
        // together.
        return !label->isHidden() && label->text() == QStringLiteral("No matches \u2014 try a different search.");
    });
}

bool AddConnectionSheet::showsSpinner() const {
    // Searches all levels, unlike the lookups above, because the spinner sits inside a wrapper
    // widget.
    return m_resultsBox->findChild<LoadingSpinner*>() != nullptr;
}

void AddConnectionSheet::showResults() {
    // Out of the box at once (a later search may look for its rows), deleted after the event in hand.
    for (QWidget* child : m_resultsBox->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        // A Qt layout drops a widget that leaves its parent, so m_resultsColumn needs no clearing
        // of its own. The loop runs over a list made beforehand, which detaching does not alter.
        child->setParent(nullptr);
        child->deleteLater();
    }
    // Tested before the results, because m_results still holds the previous answer while a search
    // runs.
    if (m_searching) {
        auto* wrapper = new QWidget(m_resultsBox);
        auto* line = new QHBoxLayout(wrapper);
        line->setContentsMargins(16, 16, 16, 16);
        line->addStretch(1);
        line->addWidget(new LoadingSpinner(18, 2, std::nullopt, wrapper));
        line->addStretch(1);
        m_resultsColumn->addWidget(wrapper);
        return;
    }
    if (m_results.isEmpty()) {
        auto* none = new ConnectionsLabel(QStringLiteral("No matches \u2014 try a different search."),
                                          TextStyle::make(13, 400), &AppColors::textSecondary, 0, m_resultsBox);
        m_resultsColumn->addWidget(none);
        return;
    }
    for (const SearchResult& result : m_results) {
        // The row's action captures a copy of the result, since m_results is replaced when the
        // next search ends.
        auto* row = new ConnectionResultRow(
            result, [this, result] { connect(result); }, m_resultsBox);
        // A search may finish during a save, so new rows start out blocked like the ones they
        // replace.
        row->setTappable(!m_connecting);
        m_resultsColumn->addWidget(row);
    }
}

void openAddConnectionSheet(QWidget* host, const EntityKey& item) {
    if (!host)
        return;
    ProviderContainer* container = providerContainerOf(host);
    if (!container)
        return;
    auto* sheet = new AddConnectionSheet(*container, item);
    auto* frame = new SheetFrame(sheet, QMargins(20, 16, 20, 20));
    // Sized once as it opens, before any answer: room for a list of results from the start, so they are never
    // cut off below the chips.
    if (const QWidget* window = host->window()) {
        // The limit is 85% of the window: 800 gives at most 680 and at least 520. In a window of
        // 500 both come to 425, since the minimum must not exceed the maximum.
        const int most = int(window->height() * 0.85);
        frame->setMaximumHeight(most);
        frame->setMinimumHeight(std::min(most, 520));
    }
    Overlay* overlay = showAppBottomSheet(host, frame, 560);
    // The sheet is built before its overlay exists, so it gets the overlay afterwards; without
    // this step closeSheet could not close it.
    sheet->attachOverlay(overlay);
}

} // namespace korvella
