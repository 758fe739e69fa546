// Gallery pages of the assistant's preview cards, the resizable network picture, the areas-and-projects field
// of the filter editor and the Tasks/Notes switch.
#include "core/async/wait_list.h"
#include "core/json/json.h"
#include "core/network/network_image_cache.h"
#include "core/state/provider_container.h"
#include "features/assistant/assistant_providers.h"
#include "features/assistant/entity_previews.h"
#include "features/tasks/task_providers.h"
#include "shared/components/filters/areas_projects_field.h"
#include "shared/components/image/auth_image_block.h"
#include "shared/components/tabs/content_tab_switch.h"
#include "shared/components/theme/app_colors.h"
#include "support/location_fixtures.h"
#include "ui/gallery.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <memory>
#include <vector>

using namespace korvella;
using namespace std::chrono_literals;

namespace {

const DateTime kCardsGalleryNow = DateTime::utc(2026, 3, 9, 12);

// One clock serves all containers of these pages. It is a function static because the overrides
// keep its address, which has to stay valid as long as the containers do.
ManualClock& cardsGalleryClock() {
    static ManualClock clock{kCardsGalleryNow};
    return clock;
}

// The image is taken by value, so the coroutine frame owns it and no reference to the caller's
// temporary is left behind.
QCoro::Task<LoadedImage> cardsGalleryPicture(QImage image) {
    co_return LoadedImage{std::move(image)};
}

// The co_return after the throw is not reached, but it makes this function a coroutine. Without it
// the exception would leave the call itself instead of being stored in the task and surfacing
// where the task is awaited.
QCoro::Task<LoadedImage> cardsGalleryFailure() {
    throw ImageFetchError("HTTP 404");
    co_return LoadedImage{};
}

// Stays suspended until the gate opens, which nothing in these pages does, so the block keeps its
// loading look. The shared_ptr is passed by value so that the frame keeps the gate alive. If the
// gate were opened, the load would end in an error, not in a picture.
QCoro::Task<LoadedImage> cardsGalleryHeld(std::shared_ptr<WaitList> gate) {
    co_await gate->wait();
    throw ImageFetchError("released");
}

// A landscape of bands, so the scaled picture shows its proportions.
QImage cardsGalleryLandscape() {
    QImage image(400, 220, QImage::Format_ARGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 220);
    sky.setColorAt(0, QColor(0x8C, 0xB8, 0xD8));
    sky.setColorAt(1, QColor(0xF2, 0xD4, 0xA6));
    // A QImage built from a size starts with uninitialised pixels; this fill covers the whole
    // rectangle, so none of them shows through.
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x7A, 0x85, 0x60));
    // The centre lies below the 220-pixel image, so just the top of the ellipse is seen: it peaks
    // at y = 260 - 110 = 150. The next one peaks at 170 and is painted over this one, so their
    // order matters.
    p.drawEllipse(QPointF(100, 260), 220, 110);
    p.setBrush(QColor(0x3E, 0x57, 0x66));
    p.drawEllipse(QPointF(320, 270), 200, 100);
    p.setBrush(QColor(0xE2, 0x72, 0x5B));
    p.drawEllipse(QPointF(300, 60), 26, 26);
    return image;
}

// Containers live as long as the gallery: the page's views use them until the picture is taken.
ProviderContainer& cardsGalleryContainer() {
    static std::vector<std::unique_ptr<ProviderContainer>> kept;
    // Being static, the gate can be used in the provider lambda without a capture, and one gate
    // holds the slow loads of all containers.
    static const auto gate = std::make_shared<WaitList>();
    // The casts to const Clock* give overrideWithValue the base pointer type; without them it
    // would be handed a ManualClock pointer.
    kept.push_back(std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
        taskClockProvider.overrideWithValue(static_cast<const Clock*>(&cardsGalleryClock())),
        previewClockProvider.overrideWithValue(static_cast<const Clock*>(&cardsGalleryClock())),
        networkImageProvider.overrideWith([](Ref&, const NetworkImageRequest& request) {
            // The URL text picks the outcome, and the first match wins: missing.png fails,
            // slow.png stays loading, and a.png or b.png gets the drawn landscape. No request goes
            // out to the network.
            if (request.url.contains(QLatin1String("missing")))
                return cardsGalleryFailure();
            if (request.url.contains(QLatin1String("slow")))
                return cardsGalleryHeld(gate);
            return cardsGalleryPicture(cardsGalleryLandscape());
        })}));
    return *kept.back();
}

// The label has no parent yet, so the text colour is looked up through the context widget. The
// caller's layout gives the label its parent later. Sizing in pixels, not points, keeps the text
// independent of the screen's DPI.
QLabel* cardsCaption(const QString& text, const QWidget* context) {
    auto* label = new QLabel(text);
    QFont f(QStringLiteral("Satoshi"));
    f.setPixelSize(12);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, AppColors::of(context).textSecondary);
    label->setPalette(pal);
    return label;
}

// The flags choose which optional fields are filled; the rest keep their defaults. A task that is
// not done also gets a description, so the completed sample shows a card without one.
Task cardsGalleryTask(const char* id, const char* title, TaskPriority priority, bool done, bool due, bool reminder) {
    Task::Fields f;
    f.id = QString::fromUtf8(id);
    f.title = QString::fromUtf8(title);
    f.priority = priority;
    f.createdAt = DateTime::utc(2026, 1, 1, 9);
    f.updatedAt = f.createdAt;
    if (done)
        f.completedAt = DateTime::utc(2026, 3, 8, 17);
    if (due) {
        // This is the day after the gallery clock's 9 March. hasDueTime is false, so the midnight
        // in the value stands for a date, not for a due time of 00:00.
        f.dueDate = DateTime::utc(2026, 3, 10);
        f.hasDueTime = false;
    }
    if (reminder)
        f.reminderOffsets = {30};
    if (!done)
        f.description = QStringLiteral("Ask about the transfer fees before Friday");
    return Task(std::move(f));
}

Note cardsGalleryNote() {
    Note::Fields f;
    f.id = QStringLiteral("n1");
    f.title = QStringLiteral("Product roadmap");
    f.content = QStringLiteral("**Q2**: ship the offline mode, then the calendar sync and the new onboarding flow "
                               "for teams of every size.");
    f.isPinned = true;
    f.createdAt = DateTime::utc(2026, 1, 1, 9);
    // Counted back from the gallery clock: 3 * 3600 seconds before 12:00 is 09:00 on the same day,
    // so the note's age does not depend on the real date.
    f.updatedAt = kCardsGalleryNow.addSeconds(-3 * 3600);
    return Note(std::move(f));
}

// The layout is made without a parent; the caller has to add it to another layout, which then owns
// it. The margins are zero because the row around it already brings its own 16 pixels.
QVBoxLayout* cardsColumn() {
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    column->setContentsMargins(0, 0, 0, 0);
    return column;
}

} // namespace

KORVELLA_GALLERY_PAGE(preview_cards, QSize(920, 820), [](gallery::Page& page) {
    ProviderContainer& container = cardsGalleryContainer();
    const PreviewContext context{&container, nullptr};
    auto* row = new QHBoxLayout(page.canvas);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    QVBoxLayout* left = cardsColumn();
    QVBoxLayout* right = cardsColumn();
    // Equal stretch factors split the width evenly: 920 less 32 for margins and 16 for spacing
    // leaves 436 pixels for a column.
    row->addLayout(left, 1);
    row->addLayout(right, 1);

    left->addWidget(cardsCaption(QStringLiteral("task: high priority, due, reminder"), page.canvas));
    left->addWidget(new TaskPreview(context, cardsGalleryTask("t1", "Call the bank about the mortgage renewal",
                                                              TaskPriority::high, false, true, true)));
    left->addWidget(cardsCaption(QStringLiteral("task: completed, no priority"), page.canvas));
    left->addWidget(
        new TaskPreview(context, cardsGalleryTask("t2", "Book flights", TaskPriority::none, true, false, false)));
    left->addWidget(cardsCaption(QStringLiteral("note: pinned"), page.canvas));
    left->addWidget(new NotePreview(context, cardsGalleryNote()));
    left->addWidget(cardsCaption(QStringLiteral("goal: measurable, expanded"), page.canvas));
    // The current value is 42.5 of 100, so the progress is a fraction between empty and full and
    // the number has a decimal part.
    auto* goal = new GoalPreview(context, Json::parse(R"({"id":"g1","title":"Run 100 km this spring",
        "goal_type":"numeric","current_value":42.5,"target_value":100,"unit":"km","color":"#3366CC",
        "target_date":"2026-05-31T12:00:00Z","description":"Three runs a week, one of them long."})"));
    goal->setExpanded(true);
    left->addWidget(goal);
    left->addWidget(cardsCaption(QStringLiteral("project: archived sub-project; area"), page.canvas));
    left->addWidget(new ProjectPreview(
        context,
        Json::parse(R"({"id":"p1","name":"Garden","color":"#7A8560","parent_project_id":"p0","archived":true})")));
    left->addWidget(new AreaPreview(context, Json::parse(R"({"id":"a1","name":"Home"})")));
    // The stretch takes up the spare height, so the cards stay at the top instead of being pulled
    // apart.
    left->addStretch(1);

    right->addWidget(cardsCaption(QStringLiteral("event: expanded, with guests"), page.canvas));
    // The four guests carry four different statuses, and the third has an email but no name, so
    // the list also has to cope with a missing name.
    auto* event = new EventPreview(context, Json::parse(R"({"title":"Quarterly planning","start":"2026-03-04T09:00:00Z",
        "end":"2026-03-04T10:30:00Z","location":"Room 4","description":"Bring the numbers for Q1.",
        "attendees":[{"name":"Ann Lee","status":"accepted"},{"name":"Bo Chen","status":"declined"},
        {"email":"cara@example.com","status":"tentative"},{"name":"Dev","status":"needsAction"}]})"));
    event->setExpanded(true);
    right->addWidget(event);
    right->addWidget(cardsCaption(QStringLiteral("event: all day, collapsed"), page.canvas));
    right->addWidget(
        new EventPreview(context, Json::parse(R"({"title":"Holiday","all_day":true,"start":"2026-04-03"})")));
    right->addWidget(cardsCaption(QStringLiteral("person: expanded; without id"), page.canvas));
    auto* person = new PersonPreview(context, Json::parse(R"({"id":"pe1","name":"Ann Lee","role":"CTO",
        "organization_name":"Acme","email":"ann@acme.com","phone":"+1 555 0100","notes":"Met at the design fair."})"));
    person->setExpanded(true);
    right->addWidget(person);
    // Neither id nor name is given here: the email is the one field the card can work with.
    right->addWidget(new PersonPreview(context, Json::parse(R"({"email":"unknown@example.com"})")));
    right->addWidget(cardsCaption(QStringLiteral("goal: completed"), page.canvas));
    right->addWidget(new GoalPreview(context, Json::parse(R"({"id":"g2","title":"Launch","status":"completed"})")));
    right->addStretch(1);
    page.advance(400ms);
});

KORVELLA_GALLERY_PAGE(auth_image_block, QSize(760, 720), [](gallery::Page& page) {
    ProviderContainer& container = cardsGalleryContainer();
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    // Returns a block without a parent; adding it to the column hands it over to the canvas. The
    // container is captured by reference, which holds because it outlives the page function.
    const auto block = [&](const char* url, double width, ImageAlignment alignment, bool editable) {
        AuthImageBlock::Input input;
        input.url = QString::fromUtf8(url);
        input.width = width;
        input.alignment = alignment;
        input.editable = editable;
        return new AuthImageBlock(container, input);
    };
    column->addWidget(cardsCaption(QStringLiteral("left, 300 wide, hovered: the grips show"), page.canvas));
    AuthImageBlock* hovered = block("https://cdn.example.com/a.png", 300, ImageAlignment::left, true);
    column->addWidget(hovered);
    column->addWidget(cardsCaption(QStringLiteral("centred, 220 wide, not editable"), page.canvas));
    column->addWidget(block("https://cdn.example.com/b.png", 220, ImageAlignment::center, false));
    column->addWidget(cardsCaption(QStringLiteral("loading"), page.canvas));
    column->addWidget(block("https://cdn.example.com/slow.png", 300, ImageAlignment::left, true));
    column->addWidget(cardsCaption(QStringLiteral("failed, right-aligned"), page.canvas));
    column->addWidget(block("https://cdn.example.com/missing.png", 320, ImageAlignment::right, true));
    column->addStretch(1);
    // Provider changes and queued Qt events are delivered before the hover is sent, so the hover
    // reaches a block that has already taken them in.
    container.flush();
    QCoreApplication::processEvents();
    // No real pointer is over the page, so the hover is made by hand. sendEvent delivers it before
    // returning, which is why the event may live on the stack.
    QEnterEvent enter(QPointF(40, 40), QPointF(40, 40), QPointF(40, 40));
    QCoreApplication::sendEvent(hovered, &enter);
    page.advance(300ms);
});

namespace {

// A filter editor of the gallery: it holds the sets and rebuilds the field on every toggle.
struct CardsGalleryFilterEditor {
    QList<AreaWithProjects> areas = test::locationAreas();
    QStringList areaIds;
    QStringList projectIds;
    // Null until the page assigns it, and the toggle callbacks use it unchecked, so it has to be
    // set before the first toggle. The editor does not own it; the widget tree does.
    AreasProjectsField* field = nullptr;
    // The lists go in as values, so the field does not see later changes to the editor by itself.
    // The callbacks capture this, so the editor must neither move nor die while the field is
    // alive.
    AreasProjectsInput input() {
        AreasProjectsInput in;
        in.areas = areas;
        in.areaIds = areaIds;
        in.projectIds = projectIds;
        in.onToggleArea = [this](const QString& id) {
            // removeOne tells whether the id was there, which makes this a toggle: with home
            // selected, toggling home leaves nothing, while toggling work gives home, work.
            if (!areaIds.removeOne(id))
                areaIds.append(id);
            // Hands the field a fresh input, since the one it holds still has the old selection.
            field->setInput(input());
        };
        in.onToggleProject = [this](const QString& id) {
            if (!projectIds.removeOne(id))
                projectIds.append(id);
            field->setInput(input());
        };
        return in;
    }
};

// A tap in the middle of the widget.
void cardsGalleryClick(QWidget* widget) {
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    // A press reports the left button as held, while the release below reports no button held, as
    // Qt does for real clicks. Both are sent to the widget directly, so no window has to be on
    // screen.
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

CardsGalleryFilterEditor& cardsGalleryEditor() {
    // The editors are held by pointer because their callbacks keep this: storing them in the
    // vector by value would move them as it grows and leave those callbacks pointing at old
    // memory.
    static std::vector<std::unique_ptr<CardsGalleryFilterEditor>> kept;
    kept.push_back(std::make_unique<CardsGalleryFilterEditor>());
    return *kept.back();
}

} // namespace

KORVELLA_GALLERY_PAGE(areas_projects_field, QSize(860, 520), [](gallery::Page& page) {
    auto* row = new QHBoxLayout(page.canvas);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(24);

    CardsGalleryFilterEditor& empty = cardsGalleryEditor();
    empty.field = new AreasProjectsField(empty.input());
    CardsGalleryFilterEditor& chosen = cardsGalleryEditor();
    // The selection has to be filled in before input() is called, because input() takes it as it
    // is at that moment.
    chosen.areaIds = {QStringLiteral("home")};
    chosen.projectIds = {QStringLiteral("hiring"), QStringLiteral("web")};
    chosen.field = new AreasProjectsField(chosen.input());
    CardsGalleryFilterEditor& picking = cardsGalleryEditor();
    picking.areaIds = {QStringLiteral("work")};
    picking.projectIds = {QStringLiteral("garden")};
    picking.field = new AreasProjectsField(picking.input());
    // The picker has to be open before its Home expander is fetched and clicked. The selection is
    // work and garden, so expanding Home is independent of what is chosen.
    picking.field->setPicking(true);
    cardsGalleryClick(picking.field->picker()->expander(QStringLiteral("home")));

    auto* left = new QVBoxLayout;
    left->setSpacing(8);
    left->addWidget(cardsCaption(QStringLiteral("nothing selected"), page.canvas));
    left->addWidget(empty.field);
    left->addSpacing(16);
    left->addWidget(cardsCaption(QStringLiteral("an area and two projects"), page.canvas));
    left->addWidget(chosen.field);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->setSpacing(8);
    right->addWidget(cardsCaption(QStringLiteral("search list open, Home expanded"), page.canvas));
    right->addWidget(picking.field);
    right->addStretch(1);
    // Widgets added to a column that has no parent yet get the canvas as their parent here, when
    // the column joins the row.
    row->addLayout(left, 1);
    row->addLayout(right, 1);
});

KORVELLA_GALLERY_PAGE(content_tab_switch, QSize(520, 260), [](gallery::Page& page) {
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    const auto make = [](ContentTab selected, const char* defaultTab) {
        ContentTabSwitch::Config config;
        config.selectedTab = selected;
        config.defaultTab = QString::fromUtf8(defaultTab);
        return new ContentTabSwitch(config);
    };
    column->addWidget(cardsCaption(QStringLiteral("tasks first, tasks selected"), page.canvas));
    // Left alignment keeps the switch at its preferred width; without it the column would stretch
    // it to the full 488 pixels.
    column->addWidget(make(ContentTab::tasks, "tasks"), 0, Qt::AlignLeft);
    column->addWidget(cardsCaption(QStringLiteral("notes first (default notes), tasks selected"), page.canvas));
    // The default tab and the selected tab are set separately: here notes come first although
    // tasks are selected.
    column->addWidget(make(ContentTab::tasks, "notes"), 0, Qt::AlignLeft);
    column->addWidget(cardsCaption(QStringLiteral("tasks first, notes selected"), page.canvas));
    column->addWidget(make(ContentTab::notes, "tasks"), 0, Qt::AlignLeft);
    column->addStretch(1);
});
