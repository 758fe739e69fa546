// Gallery page of the floating Add task button on a compact window: at rest, and held down (shrunk to 92 %).
#include "app/app_theme.h"
#include "features/tasks/add_task_button.h"
#include "shared/components/frames/page_header.h"
#include "support/shell_fakes.h"
#include "ui/gallery.h"

#include <QHBoxLayout>
#include <QMouseEvent>

using namespace korvella;

namespace {

// Shows the Add task button twice side by side, once at rest and once pressed, each over a
// placeholder page in its own pane. The shell containers are kept for the whole run because the
// buttons refer to them after the builder returns.
test::ShellContainer& keptShellContainer() {
    static std::vector<std::unique_ptr<test::ShellContainer>> kept;
    kept.push_back(std::make_unique<test::ShellContainer>());
    return *kept.back();
}

} // namespace

KORVELLA_GALLERY_PAGE(tasks_add_task_button, QSize(560, 420), [](gallery::Page& page) {
    auto& s = keptShellContainer();
    // Static because the buttons keep its address beyond this function; both themes share it.
    static test::RecordingNavigator nav;
    AppTheme::forBrightness(page.dark ? Brightness::dark : Brightness::light).applyTo(page.canvas->window());
    auto* row = new QHBoxLayout(page.canvas);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QList<AddTaskButton*> buttons;
    for (const char* title : {"Inbox", "Today"}) {
        auto* pane = new QWidget(page.canvas);
        auto* column = new QVBoxLayout(pane);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new PlaceholderPage(QString::fromLatin1(title), pane));
        buttons << new AddTaskButton(*s.container, &nav, pane);
        row->addWidget(pane, 1);
    }
    // The panes split the 560 pixels evenly, 280 each, and the buttons are placed only once both
    // panes and the window's size are settled.
    page.canvas->window()->resize(560, 420);
    for (AddTaskButton* b : buttons)
        b->place();
    // The second one held down.
    const QPointF centre = buttons[1]->circle().center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, buttons[1]->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // No release follows, so the button is still held when the picture is taken.
    QCoreApplication::sendEvent(buttons[1], &press);
    page.advance(std::chrono::milliseconds(150));
});
