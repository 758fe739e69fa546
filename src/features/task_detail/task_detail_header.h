#pragma once

#include "data/models/enumerations.h"
#include "data/models/location_choice.h"
#include "data/models/tag.h"
#include "data/text/mention_markup.h"

#include <QList>
#include <QWidget>

#include <functional>

namespace korvella {

class FocusNode;
class MentionTextField;
class ProviderContainer;
class TaskCompletionCheckbox;
class TextController;

// The panel's first row: the completion checkbox and the title field, whose "#", "!" and "/" panels pick a tag, a
// priority or a place for the task. It only reports; the panel writes.
class TaskDetailHeader : public QWidget {
    Q_OBJECT
public:
    // `title` and `focus` are the caller's and outlive the header.
    TaskDetailHeader(ProviderContainer& container, TextController* title, FocusNode* focus,
                     QList<MentionToken> initialLinks, QWidget* parent = nullptr);

    void setCompleted(bool completed);
    bool completed() const { return m_completed; }
    MentionTextField* titleField() const { return m_field; }
    TaskCompletionCheckbox* checkbox() const { return m_checkbox; }

    std::function<void()> onToggleCompletion;
    std::function<void()> onTitleSubmitted;
    std::function<void(const QList<MentionToken>&)> onLinksChanged;
    std::function<void(const Tag&)> onTagChosen;
    std::function<void(TaskPriority)> onPriorityChosen;
    std::function<void(const LocationChoice&)> onLocationChosen;

protected:
    bool event(QEvent* event) override;

private:
    void buildField(QList<MentionToken> links);

    ProviderContainer& m_container;
    TextController* m_title;
    FocusNode* m_focus;
    bool m_completed = false;
    TaskCompletionCheckbox* m_checkbox = nullptr;
    MentionTextField* m_field = nullptr;
};

} // namespace korvella
