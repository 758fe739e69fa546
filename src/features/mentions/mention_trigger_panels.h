#pragma once

#include "core/state/provider.h"
#include "data/models/enumerations.h"
#include "data/models/location_choice.h"
#include "data/models/tag.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace korvella {

class ProviderContainer;

// A panel a typed "#", "!" or "/" opens under a mention field. The field's overlay owns the widget; the field hands
// it the typed query as it changes and routes Up, Down and Enter or Tab to it.
struct MentionTriggerPanel {
    QWidget* widget = nullptr;
    std::function<void(const QString& query)> setQuery;
    std::function<void()> previous;
    std::function<void()> next;
    std::function<void()> choose;
    // The widget paints its own card and shadow, with `shadowRoom` pixels of transparent margin around the card:
    // the overlay then draws none behind it, and the card, not the margin, lines up with the field.
    bool drawsOwnCard = false;
    int shadowRoom = 0;
};

// How the mention fields build their panels; an empty member opens nothing for its trigger.
struct MentionTriggerPanels {
    // "#": existing tags matching the query, and a row that creates one with the typed name.
    std::function<MentionTriggerPanel(ProviderContainer&, const QString& query, std::function<void(const Tag&)> onTag,
                                      std::function<void(const QString& name)> onCreate)>
        tags;
    // "!": the priorities.
    std::function<MentionTriggerPanel(ProviderContainer&, const QString& query,
                                      std::function<void(TaskPriority)> onPriority)>
        priorities;
    // "/": the Inbox, areas and projects matching the query.
    std::function<MentionTriggerPanel(ProviderContainer&, const QString& query,
                                      std::function<void(const LocationChoice&)> onLocation)>
        locations;

    // The app's panels.
    static MentionTriggerPanels standard();
};

// The panels every mention field of a container opens; tests put fakes in.
extern const Provider<MentionTriggerPanels> mentionTriggerPanelsProvider;

} // namespace korvella
