#pragma once

#include "core/json/json_fwd.h"
#include "data/models/note.h"
#include "data/models/task.h"
#include "shared/components/preview/entity_result_card_frame.h"

#include <QString>

namespace korvella {

class ProviderContainer;
class RouteNavigator;

// The kinds of item a preview card opens.
enum class PreviewEntityKind { task, note, person, project, area, goal, calendar };

// Opens a previewed item: a narrow window first closes the assistant's panel (it covers the page there); a task
// or note opens in the docked detail panel of a wide window, else its page is pushed; the calendar replaces the
// location. `context` is the card, whose window decides.
void openPreviewedEntity(QWidget* context, ProviderContainer& container, RouteNavigator* navigator,
                         PreviewEntityKind kind, const QString& id);

// What every preview needs: the container (the labels' clock and zone, the open action) and the router.
struct PreviewContext {
    ProviderContainer* container = nullptr;
    RouteNavigator* navigator = nullptr;
};

// A task's card: check circle and stripe in the priority colour, due chip, reminder mark, priority badge.
class TaskPreview : public EntityResultCardFrame {
    Q_OBJECT
public:
    TaskPreview(PreviewContext context, const Task& task, QWidget* parent = nullptr);
};

// A note's card: its display title, preview text, age and pinned mark.
class NotePreview : public EntityResultCardFrame {
    Q_OBJECT
public:
    NotePreview(PreviewContext context, const Note& note, QWidget* parent = nullptr);
};

// A goal's card from a tool result's object: progress line, deadline chip and, when there is one, a body with
// the progress bar and the description.
class GoalPreview : public EntityResultCardFrame {
    Q_OBJECT
public:
    GoalPreview(PreviewContext context, const Json& goal, QWidget* parent = nullptr);
};

// A calendar event's card from a tool result's object: date badge, when, place, guests.
class EventPreview : public EntityResultCardFrame {
    Q_OBJECT
public:
    static constexpr int kMaxAttendeeRows = 6;
    EventPreview(PreviewContext context, const Json& event, QWidget* parent = nullptr);
};

// A person's card from a tool result's object: initials, role line and contact rows.
class PersonPreview : public EntityResultCardFrame {
    Q_OBJECT
public:
    PersonPreview(PreviewContext context, const Json& person, QWidget* parent = nullptr);
};

// A project's card from a tool result's object.
class ProjectPreview : public EntityResultCardFrame {
    Q_OBJECT
public:
    ProjectPreview(PreviewContext context, const Json& project, QWidget* parent = nullptr);
};

// An area's card from a tool result's object.
class AreaPreview : public EntityResultCardFrame {
    Q_OBJECT
public:
    AreaPreview(PreviewContext context, const Json& area, QWidget* parent = nullptr);
};

} // namespace korvella
