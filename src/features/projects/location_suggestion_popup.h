#pragma once

#include "core/state/async_value.h"
#include "core/state/subscription.h"
#include "data/models/area.h"
#include "data/models/location_choice.h"
#include "features/projects/location_search.h"
#include "shared/components/theme/box_shadow.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace korvella {

class ProviderContainer;

// The three keys a text field hands on to the "/" suggestions: Up, Down and Enter or Tab.
struct LocationSuggestionController {
    std::function<void()> previous;
    std::function<void()> next;
    std::function<void()> choose;
};

// The "Move to" card under a text field while the user types a place after "/": the Inbox, areas, projects and
// sub-projects that match, one of them marked as the keyboard cursor. The host opens and closes it; a choice only
// reaches `onSelected`.
class LocationSuggestionPopup : public QWidget {
    Q_OBJECT
public:
    // The transparent margin around the card that its shadow is painted into.
    static constexpr int kShadowRoom = 14;
    // The card's shadow: it has to end inside kShadowRoom, or the widget's edge cuts it into a second, square card.
    static QList<BoxShadow> cardShadow();

    LocationSuggestionPopup(ProviderContainer& container, const QString& query,
                            std::function<void(const LocationChoice&)> onSelected,
                            std::shared_ptr<LocationSuggestionController> controller, QWidget* parent = nullptr);
    ~LocationSuggestionPopup() override;

    // The text typed after "/"; another text puts the cursor on its best match.
    void setQuery(const QString& query);
    // Binds the three keys to this card.
    void setController(std::shared_ptr<LocationSuggestionController> controller);

    const QList<LocationSuggestion>& entries() const { return m_list.entries(); }
    int selectedIndex() const { return m_list.selectedIndex(); }
    QList<QWidget*> rowWidgets() const { return m_rows; }
    // "Loading…", "Could not load locations", "No matching locations", or empty.
    QString stateText() const;

    void previous();
    void next();
    void choose();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showValue(const AsyncValue<QList<AreaWithProjects>>& value);
    void rebuildRows();
    void refreshHighlight();
    void report(const LocationChoice& choice);

    std::function<void(const LocationChoice&)> m_onSelected;
    std::shared_ptr<LocationSuggestionController> m_controller;
    LocationSuggestionList m_list;
    AsyncValue<QList<AreaWithProjects>> m_value;
    QList<QWidget*> m_rows;
    QScrollArea* m_scroll;
    QWidget* m_body;
    QVBoxLayout* m_column;
    QWidget* m_status;
    QLabel* m_statusText;
    QWidget* m_spinner;
    Subscription m_areas; // last member: ends before the children go
};

} // namespace korvella
