#pragma once

#include "core/state/subscription.h"
#include "features/connections/connection_row_views.h"
#include "features/connections/link_providers.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace korvella {

class PossibleConnectionRow;
class PossiblyRelatedSection;
class ProviderContainer;
class RouteNavigator;
class StructureSection;

// "Remove link?" over `context`'s window, awaited: true only for "Remove"; "Cancel", Escape or a click outside
// answer false.
QCoro::Task<bool> askToRemoveLink(QWidget* context, QString title);

// The compact list of everything connected to one item, shown inside its detail: the items that link to it, the
// items it links to, its structure, the possible connections the server proposes and "Add connection". Each list
// shows its own loading and error line; the empty state only once all three lists have loaded empty.
class ConnectionsPanel : public QWidget {
    Q_OBJECT
public:
    ConnectionsPanel(ProviderContainer& container, RouteNavigator* navigator, EntityKey item,
                     QWidget* parent = nullptr);
    ~ConnectionsPanel() override;

    const EntityKey& item() const { return m_item; }
    // Whether the empty state ("No connections yet") is what the panel shows.
    bool showsEmptyState() const { return m_empty; }
    QWidget* addConnectionButton() const { return m_add; }
    QList<LinkedItemRow*> linkedRows() const;
    QList<BacklinkRow*> backlinkRows() const;
    QList<PossibleConnectionRow*> suggestionRows() const;
    StructureSection* structureSection() const;
    PossiblyRelatedSection* possiblyRelatedSection() const;
    // The texts of the loading and error lines now shown, top to bottom.
    QStringList statusTexts() const;

    // Asks "Remove link?" for `row` and, only on "Remove", unlinks it; a failure says so in a toast.
    static QCoro::Task<> confirmUnlink(QPointer<ConnectionsPanel> self, LinkedEntity row);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    void scheduleRebuild();
    void rebuild();
    QWidget* buildBacklinks(QWidget* parent);
    QWidget* buildLinks(QWidget* parent, const ConnectionsPanelRows& content);
    QWidget* buildSuggestions(QWidget* parent);
    QWidget* buildEmptyState(QWidget* parent);
    QWidget* buildAddButton(QWidget* parent);

    void openLink(const LinkedEntity& link);
    void openBacklink(const Backlink& backlink);
    void confirmOrReject(const LinkedEntity& suggestion, bool confirming);
    QCoro::Task<> sendRowFeedback(FeedbackTarget target, RelationshipVerdict verdict);

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    EntityKey m_item;
    bool m_empty = false;
    bool m_rebuildPending = false;
    bool m_suggestionsExpanded = false;
    bool m_structureExpanded = false;
    QVBoxLayout* m_column;
    QPointer<QWidget> m_content;
    QWidget* m_add = nullptr;
    QHash<QString, QPointer<PossibleConnectionRow>> m_suggestionRowsById;
    std::vector<Subscription> m_watches;
};

} // namespace korvella
