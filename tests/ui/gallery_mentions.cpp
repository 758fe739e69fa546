// Gallery pages of the mention field: the "@" suggestions under a field (rows with an alias, a subtitle, a long
// name, the highlighted row), the loading and empty lists, and a field holding a mention with the "!" panel open.
#include "app/app_theme.h"
#include "core/state/provider_container.h"
#include "features/mentions/mention_suggestion_popup.h"
#include "features/mentions/mention_text_field.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/text_controller.h"
#include "support/fake_mention_search.h"
#include "support/manual_timers.h"
#include "ui/gallery.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace korvella;
using namespace std::chrono_literals;

namespace {

// The order of the members matters. The container is initialized from search and timers, so both
// must be declared before it. Members are destroyed in reverse, so the container also goes before
// the timers, whose plain address it holds. That address is also why a rig must not be moved once
// it is made.
struct MentionRig {
    std::shared_ptr<test::FakeMentionSearch> search = std::make_shared<test::FakeMentionSearch>();
    ManualTimers timers;
    ProviderContainer container{
        {mentionSearchProvider.overrideWithValue(search), mentionTimersProvider.overrideWithValue(&timers)}};
    TextController controller;
};

// Makes a new rig per call and keeps it until the program ends, since the field holds a pointer to
// the rig's controller. Because nothing is reused, the dark picture does not start with the text
// typed for the light one.
MentionRig& keptRig() {
    static std::vector<std::unique_ptr<MentionRig>> kept;
    kept.push_back(std::make_unique<MentionRig>());
    return *kept.back();
}

// The order is used by the pages: the first hit is the one Enter picks, and the page with the list
// above the field takes just the first two.
QList<SearchResult> sampleHits() {
    using test::mentionHit;
    return {mentionHit("p1", "person", "Ann Lee", std::nullopt, QStringLiteral("Designer at Acme")),
            mentionHit("o1", "organization", "Acme Corporation", QStringLiteral("ACME"), QStringLiteral("Supplier")),
            mentionHit("t1", "task", "Prepare the quarterly planning review for the whole team before the offsite"),
            mentionHit("n1", "note", "Meeting notes"), mentionHit("h1", "habit", "Read 20 pages")};
}

// Sends one key press per character, so the field sees the text grow as in real typing: "@a"
// arrives as "@" and then "@a". The key code is 0 because the input takes the character from the
// event's text.
void typeIntoMention(QWidget* input, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(input, &press);
    }
}

// Sets the theme before the field is built, then places the field at the given distance from the
// top. That distance decides how much room is left below for the suggestions. The controller comes
// from the rig, so a rig can serve one field only.
MentionTextField* fieldOn(gallery::Page& page, MentionRig& rig, MentionTextField::Options options, int top) {
    AppTheme::forBrightness(page.dark ? Brightness::dark : Brightness::light).applyTo(page.canvas->window());
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(24, top, 24, 24);
    options.hintText = QStringLiteral("Task name");
    auto* field = new MentionTextField(rig.container, &rig.controller, nullptr, std::move(options), page.canvas);
    column->addWidget(field);
    column->addStretch();
    page.canvas->window()->show();
    // Events sent straight to the input arrive even without focus, but the field should be in the
    // state it has while a user types.
    field->input()->setFocus();
    return field;
}

} // namespace

KORVELLA_GALLERY_PAGE(mentions_suggestions, QSize(420, 420), [](gallery::Page& page) {
    auto& rig = keptRig();
    // The answer has to be in place before the typing, which leads to the search.
    rig.search->answerAtOnce = sampleHits();
    auto* field = fieldOn(page, rig, {}, 24);
    typeIntoMention(field->input(), QStringLiteral("Lunch with @a"));
    // The rig's timers are separate from the frame clock: page.advance() does not move them.
    // Without this step the wait after the last key would never end and no suggestions would come.
    // The Down key below needs a filled list, so it must follow.
    rig.timers.advance(150ms);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(field->input(), &down);
    page.advance(300ms);
});

// The field starts at 300 of 360 pixels, which leaves at most 60 below its top edge, too little
// for the list, so it has to open above.
KORVELLA_GALLERY_PAGE(mentions_suggestions_above, QSize(420, 360), [](gallery::Page& page) {
    auto& rig = keptRig();
    rig.search->answerAtOnce = sampleHits().mid(0, 2);
    auto* field = fieldOn(page, rig, {}, 300);
    typeIntoMention(field->input(), QStringLiteral("@ac"));
    rig.timers.advance(150ms);
    page.advance(300ms);
});

KORVELLA_GALLERY_PAGE(mentions_popup_states, QSize(720, 200), [](gallery::Page& page) {
    AppTheme::forBrightness(page.dark ? Brightness::dark : Brightness::light).applyTo(page.canvas->window());
    page.canvas->window()->show();
    OverlayOptions options = OverlayHost::popupDefaults();
    // Both popups must stay open side by side, so neither takes the focus from the other.
    options.takesFocus = false;
    options.passesClicksOutside = true;
    auto* loading = new MentionSuggestionPopup({});
    // There is no field here to take a width from. The first popup spans 16 to 336 and the second
    // starts at 376, so they end at 696 within the 720 pixels.
    loading->setFixedWidth(320);
    // An empty list means two things, told apart by the second argument: true is still loading,
    // false is finished with no hits.
    loading->setState({}, true, 0);
    OverlayHost::of(page.canvas)->showPopup(loading, QPoint(16, 16), options);
    auto* empty = new MentionSuggestionPopup({});
    empty->setFixedWidth(320);
    empty->setState({}, false, 0);
    OverlayHost::of(page.canvas)->showPopup(empty, QPoint(376, 16), options);
    page.advance(400ms);
});

KORVELLA_GALLERY_PAGE(mentions_field_priority_panel, QSize(420, 300), [](gallery::Page& page) {
    auto& rig = keptRig();
    rig.search->answerAtOnce = sampleHits();
    MentionTextField::Options options;
    options.triggers = {.enableHash = true, .enablePriority = true, .enableLocation = true};
    options.onPrioritySelected = [](TaskPriority) {};
    // The range counts characters in the finished text, with the end excluded. "Call " takes 5,
    // "@Ann Lee" and the space after it 9, and "about " 6, so "tomorrow" covers 20 up to 28.
    // Changing the typed text or the first sample hit shifts it.
    options.highlights = {{20, 28, accentColor}};
    auto* field = fieldOn(page, rig, std::move(options), 24);
    typeIntoMention(field->input(), QStringLiteral("Call @an"));
    rig.timers.advance(150ms);
    // Enter picks the highlighted first hit, which works only once the timers above have brought
    // the list. The typing then goes on after the mention, and its "!m" opens the priority panel.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(field->input(), &enter);
    typeIntoMention(field->input(), QStringLiteral("about tomorrow !m"));
    page.advance(300ms);
});
