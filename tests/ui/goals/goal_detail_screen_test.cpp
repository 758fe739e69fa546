#include "app/app_theme.h"
#include "app/stock_widget_styler.h"
#include "core/state/provider_container.h"
#include "features/goals/goal_detail_dialogs.h"
#include "features/goals/goal_detail_parts.h"
#include "features/goals/goal_detail_screen.h"
#include "features/goals/goal_detail_sections.h"
#include "features/goals/goal_mutations.h"
#include "features/goals/goal_providers.h"
#include "features/goals/goals_notifier.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/overlay/toast_layer.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/components/painters/goal_progress_chart_painter.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/pending_delete.h"
#include "support/fake_goal_repository.h"
#include "support/manual_time.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"
#include "unit/features/goals/goal_fixtures.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

using test::FakeGoalRepository;
using test::makeGoal;

// Drives the goal page in a shown window over a repository in memory and checks what the page
// shows, which requests reach the repository and where the navigator is sent. A test builds a
// GoalDetailRig from its goals, opens a page on one of them, acts through the methods of the
// screen or of a dialog, and then calls settle(), because loads, writes and rebuilds finish on the
// event loop. Tests that loop over cases build a new rig for each one, so recorded calls and
// toasts do not carry over.
Goal detailGoal(const char* kind, std::optional<DateTime> target = std::nullopt) {
    return makeGoal(kind, 250.0, 1000.0, QStringLiteral("USD"))
        .copyWith({.title = QStringLiteral("Save for a bike"), .targetDate = target});
}

// Every entry belongs to goal g1, the one open() shows by default; a test varies only what the log
// sorts by or prints.
GoalProgressEntry progressEntry(const char* id, double value, DateTime at, std::optional<QString> note = {}) {
    return GoalProgressEntry({.id = QString::fromLatin1(id),
                              .goalId = QStringLiteral("g1"),
                              .usrId = QStringLiteral("u1"),
                              .value = value,
                              .note = std::move(note),
                              .recordedAt = at});
}

// The goal page over the goal writes and a goal server in memory, in a shown window, on manual time.
class GoalDetailRig {
public:
    // The goals go into the repository before the list provider is first listened to, so its first
    // load already reads them. runSync() then waits for that load, and open() starts from a loaded
    // list.
    explicit GoalDetailRig(QList<Goal> goals)
        : repository(std::make_shared<FakeGoalRepository>())
        , container({goalRepositoryProvider.overrideWithValue(std::shared_ptr<GoalRepository>(repository)),
                     goalClockProvider.overrideWithValue(&time.clock),
                     goalTimersProvider.overrideWithValue(&time.timers)}) {
        repository->goals = std::move(goals);
        list = container.listen(goalsProvider, [](const auto&) {});
        toasts = container.listen(toastProvider, [](const auto&) {});
        runSync(container.future(goalsProvider));
    }
    // The body runs before any member is destroyed, so the page goes while the container and the
    // navigator it was given still exist.
    ~GoalDetailRig() { delete window; }

    // Opens a page on the goal `id`. A second call deletes the first window with its page, so
    // screen and section pointers taken before it are dead, while the container, the repository
    // and the recorded calls carry on.
    GoalDetailPage* open(const char* id = "g1") {
        delete window;
        window = new QWidget;
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new GoalDetailPage(container, &navigator, QString::fromLatin1(id), window);
        layout->addWidget(page);
        setProviderScope(window, container);
        window->resize(900, 1100);
        window->show();
        settle();
        return page;
    }
    GoalDetailScreen* screen() { return page->screen(); }
    // One round is not enough: an event can resume a write that changes a provider, and the flush
    // that reports the change can post new events. The manual time does not move here, so nothing
    // that waits on the rig's timers comes due.
    void settle() {
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
            container.flush();
        }
    }
    // The update requests in the order they were made. Calls without one, such as reopening a
    // goal, are left out, so tests that care about those compare repository->ops().
    QList<UpdateGoalRequest> updates() const {
        QList<UpdateGoalRequest> out;
        for (const test::GoalCall& call : repository->calls)
            if (call.update)
                out << *call.update;
        return out;
    }
    std::optional<Toast> toast() { return container.read(toastProvider); }
    GoalFieldsDialog* fieldsDialog() { return window->findChild<GoalFieldsDialog*>(); }
    Overlay* topOverlay() { return OverlayHost::of(window)->topOverlay(); }

    // Declared before the container, which holds pointers to this clock and these timers: members
    // are destroyed in reverse order, so the container goes first.
    test::ManualTime time{DateTime::utc(2026, 3, 11, 12)};
    std::shared_ptr<FakeGoalRepository> repository;
    ProviderContainer container;
    test::RecordingNavigator navigator;
    // Declared after the container, so both subscriptions end before it does.
    Subscription list;
    Subscription toasts;
    // Owned by the rig and deleted by the destructor or the next open(); the page is its child and
    // must not be deleted on its own.
    QWidget* window = nullptr;
    GoalDetailPage* page = nullptr;
};

// ---- what the page shows by kind -----------------------------------------------------------------

struct GoalKindCase {
    const char* kind;
    bool hasTarget;
    bool progress;
    bool log;
    // Follows hasTarget, except for a deadline goal, which has the row even without a date.
    bool targetDateRow;
    bool editTargetEntry;
};

TEST(GoalDetailPage, ShowsTheSectionsAndMenuEntriesOfEachKind) {
    // The kinds differ in more than one way: a deadline goal shows progress but has neither a log
    // nor a target to edit, and a habit streak has a target to edit but no log. A binary goal has
    // none of the three, and a date adds only its row.
    const GoalKindCase cases[] = {
        {"binary", false, false, false, false, false},     {"binary", true, false, false, true, false},
        {"currency", false, true, true, false, true},      {"numeric", true, true, true, true, true},
        {"percentage", false, true, true, false, true},    {"deadline", false, true, false, true, false},
        {"habit_streak", false, true, false, false, true},
    };
    for (const GoalKindCase& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + (c.hasTarget ? " with a target date" : ""));
        const std::optional<DateTime> target =
            c.hasTarget ? std::optional(DateTime::localMidnight(Date::fromYmd(2026, 6, 1))) : std::nullopt;
        GoalDetailRig rig({detailGoal(c.kind, target)});
        rig.open();
        ASSERT_EQ(rig.page->state(), GoalDetailPage::State::goal);
        GoalDetailScreen* screen = rig.screen();
        EXPECT_EQ(screen->showsSection(QStringLiteral("progress")), c.progress);
        EXPECT_EQ(screen->showsSection(QStringLiteral("log")), c.log);
        EXPECT_EQ(screen->showsSection(QStringLiteral("targetDate")), c.targetDateRow);
        // These goals have no cover image, so the section is absent and the menu offers to add
        // one.
        EXPECT_FALSE(screen->showsSection(QStringLiteral("cover")));
        QStringList labels;
        for (const ContextMenuEntry& entry : goalDetailMenuEntries(screen->goal()))
            labels << entry.label;
        EXPECT_EQ(labels.contains(QStringLiteral("Edit target")), c.editTargetEntry);
        EXPECT_TRUE(labels.contains(QStringLiteral("Add cover image")));
        EXPECT_EQ(labels.last(), QStringLiteral("Delete"));
    }
}

TEST(GoalDetailPage, ShowsTheTargetDayAndTheDatesThatExist) {
    Goal goal = detailGoal("deadline", DateTime::localMidnight(Date::fromYmd(2026, 6, 1)))
                    .copyWith({.startDate = DateTime::utc(2026, 2, 1, 12)});
    GoalDetailRig rig({goal});
    rig.open();
    // The date was built as a local midnight, so the text names June 1 whatever zone the test
    // machine is in.
    EXPECT_EQ(rig.screen()->targetDateText(), QStringLiteral("Jun 1, 2026"));
    // Created and start only: the target date is shown by its own section and is not repeated
    // among these rows.
    ASSERT_EQ(rig.screen()->dateRows().size(), 2);
    EXPECT_TRUE(rig.screen()->dateRows().at(0).startsWith(QStringLiteral("CREATED ")));
    EXPECT_TRUE(rig.screen()->dateRows().at(1).startsWith(QStringLiteral("START DATE ")));
}

TEST(GoalDetailPage, ADeadlineGoalWithoutDateOffersToSetOne) {
    GoalDetailRig rig({detailGoal("deadline")});
    rig.open();
    // The row stays for a deadline goal because its text is the place that offers to add the
    // missing date.
    EXPECT_TRUE(rig.screen()->showsSection(QStringLiteral("targetDate")));
    EXPECT_EQ(rig.screen()->targetDateText(), QStringLiteral("Set a target date"));
}

TEST(GoalDetailPage, ACompletedGoalShowsCompletedAndBothChecksInThePicker) {
    // Only completedAt is set and the stored status stays active. The chip goes by completedAt,
    // while the picker ticks the stored status as well as Completed.
    Goal goal = detailGoal("binary").copyWith({.completedAt = DateTime::utc(2026, 3, 1)});
    GoalDetailRig rig({goal});
    rig.open();
    EXPECT_EQ(rig.screen()->statusChip()->label(), QStringLiteral("Completed"));
    EXPECT_EQ(rig.screen()->checkedStatusRows(), (QStringList{"Active", "Completed"}));
    EXPECT_EQ(rig.screen()->actionButton()->accessibleName(), QStringLiteral("Achieved · Mark active again"));
}

TEST(GoalDetailPage, AGoalTheServerLacksIsNotFound) {
    GoalDetailRig rig({detailGoal("numeric")});
    // The list loads without this id, so the page has to end in its own not-found state with no
    // screen behind it.
    rig.open("missing");
    EXPECT_EQ(rig.page->state(), GoalDetailPage::State::notFound);
    auto* empty = rig.page->findChild<EmptyState*>();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->content().title, QStringLiteral("Goal not found"));
    EXPECT_EQ(empty->content().subtitle, QStringLiteral("This goal may have been deleted"));
}

TEST(GoalDetailPage, IsBlankWhileItsGoalIsBeingDeleted) {
    GoalDetailRig rig({detailGoal("numeric")});
    rig.open();
    // Only the pending mark is set; the goal is still in the list and in the repository, so the
    // blank page can come from nothing but the mark.
    rig.container.read(pendingDeleteIdsProvider.notifier()).add(QStringLiteral("g1"));
    rig.settle();
    EXPECT_EQ(rig.page->state(), GoalDetailPage::State::pendingDelete);
    // Being deleted must not look like not found: no empty state appears, and screen() is null, so
    // a screen pointer must not be used past this point.
    EXPECT_EQ(rig.page->findChild<EmptyState*>(), nullptr);
    EXPECT_EQ(rig.page->screen(), nullptr);
}

TEST(GoalDetailPage, FollowsTheListsNewerCopyAndKeepsTheTypedTitle) {
    GoalDetailRig rig({detailGoal("numeric")});
    rig.open();
    // Typed but not saved: without saveTitle() the text exists only in the field.
    rig.screen()->titleField()->setText(QStringLiteral("Typed"));
    Goal renamed = detailGoal("binary").copyWith({.title = QStringLiteral("Elsewhere")});
    // Only the list gets this copy and the repository still holds the numeric goal, so the page
    // must be following the list.
    rig.container.read(goalsProvider.notifier()).replaceGoal(renamed);
    rig.settle();
    // The screen is asked for again after the change instead of being kept in a local pointer.
    ASSERT_NE(rig.screen(), nullptr);
    EXPECT_EQ(rig.screen()->goal().goalType(), QStringLiteral("binary"));
    EXPECT_FALSE(rig.screen()->showsSection(QStringLiteral("progress")));
    // The unsaved text wins over the incoming title "Elsewhere"; otherwise a change made elsewhere
    // would wipe what the user is typing.
    EXPECT_EQ(rig.screen()->titleField()->text(), QStringLiteral("Typed"));
}

// ---- edits in place ------------------------------------------------------------------------------

TEST(GoalDetailEdits, SendOnlyWhatChanged) {
    GoalDetailRig rig({detailGoal("numeric").copyWith({.description = QStringLiteral("Old")})});
    rig.open();
    GoalDetailScreen* screen = rig.screen();

    // Five attempts share one settle() and one check, so a request from any of them fails it. The
    // blank title trims to nothing, " Save for a bike " and "  Old " trim to the stored values,
    // and the two picks repeat the goal's own kind and status.
    screen->titleField()->setText(QStringLiteral("   "));
    screen->saveTitle();
    screen->titleField()->setText(QStringLiteral(" Save for a bike "));
    screen->saveTitle();
    screen->descriptionField()->setText(QStringLiteral("  Old "));
    screen->saveDescription();
    screen->pickKind(QStringLiteral("numeric"));
    screen->pickStatus(QStringLiteral("active"));
    rig.settle();
    EXPECT_TRUE(rig.updates().isEmpty()) << "empty, unchanged or re-picked values send nothing";

    screen->titleField()->setText(QStringLiteral("  Ride to work  "));
    screen->saveTitle();
    rig.settle();
    ASSERT_EQ(rig.updates().size(), 1);
    EXPECT_EQ(rig.updates().at(0).title(), QStringLiteral("Ride to work"));
    // An absent field means unchanged, so a title edit must not carry the description along.
    EXPECT_FALSE(rig.updates().at(0).description());
    // The request carries the trimmed title, but saving leaves the text in the field as it was
    // typed.
    EXPECT_EQ(screen->titleField()->text(), QStringLiteral("  Ride to work  "));

    // Blank means something else here than in the title: a goal must keep a title, but a
    // description can be emptied.
    screen->descriptionField()->setText(QStringLiteral("   "));
    screen->saveDescription();
    rig.settle();
    ASSERT_EQ(rig.updates().size(), 2);
    // The request has to hold an empty string. An absent value would not compare equal to
    // QString() and would mean unchanged.
    EXPECT_EQ(rig.updates().at(1).description(), QString()) << "an emptied description goes as \"\" and clears";
    EXPECT_FALSE(rig.updates().at(1).title());
    EXPECT_FALSE(rig.repository->find(QStringLiteral("g1"))->description());
}

TEST(GoalDetailEdits, AFailedTitleEditShowsTheErrorToast) {
    GoalDetailRig rig({detailGoal("numeric")});
    rig.open();
    // Queued after open(), so the page has finished loading before a failure is waiting.
    rig.repository->failures.push_back(std::make_exception_ptr(test::goalApiError(500)));
    rig.screen()->titleField()->setText(QStringLiteral("Ride to work"));
    rig.screen()->saveTitle();
    rig.settle();
    ASSERT_TRUE(rig.toast());
    EXPECT_EQ(rig.toast()->tone(), ToastTone::error);
    EXPECT_EQ(rig.screen()->goal().title(), QStringLiteral("Save for a bike")) << "the write was rolled back";
}

TEST(GoalDetailEdits, ANonCompletedStatusOnACompletedGoalReopensItFirst) {
    // A goal completed in both ways, by status and by completedAt, so the test can see that both
    // are undone.
    GoalDetailRig rig({detailGoal("numeric").copyWith(
        {.status = QStringLiteral("completed"), .completedAt = DateTime::utc(2026, 3, 1)})});
    rig.open();
    rig.screen()->pickStatus(QStringLiteral("on_hold"));
    rig.settle();
    // The order matters: the first write clears completedAt and the second sets the picked status.
    // With the update alone the goal would be on hold and still carry a completion time.
    EXPECT_EQ(rig.repository->ops(), (QStringList{"uncomplete", "update"}));
    ASSERT_EQ(rig.updates().size(), 1);
    EXPECT_EQ(rig.updates().at(0).status(), QStringLiteral("on_hold"));
    // Read from the repository and not from the page, to show that both writes took effect there.
    const Goal stored = *rig.repository->find(QStringLiteral("g1"));
    EXPECT_FALSE(stored.completedAt());
    EXPECT_EQ(stored.status(), QStringLiteral("on_hold"));
}

TEST(GoalDetailEdits, PickingCompletedCompletesWithoutAStatusUpdate) {
    GoalDetailRig rig({detailGoal("numeric")});
    rig.open();
    rig.screen()->pickStatus(QStringLiteral("completed"));
    rig.settle();
    // Completing is a write of its own, so a status update beside it would be a second, needless
    // request.
    EXPECT_EQ(rig.repository->ops(), QStringList{"complete"});
}

TEST(GoalDetailEdits, TheStatusPickerAppliesTheTappedRow) {
    GoalDetailRig rig({detailGoal("numeric")});
    rig.open();
    rig.screen()->openStatusPicker();
    rig.settle();
    // Searched from the window, because the sheet is not looked for inside the page. It exists
    // only after the settle() above.
    auto* sheet = rig.window->findChild<QWidget*>(QStringLiteral("goalPickerSheet"));
    ASSERT_NE(sheet, nullptr);
    // Rows carry their label as object name, so this lookup breaks when the label is reworded.
    auto* row = sheet->findChild<GoalPaintedButton*>(QStringLiteral("On Hold"));
    ASSERT_NE(row, nullptr);
    row->press();
    rig.settle();
    ASSERT_EQ(rig.updates().size(), 1);
    EXPECT_EQ(rig.updates().at(0).status(), QStringLiteral("on_hold"));
}

// Every status chip's label reads at 4.5:1 at least on the chip over the page, light or dark.
TEST(GoalDetailPage, TheStatusChipReadsInEitherTheme) {
    for (const bool dark : {false, true}) {
        for (const char* status : {"active", "on_hold", "not_started"}) {
            SCOPED_TRACE(std::string(dark ? "dark " : "light ") + status);
            GoalDetailRig rig({detailGoal("numeric").copyWith({.status = QString::fromLatin1(status)})});
            rig.open();
            // Installed on a page that is already shown, so the chip also has to pick up a change
            // of theme.
            Theme::install(rig.window, dark ? Theme::dark() : Theme::light());
            GoalChip* chip = rig.screen()->statusChip();
            const GoalStatusDisplay shown = goalStatusDisplay(rig.screen()->goal());
            const AppColors& colors = AppColors::of(chip);
            // The ground is what lies behind the letters: a tenth of the status colour over the
            // page background, or the bare background for a status without a colour.
            const QColor ground = shown.color ? blendColors(colors.background, *shown.color, 0.10) : colors.background;
            EXPECT_GE(contrastRatio(chip->textColor(), ground), 4.5);
            // Only this pair pins the exact colour. The other combinations have to reach the ratio
            // but may use a different shade to do so.
            if (!dark && QLatin1String(status) == QLatin1String("active"))
                EXPECT_EQ(chip->textColor(), *shown.color) << "the slate reads on the light page as it is";
        }
    }
}

// ---- the menu's dialogs --------------------------------------------------------------------------

struct CoverCase {
    const char* name;
    // The address the goal already has; it fills the field and decides whether Remove is offered.
    std::optional<QString> stored;
    const char* typed; // nullptr: the field is left as it opened
    // nullptr: no action is chosen and the overlay is dismissed instead, as by a tap beside the
    // dialog.
    const char* action;
    // QString() is not none: it is a request that clears the image.
    std::optional<QString> sent; // none: nothing is sent
};

TEST(GoalDetailDialogs, TheCoverDialogSendsTheTrimmedAddressOrClearsIt) {
    // Remove and a saved field of spaces both end as the same clearing request. A new address
    // loses the spaces around it, and leaving by Cancel or by a tap beside drops whatever was
    // typed.
    const CoverCase cases[] = {
        {"remove", QStringLiteral("https://img.example/a.png"), nullptr, "remove", QString()},
        {"spaces only", QStringLiteral("https://img.example/a.png"), "   ", "save", QString()},
        {"new address", std::nullopt, "  https://img.example/b.png ", "save",
         QStringLiteral("https://img.example/b.png")},
        {"cancel", std::nullopt, "https://img.example/b.png", "cancel", std::nullopt},
        {"tap beside", std::nullopt, "https://img.example/b.png", nullptr, std::nullopt},
    };
    for (const CoverCase& c : cases) {
        SCOPED_TRACE(c.name);
        GoalDetailRig rig({detailGoal("numeric").copyWith({.coverImageUrl = c.stored})});
        rig.open();
        rig.screen()->runMenuChoice(QStringLiteral("cover_image"));
        rig.settle();
        GoalFieldsDialog* dialog = rig.fieldsDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->title(), QStringLiteral("Cover image"));
        // Remove makes sense only with an image to remove, so the action has to be missing for a
        // goal without one.
        EXPECT_EQ(dialog->actionLabels().contains(QStringLiteral("Remove")), c.stored.has_value());
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("Image URL"));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), c.stored.value_or(QString()));
        if (c.typed)
            field->setText(QString::fromUtf8(c.typed));
        if (c.action)
            dialog->choose(QString::fromLatin1(c.action));
        else
            rig.topOverlay()->dismiss();
        rig.settle();
        // Without a request there is nothing more to look at, and updates().at(0) below would be
        // out of range.
        if (!c.sent) {
            EXPECT_TRUE(rig.updates().isEmpty());
            continue;
        }
        ASSERT_EQ(rig.updates().size(), 1);
        EXPECT_EQ(rig.updates().at(0).coverImageUrl(), c.sent);
        EXPECT_FALSE(rig.updates().at(0).title());
    }
}

// The theme pads a framed field; the field takes the height its padding and line need, so no letter is cut.
TEST(GoalDetailDialogs, TheDialogFieldsFitTheirLineInEitherTheme) {
    for (const bool dark : {false, true}) {
        for (const char* choice : {"cover_image", "edit_target"}) {
            SCOPED_TRACE(std::string(dark ? "dark " : "light ") + choice);
            GoalDetailRig rig({detailGoal("numeric")});
            rig.open();
            const AppTheme theme = dark ? AppTheme::dark() : AppTheme::light();
            // Installed before the dialog opens, so its fields are laid out with the theme's
            // padding from the start.
            StockWidgetStyler::instance().install(rig.window, theme);
            rig.screen()->runMenuChoice(QString::fromLatin1(choice));
            rig.settle();
            GoalFieldsDialog* dialog = rig.fieldsDialog();
            ASSERT_NE(dialog, nullptr);
            const QList<QLineEdit*> fields = dialog->findChildren<QLineEdit*>();
            // Without this an empty list would let the loop below pass having checked nothing.
            ASSERT_FALSE(fields.isEmpty());
            for (QLineEdit* field : fields) {
                // The size hint covers the padding and a line of text, so any lower height would
                // cut into the letters.
                EXPECT_GE(field->height(), field->sizeHint().height()) << field->objectName().toStdString();
                // geometry() is relative to the field's parent. Adding the parent's position gives
                // dialog coordinates, which holds while that parent is a direct child of the
                // dialog.
                EXPECT_TRUE(dialog->rect().contains(field->geometry().translated(field->parentWidget()->pos())));
            }
            // The styler is a single instance that outlives the rig, so it has to let go of the
            // window before the window is deleted.
            StockWidgetStyler::instance().uninstall(rig.window);
        }
    }
}

struct TargetCase {
    const char* kind;
    const char* value;
    const char* unit; // nullptr: no unit field
    // None: the typed value is no number, and the dialog sends nothing at all.
    std::optional<double> sentValue;
    // None: the request leaves the unit alone; QString() clears it.
    std::optional<QString> sentUnit;
};

TEST(GoalDetailDialogs, EditTargetSendsTheNumberAndTheUnitOfMoneyAndCountGoals) {
    // "abc" blocks the whole request, its valid unit included, while zero and negative targets are
    // accepted. " books " is sent trimmed, a unit of spaces clears the stored one, and a
    // percentage goal has no unit to send.
    const TargetCase cases[] = {
        {"currency", "abc", "USD", std::nullopt, std::nullopt},
        {"currency", "0", "USD", 0.0, QStringLiteral("USD")},
        {"numeric", "-5", " books ", -5.0, QStringLiteral("books")},
        {"numeric", "12.5", "  ", 12.5, QString()},
        {"percentage", "80", nullptr, 80.0, std::nullopt},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.value);
        GoalDetailRig rig({detailGoal(c.kind)});
        rig.open();
        rig.screen()->runMenuChoice(QStringLiteral("edit_target"));
        rig.settle();
        GoalFieldsDialog* dialog = rig.fieldsDialog();
        ASSERT_NE(dialog, nullptr);
        auto* value = dialog->findChild<QLineEdit*>(QStringLiteral("Target value"));
        auto* unit = dialog->findChild<QLineEdit*>(QStringLiteral("Unit (e.g. USD, books)"));
        ASSERT_NE(value, nullptr);
        // The field opens with the 1000 that detailGoal() sets, written with one decimal.
        EXPECT_EQ(value->text(), QStringLiteral("1000.0"));
        // Both must be there or both missing: the unit field belongs to currency and numeric
        // goals, not to percentage goals.
        ASSERT_EQ(unit != nullptr, c.unit != nullptr);
        value->setText(QString::fromLatin1(c.value));
        if (unit)
            unit->setText(QString::fromLatin1(c.unit));
        dialog->choose(QStringLiteral("save"));
        rig.settle();
        if (!c.sentValue) {
            EXPECT_TRUE(rig.updates().isEmpty());
            continue;
        }
        ASSERT_EQ(rig.updates().size(), 1);
        EXPECT_EQ(rig.updates().at(0).targetValue(), c.sentValue);
        EXPECT_EQ(rig.updates().at(0).unit(), c.sentUnit);
    }
}

TEST(GoalDetailDialogs, AConfirmedDeleteClosesThePageAndUndoBringsTheSameGoalBack) {
    GoalDetailRig rig({detailGoal("numeric")});
    // The navigator starts on this goal's own page, which the delete then has to leave for the
    // list.
    rig.navigator.at = QStringLiteral("/goals/g1");
    rig.open();
    rig.screen()->runMenuChoice(QStringLiteral("delete"));
    rig.settle();
    auto* dialog = rig.window->findChild<ChoiceDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), QStringLiteral("Delete goal?"));
    // The toast after it offers Undo: the text never says it cannot be undone.
    EXPECT_EQ(dialog->text(), goalDeleteDialogText());
    EXPECT_FALSE(dialog->text().contains(QStringLiteral("cannot be undone")));
    EXPECT_TRUE(dialog->text().contains(QStringLiteral("undo")));
    dialog->choose(QStringLiteral("delete"));
    rig.settle();
    // The page blanks at once, although the repository has not been asked to delete anything yet.
    EXPECT_EQ(rig.page->state(), GoalDetailPage::State::pendingDelete);
    EXPECT_EQ(rig.navigator.went, QStringList{"/goals"});
    ASSERT_TRUE(rig.toast());
    EXPECT_EQ(rig.toast()->message(), QStringLiteral("Goal \"Save for a bike\" deleted"));
    EXPECT_FALSE(rig.repository->ops().contains(QStringLiteral("delete"))) << "the DELETE waits out the Undo window";
    // Undo still works here because settle() never moves the manual time, so the wait before the
    // real delete cannot run out.
    EXPECT_TRUE(rig.container.read(goalMutationsProvider.notifier()).undoDeleteGoal(QStringLiteral("g1")));
    rig.settle();
    EXPECT_TRUE(rig.container.read(goalsProvider.notifier()).goalById(QStringLiteral("g1")));
}

TEST(GoalDetailDialogs, ACancelledDeleteKeepsTheGoal) {
    GoalDetailRig rig({detailGoal("numeric")});
    rig.open();
    // Opens the confirmation directly, without the menu; nothing is deleted until the dialog is
    // answered.
    rig.screen()->deleteGoal();
    rig.settle();
    // Closing the dialog without a choice has to count as a refusal.
    rig.topOverlay()->dismiss();
    rig.settle();
    EXPECT_EQ(rig.page->state(), GoalDetailPage::State::goal);
    EXPECT_TRUE(rig.navigator.went.isEmpty());
}

// ---- linked tasks, sub-goals and the progress log ------------------------------------------------

TEST(GoalDetailSections, LinkedTasksShowTheServersCountAndOpenTheTask) {
    GoalDetailRig rig({detailGoal("numeric")});
    // Set before open(), so that the page finds the tasks when it loads. "1 of 1" below is
    // completed and total from `progress`.
    rig.repository->tasks = GoalTasksResponse({.tasks = {GoalTaskSummary({.id = QStringLiteral("t1"),
                                                                          .title = QStringLiteral("Buy a lock"),
                                                                          .completedAt = DateTime::utc(2026, 3, 2)})},
                                               .progress = GoalTaskProgress({.completed = 1, .total = 1})});
    rig.open();
    GoalTasksSection* tasks = rig.screen()->tasksSection();
    EXPECT_EQ(tasks->countText(), QStringLiteral("1 of 1"));
    EXPECT_EQ(tasks->taskTitles(), QStringList{"Buy a lock"});
    EXPECT_EQ(tasks->bar()->barColor(), kGoalDetailGreen);
    EXPECT_TRUE(tasks->tapTask(QStringLiteral("t1")));
    // The navigator writes "push" before a page laid over this one. The delete test expects a bare
    // "/goals", which is a move away from the page and not a page on top.
    EXPECT_EQ(rig.navigator.went, QStringList{"push /tasks/t1"});
}

TEST(GoalDetailSections, NoLinkedTasksLeavesTheSectionOut) {
    GoalDetailRig rig({detailGoal("numeric")});
    rig.open();
    // A goal without tasks hides the whole section instead of showing an empty one, and its count
    // is empty, not "0 of 0".
    EXPECT_TRUE(rig.screen()->tasksSection()->isHidden());
    EXPECT_EQ(rig.screen()->tasksSection()->countText(), QString());
}

TEST(GoalDetailSections, SubgoalsShowTheirSummaryAndOpenTheirPage) {
    Goal parent = detailGoal("numeric");
    // Each child names g1 as its parent, which is what puts it in that goal's section; `done`
    // becomes a completion time and `order` its place in the list.
    const auto child = [](const char* id, const char* title, bool done, qint64 order) {
        return makeGoal("binary").copyWith(
            {.id = QString::fromLatin1(id),
             .title = QString::fromLatin1(title),
             .parentGoalId = QStringLiteral("g1"),
             .sortOrder = order,
             .completedAt = done ? std::optional(DateTime::utc(2026, 3, 1)) : std::nullopt});
    };
    GoalDetailRig rig({parent, child("s1", "Pick a bike", true, 0), child("s2", "Test ride", false, 1),
                       child("s3", "Buy it", false, 2)});
    rig.open();
    SubgoalsSection* subgoals = rig.screen()->subgoalsSection();
    // One of the three children has a completion time.
    EXPECT_EQ(subgoals->summaryText(), QStringLiteral("1 of 3 completed"));
    EXPECT_EQ(subgoals->subgoalTitles(), (QStringList{"Pick a bike", "Test ride", "Buy it"}));
    EXPECT_TRUE(subgoals->tapSubgoal(QStringLiteral("s2")));
    EXPECT_EQ(rig.navigator.went, QStringList{"push /goals/s2"});

    // This replaces the window, so `subgoals` points to a deleted widget from here on. The child's
    // page takes the parent's title from the same goal list.
    rig.open("s2");
    EXPECT_EQ(rig.screen()->parentLinkText(), QStringLiteral("Part of Save for a bike"));
    EXPECT_EQ(rig.screen()->subgoalsSection()->summaryText(), QString());
}

TEST(GoalDetailPage, MilestoneAchievedSitsAboveThePagesAction) {
    const Goal sub = makeGoal("binary").copyWith(
        {.id = QStringLiteral("s1"), .title = QStringLiteral("Test ride"), .parentGoalId = QStringLiteral("g1")});
    GoalDetailRig rig({detailGoal("numeric"), sub});
    rig.open("s1");
    ToastLayer* layer = OverlayHost::of(rig.window)->toastLayer();
    // Until the layer is attached, a toast exists only as a value in its provider; the geometry
    // checks need the widget.
    layer->attach(rig.container);
    rig.screen()->complete();
    rig.settle();
    ASSERT_TRUE(rig.toast().has_value());
    EXPECT_EQ(rig.toast()->message(), QStringLiteral("Milestone achieved"));
    ASSERT_NE(layer->current(), nullptr);
    // The parent is the whole bar, so the toast has to clear the space around the button as well.
    QWidget* bar = rig.screen()->actionButton()->parentWidget();
    const QRect action(bar->mapTo(rig.window, QPoint(0, 0)), bar->size());
    EXPECT_FALSE(layer->geometry().intersects(action));
    // The action stays within reach: the press at its centre lands on it, not on the toast.
    EXPECT_EQ(rig.window->childAt(
                  rig.screen()->actionButton()->mapTo(rig.window, rig.screen()->actionButton()->rect().center())),
              rig.screen()->actionButton());
}

TEST(GoalDetailSections, TheProgressLogListsEntriesNewestFirstWithTheChartFromFour) {
    // No entries, the last count without a chart and the first with one.
    for (const int count : {0, 3, 4}) {
        SCOPED_TRACE(count);
        GoalDetailRig rig({detailGoal("currency")});
        // Out of order on purpose: the log sorts by the time recorded.
        QList<GoalProgressEntry> entries{
            progressEntry("p2", 400, DateTime::utc(2026, 3, 10, 9), QStringLiteral("Birthday")),
            progressEntry("p1", 1234.6, DateTime::utc(2026, 3, 11, 9)),
            progressEntry("p3", 100, DateTime::utc(2026, 3, 6, 9)),
            progressEntry("p4", 50, DateTime::utc(2026, 3, 2, 9))};
        // Takes the entries as written, so three of them are p2, p1 and p3, and the log has to
        // show p1 before p2.
        rig.repository->progressEntries = entries.mid(0, count);
        rig.open();
        GoalProgressLog* log = rig.screen()->progressLog();
        ASSERT_NE(log, nullptr);
        EXPECT_EQ(log->showsEmptyNote(), count == 0);
        EXPECT_EQ(log->showsChart(), count == 4);
        // Rows print whole dollars, so 1234.6 reads as $1,235. The order follows the recorded
        // days: March 11, 10, 6 and 2.
        const QStringList newestFirst{"$1,235", "$400", "$100", "$50"};
        EXPECT_EQ(log->rowValues(), newestFirst.mid(0, count == 3 ? 3 : count));
        // Dividers sit between rows, so three entries have two and none has zero. With the chart
        // there is one more, which makes four for four entries.
        EXPECT_EQ(log->dividerCount(), count == 4 ? 4 : std::max(0, count - 1));
        if (log->chart()) {
            // The chart keeps the exact value; only the text of the rows is rounded.
            EXPECT_EQ(log->chart()->chart().maxValue, 1234.6);
        }
    }
}

} // namespace
} // namespace korvella
