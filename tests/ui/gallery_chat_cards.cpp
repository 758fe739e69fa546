// Gallery pages of the assistant's tool-call cards, result bodies, approval prompt, steps summary and the
// data-access rows of the settings.
#include "core/json/json.h"
#include "core/state/provider_container.h"
#include "features/assistant/assistant_providers.h"
#include "features/assistant/cards/agent_steps_summary.h"
#include "features/assistant/cards/tool_approval_prompt.h"
#include "features/assistant/cards/tool_call_card.h"
#include "features/assistant/cards/tool_result_body.h"
#include "features/assistant/permissions/ai_data_access_rows.h"
#include "features/tasks/task_providers.h"
#include "shared/components/theme/app_colors.h"
#include "ui/gallery.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <memory>
#include <vector>

using namespace korvella;
using namespace std::chrono_literals;

namespace {

// Fixed at noon on 9 March 2026, so relative dates read the same on each run: the first task of
// the list below, due on 8 March, is one day late. The containers keep a pointer to this static
// clock.
ManualClock& chatCardsClock() {
    static ManualClock clock{DateTime::utc(2026, 3, 9, 12)};
    return clock;
}

ProviderContainer& chatCardsContainer() {
    // Containers are kept until the program ends because cards hold a pointer to theirs through
    // PreviewContext after the page function has returned. A new one per call keeps the state of
    // one page out of the next.
    static std::vector<std::unique_ptr<ProviderContainer>> kept;
    kept.push_back(std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
        taskClockProvider.overrideWithValue(static_cast<const Clock*>(&chatCardsClock())),
        previewClockProvider.overrideWithValue(static_cast<const Clock*>(&chatCardsClock()))}));
    return *kept.back();
}

// Builds one call in any stage: without result and error both fields stay at their defaults, which
// is how the running samples are made. complete says that the call has ended, not that it worked;
// failures are told by the result's success field or by the error text.
ToolCallState chatCall(const char* id, const char* name, bool complete, const char* result = nullptr,
                       const char* error = nullptr) {
    ToolCallState::Fields f;
    f.id = QString::fromUtf8(id);
    f.name = QString::fromUtf8(name);
    f.isComplete = complete;
    // A null pointer leaves the result unset; it is not parsed as empty JSON.
    if (result)
        f.result = Json::parse(result);
    if (error)
        f.error = QString::fromUtf8(error);
    return ToolCallState(std::move(f));
}

QLabel* chatCaption(const QString& text, const QWidget* context) {
    auto* label = new QLabel(text);
    QFont f(QStringLiteral("Satoshi"));
    f.setPixelSize(12);
    label->setFont(f);
    QPalette pal = label->palette();
    // The colour comes from the context widget because the new label has no parent yet to take a
    // theme from.
    pal.setColor(QPalette::WindowText, AppColors::of(context).textSecondary);
    label->setPalette(pal);
    return label;
}

// The count is written by hand and matches the seven entries, so adding a task means changing it
// too. Three tasks carry a priority and four have none, and just the first has a due date.
const char* const kChatTaskList = R"({"success":true,"result_type":"task_list","count":7,"filter":"overdue",
  "tasks":[{"id":"t1","title":"Call the plumber","priority":"high","created_at":"2026-01-01T09:00:00Z",
  "updated_at":"2026-01-01T09:00:00Z","due_date":"2026-03-08"},
  {"id":"t2","title":"Pay the electricity bill","priority":"medium","created_at":"2026-01-01T09:00:00Z",
  "updated_at":"2026-01-01T09:00:00Z"},
  {"id":"t3","title":"Renew passport","created_at":"2026-01-01T09:00:00Z","updated_at":"2026-01-01T09:00:00Z"},
  {"id":"t4","title":"Book dentist","priority":"low","created_at":"2026-01-01T09:00:00Z","updated_at":"2026-01-01T09:00:00Z"},
  {"id":"t5","title":"Send invoice","created_at":"2026-01-01T09:00:00Z","updated_at":"2026-01-01T09:00:00Z"},
  {"id":"t6","title":"Water plants","created_at":"2026-01-01T09:00:00Z","updated_at":"2026-01-01T09:00:00Z"},
  {"id":"t7","title":"Return library books","created_at":"2026-01-01T09:00:00Z","updated_at":"2026-01-01T09:00:00Z"}]})";

} // namespace

KORVELLA_GALLERY_PAGE(chat_tool_call_cards, QSize(920, 900), [](gallery::Page& page) {
    ProviderContainer& container = chatCardsContainer();
    const PreviewContext context{&container, nullptr};
    auto* row = new QHBoxLayout(page.canvas);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    left->setSpacing(6);
    right->setSpacing(6);
    // Both columns get the same stretch: 920 less 32 for margins and 16 for spacing leaves 436
    // pixels each.
    row->addLayout(left, 1);
    row->addLayout(right, 1);

    left->addWidget(chatCaption(QStringLiteral("running"), page.canvas));
    left->addWidget(new ToolCallCard(context, chatCall("c1", "get_calendar_events", false)));
    left->addWidget(chatCaption(QStringLiteral("done, closed"), page.canvas));
    left->addWidget(new ToolCallCard(context, chatCall("c2", "get_tasks", true, kChatTaskList)));
    left->addWidget(chatCaption(QStringLiteral("done, opened by the user"), page.canvas));
    // Uses the same result as the closed card above, so the two differ in nothing but being open.
    auto* opened = new ToolCallCard(context, chatCall("c3", "get_tasks", true, kChatTaskList));
    // Goes through the user's toggle instead of setting a state directly. It runs before the page
    // advances, so the 700 ms at the end cover the opening.
    opened->toggleByUser();
    left->addWidget(opened);
    left->addStretch(1);

    right->addWidget(chatCaption(QStringLiteral("failed, with retry"), page.canvas));
    // The call has ended, yet its result reports success as false, so the failure has to be read
    // from the result. The callback does nothing, but its presence is what sets this card apart
    // from the next one, which has no retry.
    right->addWidget(new ToolCallCard(
        context, chatCall("c4", "create_task", true, R"({"success":false,"error":"Permission denied for create_task"})"),
        [] {}));
    right->addWidget(chatCaption(QStringLiteral("failed while streaming (no retry)"), page.canvas));
    // Here the failure comes as error text with no result at all, the other way in which a call
    // can fail.
    right->addWidget(new ToolCallCard(context, chatCall("c5", "update_goal_progress", true, nullptr,
                                                        "The goal could not be found on the server")));
    right->addWidget(chatCaption(QStringLiteral("success not a boolean; no body"), page.canvas));
    // success is the string yes, not a boolean, so the card has to settle on a state without a
    // true or false to read.
    right->addWidget(new ToolCallCard(context, chatCall("c6", "complete_task", true,
                                                        R"({"success":"yes","message":"Marked as done"})")));
    right->addWidget(chatCaption(QStringLiteral("event deleted; weather opened"), page.canvas));
    right->addWidget(
        new ToolCallCard(context, chatCall("c7", "delete_calendar_event", true,
                                           R"({"success":true,"result_type":"calendar_event_deleted"})")));
    // The data is uneven on purpose of the sample: the location has spaces around it, 12 March
    // lacks a maximum, and the fifth entry's date cannot be parsed. Temperatures mix whole and
    // decimal numbers.
    auto* weather = new ToolCallCard(
        context, chatCall("c8", "get_weather", true,
                          R"({"success":true,"result_type":"weather","location":" Lisbon ","unit":"celsius",
        "current_temp":21.6,"current_code":2,"daily":[{"date":"2026-03-09","code":0,"max_temp":22},
        {"date":"2026-03-10","code":61,"max_temp":18.4},{"date":"2026-03-11","code":3,"max_temp":19},
        {"date":"2026-03-12","code":95},{"date":"not a date","code":71,"max_temp":4},
        {"date":"2026-03-14","code":45,"max_temp":15},{"date":"2026-03-15","code":0,"max_temp":23}]})"));
    weather->toggleByUser();
    right->addWidget(weather);
    right->addStretch(1);
    // Comes after both columns are filled, so the cards on either side get the same 700 ms.
    page.advance(700ms);
});

KORVELLA_GALLERY_PAGE(chat_result_bodies, QSize(520, 420), [](gallery::Page& page) {
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addWidget(chatCaption(QStringLiteral("memory, with and without a category"), page.canvas));
    // The first string is the category, followed by the title and the longer text. The second card
    // passes an empty QString for the first and the last, leaving just the title.
    column->addWidget(new MemoryResultCard(
        {QStringLiteral("preference"), QStringLiteral("Coffee"),
         QStringLiteral("Prefers oat milk flat whites in the morning, never after 3 pm, and dislikes very bitter "
                        "roasts; mentioned three times this month.")}));
    column->addWidget(new MemoryResultCard({QString(), QStringLiteral("Anniversary on June 12"), QString()}));
    column->addWidget(chatCaption(QStringLiteral("weather, one day only, no location"), page.canvas));
    // The card does not take the raw JSON: weatherCardContent turns it into display content first.
    // This input has neither location nor unit, and a single day.
    column->addWidget(new WeatherResultCard(weatherCardContent(
        Json::parse(R"({"current_temp":71.2,"current_code":80,"daily":[{"date":"2026-03-09","code":80,"max_temp":73}]})"))));
    column->addStretch(1);
});

KORVELLA_GALLERY_PAGE(chat_approval_and_steps, QSize(920, 760), [](gallery::Page& page) {
    ProviderContainer& container = chatCardsContainer();
    const PreviewContext context{&container, nullptr};
    auto* row = new QHBoxLayout(page.canvas);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    left->setSpacing(6);
    right->setSpacing(6);
    row->addLayout(left, 1);
    row->addLayout(right, 1);

    // One set of fields serves both prompts. It is passed on without std::move, so it can be
    // changed and used again, and the second prompt keeps the id a1.
    PendingToolApproval::Fields ask;
    ask.id = QStringLiteral("a1");
    ask.name = QStringLiteral("create_task");
    ask.arguments = Json::parse(R"({"title":"Call the plumber tomorrow","due_date":"2026-03-10"})");
    left->addWidget(chatCaption(QStringLiteral("approval, unanswered"), page.canvas));
    left->addWidget(new ToolApprovalPrompt(PendingToolApproval(ask), {}));
    ask.name = QStringLiteral("delete_calendar_event");
    // The title holds nothing but spaces, and the arguments mix strings with a boolean, so the
    // prompt has to present more than plain text values.
    ask.arguments = Json::parse(R"({"title":"  ","event_id":"ev-42","notify_attendees":true,"reason":"moved"})");
    // This flag alone marks the request as answered; the id and the way the prompt is built stay
    // the same.
    ask.responded = true;
    left->addWidget(chatCaption(QStringLiteral("approval, answered (disabled)"), page.canvas));
    left->addWidget(new ToolApprovalPrompt(PendingToolApproval(ask), {}));
    left->addWidget(chatCaption(QStringLiteral("steps: one failed step alone"), page.canvas));
    // The last argument is asked for a step's retry action. It returns a function that does
    // nothing, but a std::function holding an empty lambda still tests as true, unlike a
    // default-built one.
    left->addWidget(new AgentStepsSummary(
        context, {chatCall("s0", "create_note", true, R"({"success":false,"error":"Notes are switched off"})")},
        [](const ToolCallState&) { return std::function<void()>([] {}); }));
    left->addStretch(1);

    right->addWidget(chatCaption(QStringLiteral("steps: running"), page.canvas));
    // The second step is not complete, which makes the summary a running one even though the first
    // has finished.
    right->addWidget(new AgentStepsSummary(context, {chatCall("s1", "get_tasks", true, R"({"success":true})"),
                                                     chatCall("s2", "create_task", false)}));
    right->addWidget(chatCaption(QStringLiteral("steps: worked through, closed"), page.canvas));
    right->addWidget(new AgentStepsSummary(context, {chatCall("s3", "get_tasks", true, R"({"success":true})"),
                                                     chatCall("s4", "get_notes", true, R"({"success":true})"),
                                                     chatCall("s5", "get_goals", true, R"({"success":true})")}));
    right->addWidget(chatCaption(QStringLiteral("steps: one of three failed, open"), page.canvas));
    // The failed step stands between two successful ones, so the summary cannot judge by the first
    // or last step alone. The first result reports a count of 0 and has no task array, and the
    // last has a type but no details.
    right->addWidget(new AgentStepsSummary(
        context,
        {chatCall("s6", "get_tasks", true, R"({"success":true,"result_type":"task_list","count":0})"),
         chatCall("s7", "create_task", true, R"({"success":false,"error":"Always denied"})"),
         chatCall("s8", "save_to_memory", true, R"({"success":true,"result_type":"memory_saved"})")},
        [](const ToolCallState&) { return std::function<void()>([] {}); }));
    right->addStretch(1);
    page.advance(700ms);
});

KORVELLA_GALLERY_PAGE(chat_data_access_rows, QSize(520, 200), [](gallery::Page& page) {
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(16, 16, 16, 16);
    // The row starts switched on, and its callback drops the new value, so a change here is stored
    // nowhere. Neither widget on this page needs a container.
    column->addWidget(new AiPeopleAccessRow(true, [](bool) {}));
    column->addWidget(new AiProviderNotice);
    column->addStretch(1);
});
