/*
 * Builds the quick add dialog and runs it from the first key press to the created task or note.
 * Typed text, chips, menus and field triggers all change one QuickAddModalState, and refresh()
 * then copies that state into the widgets. Submitting starts a detached coroutine that hands the
 * draft to QuickAddCreate and closes the dialog through finish() on success. Work that can outlast
 * the modal holds it by QPointer and checks it before use. showQuickAddModal puts the modal in an
 * overlay and keeps a shared visibility flag set until that overlay finishes; quickAddHandler
 * reads the flag before it opens another.
 */
#include "features/quick_add/quick_add_modal.h"

#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "core/time/device_timezone.h"
#include "features/mentions/mention_text_field.h"
#include "features/projects/location_picker.h"
#include "features/projects/project_providers.h"
#include "features/quick_add/quick_add_modal_parts.h"
#include "features/quick_add/quick_add_providers.h"
#include "features/tags/quick_add_tags_chip.h"
#include "features/tags/tag_mutations.h"
#include "features/tags/tag_picker_sheet.h"
#include "features/tasks/priority_views.h"
#include "features/tasks/task_property_chips.h"
#include "features/tasks/task_providers.h"
#include "shared/components/hooks/scheduling_hooks.h"
#include "shared/components/menus/dialog_text_button.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/text/mention_text_controller.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace korvella {
namespace {

constexpr int kQuickAddModalMaxWidth = 580;
constexpr char32_t kTaskGlyph = 0xE646;
constexpr char32_t kNoteGlyph = 0xE0F4;
constexpr char32_t kFlagGlyph = 0xE28E;
const QColor kPhraseTeal{0x00, 0x96, 0x88};

TextStyle titleStyle() {
    return TextStyle::make(17, 600);
}

TextStyle descriptionStyle() {
    return TextStyle::make(14, 400);
}

// The thin line between the form and the footer.
class QuickAddModalDivider : public QWidget {
public:
    explicit QuickAddModalDivider(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The colour is looked up at each paint, not stored, so a repaint picks up the current
        // one.
        p.fillRect(rect(), AppColors::of(this).border);
    }
};

// No priority gives an invalid QColor, the same value the chip is built with. The switch has no
// default, so a compiler can warn when a new priority is not handled.
QColor priorityChipColor(TaskPriority priority) {
    switch (priority) {
    case TaskPriority::high:
        return accentColor;
    case TaskPriority::medium:
        return {0xD9, 0x9C, 0x3B};
    case TaskPriority::low:
        return {0x3E, 0x57, 0x66};
    case TaskPriority::none:
        break;
    }
    return {};
}

// The picking task is taken by value so that it lives in this frame while the popup is open.
// Without a choice the location stays as it was; a choice replaces area and project together.
QCoro::Task<> applyPickedLocation(QPointer<QuickAddModal> modal, QCoro::Task<std::optional<LocationChoice>> picking) {
    const std::optional<LocationChoice> place = co_await picking;
    if (!modal || !place)
        co_return;
    modal->state().setLocation(*place);
    modal->refresh();
}

// The submission: one at a time, the draft kept on failure, the modal closed with the result on success.
QCoro::Task<> runSubmit(QPointer<QuickAddModal> modal, QuickAddModalOptions options) {
    if (!modal)
        co_return;
    // This reference points into the modal, so it is used only up to the await. After it, the
    // state is reached through the QPointer again.
    QuickAddModalState& state = modal->state();
    const QString title = modal->titleInput()->text();
    if (!state.canSubmit(title))
        co_return;
    // No await lies between the canSubmit check and this line, so a second press cannot slip in
    // between them. The refresh that follows shows the sending state on the button.
    state.setSubmitting(true);
    modal->refresh();
    ProviderContainer& container = modal->container();
    const QString description = modal->descriptionInput()->toPlainText();
    std::optional<QuickAddResult> result;
    std::exception_ptr failure;
    try {
        if (state.itemType() == QuickAddItemType::task) {
            // The draft is built from the state and both texts before the send, so typing during
            // the send does not alter what is sent. The attempt is asked for by item type, which
            // keeps a task's separate from a note's.
            auto creating = QuickAddCreate::createTask(state.taskDraft(title, description), container, modal,
                                                       options.openRoute, modal->createAttempt(QuickAddItemType::task));
            result = co_await creating;
        } else {
            auto creating =
                QuickAddCreate::createNote(state.areaId(), description, modal, state.projectId(), container, title,
                                           options.openRoute, modal->createAttempt(QuickAddItemType::note));
            result = co_await creating;
        }
    } catch (const CancelledError&) {
        // A cancelled send frees the form for another submit but shows no toast, and the
        // cancellation goes on to the caller.
        if (modal)
            modal->state().setSubmitting(false);
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // The create has run to its end even if the modal went meanwhile; there is then nothing left
    // to close or to update.
    if (!modal)
        co_return;
    modal->state().setSubmitting(false);
    // Three outcomes are told apart: a result closes the modal, a failure refreshes it and shows a
    // toast with a retry, and neither of them just makes the form usable again with its text kept.
    if (result) {
        modal->finish(result);
        co_return;
    }
    modal->refresh();
    if (failure) {
        QPointer<QuickAddModal> retry = modal;
        // The retry goes through submit(), which reads the fields afresh, so edits made after the
        // failure are part of the next send.
        showMutationErrorToast(modal, failure, [retry] {
            if (retry)
                retry->submit();
        });
    }
}

} // namespace

// Gives the margins that leave a strip as wide as the chip, 40 px to its left and 8 px below it.
// For a chip at (100, 50) of 80 x 30 in an overlay 600 wide they are left 60, top 88 and right
// 460, which leaves 600 - 60 - 460 = 80.
QMargins anchorMenuBelow(QRect chip, int overlayWidth) {
    return {chip.x() - 40, chip.y() + chip.height() + 8, overlayWidth - chip.x() - chip.width() + 40, 0};
}

// Builds the form from top to bottom. refresh() uses the tabs, fields, preview, chips and submit
// button without null checks, so the watch and the first refresh have to stay at the end, after
// all of them exist.
QuickAddModal::QuickAddModal(ProviderContainer& container, const QuickAddModalInputs& inputs,
                             QuickAddModalOptions options, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_options(std::move(options))
    , m_state(inputs) {
    setObjectName(QStringLiteral("quickAddModal"));
    setAccessibleName(QStringLiteral("Quick add"));
    setFocusPolicy(Qt::ClickFocus);
    setMaximumWidth(kQuickAddModalMaxWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 14);
    column->setSpacing(0);

    auto* tabs = new QHBoxLayout();
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(8);
    m_taskTab = new QuickAddTypeTab(
        kTaskGlyph, QStringLiteral("Task"),
        [this] {
            selectionFeedback();
            setItemType(QuickAddItemType::task);
        },
        this);
    m_noteTab = new QuickAddTypeTab(
        kNoteGlyph, QStringLiteral("Note"),
        [this] {
            selectionFeedback();
            setItemType(QuickAddItemType::note);
        },
        this);
    tabs->addWidget(m_taskTab);
    tabs->addWidget(m_noteTab);
    tabs->addStretch(1);
    column->addLayout(tabs);
    column->addSpacing(10);

    m_titleText = new TextController(QString(), this);
    MentionTextField::Options title;
    title.style = titleStyle();
    // The field reports caret moves too; the parse runs on new text only.
    title.onChanged = [this, last = QString()](const QString& text) mutable {
        // The last text is kept inside the callback and starts empty, so a caret move in a still
        // empty field is skipped too.
        if (text == last)
            return;
        last = text;
        titleEdited();
    };
    title.onMentionsChanged = [this](const QList<MentionToken>& links) { m_state.setTitleMentions(links); };
    title.onSubmitted = [this] {
        // Enter adds a task at once, while for a note it moves on to the content, so a note is
        // submitted with the button.
        if (m_state.itemType() == QuickAddItemType::task)
            submit();
        else
            m_description->setFocus(Qt::TabFocusReason);
    };
    // "!2" at the end is already the marker the parser reads: Enter adds the task instead of picking from the list.
    title.triggerComplete = [this](const ActiveTrigger& trigger) {
        // Other triggers return false here, so this shortcut applies to priorities alone.
        if (trigger.kind != MentionTriggerKind::priority)
            return false;
        // The 1 counts the trigger character itself. In "Call !2" the trigger starts at 5 and the
        // query is "2", so the end is 5 + 1 + 1 = 7, and the marker is complete when a shown
        // priority token covers exactly 5 to 7.
        const qsizetype end = trigger.start + 1 + trigger.query.size();
        const QList<QuickAddToken> shown = m_state.shownTokens();
        return std::any_of(shown.begin(), shown.end(), [&](const QuickAddToken& token) {
            return token.kind() == NaturalLanguageTokenType::priority && token.start() == trigger.start &&
                   token.end() == end;
        });
    };
    title.shiftEnterAction = [this] { m_description->setFocus(Qt::TabFocusReason); };
    title.onTagSelected = [this](const Tag& tag) { selectTag(tag); };
    title.onPrioritySelected = [this](TaskPriority priority) {
        // A priority picked from the title's list takes the same path as one picked from the
        // chip's menu.
        m_state.setPriorityFromChip(priority);
        refresh();
    };
    title.onLocationSelected = [this](const LocationChoice& place) {
        m_state.setLocation(place);
        refresh();
    };
    m_title = new MentionTextField(container, m_titleText, nullptr, std::move(title), this);
    m_title->setObjectName(QStringLiteral("quickAddTitle"));
    m_title->lineEdit()->setAccessibleName(QStringLiteral("Title"));
    column->addWidget(m_title);
    column->addSpacing(6);

    m_descriptionText = new TextController(QString(), this);
    MentionTextField::Options description;
    description.style = descriptionStyle();
    description.multiLine = true;
    // Grows with its text from two to five lines, then scrolls.
    description.minLines = 2;
    description.maxLines = 5;
    // Only links are reported while the description is edited. Its text is read from the field at
    // submit, so no refresh is needed here.
    description.onMentionsChanged = [this](const QList<MentionToken>& links) { m_state.setDescriptionMentions(links); };
    m_description = new MentionTextField(container, m_descriptionText, nullptr, std::move(description), this);
    m_description->setObjectName(QStringLiteral("quickAddDescription"));
    m_description->plainEdit()->setAccessibleName(QStringLiteral("Description"));
    column->addWidget(m_description);
    // Must run once here for the type the modal opens with, because setItemType() returns early
    // when the type does not change. It needs the title field to exist.
    applyTriggers();

    m_preview = new QuickAddParsePreview([this](NaturalLanguageTokenType kind) { dismissKind(kind); }, this);
    m_preview->setObjectName(QStringLiteral("quickAddPreview"));
    column->addSpacing(8);
    column->addWidget(m_preview);
    column->addSpacing(10);
    column->addWidget(new QuickAddModalDivider(this));
    column->addSpacing(10);

    m_chipsRow = new QWidget(this);
    auto* chips = new QHBoxLayout(m_chipsRow);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(4);
    const Clock& clock = *container.read(taskClockProvider);
    m_scheduleChip = new SchedulePropertyChip([this] { openSchedule(); }, clock, m_chipsRow);
    m_priorityChip = new PriorityPropertyChip(
        kFlagGlyph, QColor(), [this] { openPriority(); }, m_chipsRow);
    m_tagsChip = new QuickAddTagsChip(
        m_container, m_state.tagIds(), [this] { openTags(); }, m_chipsRow);
    m_locationChip = new LocationPropertyChip([this] { openLocation(); }, m_chipsRow);
    chips->addWidget(m_scheduleChip);
    chips->addWidget(m_priorityChip);
    chips->addWidget(m_tagsChip);
    chips->addWidget(m_locationChip);
    chips->addStretch(1);
    column->addWidget(m_chipsRow);
    column->addSpacing(10);

    auto* actions = new QHBoxLayout();
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    actions->addStretch(1);
    m_cancel = new DialogTextButton(
        QStringLiteral("Cancel"), std::nullopt, [this] { finish(std::nullopt); }, this);
    m_submit = new QuickAddSubmitButton([this] { submit(); }, this);
    actions->addWidget(m_cancel);
    actions->addWidget(m_submit);
    column->addLayout(actions);

    // The areas may arrive after the modal is shown; this refresh then hands them to the location
    // chip.
    m_areas = watch(container, areasWithProjectsProvider, this, [this](const auto&) { refresh(); });
    refresh();
}

QuickAddModal::~QuickAddModal() = default;

QSize QuickAddModal::sizeHint() const {
    // Prefers the full width whatever the content, while the height follows the layout as rows
    // appear and disappear.
    return {kQuickAddModalMaxWidth, layout()->sizeHint().height()};
}

QLineEdit* QuickAddModal::titleInput() const {
    return m_title->lineEdit();
}

QPlainTextEdit* QuickAddModal::descriptionInput() const {
    return m_description->plainEdit();
}

const MentionTextController* QuickAddModal::titleController() const {
    return &m_title->textController();
}

void QuickAddModal::applyTriggers() {
    // A task's title also takes "#", "!" and "/"; a note's title and both descriptions take "@" only.
    const bool task = m_state.itemType() == QuickAddItemType::task;
    m_title->setTriggers({.enableHash = task, .enablePriority = task, .enableLocation = task});
}

void QuickAddModal::titleEdited() {
    // The parser is optional. Without one the state gets no tokens from the text, but the refresh
    // is still needed, as the submit button depends on the title.
    if (m_options.parse)
        m_state.onTitleChanged(m_options.parse(m_title->text()));
    refresh();
}

void QuickAddModal::applyTitleLook() {
    QList<TextHighlightRange> highlights;
    // For a note the list stays empty, which takes the colours off phrases that were marked while
    // the item was a task.
    if (m_state.itemType() == QuickAddItemType::task)
        for (const QuickAddToken& token : m_state.shownTokens())
            highlights.append({int(token.start()), int(token.end()),
                               token.kind() == NaturalLanguageTokenType::priority ? accentColor : kPhraseTeal});
    // Applied after every edit: the field keeps its formats at fixed places while the text moves under them.
    if (highlights != m_title->textController().highlights())
        m_title->setHighlights(std::move(highlights));
}

// Copies the whole state into the widgets and does not run the parser, so callers change the state
// first and then call this. It covers everything that depends on the item type, which is why a
// switch between task and note needs no separate layout code.
void QuickAddModal::refresh() {
    const bool task = m_state.itemType() == QuickAddItemType::task;
    m_taskTab->setSelected(task);
    m_noteTab->setSelected(!task);
    m_title->setHintText(task ? QStringLiteral("Task name") : QStringLiteral("Note title"));
    m_description->setHintText(task ? QStringLiteral("Description") : QStringLiteral("Content"));
    applyTitleLook();

    const DayLabelContext days{m_container.read(taskClockProvider), m_container.read(timezoneServiceProvider)};
    // The day context is passed only when both the clock and the zone are there; otherwise the
    // pills are made without it.
    const QList<QuickAddPill> pills = m_state.pills(days.clock && days.zone ? &days : nullptr);
    m_preview->setPills(pills);
    m_preview->setVisible(task && !pills.isEmpty());

    const bool located = m_state.areaId() || m_state.projectId();
    // A note shows this row only when it has a place. A note opened from a project thus gets the
    // location chip alone, since the three other chips are hidden below.
    m_chipsRow->setVisible(task || located);
    m_scheduleChip->setVisible(task);
    m_priorityChip->setVisible(task);
    m_tagsChip->setVisible(task);

    m_scheduleChip->setValue(m_state.dueDate(), m_state.recurrence().has_value());
    // Wider than what the chip's value shows: reminders alone, with no date and no repeat, already
    // turn the name into "Change schedule".
    const bool scheduled = m_state.dueDate() || m_state.recurrence() || !m_state.reminderOffsets().isEmpty();
    m_scheduleChip->setAccessibleName(scheduled ? QStringLiteral("Change schedule") : QStringLiteral("Set schedule"));
    const TaskPriority priority = m_state.priority();
    m_priorityChip->setValue(kFlagGlyph, priorityChipColor(priority));
    m_priorityChip->setAccessibleName(priority == TaskPriority::none
                                          ? QStringLiteral("Set priority")
                                          : QStringLiteral("Priority: ") + priorityName(priority) +
                                                QStringLiteral(", tap to change"));
    m_tagsChip->setTagIds(m_state.tagIds());
    m_tagsChip->setAccessibleName(m_state.tagIds().isEmpty()
                                      ? QStringLiteral("Add tags")
                                      : QStringLiteral("Tags selected: ") + QString::number(m_state.tagIds().size()) +
                                            QStringLiteral(", tap to change"));
    // Until the areas have loaded the chip gets the chosen ids with an empty list. The watch set
    // up in the constructor calls this again once they change.
    QList<AreaWithProjects> areas;
    if (const QList<AreaWithProjects>* loaded = m_container.read(areasWithProjectsProvider).valuePtr())
        areas = *loaded;
    m_locationChip->setValue(m_state.areaId(), m_state.projectId(), areas);
    m_locationChip->setAccessibleName(located ? QStringLiteral("Change location") : QStringLiteral("Set location"));

    m_submit->setLabel(task ? QStringLiteral("Add task") : QStringLiteral("Add note"));
    m_submit->setSubmitting(m_state.submitting());
    m_submit->setEnabled(m_state.canSubmit(m_title->text()));
    // Rows may have been shown or hidden above, so the parent layout is told that the size hint is
    // out of date.
    updateGeometry();
}

void QuickAddModal::setItemType(QuickAddItemType type) {
    if (type == m_state.itemType())
        return;
    // The typed text and the chosen values are not cleared here. The triggers follow the new type,
    // so they are set after the state has changed.
    m_state.setItemType(type);
    applyTriggers();
    refresh();
}

void QuickAddModal::dismissKind(NaturalLanguageTokenType kind) {
    m_state.dismissKind(kind);
    refresh();
}

// Reached from Enter in a task's title, the submit button and the error toast's retry. The
// coroutine gets its own copy of the options, so the route opener is still usable if the modal
// goes during the send.
void QuickAddModal::submit() {
    detach(runSubmit(QPointer<QuickAddModal>(this), m_options), QStringLiteral("[QuickAddModal]"));
}

void QuickAddModal::finish(std::optional<QuickAddResult> result) {
    // The first call decides how the modal closes. If Cancel is pressed during a send and the send
    // then succeeds, the later result is ignored.
    if (m_finished)
        return;
    m_finished = true;
    if (m_close)
        m_close(result);
}

void QuickAddModal::openSchedule() {
    selectionFeedback();
    ScheduleDialogRequest request;
    // The chip's rectangle is given in window coordinates, not in those of its row.
    request.anchor = QRect(m_scheduleChip->mapTo(window(), QPoint(0, 0)), m_scheduleChip->size());
    request.initialDate = m_state.dueDate();
    request.durationMinutes = m_state.durationMinutes();
    request.hasTime = m_state.hasTime();
    request.recurrence = m_state.recurrence();
    request.reminderOffsets = m_state.reminderOffsets();
    request.isRecurring = m_state.recurrence().has_value();
    QPointer<QuickAddModal> self = this;
    // The dialog reports through this callback and may outlast the modal, so the modal is checked
    // on each call. The schedule fields are applied together from one result.
    ScheduleChanged onChanged = [self](const ScheduleResult& result) {
        if (!self)
            return;
        self->state().applySchedule(result);
        self->refresh();
    };
    detach(showScheduleDialog(m_container, this, std::move(request), std::move(onChanged)),
           QStringLiteral("[QuickAddModal]"));
}

void QuickAddModal::openPriority() {
    selectionFeedback();
    QPointer<QuickAddModal> self = this;
    showPriorityMenu(m_priorityChip, m_state.priority(), [self](std::optional<TaskPriority> chosen) {
        // An empty answer leaves the priority alone. TaskPriority::none is a value like the others
        // and is applied, which clears the priority.
        if (!self || !chosen)
            return;
        self->state().setPriorityFromChip(*chosen);
        self->refresh();
    });
}

void QuickAddModal::openTags() {
    selectionFeedback();
    if (!m_options.pickTags)
        return;
    QPointer<QuickAddModal> self = this;
    m_options.pickTags(m_tagsChip, m_state.tagIds(), [self](std::optional<QStringList> chosen) {
        // The answer is the full selection, not a change to it: an empty list removes all tags,
        // while no answer at all keeps them.
        if (!self || !chosen)
            return;
        self->state().setTagIds(*chosen);
        self->refresh();
    });
}

namespace {

// The tag chosen in the title joins the selection once; a draft is created first. A failed create selects
// nothing and says so while the modal is there.
QCoro::Task<> selectTagInto(QPointer<QuickAddModal> modal, std::shared_ptr<TagMutationsNotifier> tags, Tag tag) {
    // An empty id marks a tag that has not been created yet. It is resolved first, because the
    // selection holds ids only.
    QString id = tag.id();
    if (id.isEmpty()) {
        try {
            auto creating = tags->resolveTag(std::move(tag));
            const Tag created = co_await creating;
            id = created.id();
        } catch (const CancelledError&) {
            // Cancellation is no failed create, so it is passed on before the handler that logs
            // and shows a toast.
            throw;
        } catch (const std::exception& error) {
            logLine(QStringLiteral("QuickAddModal: tag create failed: ") + errorText(error));
            if (modal)
                showMutationErrorToast(modal, std::current_exception());
            co_return;
        }
    }
    if (!modal || id.isEmpty())
        co_return;
    // The selection is read after the await, so tags picked while the new one was being created
    // are kept. If the id is already in the list, nothing changes.
    QStringList selected = modal->state().tagIds();
    if (selected.contains(id))
        co_return;
    selected.append(id);
    modal->state().setTagIds(std::move(selected));
    modal->refresh();
}

} // namespace

// The coroutine holds the notifier by shared pointer and the tag by value, as the create may still
// be running after the field's callback has returned and the modal is gone.
void QuickAddModal::selectTag(const Tag& tag) {
    auto tags = std::static_pointer_cast<TagMutationsNotifier>(
        m_container.read(tagMutationsProvider.notifier()).shared_from_this());
    detach(selectTagInto(QPointer<QuickAddModal>(this), std::move(tags), tag), QStringLiteral("[QuickAddModal]"));
}

void QuickAddModal::openLocation() {
    selectionFeedback();
    if (!m_options.pickLocation)
        return;
    // The present place is handed over so the picker can start from it. Without a picker in the
    // options the chip does nothing more than give feedback.
    const LocationChoice current{m_state.areaId(), m_state.projectId()};
    detach(applyPickedLocation(QPointer<QuickAddModal>(this), m_options.pickLocation(m_locationChip, current)),
           QStringLiteral("[QuickAddModal]"));
}

// Each press takes back one parsed kind for as long as escapeKind() names one, and only then does
// Escape close the modal. With a date and a priority to take back, the third press closes it. The
// answer is true either way, as the key is used up in both cases.
bool QuickAddModal::handleEscape() {
    if (const auto kind = m_state.escapeKind()) {
        dismissKind(*kind);
        return true;
    }
    finish(std::nullopt);
    return true;
}

// Escape stops here and is not passed to the parent widget. Other keys go to the base class, which
// lets them travel on.
void QuickAddModal::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        handleEscape();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QuickAddModal::mousePressEvent(QMouseEvent* event) {
    // A tap on the card outside the fields takes the focus out of them.
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void QuickAddModal::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applyTitleLook();
    // Focus is set from the event loop, once the show event has been dealt with. The modal is the
    // timer's context object, so the call is dropped if the modal is destroyed first.
    QTimer::singleShot(0, this, [this] { m_title->setFocus(Qt::OtherFocusReason); });
}

QStringList QuickAddModal::pillLabels() const {
    QStringList labels;
    // isVisibleTo(this) asks whether the preview would show if the modal did, so the answer holds
    // before the dialog is on screen. isVisible() would be false until then.
    if (!m_preview->isVisibleTo(this))
        return labels;
    for (const QuickAddPill& pill : m_preview->pills())
        labels.append(pill.label);
    return labels;
}

bool QuickAddModal::previewShown() const {
    return m_preview->isVisibleTo(this);
}

bool QuickAddModal::chipsShown() const {
    return m_chipsRow->isVisibleTo(this);
}

bool QuickAddModal::submitEnabled() const {
    return m_submit->isEnabled();
}

QString QuickAddModal::submitLabel() const {
    return m_submit->label();
}

QStringList QuickAddModal::chipAccessibleNames() const {
    QStringList names;
    if (!m_chipsRow->isVisibleTo(this))
        return names;
    // The names come in the order of the chips on screen, and hidden ones are left out: a note
    // with a place gives the location chip's name alone.
    for (const QWidget* chip : {static_cast<QWidget*>(m_scheduleChip), static_cast<QWidget*>(m_priorityChip),
                                static_cast<QWidget*>(m_tagsChip), static_cast<QWidget*>(m_locationChip)})
        if (chip->isVisibleTo(this))
            names.append(chip->accessibleName());
    return names;
}

// Shows the modal in an overlay and links their ends: finish() closes the overlay, and the
// overlay's end clears the visibility flag. The close handler is set only after showDialog,
// because it needs the overlay.
Overlay* showQuickAddModal(ProviderContainer& container, QWidget* context, const QuickAddModalInputs& inputs,
                           QuickAddModalOptions options) {
    auto* modal = new QuickAddModal(container, inputs, std::move(options));
    OverlayOptions overlayOptions;
    // Escape first takes back what the parser found; the modal closes itself when nothing is left.
    overlayOptions.escapeDismissible = false;
    Overlay* overlay = OverlayHost::of(context)->showDialog(modal, overlayOptions);
    QPointer<Overlay> guard = overlay;
    modal->setCloseHandler([guard](std::optional<QuickAddResult> result) {
        if (!guard)
            return;
        // Something created closes the overlay with true, while Cancel and the last Escape dismiss
        // it, so the overlay's user can tell the two apart.
        if (result)
            guard->close(true);
        else
            guard->dismiss();
    });
    auto& visibility = container.read(quickAddModalVisibilityProvider.notifier());
    visibility.setTrue();
    // The overlay can outlive the container; it reaches the flag only through a notifier still mounted.
    std::weak_ptr<BoolStateNotifier> weak = std::static_pointer_cast<BoolStateNotifier>(visibility.shared_from_this());
    // Tied to the overlay's end and not to finish(), so the flag is also cleared when the overlay
    // finishes in a way the modal did not start. A flag left set would keep quickAddHandler from
    // opening the modal again.
    QObject::connect(overlay, &Overlay::finished, overlay, [weak] {
        if (auto flag = weak.lock(); flag && flag->mounted())
            flag->setFalse();
    });
    return overlay;
}

QuickAddModalOptions defaultQuickAddOptions(ProviderContainer& container, QuickAddRouteOpener openRoute) {
    QuickAddModalOptions options;
    options.parse = quickAddParserFor(container);
    // The callbacks keep a plain pointer, so the container must still exist whenever one of them
    // is called.
    ProviderContainer* owner = &container;
    options.pickTags = [owner](QWidget* anchor, QStringList selected,
                               std::function<void(std::optional<QStringList>)> done) {
        showTagPickerSheet(anchor, *owner, TagPickerVariant::quickAdd, selected, std::move(done));
    };
    // The location popup opens under its chip.
    options.pickLocation = [owner](QWidget* anchor, LocationChoice current) {
        return showAreaProjectMenu(*owner, anchor, anchor->mapToGlobal(QPoint(0, anchor->height())), current.areaId,
                                   current.projectId);
    };
    options.openRoute = std::move(openRoute);
    return options;
}

// The handler owns a copy of the route opener and passes a copy to each modal, so it can be called
// again and again. The container is looked up from the view at each call; without one, the request
// is logged and dropped.
QuickAddHandler quickAddHandler(QuickAddRouteOpener openRoute) {
    return [openRoute](QWidget* context, const QuickAddPresets& presets) {
        ProviderContainer* container = providerContainerOf(context);
        if (!container) {
            logLine(QStringLiteral("openQuickAdd: no container for this view"));
            return;
        }
        // One modal at a time.
        if (container->read(quickAddModalVisibilityProvider))
            return;
        QuickAddModalInputs inputs;
        inputs.areaId = presets.areaId;
        inputs.projectId = presets.projectId;
        inputs.sectionId = presets.sectionId;
        // Minutes count from midnight: 870 gives 870 / 60 = 14 and 870 % 60 = 30, so 14:30. A date
        // alone becomes local midnight and dueHasTime is left as it is; a time without a date
        // matches neither branch and is ignored.
        if (presets.date && presets.minuteOfDay) {
            const Date day = *presets.date;
            inputs.dueDate = DateTime::local(day.year(), day.month(), day.day(), *presets.minuteOfDay / 60,
                                             *presets.minuteOfDay % 60);
            inputs.dueHasTime = true;
        } else if (presets.date) {
            inputs.dueDate = DateTime::localMidnight(*presets.date);
        }
        inputs.itemType = presets.itemType;
        showQuickAddModal(*container, context, inputs, defaultQuickAddOptions(*container, openRoute));
    };
}

} // namespace korvella
