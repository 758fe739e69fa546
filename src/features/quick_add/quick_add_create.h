#pragma once

#include "data/writes/create_attempt.h"
#include "features/quick_add/quick_add_modal_state.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace korvella {

class ProviderContainer;
class TimezoneService;
class TimezoneService;

// What the modal closes with once something was created.
struct QuickAddResult {
    friend bool operator==(const QuickAddResult&, const QuickAddResult&) = default;
};

// Opens a location ("/tasks/<id>") on the router of the view quick add was opened from. It may run long after the
// modal closed (a toast's View), so it is handed the container that is still there.
using QuickAddRouteOpener = std::function<void(ProviderContainer& container, const QString& location)>;

// Turns the modal's draft into a created task or note, then says where it went with "View". The create runs to
// its end even when the modal closes meanwhile; the toasts only show while `view` is still there.
namespace QuickAddCreate {

// The title the task is created with: the parse's cleaned title (the dismissed kinds' words kept) with the
// links moved along, else the trimmed typed title; each link encoded as its markup.
QString encodedTaskTitle(const QuickAddTaskDraft& draft);
// The create request of a draft, its due date in the wire form of `zone`.
CreateTaskRequest taskRequest(const QuickAddTaskDraft& draft, const TimezoneService& zone);

// `attempt`: the modal's create, kept while it is open, so a press after a failed send creates no second copy.
QCoro::Task<std::optional<QuickAddResult>> createTask(QuickAddTaskDraft draft, ProviderContainer& container,
                                                      QWidget* view, QuickAddRouteOpener openRoute,
                                                      std::shared_ptr<CreateAttempt> attempt = nullptr);
QCoro::Task<std::optional<QuickAddResult>> createNote(std::optional<QString> areaId, QString description, QWidget* view,
                                                      std::optional<QString> projectId, ProviderContainer& container,
                                                      QString title, QuickAddRouteOpener openRoute,
                                                      std::shared_ptr<CreateAttempt> attempt = nullptr);

} // namespace QuickAddCreate

} // namespace korvella
