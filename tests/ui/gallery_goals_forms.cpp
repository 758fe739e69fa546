// Gallery pages of the goal forms: the create dialog per kind (with the target error and a picked day), the
// progress cards of every kind that has one, the update dialog and the goal picker.
#include "core/state/provider_container.h"
#include "core/time/clock.h"
#include "core/time/device_timezone.h"
#include "features/goals/create_goal_dialog.h"
#include "features/goals/goal_picker.h"
#include "features/goals/goal_progress_panel.h"
#include "features/goals/goal_providers.h"
#include "features/notes/add_note_dialog.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/scope/provider_scope.h"
#include "ui/gallery.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace korvella;

namespace {

// One clock for all form pages, stopped at noon on 10 March 2026. The deadline cards count from
// it, so they look the same on any day.
const ManualClock& goalFormsGalleryClock() {
    static const ManualClock clock(DateTime::utc(2026, 3, 10, 12));
    return clock;
}

// Static because the override passes a bare pointer on, which has to stay valid for every
// container made from it.
TimezoneService* goalFormsGalleryZone() {
    static TimezoneService zone([] { return QString(); });
    return &zone;
}

// Only the clock and the time zone are replaced, since the forms get their goals directly from the
// pages. The canvas owns the container.
ProviderContainer& goalFormsGalleryContainer(gallery::Page& page) {
    std::vector<ProviderOverride> overrides;
    // The cast to the base type makes the pointer match the provider's value, which is a clock in
    // general and not the manual one.
    overrides.push_back(goalClockProvider.overrideWithValue(static_cast<const Clock*>(&goalFormsGalleryClock())));
    overrides.push_back(timezoneServiceProvider.overrideWithValue(goalFormsGalleryZone()));
    auto* container = new ProviderContainer(std::move(overrides), page.canvas);
    setProviderScope(page.canvas, *container);
    return *container;
}

// Pending changes are delivered first and the 400 ms run afterwards, so animations started by
// those changes are played out too.
void settleGoalForms(gallery::Page& page, ProviderContainer& container) {
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::processEvents();
        container.flush();
    }
    page.advance(std::chrono::milliseconds(400));
}

// The values are optional because not every kind has them: yes/no and deadline goals pass neither,
// and the unit may be left out for the others.
Goal goalFormsGoal(const char* id, const char* title, const char* kind, std::optional<double> current,
                   std::optional<double> target, std::optional<QString> unit = std::nullopt) {
    return Goal(Goal::Fields{
        .id = QString::fromLatin1(id),
        .userId = QStringLiteral("u1"),
        .title = QString::fromUtf8(title),
        .goalType = QString::fromLatin1(kind),
        .status = QStringLiteral("active"),
        .currentValue = current,
        .targetValue = target,
        .unit = unit,
        .createdAt = DateTime::utc(2026, 1, 1),
        .updatedAt = DateTime::utc(2026, 1, 1),
    });
}

// Without a day the goal has neither a target nor a start date, the case of a deadline that was
// never set.
Goal goalFormsDeadline(const char* id, std::optional<Date> day) {
    Goal goal = goalFormsGoal(id, "Launch", "deadline", std::nullopt, std::nullopt);
    if (day)
        goal = goal.copyWith({.targetDate = DateTime::localMidnight(*day), .startDate = DateTime::utc(2026, 2, 1)});
    return goal;
}

// The dialog is shown before it is returned, so pages fill in its fields while it is open, as a
// user would. The overlay host is found through the canvas.
CreateGoalDialog* openGalleryCreateDialog(gallery::Page& page, ProviderContainer& container) {
    auto* dialog = new CreateGoalDialog(container, std::nullopt, {});
    OverlayHost::of(page.canvas)->showDialog(dialog);
    return dialog;
}

} // namespace

KORVELLA_GALLERY_PAGE(goal_forms_create_binary, QSize(600, 560), [](gallery::Page& page) {
    ProviderContainer& container = goalFormsGalleryContainer(page);
    CreateGoalDialog* dialog = openGalleryCreateDialog(page, container);
    // Long enough to wrap, to show the title field growing. No kind is chosen, so the dialog stays
    // on the one it starts with.
    dialog->titleField()->setPlainText(QStringLiteral("Run a half marathon before the end of the summer season"));
    settleGoalForms(page, container);
});

KORVELLA_GALLERY_PAGE(goal_forms_create_currency_error, QSize(600, 640), [](gallery::Page& page) {
    ProviderContainer& container = goalFormsGalleryContainer(page);
    CreateGoalDialog* dialog = openGalleryCreateDialog(page, container);
    dialog->titleField()->setPlainText(QStringLiteral("Save for the trip to Lisbon"));
    dialog->descriptionField()->setPlainText(QStringLiteral("Flights, the flat near Alfama and the tram day passes"));
    // The kind is chosen before the target fields are filled, as they belong to the kinds that
    // have a target.
    dialog->chooseKind(QStringLiteral("currency"));
    // Words where a number is expected, so the submit below cannot turn the target into an amount
    // and the error appears.
    dialog->targetFields()->targetField()->setText(QStringLiteral("twelve hundred"));
    dialog->targetFields()->unitField()->setText(QStringLiteral("EUR"));
    settleGoalForms(page, container);
    // The form is settled before submitting, and once more after it so that the error has time to
    // appear.
    dialog->submit();
    settleGoalForms(page, container);
});

KORVELLA_GALLERY_PAGE(goal_forms_create_deadline, QSize(600, 600), [](gallery::Page& page) {
    ProviderContainer& container = goalFormsGalleryContainer(page);
    CreateGoalDialog* dialog = openGalleryCreateDialog(page, container);
    dialog->titleField()->setPlainText(QStringLiteral("Ship the garden shed"));
    dialog->chooseKind(QStringLiteral("deadline"));
    // Answers the date picker by closing its overlay with a result instead of clicking a day. The
    // day travels as a qint64 count of days, so the type given here has to be the one the dialog
    // reads back. A null overlay means there is no picker to answer.
    if (Overlay* picking = dialog->pickDeadline())
        picking->close(QVariant::fromValue<qint64>(Date::fromYmd(2026, 4, 20).daysSinceEpoch()));
    settleGoalForms(page, container);
});

KORVELLA_GALLERY_PAGE(goal_forms_create_date_picker, QSize(600, 640), [](gallery::Page& page) {
    ProviderContainer& container = goalFormsGalleryContainer(page);
    CreateGoalDialog* dialog = openGalleryCreateDialog(page, container);
    dialog->titleField()->setPlainText(QStringLiteral("Ship the garden shed"));
    dialog->chooseKind(QStringLiteral("deadline"));
    settleGoalForms(page, container);
    // Here the picker is left open, as it is the subject of the page; the settle before it lets
    // the deadline form finish its change of kind first.
    dialog->pickDeadline();
    settleGoalForms(page, container);
});

KORVELLA_GALLERY_PAGE(goal_forms_progress_cards, QSize(600, 1260), [](gallery::Page& page) {
    ProviderContainer& container = goalFormsGalleryContainer(page);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    // Each entry is a case of its own: 1500 of 10000 is 15 percent, 2400 of 3000 is 80, and 7.8 of
    // 12 is 65. "g2" has a target of zero, which cannot be divided by, and "g5" is at 80 times its
    // target. Against the clock's 10 March, "g7" is six days past, "g8" is 41 days ahead and "g9"
    // has no day.
    const QList<Goal> goals{
        goalFormsGoal("g1", "Holiday fund", "currency", 1500, 10000),
        goalFormsGoal("g2", "Pay back the loan", "currency", 1250, 0, QStringLiteral("EUR")),
        goalFormsGoal("g3", "Invest", "currency", 2400, 3000, QStringLiteral("EUR")),
        goalFormsGoal("g4", "Read books", "numeric", 7.8, 12, QStringLiteral("books")),
        goalFormsGoal("g5", "Push-ups", "numeric", 40, 0.5),
        goalFormsGoal("g6", "Thesis", "percentage", 64.5, 100),
        goalFormsDeadline("g7", Date::fromYmd(2026, 3, 4)),
        goalFormsDeadline("g8", Date::fromYmd(2026, 4, 20)),
        goalFormsDeadline("g9", std::nullopt),
    };
    for (const Goal& goal : goals)
        column->addWidget(new GoalProgressPanel(container, goal, page.canvas));
    column->addStretch(1);
    settleGoalForms(page, container);
});

KORVELLA_GALLERY_PAGE(goal_forms_update_dialog, QSize(600, 480), [](gallery::Page& page) {
    ProviderContainer& container = goalFormsGalleryContainer(page);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(24, 24, 24, 24);
    // The card and the dialog are built from this same goal, so the value behind the dialog is the
    // one it starts from.
    const Goal goal = goalFormsGoal("g1", "Run", "numeric", 42.5, 100, QStringLiteral("miles"));
    column->addWidget(new GoalProgressPanel(container, goal, page.canvas));
    column->addStretch(1);
    auto* dialog = new UpdateGoalProgressDialog(goal, {});
    OverlayHost::of(page.canvas)->showDialog(dialog);
    // Only the note is filled in; the value field keeps what the dialog put there.
    dialog->noteField()->setText(QStringLiteral("Long run along the river"));
    settleGoalForms(page, container);
});

KORVELLA_GALLERY_PAGE(goal_forms_picker, QSize(600, 520), [](gallery::Page& page) {
    ProviderContainer& container = goalFormsGalleryContainer(page);
    // The colours come in different forms: six hex digits after a hash, eight without one, and a
    // plain colour name, so the rows show how each is handled. The long title of "g3" tests a row
    // that does not fit.
    const QList<Goal> goals{
        goalFormsGoal("g1", "Run a marathon", "binary", std::nullopt, std::nullopt)
            .copyWith({.color = QStringLiteral("#7A8560")}),
        goalFormsGoal("g2", "Read 20 books", "numeric", 3, 20).copyWith({.color = QStringLiteral("#3E5766")}),
        goalFormsGoal("g3", "Walk the whole coastal path from the lighthouse to the old harbour and back again",
                      "binary", std::nullopt, std::nullopt)
            .copyWith({.color = QStringLiteral("80D99C3B")}),
        goalFormsGoal("g4", "Learn the cello", "binary", std::nullopt, std::nullopt)
            .copyWith({.color = QStringLiteral("red")}),
    };
    auto* row = new QHBoxLayout(page.canvas);
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(24);
    // The same goals are shown twice, here with "g1" selected and in the next panel with no
    // selection. Aligning to the top keeps each panel at its own height instead of stretching it
    // to the row.
    row->addWidget(new GoalPickerPanel(goals, QStringLiteral("g1"), {}, {}, page.canvas), 0, Qt::AlignTop);
    row->addWidget(new GoalPickerPanel(goals, std::nullopt, {}, {}, page.canvas), 0, Qt::AlignTop);
    row->addStretch(1);
    settleGoalForms(page, container);
});
