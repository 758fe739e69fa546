#pragma once

#include "core/time/date_time.h"
#include "data/models/enumerations.h"
#include "data/models/location_choice.h"
#include "data/models/schedule_result.h"
#include "data/models/task.h"
#include "data/text/mention_markup.h"
#include "features/quick_add/quick_add_parser.h"
#include "shared/components/hooks/quick_add_hook.h"
#include "shared/utils/date_labels.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <set>

namespace korvella {

// What the caller opens the modal with; fixed while it is open.
struct QuickAddModalInputs {
    std::optional<QString> areaId;
    std::optional<QString> projectId;
    std::optional<QString> sectionId;
    std::optional<DateTime> dueDate;
    // Whether `dueDate` carries a time; absent: any wall time but midnight does (a slot at 0:00 says true).
    std::optional<bool> dueHasTime;
    QuickAddItemType itemType = QuickAddItemType::task;
};

// The values the modal hands to the task path, in the order the create request takes them.
struct QuickAddTaskDraft {
    QString rawTitle;
    // The last parse with the dismissed kinds' tokens taken out, so their words stay in the title.
    std::optional<QuickAddParseResult> parse;
    QList<MentionToken> titleLinks;
    QList<MentionToken> descriptionLinks;
    QString description; // as typed; trimmed when the request is built
    std::optional<DateTime> dueDate;
    bool hasTime = false;
    std::optional<qint64> durationMinutes;
    ReminderOffsets reminderOffsets;
    std::optional<SetRecurrenceRequest> recurrence;
    TaskPriority priority = TaskPriority::none;
    std::optional<QString> areaId;
    std::optional<QString> projectId;
    std::optional<QString> sectionId;
    QStringList tagIds;
};

// One pill of the parse preview: the kind it dismisses, its label and colour.
struct QuickAddPill {
    NaturalLanguageTokenType kind = NaturalLanguageTokenType::date;
    QString label;
    QColor color;
    friend bool operator==(const QuickAddPill&, const QuickAddPill&) = default;
};

// The quick-add modal's draft and the flags that decide which values the title's parse may overwrite: a value set
// by a chip or the schedule dialog is never overwritten, a value the parser set follows the text, and the caller's
// preset date gives way to a date typed, and comes back once the text holds none. Plain state, no views.
class QuickAddModalState {
public:
    explicit QuickAddModalState(const QuickAddModalInputs& inputs = {});

    // Takes a new parse of the title into the draft, for every kind not dismissed.
    void onTitleChanged(const QuickAddParseResult& parse);
    // The kind stays dismissed for the rest of the modal's life; a value the parser gave it is cleared.
    void dismissKind(NaturalLanguageTokenType kind);
    // What Escape dismisses: the first kind, date before recurrence before priority, that is not dismissed and
    // has a token in the last parse; none when Escape should close the modal.
    std::optional<NaturalLanguageTokenType> escapeKind() const;

    // The chips and the title's menus.
    void applySchedule(const ScheduleResult& result);
    void setPriorityFromChip(TaskPriority priority);
    // The "!" menu of the title: the flag stays, so the priority follows the text only while a marker is typed.
    void setPriorityFromMenu(TaskPriority priority);
    void setTagIds(QStringList tagIds);
    // Adds a tag unless it is already there.
    void addTag(const QString& tagId);
    void setLocation(const LocationChoice& place);
    void setItemType(QuickAddItemType type) { m_itemType = type; }
    void setSubmitting(bool submitting) { m_submitting = submitting; }
    void setTitleMentions(QList<MentionToken> links) { m_titleMentions = std::move(links); }
    void setDescriptionMentions(QList<MentionToken> links) { m_descriptionMentions = std::move(links); }

    // The last parse's tokens whose kind is not dismissed (highlighted in the title).
    QList<QuickAddToken> shownTokens() const;
    // The preview's pills, in order date, recurrence, priority; none for a note. With `days` the date pill says
    // the day and time the text was read as ("Tomorrow, 3 AM"), else the words of its first date phrase.
    QList<QuickAddPill> pills(const DayLabelContext* days = nullptr) const;
    // The preset section, only while the location is still the one it belongs to.
    std::optional<QString> sectionId() const;
    // Whether Add may run for this title text: not while submitting, not for white space alone.
    bool canSubmit(const QString& title) const;
    QuickAddTaskDraft taskDraft(const QString& rawTitle, const QString& description) const;

    QuickAddItemType itemType() const { return m_itemType; }
    const std::optional<QString>& areaId() const { return m_areaId; }
    const std::optional<QString>& projectId() const { return m_projectId; }
    const std::optional<DateTime>& dueDate() const { return m_dueDate; }
    const ReminderOffsets& reminderOffsets() const { return m_reminderOffsets; }
    const std::optional<SetRecurrenceRequest>& recurrence() const { return m_recurrence; }
    TaskPriority priority() const { return m_priority; }
    const QStringList& tagIds() const { return m_tagIds; }
    bool submitting() const { return m_submitting; }
    const std::optional<QuickAddParseResult>& lastParse() const { return m_lastParse; }
    bool hasTime() const { return m_hasTime; }
    const std::optional<qint64>& durationMinutes() const { return m_durationMinutes; }
    bool dateFromParse() const { return m_dateFromParse; }
    bool recurrenceFromParse() const { return m_recurrenceFromParse; }
    bool priorityFromParse() const { return m_priorityFromParse; }
    bool dateFromPreset() const { return m_dateFromPreset; }
    const std::set<NaturalLanguageTokenType>& dismissedKinds() const { return m_dismissedKinds; }
    const QList<MentionToken>& titleMentions() const { return m_titleMentions; }
    const QList<MentionToken>& descriptionMentions() const { return m_descriptionMentions; }

private:
    bool hasToken(NaturalLanguageTokenType kind) const;
    // The parser's date goes; a preset it had replaced comes back.
    void takeParsedDateBack();

    QuickAddModalInputs m_inputs;
    QuickAddItemType m_itemType;
    std::optional<QString> m_areaId;
    std::optional<QString> m_projectId;
    std::optional<DateTime> m_dueDate;
    ReminderOffsets m_reminderOffsets;
    std::optional<SetRecurrenceRequest> m_recurrence;
    TaskPriority m_priority = TaskPriority::none;
    QStringList m_tagIds;
    bool m_submitting = false;
    std::optional<QuickAddParseResult> m_lastParse;
    bool m_hasTime = false;
    std::optional<qint64> m_durationMinutes;
    bool m_dateFromParse = false;
    bool m_recurrenceFromParse = false;
    bool m_priorityFromParse = false;
    bool m_dateFromPreset = false;
    // A typed date stands in for the preset, which returns once the text holds no date.
    bool m_presetShadowed = false;
    bool m_presetHasTime = false;
    std::set<NaturalLanguageTokenType> m_dismissedKinds;
    QList<MentionToken> m_titleMentions;
    QList<MentionToken> m_descriptionMentions;
};

} // namespace korvella
