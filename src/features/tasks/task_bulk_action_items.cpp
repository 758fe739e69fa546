/*
 * Builds the five actions of a list's selection bar and runs each as a coroutine over the selected
 * ids. An action that needs a choice opens an overlay and waits for it, checks that its view still
 * exists, and then passes the writes of TaskBulkActions through reportingFailure. Everything an
 * action knows of its list travels in a Where, copied into its closure. Deleting adds a question
 * before the writes and an Undo toast after them.
 */
#include "features/tasks/task_bulk_action_items.h"

#include "core/async/cancelled_error.h"
#include "core/async/failure_of.h"
#include "core/state/provider_container.h"
#include "features/tasks/priority_views.h"
#include "features/tasks/task_bulk_actions.h"
#include "features/tasks/task_providers.h"
#include "shared/components/hooks/scheduling_hooks.h"
#include "shared/components/menus/dialog_text_button.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/pickers/date_picker_dialog.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QCoroSignal>
#include <QPainter>
#include <QPointer>

#include <memory>

namespace korvella {

namespace {

constexpr char32_t completeGlyph = 0xE159;
constexpr char32_t uncompleteGlyph = 0xEF38;
constexpr char32_t moveGlyph = 0xE2C7;
constexpr char32_t priorityGlyph = 0xE28E;
constexpr char32_t dueDateGlyph = 0xE23E;
constexpr char32_t deleteGlyph = 0xE1BB;
// The due dates offered: a year back and five years ahead.
constexpr std::int64_t daysBack = 365;
// 5 * 365 = 1825 days, with leap days not counted: from 2025-03-05 the last day offered is
// 2030-03-04.
constexpr std::int64_t daysAhead = 5 * daysBack;

// What an action needs of the list it runs for. The view never outlives its container, so the container is
// there for as long as the view is; an action checks `live()` after every wait.
struct Where {
    // Turns null by itself when the widget is destroyed, and live() rests on that. The container
    // is a plain pointer that notices nothing, so reach it through live() after a wait.
    QPointer<QWidget> view;
    ProviderContainer* container = nullptr;
    QString listKey;
    bool completedList = false;

    ProviderContainer* live() const { return view ? container : nullptr; }
};

// An exception_ptr can only be examined by throwing it again. The pointer must not be null, which
// the caller has checked.
bool isCancellation(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const CancelledError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Awaits the writes; a failure becomes an error toast while the view is shown and is passed on, so the bar
// leaves the selection as it is.
QCoro::Task<> reportingFailure(Where where, QCoro::Task<> writes) {
    // A QCoro task starts running when it is created, so the writes are already under way here;
    // this only waits for their outcome. The lambda gives the task away and can be called just
    // once.
    const Settled settled = co_await failureOf([&writes] { return std::move(writes); });
    if (!settled.failure)
        co_return;
    // A cancellation, such as the one TaskBulkActions throws when it is disposed during a wait,
    // gets no toast but is still passed on.
    if (!isCancellation(settled.failure)) {
        if (where.live())
            showMutationErrorToast(where.view, settled.failure);
    }
    std::rethrow_exception(settled.failure);
}

// Asks nothing first. In the completed list the same action takes the completion back, which
// completeSelectedTasks decides from the flag.
QCoro::Task<> completeAll(Where where, QStringList ids) {
    ProviderContainer* c = where.live();
    if (!c)
        co_return;
    auto writes =
        c->read(taskBulkActionsProvider.notifier()).completeSelectedTasks(where.listKey, ids, where.completedList);
    co_await reportingFailure(where, std::move(writes));
}

QCoro::Task<> moveAll(Where where, QStringList ids) {
    ProviderContainer* c = where.live();
    if (!c)
        co_return;
    auto picking = showMoveToPicker(*c, where.view);
    const std::optional<LocationChoice> location = co_await picking;
    // The view may have gone while the picker was open, so the pointer taken before the wait is
    // replaced rather than reused.
    c = where.live();
    if (!c || !location)
        co_return; // dismissed: the selection stays
    co_await reportingFailure(where, c->read(taskBulkActionsProvider.notifier())
                                         .moveSelectedTasks(where.listKey, ids, *location, where.completedList));
}

QCoro::Task<> setPriorityOfAll(Where where, QStringList ids) {
    if (!where.live())
        co_return;
    QWidget* window = where.view->window();
    // Just above the selection bar, a little left of the middle.
    const QPoint point(window->width() / 2 - 80, window->height() - 250);
    // Shared between this coroutine and the menu's callback, so the value stays valid whichever of
    // them ends first. An empty optional means that nothing was picked; TaskPriority::none is a
    // real choice and is written.
    auto chosen = std::make_shared<std::optional<TaskPriority>>();
    Overlay* menu = showPriorityMenu(
        where.view, TaskPriority::none, [chosen](std::optional<TaskPriority> p) { *chosen = p; }, point);
    if (!menu)
        co_return;
    // The menu reports its choice through the callback, so the wait serves only to learn that it
    // has closed.
    co_await qCoro(menu, &Overlay::finished);
    ProviderContainer* c = where.live();
    if (!c || !*chosen)
        co_return;
    co_await reportingFailure(where, c->read(taskBulkActionsProvider.notifier()).setPriority(ids, **chosen));
}

QCoro::Task<> setDueDateOfAll(Where where, QStringList ids) {
    ProviderContainer* c = where.live();
    if (!c)
        co_return;
    const Clock& clock = *c->read(taskClockProvider);
    // Taken once, so the preselected day and both ends of the range are counted from the same
    // date, even around midnight.
    const Date today = clock.today();
    Overlay* dialog = DatePickerDialog::show(
        where.view, {QStringLiteral("Set due date"), today, today.addDays(-daysBack), today.addDays(daysAhead)}, clock);
    // The signal carries two values, which arrive here as a pair; chosenDate turns them into a
    // day, or none, in which case nothing is written.
    const auto [result, dismissed] = co_await qCoro(dialog, &Overlay::finished);
    const std::optional<Date> day = DatePickerDialog::chosenDate(result, dismissed);
    c = where.live();
    if (!c || !day)
        co_return;
    co_await reportingFailure(where, c->read(taskBulkActionsProvider.notifier()).setDueDate(ids, *day));
}

QCoro::Task<> deleteAll(Where where, QStringList ids) {
    if (!where.live())
        co_return;
    auto answer = std::make_shared<bool>(false);
    Overlay* question =
        confirmBulkDelete(where.view, int(ids.size()), QStringLiteral("task"), [answer](bool yes) { *answer = yes; });
    // confirmBulkDelete connected its own handler to this signal before the wait begins, and Qt
    // calls handlers in the order they were connected. The answer is therefore stored before this
    // coroutine goes on.
    co_await qCoro(question, &Overlay::finished);
    ProviderContainer* c = where.live();
    if (!c || !*answer)
        co_return;
    // A failure is thrown out of this wait, so the toast below appears only after the deletes went
    // through. By then deleteSelectedTasks has already asked for the tasks back.
    co_await reportingFailure(where,
                              c->read(taskBulkActionsProvider.notifier()).deleteSelectedTasks(where.listKey, ids));
    c = where.live();
    if (!c)
        co_return;
    // Undo puts the very tasks back while their deletes are held back. The toast can outlive the container, so
    // it holds the notifier weakly and checks that it is still mounted.
    auto& actions = c->read(taskBulkActionsProvider.notifier());
    // shared_from_this() yields a pointer to a base class, hence the cast to reach
    // restoreDeletedTasks later.
    std::weak_ptr<TaskBulkActions> weak = std::static_pointer_cast<TaskBulkActions>(actions.shared_from_this());
    showDestructiveToast(*c, bulkDeletedMessage(int(ids.size())), [weak, ids] {
        if (auto actions = weak.lock(); actions && actions->mounted())
            actions->restoreDeletedTasks(ids);
    });
}

// The question card: a title, "Cancel" and a red "Delete".
class BulkDeleteQuestion : public QWidget {
public:
    BulkDeleteQuestion(QString title, const std::function<void(bool)>& onAnswer)
        : m_title(std::move(title)) {
        setObjectName(QStringLiteral("bulkDeleteQuestion"));
        // Title and body are painted rather than held in labels, so assistive tools learn them
        // only from these two properties.
        setAccessibleName(m_title);
        setAccessibleDescription(body());
        setFixedSize(width, height);
        // The safe answer comes first in the focus chain.
        auto* cancel = new DialogTextButton(
            QStringLiteral("Cancel"), std::nullopt, [onAnswer] { onAnswer(false); }, this);
        cancel->setObjectName(QStringLiteral("bulkDeleteCancel"));
        auto* confirm = new DialogTextButton(
            QStringLiteral("Delete"), warningRed, [onAnswer] { onAnswer(true); }, this);
        confirm->setObjectName(QStringLiteral("bulkDeleteConfirm"));
        // Delete is placed first because Cancel is measured from its left edge. Its right edge
        // lands at 340 - 24 + 12 = 328, which is 12 short of the card's edge.
        confirm->move(width - padding + 12 - confirm->width(), buttonsTop);
        cancel->move(confirm->x() - 8 - cancel->width(), buttonsTop);
    }
    QSize sizeHint() const override { return {width, height}; }
    // The toast after the delete offers Undo, so the question says so rather than that it is final.
    static QString body() { return QStringLiteral("You can undo this for a few seconds."); }

protected:
    // Colours are looked up on each paint, so a repaint picks up the current theme.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(AppColors::of(this).textPrimary);
        p.setFont(TextStyle::make(20, 700).font());
        p.drawText(QRect(padding, padding, width - 2 * padding, 28), Qt::AlignLeft | Qt::AlignVCenter, m_title);
        p.setPen(AppColors::of(this).textBody);
        p.setFont(TextStyle::make(14, 400).font());
        p.drawText(QRect(padding, bodyTop, width - 2 * padding, 20), Qt::AlignLeft | Qt::AlignVCenter, body());
    }

private:
    // The rows stack from the top: the body at 24 + 28 + 10 = 62, the buttons at 62 + 20 + 20 =
    // 102, and the card ends at 102 + 36 + 16 = 154. The title's 28 and the body's 20 are repeated
    // in paintEvent and must change together with these.
    static constexpr int padding = 24;
    static constexpr int width = 340;
    static constexpr int bodyTop = padding + 28 + 10;
    static constexpr int buttonsTop = bodyTop + 20 + 20;
    static constexpr int height = buttonsTop + 36 + 16;
    QString m_title;
};

} // namespace

// The noun is passed in the singular and must form its plural with a plain "s". Zero takes the
// plural: "Delete 0 tasks?".
QString bulkDeleteQuestion(int count, const QString& noun) {
    return QStringLiteral("Delete ") + QString::number(count) + QLatin1Char(' ') + noun +
           (count == 1 ? QStringLiteral("?") : QStringLiteral("s?"));
}

QString bulkDeletedMessage(int count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" task deleted") : QStringLiteral(" tasks deleted"));
}

// A button closes the overlay with its answer, and the overlay's finished signal then calls
// onAnswer. Buttons and dismissal thus share one way out.
Overlay* confirmBulkDelete(QWidget* context, int count, const QString& noun, std::function<void(bool)> onAnswer) {
    // The question needs the overlay, which is created only after it, so the button callback gets
    // a shared cell that is filled in below. The cell empties itself if the overlay is destroyed,
    // and the isOpen() test keeps a second press from closing it again.
    auto overlay = std::make_shared<QPointer<Overlay>>();
    auto* question = new BulkDeleteQuestion(bulkDeleteQuestion(count, noun), [overlay](bool yes) {
        if (*overlay && (*overlay)->isOpen())
            (*overlay)->close(yes);
    });
    *overlay = OverlayHost::of(context)->showDialog(question);
    // With context as the receiver, Qt drops the connection when that widget is destroyed. A
    // dismissal counts as no, whatever result comes with it.
    QObject::connect(*overlay, &Overlay::finished, context,
                     [onAnswer = std::move(onAnswer)](const QVariant& result, bool dismissed) {
                         if (onAnswer)
                             onAnswer(!dismissed && result.toBool());
                     });
    return *overlay;
}

// The closures are plain functions that pass copies of `where` and the ids to a coroutine, so a
// running action does not depend on its BulkAction staying alive.
QList<BulkAction> bulkActionItems(ProviderContainer& container, QWidget* context, QString listKey,
                                  bool isCompletedList) {
    const Where where{context, &container, std::move(listKey), isCompletedList};
    QList<BulkAction> actions;
    actions.append({isCompletedList ? uncompleteGlyph : completeGlyph,
                    isCompletedList ? QStringLiteral("Uncomplete") : QStringLiteral("Complete"), std::nullopt,
                    [where](QStringList ids) { return completeAll(where, std::move(ids)); }});
    actions.append({moveGlyph, QStringLiteral("Move"), std::nullopt,
                    [where](QStringList ids) { return moveAll(where, std::move(ids)); }});
    actions.append({priorityGlyph, QStringLiteral("Set priority"), std::nullopt,
                    [where](QStringList ids) { return setPriorityOfAll(where, std::move(ids)); }});
    actions.append({dueDateGlyph, QStringLiteral("Set due date"), std::nullopt,
                    [where](QStringList ids) { return setDueDateOfAll(where, std::move(ids)); }});
    actions.append({deleteGlyph, QStringLiteral("Delete"), warningRed,
                    [where](QStringList ids) { return deleteAll(where, std::move(ids)); }});
    return actions;
}

} // namespace korvella
