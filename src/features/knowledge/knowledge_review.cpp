/*
 * Shows the patches waiting for review as cards to approve or reject. The tab listens to the
 * pending patches provider, and each change runs a rebuild that picks one body: placeholder, error
 * pane, caught-up message or list. A card's button calls back into the tab with the patch id,
 * which starts a detached task on the mutations notifier; the card itself changes no data. The
 * list follows once the provider's state changes, and the task reports the outcome as a toast.
 * Callbacks that can outlive the tab hold it through a guarded pointer.
 */
#include "features/knowledge/knowledge_review.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "features/knowledge/knowledge_mutations.h"
#include "features/knowledge/knowledge_parts.h"
#include "features/knowledge/knowledge_providers.h"
#include "features/knowledge/knowledge_screen_rules.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/list/pull_to_refresh.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/text_painting.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace korvella {

namespace {

const QString kKnowledgeReviewTag = QStringLiteral("[KnowledgeReviewTab]");
constexpr char32_t kReviewConfidenceGlyph = 0xF0314;
constexpr char32_t kReviewCaughtUpGlyph = 0xE1F7;
constexpr char32_t kRejectGlyph = 0xE16A;
constexpr char32_t kApproveGlyph = 0xE156;
// The painted pill is 5 less, 25 high, running from 2.5 to 27.5.
constexpr int kPatchHeaderHeight = 30;

// The badge and the confidence of a patch card, painted.
class KnowledgePatchHeader : public QWidget {
public:
    explicit KnowledgePatchHeader(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(kPatchHeaderHeight);
    }
    // The texts are painted, not held in labels, so a repaint has to be requested here.
    void set(PatchOperationBadge badge, QString confidence) {
        m_badge = std::move(badge);
        m_confidence = std::move(confidence);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        const TextStyle style = TextStyle::make(12, 600);
        // The 2 extra pixels keep rounding from cutting the text short.
        const double textWidth = QFontMetricsF(style.font()).horizontalAdvance(m_badge.text) + 2;
        // The pill holds 10 padding, the 16 icon, a 6 gap, the text and 10 padding. A textWidth of
        // 52 gives a 94 wide pill from 0.5 to 94.5, with the icon at 10.5 and the text from 32.5
        // to 84.5.
        const QRectF pill(0.5, 2.5, textWidth + 16 + 6 + 20, height() - 5);
        p.setPen(QPen(withOpacity(m_badge.color, 0.3), 1));
        p.setBrush(withOpacity(m_badge.color, 0.1));
        p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        IconPainter::paint(p, QRectF(pill.left() + 10, pill.center().y() - 8, 16, 16), m_badge.icon, 16, m_badge.color);
        paintOneLine(p, QRectF(pill.left() + 32, pill.top(), textWidth, pill.height()), style, m_badge.text,
                     m_badge.color);
        const TextStyle small = TextStyle::make(12, 400);
        // Laid out from the right edge: in a 400 wide header a confidenceWidth of 90 starts the
        // text at 310, and the 14 wide glyph sits from 292 to 306, leaving a gap of 4.
        const double confidenceWidth = QFontMetricsF(small.font()).horizontalAdvance(m_confidence) + 2;
        const double right = width();
        const QRectF text(right - confidenceWidth, 0, confidenceWidth, height());
        paintOneLine(p, text, small, m_confidence, withOpacity(colors.textPrimary, 0.6));
        IconPainter::paint(p, QRectF(text.left() - 18, (height() - 14) / 2.0, 14, 14), kReviewConfidenceGlyph, 14,
                           withOpacity(colors.textPrimary, 0.5));
    }

private:
    PatchOperationBadge m_badge;
    QString m_confidence;
};

// The tinted box of the proposed content.
class KnowledgeProposedBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::of(this).surfaceSunken);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

// The arguments are taken by value because they must live in the coroutine frame across the wait.
// The shared pointer keeps the notifier alive until the write ends, while the guarded pointer lets
// the tab be closed meanwhile.
QCoro::Task<> runKnowledgeReview(QPointer<QWidget> view, std::shared_ptr<KnowledgeMutations> mutations, QString patchId,
                                 ReviewAction action) {
    try {
        co_await mutations->reviewPatch(std::move(patchId), action);
        // If the tab went away during the write, the write stands but no toast is shown.
        if (!view)
            co_return;
        if (ProviderContainer* container = providerContainerOf(view))
            showToast(*container, action == ReviewAction::approve ? QStringLiteral("Knowledge approved and saved!")
                                                                  : QStringLiteral("Knowledge rejected"));
    } catch (const CancelledError&) {
        // A cancellation gets no error toast and is passed on to the detached task's handling.
        throw;
    } catch (...) {
        if (view)
            showMutationErrorToast(view, std::current_exception());
    }
}

} // namespace

// ---- KnowledgePatchCard ------------------------------------------------------------------------------------

KnowledgePatchCard::KnowledgePatchCard(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("knowledgePatchCard"));
    auto* outer = new QVBoxLayout(this);
    // Each sum is the gap outside the painted card plus the padding inside it: 16 + 16 at the
    // sides, 6 + 14 above and below. The outer parts must match the inset in paintEvent; two rows
    // in a list thus show their cards 12 apart.
    outer->setContentsMargins(16 + 16, 6 + 14, 16 + 16, 6 + 14);
    outer->setSpacing(10);
    m_headerRow = new KnowledgePatchHeader(this);
    outer->addWidget(m_headerRow);
    // Widgets made without a parent here are taken over by the card when they are added to its
    // layouts.
    m_description = new KnowledgeText(QString(), TextStyle::make(15, 500));
    outer->addWidget(m_description);
    m_proposedBox = new KnowledgeProposedBox;
    auto* box = new QVBoxLayout(m_proposedBox);
    box->setContentsMargins(12, 10, 12, 10);
    box->setSpacing(4);
    box->addWidget(new KnowledgeText(QStringLiteral("Proposed:"), TextStyle::make(12, 500), 0.6));
    m_detail = new KnowledgeText(QString(), TextStyle::make(13, 400));
    m_detail->setObjectName(QStringLiteral("knowledgePatchDetail"));
    box->addWidget(m_detail);
    outer->addWidget(m_proposedBox);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    // The button's handler looks up the stored callback at the moment of the press, so it follows
    // the latest bind and does nothing before the first one.
    m_reject = new KnowledgeButton(QStringLiteral("Reject"), KnowledgeButton::Look::outlined, warningRed, kRejectGlyph,
                                   [this] {
                                       if (m_onReject)
                                           m_onReject();
                                   });
    m_reject->setObjectName(QStringLiteral("knowledgeReject"));
    m_approve = new KnowledgeButton(QStringLiteral("Approve"), KnowledgeButton::Look::filled, std::nullopt,
                                    kApproveGlyph, [this] {
                                        if (m_onApprove)
                                            m_onApprove();
                                    });
    m_approve->setObjectName(QStringLiteral("knowledgeApprove"));
    buttons->addWidget(m_reject);
    buttons->addWidget(m_approve);
    outer->addLayout(buttons);
}

void KnowledgePatchCard::bind(const KnowledgePatch& patch, std::function<void()> onApprove,
                              std::function<void()> onReject) {
    // Stored first, because confidenceText and detailText below read the patch from this member.
    // Binding again replaces the patch and both callbacks, so a card can be reused for another
    // row.
    m_patch = patch;
    m_onApprove = std::move(onApprove);
    m_onReject = std::move(onReject);
    // The cast holds because the constructor puts this very type in m_headerRow.
    static_cast<KnowledgePatchHeader*>(m_headerRow)->set(patchOperationBadge(patch.operation()), confidenceText());
    m_description->setText(patch.description());
    const QString detail = detailText();
    m_detail->setText(detail);
    // A hidden label takes no room in the layout. Setting this on each bind also brings the label
    // back when a reused card gets a patch with detail.
    m_detail->setVisible(!detail.isEmpty());
    setAccessibleName(patch.description());
    // The new texts may wrap to another number of lines, so the parent layout is told that the
    // size hint may differ.
    updateGeometry();
}

// Empty until a patch has been bound, as are the two texts below.
QString KnowledgePatchCard::badgeText() const {
    return m_patch ? patchOperationBadge(m_patch->operation()).text : QString();
}

// A result of 85 from the percent rule reads "85% confidence".
QString KnowledgePatchCard::confidenceText() const {
    return m_patch ? QString::number(knowledgeConfidencePercent(m_patch->confidence())) + QStringLiteral("% confidence")
                   : QString();
}

QString KnowledgePatchCard::detailText() const {
    return m_patch ? knowledgeDetailText(m_patch->proposedContent()) : QString();
}

void KnowledgePatchCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    p.setPen(QPen(colors.border, 1));
    p.setBrush(colors.surface);
    // The 16 and 6 outside the card plus half a pixel for the 1 pixel border, so in a 400 wide row
    // the outline runs from 16.5 to 383.5.
    p.drawRoundedRect(QRectF(rect()).adjusted(16.5, 6.5, -16.5, -6.5), 14, 14);
}

// ---- KnowledgeReviewTab ------------------------------------------------------------------------------------

KnowledgeReviewTab::KnowledgeReviewTab(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_empty(new EmptyState({.icon = kReviewCaughtUpGlyph,
                              .title = QStringLiteral("All caught up"),
                              .subtitle = QStringLiteral("No knowledge items need your review."),
                              .iconSize = 64}))
    , m_list(new VirtualListView)
    , m_model(new KnowledgePatchModel(this)) {
    setObjectName(QStringLiteral("knowledgeReview"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 0);
    auto* area = new QWidget;
    m_stack = new QStackedLayout(area);
    column->addWidget(area, 1);

    // Guards the callbacks handed to the model, the pull gesture and the provider, so they do
    // nothing once the tab is gone.
    QPointer<KnowledgeReviewTab> self(this);
    m_model->setView(m_list);
    // Creating and binding are separate: a card is built empty, then filled from a row. The cast
    // in the binder relies on this creator making nothing but patch cards.
    m_model->setDelegate(0, {.create = [](QWidget* parent) -> QWidget* { return new KnowledgePatchCard(parent); },
                             .bind =
                                 [self](QWidget* w, const KnowledgePatchRow& row) {
                                     if (!self || !row.patch)
                                         return;
                                     // Copied into the button callbacks, so a later press does not
                                     // depend on the row still being in the model.
                                     const QString id = row.patch->id();
                                     static_cast<KnowledgePatchCard*>(w)->bind(
                                         *row.patch,
                                         [self, id] {
                                             if (self)
                                                 self->review(id, ReviewAction::approve);
                                         },
                                         [self, id] {
                                             if (self)
                                                 self->review(id, ReviewAction::reject);
                                         });
                                 }});
    m_list->setModel(m_model);
    m_list->setObjectName(QStringLiteral("knowledgePatchList"));
    m_list->setAccessibleName(QStringLiteral("Knowledge to review"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_pull = new PullToRefresh(
        m_list,
        [self] {
            if (self)
                self->refresh();
        },
        this);
    m_empty->setObjectName(QStringLiteral("knowledgeCaughtUp"));
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_empty);

    auto* refreshKey = new QShortcut(QKeySequence::Refresh, this);
    // The refresh key acts while the focus is in this tab or its children, so it does not compete
    // with the same key elsewhere in the window.
    refreshKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refreshKey, &QShortcut::activated, this, [this] { refresh(); });

    m_watch = container.listen(pendingPatchesProvider, [self](const auto&) {
        if (self)
            self->rebuild();
    });
    // Shows the present state at once instead of waiting for a change. It has to come after the
    // stack and the model are set up, since it uses both.
    rebuild();
}

KnowledgeReviewTab::~KnowledgeReviewTab() {
    // Ends the subscription before the members are destroyed. The guarded pointer is still set
    // while this body runs, so it alone would not stop a late callback.
    m_watch = Subscription();
}

QStringList KnowledgeReviewTab::shownIds() const {
    QStringList ids;
    // The model keeps its rows while the placeholder or the error pane is in front, so the body
    // decides whether they count as shown.
    if (m_body != Body::list)
        return ids;
    for (const KnowledgePatchRow& row : m_model->items())
        ids << row.key;
    return ids;
}

void KnowledgeReviewTab::review(const QString& patchId, ReviewAction action) {
    // shared_from_this yields a pointer to a base type, hence the cast; the resulting owner goes
    // into the task, which may outlast the provider's own hold.
    auto mutations = std::static_pointer_cast<KnowledgeMutations>(
        m_container.read(knowledgeMutationsProvider.notifier()).shared_from_this());
    detach(runKnowledgeReview(QPointer<QWidget>(this), std::move(mutations), patchId, action), kKnowledgeReviewTag);
}

void KnowledgeReviewTab::refresh() {
    detach(m_container.read(pendingPatchesProvider.notifier()).refresh(), kKnowledgeReviewTag);
}

void KnowledgeReviewTab::showBody(Body body) {
    m_body = body;
    // m_loading and m_error are passed by reference and may be created or set to null by this
    // call.
    showKnowledgeTabBody(m_stack, body, m_loading, m_error, m_empty, m_list);
}

// Loading is checked first, then the error, so either one hides a list the state may still carry
// from before.
void KnowledgeReviewTab::rebuild() {
    const auto& state = m_container.read(pendingPatchesProvider);
    if (state.isLoading()) {
        showBody(Body::loading);
        return;
    }
    if (state.hasError()) {
        // Retry captures the container instead of the tab, so the container must outlive the pane.
        ProviderContainer* c = &m_container;
        // A pane takes its error when it is built, so a second failure needs a new one. The old
        // pane is taken out here because showing the error body leaves an existing pane in the
        // stack.
        if (m_error) {
            m_stack->removeWidget(m_error);
            m_error->deleteLater();
        }
        m_error = new KnowledgeErrorPane(
            state.error(), [c] { detach(c->read(pendingPatchesProvider.notifier()).refresh(), kKnowledgeReviewTag); });
        // Must be in the stack before showBody, which only brings the pane to the front.
        m_stack->addWidget(m_error);
        showBody(Body::error);
        return;
    }
    const QList<KnowledgePatch> patches = state.valueOr({});
    if (patches.isEmpty()) {
        // Drops the rows of the last list, so none are left behind the caught-up message.
        m_model->setItems({});
        showBody(Body::empty);
        return;
    }
    QVector<KnowledgePatchRow> rows;
    rows.reserve(patches.size());
    // The patch id serves as the row key, which is what shownIds reports.
    for (const KnowledgePatch& patch : patches)
        rows.append(KnowledgePatchRow{patch.id(), patch});
    m_model->setItems(std::move(rows));
    showBody(Body::list);
}

} // namespace korvella
