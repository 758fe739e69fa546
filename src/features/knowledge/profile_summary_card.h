#pragma once

#include "core/state/async_value.h"
#include "core/state/subscription.h"
#include "data/models/knowledge.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace korvella {

class IconButton;
class ProviderContainer;

// The "AI Summary" card: the header toggles it open; open, it shows the summary and the core facts, or
// "Failed to load summary" for a failed load. It starts collapsed.
class ProfileSummaryCard : public QWidget {
    Q_OBJECT
public:
    ProfileSummaryCard(QString summary, QList<CoreFact> coreFacts, bool hasError, std::function<void()> onRegenerate,
                       QWidget* parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    void toggle() { setExpanded(!m_expanded); }
    // A silent refresh: the new texts in place, open or closed as it was.
    void setContent(QString summary, QList<CoreFact> coreFacts, bool hasError);

    IconButton* regenerateButton() const { return m_regenerate; }
    QWidget* header() const { return m_header; }
    // The texts the open card shows, top to bottom (empty while collapsed).
    QStringList shownTexts() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildBody();

    QString m_summary;
    QList<CoreFact> m_coreFacts;
    bool m_hasError;
    std::function<void()> m_onRegenerate;
    bool m_expanded = false;
    QWidget* m_header;
    IconButton* m_regenerate;
    QWidget* m_body;
    QVBoxLayout* m_bodyLayout;
};

// The top of "What I Know": the placeholder while the summary loads, else the card of the summary (an error
// shows as a card with no facts). A load replaces the card, so the next one starts collapsed; a new value
// without a load keeps the card.
class ProfileSummarySection : public QWidget {
    Q_OBJECT
public:
    explicit ProfileSummarySection(ProviderContainer& container, QWidget* parent = nullptr);
    ~ProfileSummarySection() override;

    // The card shown, or none while loading.
    ProfileSummaryCard* card() const { return m_card; }
    bool showsPlaceholder() const { return m_placeholder != nullptr; }

private:
    void show(const AsyncValue<ProfileSummaryResponse>& state);

    ProviderContainer& m_container;
    QVBoxLayout* m_layout;
    ProfileSummaryCard* m_card = nullptr;
    QWidget* m_placeholder = nullptr;
    Subscription m_watch;
};

} // namespace korvella
