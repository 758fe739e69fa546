// Gallery pages of Looking Back: the memory card elements (header and menu, headline, source rows, the rating
// control, the empty and error states), the bar in its looks and today's memory in its sheet.
#include "features/memories/looking_back_bar.h"
#include "features/memories/looking_back_sheet.h"
#include "features/memories/memory_card_elements.h"
#include "features/memories/memory_feedback_control.h"
#include "shared/components/frames/sheet_frame.h"
#include "shared/components/scope/provider_scope.h"
#include "support/looking_back_view_rig.h"
#include "ui/gallery.h"

#include <QBoxLayout>
#include <QCoreApplication>

using namespace korvella;

namespace {

// Rigs live for the gallery run: the views keep using them until the picture is taken.
test::LookingBackViewRig& memoriesGalleryRig(std::optional<Memory> today, bool firstRunDone = true) {
    // Each call adds a new rig and hands out a reference to it. The rigs sit behind unique_ptr, so
    // a later push_back that regrows the vector moves only the pointers, and references given out
    // earlier stay valid. Storing the rigs by value would leave earlier views with dangling
    // references.
    static std::vector<std::unique_ptr<test::LookingBackViewRig>> kept;
    kept.push_back(std::make_unique<test::LookingBackViewRig>());
    test::LookingBackViewRig& rig = *kept.back();
    rig.window.hide();
    // The memory has to be in the repository before loadToday() below asks for it. An empty
    // optional stands for a day without a memory.
    rig.repository->today = std::move(today);
    // The flag is only ever written as true. With firstRunDone false the key stays unset in this
    // rig's new store, which is how a bar gets its first-run look.
    if (firstRunDone)
        rig.store->setBool(QString::fromLatin1(kLookingBackFirstRunDoneKey), true);
    rig.loadToday();
    return rig;
}

// Builds the rich memory shared by several pages. The fixture supplies the hero and the positive
// rating, and copyWith replaces only the named fields. The second further item has a title long
// enough to run out of room in a row, and the callers pick it by its position, so the order of the
// list matters.
Memory memoriesGalleryMemory() {
    Memory memory = test::sampleMemory(QStringLiteral("g1"), MemoryTier::onThisDay, 2,
                                       MemoryFeedback({.value = MemoryFeedbackValue::positive}));
    return memory.copyWith(
        {.localDate = QStringLiteral("2025-03-05"),
         .headline = QStringLiteral("Two years of morning pages"),
         .body = QStringLiteral("On this day you began writing three pages every morning, and you kept going "
                                "through the spring."),
         .more = QList<MemorySourceItem>{
             test::memorySource(QStringLiteral("task"), QStringLiteral("t1"), QStringLiteral("Buy a notebook")),
             test::memorySource(QStringLiteral("goal"), QStringLiteral("g1"),
                                QStringLiteral("Write every day for a month, even on the busy days at the office "
                                               "and on the weekends away"),
                                QStringLiteral("   "))}});
}

// A task that finishes without doing anything, for callbacks that must return one. The co_return
// is what makes this function a coroutine; with an empty body it would return no task at all.
QCoro::Task<> memoriesGalleryNoop() {
    co_return;
}

// Handling one event can queue another, for example when a load finishes and the view then asks
// for a new layout, so one pass may not be enough. The count is fixed so that a view that keeps
// posting events cannot hang the run. This does not move the frame clock; page.advance() does
// that.
void memoriesGallerySettle() {
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// The elements get their memory directly, so the rig is made without one for today and serves only
// for its container and navigator.
KORVELLA_GALLERY_PAGE(memory_card_elements, QSize(640, 900), [](gallery::Page& page) {
    auto& rig = memoriesGalleryRig(std::nullopt);
    setProviderScope(page.canvas, rig.container);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    const Memory memory = memoriesGalleryMemory();
    column->addWidget(
        new MemoryCardHeader(memory, new MemoryMenuButton({{0xF4A0, QStringLiteral("Hide this"), [] {}},
                                                           {0xF02D, QStringLiteral("Hide this date"), [] {}}})));
    // The second header shows another tier and, with nullptr for the menu, the look without a menu
    // button.
    column->addWidget(
        new MemoryCardHeader(test::sampleMemory().copyWith({.tier = MemoryTier::aroundThisTime}), nullptr));
    column->addWidget(new MemoryHeadline(memory, MemoryHeadline::kCardHeadlineSize));
    column->addWidget(new MemorySourceRow(rig.container, &rig.navigator, memory.hero(), {.emphasized = true}, {}));
    // Index 1 is the goal with the long title and index 0 below is the short notebook task.
    // QList::value() returns a default item when the index is out of range, so shortening the
    // sample list would give a blank row here instead of a crash.
    column->addWidget(new MemorySourceRow(rig.container, &rig.navigator, memory.more().value(1),
                                          {.emphasized = true, .showDate = true}, {}));
    column->addWidget(new MemorySourceRow(rig.container, &rig.navigator, memory.more().value(0),
                                          {.emphasized = false, .showDate = true}, {}));
    auto* ratings = new QHBoxLayout();
    // The two controls differ only in their starting value: none here, and the positive rating of
    // the memory in the next one. The callbacks do nothing, so the picture shows just the state
    // passed in.
    ratings->addWidget(new MemoryFeedbackControl(
        std::nullopt, [](MemoryFeedbackValue, std::optional<MemoryFeedbackReason>) { return memoriesGalleryNoop(); },
        [] { return memoriesGalleryNoop(); }));
    ratings->addWidget(new MemoryFeedbackControl(
        memory.feedback(),
        [](MemoryFeedbackValue, std::optional<MemoryFeedbackReason>) { return memoriesGalleryNoop(); },
        [] { return memoriesGalleryNoop(); }));
    column->addLayout(ratings);
    auto* states = new QHBoxLayout();
    auto* empty = new LookingBackEmptyState(0xF7EF, QStringLiteral("No memories yet"),
                                            QStringLiteral("Moments from your past notes and tasks show up here."));
    auto* error = new LookingBackErrorState(QStringLiteral("Couldn't load Looking Back"),
                                            QStringLiteral("Check your connection and try again."), [] {});
    empty->setMinimumHeight(220);
    error->setMinimumHeight(220);
    states->addWidget(empty, 1);
    states->addWidget(error, 1);
    column->addLayout(states);
    // Takes the height left over, so that the elements above are not stretched to fill the page.
    column->addStretch(1);
});

KORVELLA_GALLERY_PAGE(looking_back_bar, QSize(640, 300), [](gallery::Page& page) {
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    // The title becomes two spaces, which is blank but not empty, so an isEmpty() test alone would
    // not catch it. The copies are nested because copyWith returns a new value: first a hero with
    // the new title, then a memory with that hero.
    Memory plain = test::sampleMemory(QStringLiteral("b2"));
    plain = plain.copyWith({.hero = plain.hero().copyWith({.title = QStringLiteral("  ")})});
    Memory longOne = memoriesGalleryMemory().copyWith(
        {.headline = QStringLiteral("Two years ago you started something that became a habit")});
    const std::pair<std::optional<Memory>, bool> bars[] = {
        {test::sampleMemory(QStringLiteral("b1")), false}, // first run: the highlighted icon
        {test::sampleMemory(QStringLiteral("b1")), true},
        {plain, true},
        {longOne, true},
        {std::nullopt, true}, // no memory: no room
    };
    // Each bar needs a rig of its own, since today's memory and the first-run flag both live in
    // the rig. With a shared one, all bars would show the same state.
    for (const auto& [memory, done] : bars) {
        auto& rig = memoriesGalleryRig(memory, done);
        column->addWidget(new LookingBackBar(rig.container, &rig.navigator));
    }
    column->addStretch(1);
    // The order matters: the first settle lets the loaded memories reach the bars, the advance
    // then runs the animations this starts, and the second settle handles what those steps posted.
    // renderPage() adds 600 ms after the builder, so the bars get 1000 ms of frame time in total.
    memoriesGallerySettle();
    page.advance(std::chrono::milliseconds(400));
    memoriesGallerySettle();
    // Applies a pending layout now, so that a bar that changed its height does not leave the ones
    // below it at their old positions.
    page.canvas->layout()->activate();
});

KORVELLA_GALLERY_PAGE(looking_back_sheet, QSize(640, 820), [](gallery::Page& page) {
    auto& rig = memoriesGalleryRig(memoriesGalleryMemory());
    setProviderScope(page.canvas, rig.container);
    // The sheet is opened over the canvas and not added to a layout. Its width limit is the
    // constant of the bar, so a change there shows up in this picture too.
    showAppBottomSheet(page.canvas, new SheetFrame(new LookingBackSheet(rig.container, &rig.navigator)),
                       LookingBackBar::kSheetMaxWidth);
    memoriesGallerySettle();
    // The frame clock is in manual mode, so the opening animation moves only through calls like
    // this one.
    page.advance(std::chrono::milliseconds(600));
});

// Needs no rig and no provider scope, because the reason sheet is given nothing but the canvas.
KORVELLA_GALLERY_PAGE(memory_feedback_reasons, QSize(520, 420), [](gallery::Page& page) {
    showFeedbackReasonSheet(page.canvas);
    memoriesGallerySettle();
    page.advance(std::chrono::milliseconds(600));
});
