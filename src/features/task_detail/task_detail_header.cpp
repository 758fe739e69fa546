#include "features/task_detail/task_detail_header.h"

#include "features/mentions/mention_text_field.h"
#include "features/tasks/completion_checkbox.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/text_controller.h"

#include <QHBoxLayout>
#include <QLineEdit>

namespace korvella {

TaskDetailHeader::TaskDetailHeader(ProviderContainer& container, TextController* title, FocusNode* focus,
                                   QList<MentionToken> initialLinks, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_title(title)
    , m_focus(focus)
    , m_checkbox(new TaskCompletionCheckbox(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_checkbox->bind(false, std::nullopt, [this] {
        if (onToggleCompletion)
            onToggleCompletion();
    });
    row->addWidget(m_checkbox, 0, Qt::AlignTop);
    buildField(std::move(initialLinks));
}

void TaskDetailHeader::buildField(QList<MentionToken> links) {
    const AppColors& colors = AppColors::of(this);
    MentionTextField::Options options;
    options.hintText = QStringLiteral("Task name");
    TextStyle style = TextStyle::make(17, 700, -0.2);
    if (m_completed)
        style = style.withColor(colors.textTertiary);
    options.style = style;
    options.triggers = {.enableHash = true, .enablePriority = true, .enableLocation = true};
    options.onSubmitted = [this] {
        if (onTitleSubmitted)
            onTitleSubmitted();
    };
    options.onMentionsChanged = [this](const QList<MentionToken>& tokens) {
        if (onLinksChanged)
            onLinksChanged(tokens);
    };
    options.onTagSelected = [this](const Tag& tag) {
        if (onTagChosen)
            onTagChosen(tag);
    };
    options.onPrioritySelected = [this](TaskPriority priority) {
        if (onPriorityChosen)
            onPriorityChosen(priority);
    };
    options.onLocationSelected = [this](const LocationChoice& place) {
        if (onLocationChosen)
            onLocationChosen(place);
    };
    options.initialMentions = std::move(links);
    auto* field = new MentionTextField(m_container, m_title, m_focus, std::move(options), this);
    field->setAccessibleName(QStringLiteral("Task name"));
    if (QLineEdit* line = field->lineEdit()) {
        line->setFrame(false);
        line->setTextMargins(0, 0, 0, 0);
        QFont font = line->font();
        font.setStrikeOut(m_completed);
        line->setFont(font);
    }
    auto* row = static_cast<QHBoxLayout*>(layout());
    if (m_field) {
        row->replaceWidget(m_field, field);
        delete m_field;
    } else {
        row->addWidget(field, 1, Qt::AlignVCenter);
    }
    m_field = field;
}

void TaskDetailHeader::setCompleted(bool completed) {
    m_checkbox->setValue(completed);
    if (completed == m_completed)
        return;
    m_completed = completed;
    // The field's look is fixed when it is made: a completed title is drawn struck through in another colour.
    const QList<MentionToken> links = m_field->mentions();
    buildField(links);
}

bool TaskDetailHeader::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == ThemeChangeEvent::type() && m_completed && m_field) {
        // The field re-applies its own look first; the strike-through goes back on top.
        if (QLineEdit* line = m_field->lineEdit()) {
            QFont font = line->font();
            font.setStrikeOut(true);
            line->setFont(font);
        }
    }
    return handled;
}

} // namespace korvella
