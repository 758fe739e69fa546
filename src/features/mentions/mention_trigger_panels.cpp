#include "features/mentions/mention_trigger_panels.h"

#include "features/tasks/priority_views.h"

#include <memory>

namespace korvella {
namespace {

MentionTriggerPanel priorityPanel(ProviderContainer&, const QString& query, std::function<void(TaskPriority)> onPick) {
    auto keys = std::make_shared<PriorityMenuController>();
    auto* menu = new PriorityTriggerMenu(query, std::move(onPick), keys);
    menu->setFixedWidth(240);
    QPointer<PriorityTriggerMenu> guarded = menu;
    MentionTriggerPanel panel;
    panel.widget = menu;
    panel.setQuery = [guarded](const QString& q) {
        if (guarded)
            guarded->setQuery(q);
    };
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
    return panel;
}

} // namespace

MentionTriggerPanels MentionTriggerPanels::standard() {
    MentionTriggerPanels panels;
    panels.priorities = priorityPanel;
    return panels;
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<MentionTriggerPanels> mentionTriggerPanelsProvider =
    Provider<MentionTriggerPanels>([](Ref&) { return MentionTriggerPanels::standard(); });

} // namespace korvella
