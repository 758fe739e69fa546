/*
 * Builds the cards that show a task, a note or a tool result's JSON object, and opens the item
 * behind a card. Each card constructor hands its data to one builder function, which creates the
 * child widgets and returns them in an EntityResultCardFrameFields for the frame base. Where the
 * item can be opened, the builder also stores a callback holding the context, the kind and the id.
 * When that callback runs, openPreviewedEntity chooses between the docked detail panel and a
 * route. The context's pointers may be null while a card is built, but non-null ones must outlive
 * the card, because the callback keeps them raw.
 */
#include "features/assistant/entity_previews.h"

#include "core/json/json.h"
#include "core/state/provider_container.h"
#include "core/time/device_timezone.h"
#include "data/text/mention_markup.h"
#include "features/assistant/assistant_providers.h"
#include "features/assistant/preview_formatters.h"
#include "features/notes/note_display.h"
#include "features/tasks/due_labels.h"
#include "features/tasks/task_metadata_view.h"
#include "features/tasks/task_providers.h"
#include "shared/components/detail_panel/detail_panel_state.h"
#include "shared/components/preview/entity_result_card_parts.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QVBoxLayout>

namespace korvella {

namespace {

// These code points lie in Unicode's Private Use Area (U+E000 to U+F8FF), so they have a shape
// only in the icon font that draws them. Another font needs each value checked.
constexpr char32_t kPreviewAlarmGlyph = 0xE855;
constexpr char32_t kPreviewClockGlyph = 0xE556;
constexpr char32_t kPreviewPinChipGlyph = 0xF2D7;
constexpr char32_t kPreviewFlagGlyph = 0xE28E;
constexpr char32_t kPreviewPlaceGlyph = 0xF2AC;
constexpr char32_t kPreviewPeopleGlyph = 0xE2EB;
constexpr char32_t kPreviewEmailGlyph = 0xE0BE;
constexpr char32_t kPreviewPhoneGlyph = 0xE0CD;
constexpr char32_t kPreviewSubProjectChipGlyph = 0xE615;
constexpr char32_t kPreviewArchivedGlyph = 0xEE82;

TextStyle previewBodyTextStyle() {
    return TextStyle::make(12, 400, 0, 1.45);
}

// Returns a widget without a parent; the caller's layout has to take it. The colour names a
// palette entry instead of a fixed value.
ResultCardText* previewBodyText(const QString& text) {
    return new ResultCardText(text, previewBodyTextStyle(), 0, ChipColor::palette(&AppColors::textSecondary));
}

constexpr char32_t kPreviewAreaGlyph = 0xF091; // folder, the default area icon

// The context is captured by value, which copies two raw pointers and keeps neither object alive.
// The id is moved into the callback, so the card doesn't depend on the model or JSON it was built
// from.
std::function<void(QWidget*)> previewOpener(PreviewContext context, PreviewEntityKind kind, QString id) {
    return [context, kind, id = std::move(id)](QWidget* card) {
        if (context.container)
            openPreviewedEntity(card, *context.container, context.navigator, kind, id);
    };
}

// A value as the user's wall time: a UTC instant in the user's zone, a zoneless value as it reads.
DateTime previewWallTime(const DateTime& value, const TimezoneService* zone) {
    // Only UTC instants are shifted. In a zone two hours ahead, 14:00 UTC becomes 16:00, while a
    // zoneless 14:00 stays 14:00; converting that one too would move a time that already reads as
    // intended.
    if (!value.isUtc())
        return value;
    // Without a zone service the value's own local conversion is used, so callers may pass null.
    return zone ? zone->toLocal(value) : value.toLocal();
}

// Gives null when there is no container, which previewWallTime accepts.
const TimezoneService* previewZone(const PreviewContext& context) {
    return context.container ? context.container->read(timezoneServiceProvider) : nullptr;
}

EntityResultCardFrameFields taskPreviewFields(const PreviewContext& context, const Task& task) {
    // Terracotta is the starting value and stays for whatever is neither low nor medium; a new
    // priority level would get it too unless a branch is added.
    QColor priority = PreviewColors::terracotta;
    if (task.priority() == TaskPriority::low)
        priority = PreviewColors::slate;
    else if (task.priority() == TaskPriority::medium)
        priority = PreviewColors::amber;
    const bool noPriority = task.priority() == TaskPriority::none;
    // Completion is derived from the completion time alone: any value there, whatever the moment,
    // counts as done.
    const bool done = task.completedAt().has_value();

    EntityResultCardFrameFields fields;
    // Without a priority the stripe takes the palette's border colour, so the starting terracotta
    // doesn't pass for a priority.
    fields.accent = noPriority ? ChipColor::palette(&AppColors::border) : ChipColor(priority);
    fields.leading = new resultcard::TaskCheckCircle(done, priority);
    // Mention markup is reduced to plain text first, or the title would show its raw syntax.
    fields.title = EntityResultCardFrame::titleText(MentionMarkup::toPlainText(task.title()), 2, done);
    // A description of only spaces or line breaks counts as none, so no blank subtitle appears.
    if (task.description() && !task.description()->trimmed().isEmpty())
        fields.subtitle = EntityResultCardFrame::subtitleText(plainDescriptionPreview(*task.description()));
    // The due label needs the clock and the zone from the container; without one the chip is left
    // out.
    if (task.dueDate() && context.container) {
        auto* due = new DueChip;
        due->setTask(task, ChipColor::palette(&AppColors::textTertiary),
                     DayLabelContext{context.container->read(taskClockProvider),
                                     context.container->read(timezoneServiceProvider)});
        // Mouse events pass through the chip to what lies beneath it, so a click on the due date
        // still reaches the card.
        due->setAttribute(Qt::WA_TransparentForMouseEvents);
        fields.metaChips.append(due);
    }
    if (!task.reminderOffsets().isEmpty()) {
        InlineChip* alarm = new MetaChip(kPreviewAlarmGlyph, QString());
        // The look is copied, changed in one field and set back, which keeps the chip's other
        // settings.
        InlineChip::Look look = alarm->look();
        look.iconSize = 14;
        alarm->setLook(look);
        // The chip has a glyph and no text, so this name is what a screen reader can announce.
        alarm->setAccessibleName(QStringLiteral("Reminder"));
        fields.metaChips.append(alarm);
    }
    if (!noPriority)
        fields.trailing = new PriorityBadge(task.priority());
    fields.onOpen = previewOpener(context, PreviewEntityKind::task, task.id());
    fields.openLabel = QStringLiteral("Open task");
    return fields;
}

EntityResultCardFrameFields notePreviewFields(const PreviewContext& context, const Note& note) {
    EntityResultCardFrameFields fields;
    fields.accent = PreviewColors::slate;
    fields.leading = new NoteBadge(note.isPinned());
    fields.title = EntityResultCardFrame::titleText(noteDisplayTitle(note));
    const QString preview = notePreviewText(note);
    if (!preview.isEmpty())
        fields.subtitle = EntityResultCardFrame::subtitleText(preview, 2);
    // The age is still shown without a container, by the system clock. Taking the clock from the
    // provider otherwise lets it be replaced together with the rest of the state.
    const Clock* clock = context.container ? context.container->read(previewClockProvider) : &Clock::system();
    fields.metaChips.append(new MetaChip(kPreviewClockGlyph, formatNoteAge(note.updatedAt(), clock->nowUtc())));
    if (note.isPinned())
        fields.metaChips.append(
            new MetaChip(kPreviewPinChipGlyph, QStringLiteral("Pinned"), PreviewColors::slate));
    fields.onOpen = previewOpener(context, PreviewEntityKind::note, note.id());
    fields.openLabel = QStringLiteral("Open note");
    return fields;
}

EntityResultCardFrameFields goalPreviewFields(const PreviewContext& context, const Json& object) {
    // The object is parsed once here; everything below works on the resulting values, except for
    // the zone, which comes from the context.
    const GoalPreviewData goal = readGoalPreview(object);
    EntityResultCardFrameFields fields;
    fields.accent = goal.color;
    fields.leading = new GoalBadge(goal.color, goal.completed);
    fields.title = EntityResultCardFrame::titleText(goal.title, 2);
    fields.subtitle = EntityResultCardFrame::subtitleText(formatGoalProgress(goal));
    // The deadline is converted before it is formatted, so that it falls on the user's day: 30
    // June 23:00 UTC is already 1 July in a zone two hours ahead.
    if (goal.targetDate)
        fields.metaChips.append(new MetaChip(
            kPreviewFlagGlyph, formatGoalDeadline(previewWallTime(*goal.targetDate, previewZone(context)))));
    // The test on progress asks whether a value is present, so a progress of 0 still gets a bar,
    // while a goal with neither progress nor description gets no body.
    if (!goal.description.isEmpty() || goal.progress) {
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        // The layout adds no gaps of its own; the 8 below the bar is added by hand and stays even
        // when no description follows.
        column->setSpacing(0);
        if (goal.progress) {
            column->addWidget(new GoalProgressBar(*goal.progress, goal.color));
            column->addSpacing(8);
        }
        if (!goal.description.isEmpty())
            column->addWidget(previewBodyText(goal.description));
        // The attribute covers the body's children as well, so neither the bar nor the text keeps
        // a click from the card.
        body->setAttribute(Qt::WA_TransparentForMouseEvents);
        fields.details = body;
    }
    // Without an id there is nothing to open, so the callback stays unset.
    if (goal.id)
        fields.onOpen = previewOpener(context, PreviewEntityKind::goal, *goal.id);
    fields.openLabel = QStringLiteral("Open goal");
    return fields;
}

EntityResultCardFrameFields eventPreviewFields(const PreviewContext& context, const Json& object) {
    // An absent title and an empty one end up the same, and both get the placeholder.
    QString title = PreviewJson::string(object, "title").value_or(QString());
    if (title.isEmpty())
        title = QStringLiteral("(No title)");
    const bool allDay = PreviewJson::isTrue(object, "all_day");
    const TimezoneService* zone = previewZone(context);
    // Start and end are read and converted separately, as either may be missing. This happens
    // before the badge and the time line are made, so both show the same day: a start at 22:30 UTC
    // on 30 June gives 1 July in both for a zone two hours ahead.
    std::optional<DateTime> start = PreviewJson::dateTime(object, "start");
    std::optional<DateTime> end = PreviewJson::dateTime(object, "end");
    if (start)
        start = previewWallTime(*start, zone);
    if (end)
        end = previewWallTime(*end, zone);
    const QString location = PreviewJson::string(object, "location").value_or(QString());
    const QString description = PreviewJson::string(object, "description").value_or(QString());
    QList<PreviewAttendee> attendees;
    if (object.is_object()) {
        const auto list = object.find("attendees");
        if (list != object.end() && list->is_array()) {
            for (const Json& element : *list) {
                // Elements that aren't objects are skipped and so don't count as guests: a list of
                // one object, one string and one null gives a count of 1.
                if (element.is_object())
                    attendees.append(attendeeFromJson(element));
            }
        }
    }

    EntityResultCardFrameFields fields;
    fields.accent = PreviewColors::slate;
    // Stays empty without a start, and the badge is then built without a day.
    std::optional<QDate> day;
    if (start) {
        const DateTime::Wall wall = start->wall();
        day = QDate(int(wall.year), wall.month, wall.day);
    }
    fields.leading = new DateBadge(day);
    fields.title = EntityResultCardFrame::titleText(title, 2);
    fields.subtitle = EntityResultCardFrame::subtitleText(formatEventWhen(start, end, allDay));
    if (!location.isEmpty())
        fields.metaChips.append(new MetaChip(kPreviewPlaceGlyph, location));
    // Counts the whole list, not just the rows shown below: with 10 guests the chip says 10 while
    // 6 rows appear.
    if (!attendees.isEmpty())
        fields.metaChips.append(new MetaChip(kPreviewPeopleGlyph, formatGuestCount(int(attendees.size()))));
    if (!description.isEmpty() || !attendees.isEmpty() || !location.isEmpty()) {
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        if (!description.isEmpty())
            column->addWidget(previewBodyText(description));
        if (!attendees.isEmpty()) {
            if (!description.isEmpty())
                column->addSpacing(4); // 8 in all with the column's spacing
            // The smaller of the two numbers bounds the loop, so a short list isn't read past its
            // end and a long one stops at the row limit.
            for (qsizetype i = 0; i < std::min<qsizetype>(attendees.size(), EventPreview::kMaxAttendeeRows); ++i)
                column->addWidget(new AttendeeRow(attendees[i].name, attendees[i].status));
        }
        body->setAttribute(Qt::WA_TransparentForMouseEvents);
        fields.details = body;
    }
    // Opening leads to the calendar as a whole, so the id is empty and the callback is set even
    // for an event that has none.
    fields.onOpen = previewOpener(context, PreviewEntityKind::calendar, QString());
    fields.openLabel = QStringLiteral("Open calendar");
    return fields;
}

EntityResultCardFrameFields personPreviewFields(const PreviewContext& context, const Json& object) {
    QString name = PreviewJson::string(object, "name").value_or(QString());
    // The placeholder is set before the avatar is made, so the initials and the title come from
    // the same name.
    if (name.isEmpty())
        name = QStringLiteral("Unknown");
    const QString role = PreviewJson::string(object, "role").value_or(QString());
    const QString organization = PreviewJson::string(object, "organization_name").value_or(QString());
    const QString email = PreviewJson::string(object, "email").value_or(QString());
    const QString phone = PreviewJson::string(object, "phone").value_or(QString());
    const QString notes = PreviewJson::string(object, "notes").value_or(QString());

    EntityResultCardFrameFields fields;
    fields.accent = PreviewColors::sage;
    fields.leading = new InitialsAvatar(name);
    fields.title = EntityResultCardFrame::titleText(name);
    // The line may be absent or empty; both leave the subtitle unset.
    if (const auto line = formatPersonLine(role, organization, email, phone); line && !line->isEmpty())
        fields.subtitle = EntityResultCardFrame::subtitleText(*line);
    // Role and organization don't count here, since they appear only in the subtitle; a person
    // with just those gets no body.
    if (!email.isEmpty() || !phone.isEmpty() || !notes.isEmpty()) {
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        if (!email.isEmpty())
            column->addWidget(new ContactLine(kPreviewEmailGlyph, email));
        if (!phone.isEmpty())
            column->addWidget(new ContactLine(kPreviewPhoneGlyph, phone));
        if (!notes.isEmpty()) {
            // The extra gap separates the notes from the contact rows, so notes that stand alone
            // start at the top.
            if (!email.isEmpty() || !phone.isEmpty())
                column->addSpacing(2); // 4 in all with the column's spacing
            column->addWidget(previewBodyText(notes));
        }
        body->setAttribute(Qt::WA_TransparentForMouseEvents);
        fields.details = body;
    }
    if (const auto id = PreviewJson::id(object))
        fields.onOpen = previewOpener(context, PreviewEntityKind::person, *id);
    fields.openLabel = QStringLiteral("Open contact");
    return fields;
}

EntityResultCardFrameFields projectPreviewFields(const PreviewContext& context, const Json& object) {
    QString name = PreviewJson::string(object, "name").value_or(QString());
    if (name.isEmpty())
        name = QStringLiteral("Untitled project");
    // A missing colour and one that can't be parsed both fall back to clay. The stripe and the
    // badge share the result.
    const QColor color = parseHexColor(PreviewJson::string(object, "color")).value_or(PreviewColors::clay);
    // Only the presence of a parent id matters; its value is not used, and the parent isn't named
    // on the card.
    const bool subProject = PreviewJson::present(object, "parent_project_id");
    const bool archived = PreviewJson::isTrue(object, "archived");

    EntityResultCardFrameFields fields;
    fields.accent = color;
    fields.leading = new ProjectBadge(color, subProject);
    fields.title = EntityResultCardFrame::titleText(name);
    if (subProject)
        fields.metaChips.append(new MetaChip(kPreviewSubProjectChipGlyph, QStringLiteral("Sub-project")));
    if (archived)
        fields.metaChips.append(new MetaChip(kPreviewArchivedGlyph, QStringLiteral("Archived")));
    if (const auto id = PreviewJson::id(object))
        fields.onOpen = previewOpener(context, PreviewEntityKind::project, *id);
    fields.openLabel = QStringLiteral("Open project");
    return fields;
}

EntityResultCardFrameFields areaPreviewFields(const PreviewContext& context, const Json& object) {
    QString name = PreviewJson::string(object, "name").value_or(QString());
    if (name.isEmpty())
        name = QStringLiteral("Untitled area");
    // Same fallback rule as for a project, but with amber.
    const QColor color = parseHexColor(PreviewJson::string(object, "color")).value_or(PreviewColors::amber);

    EntityResultCardFrameFields fields;
    fields.accent = color;
    fields.leading = new IconBadge(color, kPreviewAreaGlyph);
    fields.title = EntityResultCardFrame::titleText(name);
    if (const auto id = PreviewJson::id(object))
        fields.onOpen = previewOpener(context, PreviewEntityKind::area, *id);
    fields.openLabel = QStringLiteral("Open area");
    return fields;
}

} // namespace

void openPreviewedEntity(QWidget* context, ProviderContainer& container, RouteNavigator* navigator,
                         PreviewEntityKind kind, const QString& id) {
    // A null widget counts as wide, so the panel stays open and docking is still considered.
    const bool narrow = context && isCompactWidth(context);
    // This comes before any navigation, so the page isn't opened underneath the panel.
    if (narrow)
        container.read(aiPanelProvider.notifier()).setFalse();
    // Without a navigator a push does nothing; a task or note can still open in the docked panel,
    // which doesn't need one.
    const auto push = [navigator](const QString& location) {
        if (navigator)
            navigator->push(location);
    };
    // There is no default branch, so a compiler can warn when a new kind is not handled here.
    switch (kind) {
    case PreviewEntityKind::task:
        // Both conditions are needed: a narrow window goes to the page even if the container
        // reports the detail panel as docked.
        if (!narrow && isDetailPanelDocked(container)) {
            DetailPanel::openTask(container, id);
            return;
        }
        // The id is appended as it is, so 42 gives /tasks/42.
        push(QStringLiteral("/tasks/") + id);
        return;
    case PreviewEntityKind::note:
        if (!narrow && isDetailPanelDocked(container)) {
            DetailPanel::openNote(container, id);
            return;
        }
        push(QStringLiteral("/notes/") + id);
        return;
    case PreviewEntityKind::person:
        push(QStringLiteral("/people/") + id);
        return;
    case PreviewEntityKind::project:
        push(QStringLiteral("/projects/") + id);
        return;
    case PreviewEntityKind::area:
        push(QStringLiteral("/areas/") + id);
        return;
    case PreviewEntityKind::goal:
        push(QStringLiteral("/goals/") + id);
        return;
    case PreviewEntityKind::calendar:
        // The id is ignored for this kind. This is the one case that calls go() instead of push().
        if (navigator)
            navigator->go(QStringLiteral("/calendar"));
        return;
    }
}

// The builder runs before the frame exists, so its widgets start without a parent. Nothing here
// deletes them; the frame has to take them over from the fields.
TaskPreview::TaskPreview(PreviewContext context, const Task& task, QWidget* parent)
    : EntityResultCardFrame(taskPreviewFields(context, task), parent) {}

NotePreview::NotePreview(PreviewContext context, const Note& note, QWidget* parent)
    : EntityResultCardFrame(notePreviewFields(context, note), parent) {}

GoalPreview::GoalPreview(PreviewContext context, const Json& goal, QWidget* parent)
    : EntityResultCardFrame(goalPreviewFields(context, goal), parent) {}

EventPreview::EventPreview(PreviewContext context, const Json& event, QWidget* parent)
    : EntityResultCardFrame(eventPreviewFields(context, event), parent) {}

PersonPreview::PersonPreview(PreviewContext context, const Json& person, QWidget* parent)
    : EntityResultCardFrame(personPreviewFields(context, person), parent) {}

// The object is read only during construction, so later changes to it don't reach the card.
ProjectPreview::ProjectPreview(PreviewContext context, const Json& project, QWidget* parent)
    : EntityResultCardFrame(projectPreviewFields(context, project), parent) {}

AreaPreview::AreaPreview(PreviewContext context, const Json& area, QWidget* parent)
    : EntityResultCardFrame(areaPreviewFields(context, area), parent) {}

} // namespace korvella
