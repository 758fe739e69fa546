// Gallery pages of the habit editor: a new habit from a template, the edit of a measurable limit, and the form
// controls on their own (segments, days, steppers at their ends, appearance, header and summary).
#include "core/state/provider_container.h"
#include "features/habits/habit_editor.h"
#include "features/habits/habit_form_controls.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/scope/provider_scope.h"
#include "ui/gallery.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace korvella;

namespace {

// Shows the habit editor as a bottom sheet in several starting states, and its form controls side
// by side without a sheet. A sheet page makes a container and scopes it to the canvas, opens the
// editor with or without a habit, changes the form through the returned sheet if it needs to, and
// then settles. Settling comes after the change, so the picture holds the finished form. The
// container is created on the heap with the canvas passed as its parent, so the reference returned
// here outlasts the call. The controls page needs no container and hands its widgets empty
// callbacks.
ProviderContainer& habitEditorGalleryContainer(gallery::Page& page) {
    auto* container = new ProviderContainer({}, page.canvas);
    setProviderScope(page.canvas, *container);
    return *container;
}

// Runs six rounds of events and container updates with time standing still, so that a rebuild
// which queues another one is followed through, and only then moves time by 400 ms in one step.
void settleHabitEditorGallery(gallery::Page& page, ProviderContainer& container) {
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::processEvents();
        container.flush();
    }
    page.advance(std::chrono::milliseconds(400));
}

// No habit opens the form for a new one, a habit opens it for editing. The sheet is returned after
// it has been shown, so callers can still change its state, press on its parts or scroll it.
HabitEditorSheet* openGalleryHabitEditor(gallery::Page& page, ProviderContainer& container,
                                         std::optional<Habit> habit) {
    auto* sheet = new HabitEditorSheet(container, std::move(habit), {});
    OverlayOptions options;
    options.maxWidth = HabitEditorSheet::maxWidth;
    options.decorated = false;
    OverlayHost::of(page.canvas)->showBottomSheet(sheet, options);
    return sheet;
}

// A limit of at most 6 cups a week. The title is long on purpose of showing how the form copes
// with one, and the icon is stored as the decimal text of its code point: 0xE532 becomes "58674".
Habit galleryLimitHabit() {
    return Habit(Habit::Fields{
        .id = QStringLiteral("h1"),
        .userId = QStringLiteral("u1"),
        .title = QStringLiteral("Fewer coffees through the long afternoons at the office"),
        .habitKind = QStringLiteral("measurable"),
        .scheduleType = QStringLiteral("times_per_period"),
        .period = QStringLiteral("week"),
        .periodTarget = 6,
        .goalDirection = QStringLiteral("at_most"),
        .unit = QStringLiteral("cups"),
        .color = QStringLiteral("#C79472"),
        .icon = QString::number(0xE532),
        .createdAt = DateTime::utc(2026, 1, 1),
        .updatedAt = DateTime::utc(2026, 1, 1),
    });
}

} // namespace

KORVELLA_GALLERY_PAGE(habits_editor_new, QSize(900, 1180), [](gallery::Page& page) {
    ProviderContainer& container = habitEditorGalleryContainer(page);
    openGalleryHabitEditor(page, container, std::nullopt);
    settleHabitEditorGallery(page, container);
});

KORVELLA_GALLERY_PAGE(habits_editor_new_template, QSize(900, 1180), [](gallery::Page& page) {
    ProviderContainer& container = habitEditorGalleryContainer(page);
    HabitEditorSheet* sheet = openGalleryHabitEditor(page, container, std::nullopt);
    // Takes the first template, so the list must hold at least one.
    sheet->applyTemplate(habitTemplates()[0]);
    settleHabitEditorGallery(page, container);
});

KORVELLA_GALLERY_PAGE(habits_editor_edit_limit, QSize(900, 1100), [](gallery::Page& page) {
    ProviderContainer& container = habitEditorGalleryContainer(page);
    openGalleryHabitEditor(page, container, galleryLimitHabit());
    settleHabitEditorGallery(page, container);
});

KORVELLA_GALLERY_PAGE(habits_editor_edit_every, QSize(900, 1000), [](gallery::Page& page) {
    ProviderContainer& container = habitEditorGalleryContainer(page);
    HabitEditorSheet* sheet = openGalleryHabitEditor(
        page, container,
        galleryLimitHabit().copyWith({.title = QStringLiteral("Water the plants"),
                                      .habitKind = QStringLiteral("boolean"),
                                      .scheduleType = QStringLiteral("interval_after_completion"),
                                      .scheduleInterval = 120,
                                      .goalDirection = QStringLiteral("at_least")}));
    settleHabitEditorGallery(page, container);
    // Set only once the open form has settled; the second settling then brings the button into its
    // saving look.
    sheet->submitButton()->setSaving(true);
    settleHabitEditorGallery(page, container);
});

KORVELLA_GALLERY_PAGE(habits_editor_controls, QSize(900, 760), [](gallery::Page& page) {
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    // The two headers show both extremes of the title, empty and far too long for one line. A
    // QColor made from a plain 0xRRGGBB number ignores the alpha byte, so the colour is opaque.
    column->addWidget(new HabitEditorHeader(QString(), QColor(0x7B77A0), 0xE56F, false, page.canvas));
    column->addWidget(new HabitEditorHeader(QStringLiteral("Meditate ten minutes before breakfast, every single "
                                                           "morning of the week, without exception or excuse"),
                                            QColor(0x7B77A0), 0xE56F, true, page.canvas));
    column->addWidget(new HabitSectionLabel(QStringLiteral("Schedule"), page.canvas));
    // Each segment pairs a stored key with its label; the chosen one is given by key, "times", and
    // not by label.
    column->addWidget(new HabitChoiceSegments({{QStringLiteral("daily"), QStringLiteral("Daily")},
                                               {QStringLiteral("weekdays"), QStringLiteral("Days")},
                                               {QStringLiteral("times"), QStringLiteral("Times")},
                                               {QStringLiteral("every"), QStringLiteral("Every")}},
                                              QStringLiteral("times"), {}, page.canvas));
    column->addWidget(new WeekdayPicker({1, 3, 5, 6}, {}, page.canvas));
    // The steppers stand at opposite ends of their ranges: this one at 1, the next at 90 of 90.
    column->addWidget(new HabitStepper(QStringLiteral("times per week"), 1, 30, {}, page.canvas));
    column->addWidget(new HabitStepper(QStringLiteral("days"), 90, 90, {}, page.canvas));
    // A colour off the palette: no swatch is chosen, the chosen icon still takes the colour.
    column->addWidget(new HabitAppearancePicker(QColor(0x3E5766), char32_t(0xE28D), {}, {}, page.canvas));
    column->addWidget(new HabitTemplateRow({}, page.canvas));
    auto* field = new HabitTextField(QStringLiteral("Target (e.g. 8)"), HabitKeyboard::decimal, false, {}, page.canvas);
    column->addWidget(field);
    column->addWidget(new HabitSummaryBanner(QStringLiteral("At most 2 coffees \u00B7 per week"), page.canvas));
    // Takes up the spare height, so the controls keep their own heights at the top and are not
    // spread over the page.
    column->addStretch(1);
    page.advance(std::chrono::milliseconds(400));
});

// A short window: the sheet leaves the window's top strip and its column scrolls; the form with "Times" chosen.
KORVELLA_GALLERY_PAGE(habits_editor_times_short_window, QSize(900, 640), [](gallery::Page& page) {
    ProviderContainer& container = habitEditorGalleryContainer(page);
    HabitEditorSheet* sheet = openGalleryHabitEditor(page, container, std::nullopt);
    // A copy of the form's state: only the fields set below change, the rest keep what a new form
    // starts with, and nothing reaches the sheet before setState.
    HabitEditorState state = sheet->state();
    state.name = QStringLiteral("Stretch");
    state.mode = QStringLiteral("times");
    sheet->setState(state);
    settleHabitEditorGallery(page, container);
});

// Scrolled to its end: an amount on days with every day taken away says no day is chosen yet.
KORVELLA_GALLERY_PAGE(habits_editor_no_day_chosen, QSize(900, 640), [](gallery::Page& page) {
    ProviderContainer& container = habitEditorGalleryContainer(page);
    HabitEditorSheet* sheet = openGalleryHabitEditor(page, container, std::nullopt);
    HabitEditorState state = sheet->state();
    state.name = QStringLiteral("Drink water");
    state.measurable = true;
    // The target is text, as typed into a field, and not a number.
    state.target = QStringLiteral("6");
    state.unit = QStringLiteral("glasses");
    state.mode = QStringLiteral("weekdays");
    state.weekdays = {};
    sheet->setState(state);
    settleHabitEditorGallery(page, container);
    // The end of the scroll range is known only once the form has been laid out with its new
    // state, so this follows a settling and needs another one after it.
    sheet->scrollArea()->verticalScrollBar()->setValue(sheet->scrollArea()->verticalScrollBar()->maximum());
    settleHabitEditorGallery(page, container);
});
