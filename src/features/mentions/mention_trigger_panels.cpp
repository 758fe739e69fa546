/*
 * Builds the three panels that a typed trigger opens under a mention field: priorities, tags and
 * locations. Each builder creates its list widget together with a shared key controller, then
 * wraps both in a panel whose callbacks forward the query and the navigation keys. The standard
 * set bundles the builders, and a provider hands that set to the fields.
 */
#include "features/mentions/mention_trigger_panels.h"

#include "features/projects/location_suggestion_popup.h"
#include "features/tags/add_tag_picker.h"
#include "features/tasks/priority_views.h"

#include <memory>

namespace korvella {
namespace {

// The field's keys reach the list through the controller the list fills.
template <class Keys> void routeKeys(MentionTriggerPanel& panel, const std::shared_ptr<Keys>& keys) {
    // Each callback shares ownership of the key controller and looks up its member only when a key
    // arrives, so the list may fill it in later. Until then the key does nothing.
    panel.previous = [keys] {
        if (keys->previous)
            keys->previous();
    };
    panel.next = [keys] {
        if (keys->next)
            keys->next();
    };
    panel.choose = [keys] {
        if (keys->choose)
            keys->choose();
    };
}

// The container goes unused here; it is in the signature because the panel set calls the other
// builders with one too.
MentionTriggerPanel priorityPanel(ProviderContainer&, const QString& query, std::function<void(TaskPriority)> onPick) {
    auto keys = std::make_shared<PriorityMenuController>();
    auto* menu = new PriorityTriggerMenu(query, std::move(onPick), keys);
    menu->setFixedWidth(240);
    // The panel's callback can outlive the menu, which is deleted by its owner, so a late query
    // must find a null pointer and not a dangling one.
    QPointer<PriorityTriggerMenu> guarded = menu;
    MentionTriggerPanel panel;
    panel.widget = menu;
    panel.setQuery = [guarded](const QString& q) {
        if (guarded)
            guarded->setQuery(q);
    };
    routeKeys(panel, keys);
    return panel;
}

MentionTriggerPanel tagPanel(ProviderContainer& container, const QString& query, std::function<void(const Tag&)> onTag,
                             std::function<void(const QString&)> onCreate) {
    auto keys = std::make_shared<PopupKeyController>();
    auto* picker = new AddTagPicker(container, query, std::move(onTag), std::move(onCreate), keys);
    picker->setFixedWidth(280);
    QPointer<AddTagPicker> guarded = picker;
    MentionTriggerPanel panel;
    panel.widget = picker;
    panel.setQuery = [guarded](const QString& q) {
        if (guarded)
            guarded->setQuery(q);
    };
    routeKeys(panel, keys);
    return panel;
}

MentionTriggerPanel locationPanel(ProviderContainer& container, const QString& query,
                                  std::function<void(const LocationChoice&)> onLocation) {
    auto keys = std::make_shared<LocationSuggestionController>();
    auto* list = new LocationSuggestionPopup(container, query, std::move(onLocation), keys);
    QPointer<LocationSuggestionPopup> guarded = list;
    MentionTriggerPanel panel;
    panel.widget = list;
    panel.setQuery = [guarded](const QString& q) {
        if (guarded)
            guarded->setQuery(q);
    };
    // This list paints its card inside a transparent margin, and the overlay needs the margin's
    // size to line the card up. No width is fixed here, unlike for the other two.
    panel.drawsOwnCard = true;
    panel.shadowRoom = LocationSuggestionPopup::kShadowRoom;
    routeKeys(panel, keys);
    return panel;
}

} // namespace

MentionTriggerPanels MentionTriggerPanels::standard() {
    MentionTriggerPanels panels;
    panels.tags = tagPanel;
    panels.priorities = priorityPanel;
    panels.locations = locationPanel;
    return panels;
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<MentionTriggerPanels> mentionTriggerPanelsProvider =
    Provider<MentionTriggerPanels>([](Ref&) { return MentionTriggerPanels::standard(); });

} // namespace korvella
