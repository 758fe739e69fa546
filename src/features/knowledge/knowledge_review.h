/*
 * Declares the card for one proposed knowledge change, the row that carries such a change through
 * a keyed list model, and the tab that shows the rows. A row's patch reaches a card through bind,
 * along with a callback for each verdict, so a card has no patch until its first bind. The tab
 * holds its provider container by reference, so the container must outlive the tab.
 */
#pragma once

#include "core/state/subscription.h"
#include "data/models/knowledge.h"
#include "features/knowledge/knowledge_parts.h"
#include "shared/components/list/keyed_rows_model.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;

namespace korvella {

class EmptyState;
class KnowledgeButton;
class KnowledgeErrorPane;
class KnowledgeText;
class ProviderContainer;
class PullToRefresh;
class VirtualListView;

// One proposed change: its operation badge and confidence, the description, the proposed content and the
// Reject and Approve buttons. Recycled in the list.
class KnowledgePatchCard : public QWidget {
    Q_OBJECT
public:
    explicit KnowledgePatchCard(QWidget* parent = nullptr);

    // Cards are recycled, so a call has to replace the patch and the two callbacks together; a
    // callback left from an earlier row would act on the wrong patch.
    void bind(const KnowledgePatch& patch, std::function<void()> onApprove, std::function<void()> onReject);
    const std::optional<KnowledgePatch>& patch() const { return m_patch; }

    QString badgeText() const;
    QString confidenceText() const;
    QString detailText() const;
    KnowledgeButton* approveButton() const { return m_approve; }
    KnowledgeButton* rejectButton() const { return m_reject; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<KnowledgePatch> m_patch;
    std::function<void()> m_onApprove;
    std::function<void()> m_onReject;
    QWidget* m_headerRow;
    KnowledgeText* m_description;
    QWidget* m_proposedBox;
    KnowledgeText* m_detail;
    KnowledgeButton* m_reject;
    KnowledgeButton* m_approve;
};

struct KnowledgePatchRow {
    QString key;
    // Optional so that a row can be default constructed without a patch.
    std::optional<KnowledgePatch> patch;
    int height = 220;

    // One kind for all rows lets a card be rebound from any row to any other.
    int widgetKind() const { return 0; }
    bool persistent() const { return false; }
    bool fills() const { return false; }
    std::optional<int> fixedHeight() const { return std::nullopt; }
    QWidget* makeWidget() const { return nullptr; }
    // Compares the patch alone, so a difference in key or height does not count as changed
    // content.
    bool sameContent(const KnowledgePatchRow& other) const { return patch == other.patch; }
};
using KnowledgePatchModel = KeyedRowsModel<KnowledgePatchRow>;

// "Review": the patches waiting for the user's verdict, or "All caught up"; the list's loading and error states.
class KnowledgeReviewTab : public QWidget {
    Q_OBJECT
public:
    using Body = KnowledgeTabBody;

    explicit KnowledgeReviewTab(ProviderContainer& container, QWidget* parent = nullptr);
    ~KnowledgeReviewTab() override;

    Body body() const { return m_body; }
    QStringList shownIds() const;
    VirtualListView* list() const { return m_list; }
    KnowledgeErrorPane* errorPane() const { return m_error; }

    void review(const QString& patchId, ReviewAction action);
    void refresh();

private:
    void rebuild();
    void showBody(Body body);

    ProviderContainer& m_container;
    // Starts as loading, the state before any patches are known.
    Body m_body = Body::loading;
    QStackedLayout* m_stack;
    QWidget* m_loading = nullptr;
    KnowledgeErrorPane* m_error = nullptr;
    EmptyState* m_empty;
    VirtualListView* m_list;
    KnowledgePatchModel* m_model;
    PullToRefresh* m_pull;
    Subscription m_watch;
};

} // namespace korvella
