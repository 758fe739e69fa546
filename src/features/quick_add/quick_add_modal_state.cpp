#include "features/quick_add/quick_add_modal_state.h"

#include "features/quick_add/quick_add_title.h"

namespace korvella {

QuickAddModalState::QuickAddModalState(const QuickAddModalInputs& inputs)
    : m_inputs(inputs)
    , m_itemType(inputs.itemType)
    , m_areaId(inputs.areaId)
    , m_projectId(inputs.projectId)
    , m_dueDate(inputs.dueDate) {
    if (m_dueDate) {
        const DateTime::Wall wall = m_dueDate->wall();
        m_hasTime = inputs.dueHasTime.value_or(wall.hour != 0 || wall.minute != 0);
        m_dateFromPreset = true;
        m_presetHasTime = m_hasTime;
    }
}

void QuickAddModalState::takeParsedDateBack() {
    m_dueDate.reset();
    m_hasTime = false;
    m_dateFromParse = false;
    // The preset gives way only to a date the text still holds: "every mon" on the way to "every month" must
    // not leave the task without the day it was opened on.
    if (m_presetShadowed) {
        m_dueDate = m_inputs.dueDate;
        m_hasTime = m_presetHasTime;
        m_dateFromPreset = true;
        m_presetShadowed = false;
    }
}

void QuickAddModalState::onTitleChanged(const QuickAddParseResult& parse) {
    m_lastParse = parse;
    if (!m_dismissedKinds.contains(NaturalLanguageTokenType::date)) {
        if (!parse.date()) {
            if (m_dateFromParse)
                takeParsedDateBack();
        } else if (!m_dueDate || m_dateFromParse || m_dateFromPreset) {
            if (m_dateFromPreset)
                m_presetShadowed = true;
            m_dueDate = parse.date();
            m_hasTime = parse.hasTime();
            m_dateFromParse = true;
            m_dateFromPreset = false;
        }
    }
    if (!m_dismissedKinds.contains(NaturalLanguageTokenType::recurrence)) {
        if (!parse.recurrence()) {
            if (m_recurrenceFromParse) {
                m_recurrence.reset();
                m_recurrenceFromParse = false;
            }
        } else if (!m_recurrence || m_recurrenceFromParse) {
            m_recurrence = recurrenceHintToRequest(*parse.recurrence());
            m_recurrenceFromParse = true;
        }
    }
    if (!m_dismissedKinds.contains(NaturalLanguageTokenType::priority)) {
        if (!parse.priority()) {
            if (m_priorityFromParse) {
                m_priority = TaskPriority::none;
                m_priorityFromParse = false;
            }
        } else if (m_priority == TaskPriority::none || m_priorityFromParse) {
            m_priority = taskPriorityOf(*parse.priority());
            m_priorityFromParse = true;
        }
    }
}

void QuickAddModalState::dismissKind(NaturalLanguageTokenType kind) {
    m_dismissedKinds.insert(kind);
    switch (kind) {
    case NaturalLanguageTokenType::date:
        if (m_dateFromParse)
            takeParsedDateBack();
        break;
    case NaturalLanguageTokenType::recurrence:
        if (m_recurrenceFromParse) {
            m_recurrence.reset();
            m_recurrenceFromParse = false;
        }
        break;
    case NaturalLanguageTokenType::priority:
        if (m_priorityFromParse) {
            m_priority = TaskPriority::none;
            m_priorityFromParse = false;
        }
        break;
    }
}

bool QuickAddModalState::hasToken(NaturalLanguageTokenType kind) const {
    if (!m_lastParse)
        return false;
    for (const QuickAddToken& token : m_lastParse->tokens())
        if (token.kind() == kind)
            return true;
    return false;
}

std::optional<NaturalLanguageTokenType> QuickAddModalState::escapeKind() const {
    for (const NaturalLanguageTokenType kind :
         {NaturalLanguageTokenType::date, NaturalLanguageTokenType::recurrence, NaturalLanguageTokenType::priority})
        if (!m_dismissedKinds.contains(kind) && hasToken(kind))
            return kind;
    return std::nullopt;
}

void QuickAddModalState::applySchedule(const ScheduleResult& result) {
    if (result.cleared) {
        m_dueDate.reset();
        m_durationMinutes.reset();
        m_reminderOffsets = {};
        m_recurrence.reset();
        m_hasTime = false;
    } else {
        m_dueDate = result.date;
        m_hasTime = result.hasTime;
        m_durationMinutes = result.durationMinutes;
        m_recurrence = result.rule;
        // With a time the popover shows the reminders and its list is the user's choice, none switched on included.
        m_reminderOffsets = result.hasTime ? ReminderOffsets::exactly(result.reminderOffsets) : ReminderOffsets();
    }
    m_dateFromParse = false;
    m_recurrenceFromParse = false;
    m_dateFromPreset = false;
    m_presetShadowed = false;
}

void QuickAddModalState::setPriorityFromChip(TaskPriority priority) {
    m_priority = priority;
    m_priorityFromParse = false;
}

void QuickAddModalState::setPriorityFromMenu(TaskPriority priority) {
    m_priority = priority;
}

void QuickAddModalState::setTagIds(QStringList tagIds) {
    m_tagIds = std::move(tagIds);
}

void QuickAddModalState::addTag(const QString& tagId) {
    if (!m_tagIds.contains(tagId))
        m_tagIds.append(tagId);
}

void QuickAddModalState::setLocation(const LocationChoice& place) {
    m_areaId = place.areaId;
    m_projectId = place.projectId;
}

QList<QuickAddToken> QuickAddModalState::shownTokens() const {
    QList<QuickAddToken> shown;
    if (!m_lastParse)
        return shown;
    for (const QuickAddToken& token : m_lastParse->tokens())
        if (!m_dismissedKinds.contains(token.kind()))
            shown.append(token);
    return shown;
}

QList<QuickAddPill> QuickAddModalState::pills(const DayLabelContext* days) const {
    QList<QuickAddPill> pills;
    if (m_itemType != QuickAddItemType::task || !m_lastParse)
        return pills;
    const QuickAddParseResult& parse = *m_lastParse;
    const QColor accent(0xE2, 0x72, 0x5B);
    if (parse.date() && !m_dismissedKinds.contains(NaturalLanguageTokenType::date)) {
        QString label = QStringLiteral("Date set");
        if (days) {
            // "at 3" may be this afternoon or tomorrow night: the pill says which.
            label = formatRelativeDay(parse.date(), false, parse.hasTime(), *days);
        } else {
            for (const QuickAddToken& token : parse.tokens())
                if (token.kind() == NaturalLanguageTokenType::date) {
                    label = token.text();
                    break;
                }
        }
        pills.append({NaturalLanguageTokenType::date, label, accent});
    }
    if (parse.recurrence() && !m_dismissedKinds.contains(NaturalLanguageTokenType::recurrence)) {
        const QString text = parse.recurrence()->text();
        pills.append(
            {NaturalLanguageTokenType::recurrence, text.isEmpty() ? QStringLiteral("Recurring") : text, accent});
    }
    if (parse.priority() && !m_dismissedKinds.contains(NaturalLanguageTokenType::priority)) {
        switch (*parse.priority()) {
        case PriorityHint::high:
            pills.append({NaturalLanguageTokenType::priority, QStringLiteral("High"), accent});
            break;
        case PriorityHint::medium:
            pills.append({NaturalLanguageTokenType::priority, QStringLiteral("Medium"), QColor(0xD9, 0x9C, 0x3B)});
            break;
        case PriorityHint::low:
            pills.append({NaturalLanguageTokenType::priority, QStringLiteral("Low"), QColor(0x3E, 0x57, 0x66)});
            break;
        }
    }
    return pills;
}

std::optional<QString> QuickAddModalState::sectionId() const {
    // A section belongs to its project: once another place is chosen it would file the task under a stranger.
    if (m_areaId != m_inputs.areaId || m_projectId != m_inputs.projectId)
        return std::nullopt;
    return m_inputs.sectionId;
}

bool QuickAddModalState::canSubmit(const QString& title) const {
    return !m_submitting && !title.trimmed().isEmpty();
}

QuickAddTaskDraft QuickAddModalState::taskDraft(const QString& rawTitle, const QString& description) const {
    QuickAddTaskDraft draft;
    draft.rawTitle = rawTitle;
    if (m_lastParse) {
        const QList<QuickAddToken> kept = shownTokens();
        // A dismissed kind's words are literal text again: they stay in the title.
        QList<TitleCut> cuts;
        for (const QuickAddToken& token : kept)
            cuts.append({int(token.start()), int(token.end())});
        draft.parse = m_lastParse->copyWith({.title = cleanTitle(rawTitle, cuts, {}).text, .tokens = kept});
    }
    draft.titleLinks = m_titleMentions;
    draft.descriptionLinks = m_descriptionMentions;
    draft.description = description;
    draft.dueDate = m_dueDate;
    draft.hasTime = m_hasTime;
    draft.durationMinutes = m_durationMinutes;
    draft.reminderOffsets = m_reminderOffsets;
    draft.recurrence = m_recurrence;
    draft.priority = m_priority;
    draft.areaId = m_areaId;
    draft.projectId = m_projectId;
    draft.sectionId = sectionId();
    draft.tagIds = m_tagIds;
    return draft;
}

} // namespace korvella
