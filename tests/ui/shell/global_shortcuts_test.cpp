// The window's keyboard layer: chords from anywhere in the frame, single keys only outside text inputs, and the
// page keys scrolling the page the user looks at.
#include "app/app_router.h"
#include "app/shell/global_shortcuts.h"
#include "app/shell/keyboard_shortcuts_dialog.h"
#include "app/shell/main_frame.h"
#include "app/theme_mode.h"
#include "features/onboarding/onboarding_controller.h"
#include "features/tasks/task_days.h"
#include "features/tasks/task_providers.h"
#include "shared/components/frames/page_scroll_registry.h"
#include "shared/components/hooks/quick_add_hook.h"
#include "shared/components/list/virtual_list_model.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/utils/text_input_focus.h"
#include "support/manual_frame_time.h"
#include "support/manual_time.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// A page with what a key can meet: a field, a multi-line field, an editor-like view marked as a text input, a
// list, and a tall scrolling body.
class ShortcutsTestPage : public QWidget {
public:
    // The widgets are made children of the page as they are created, and the tests reach them
    // through the public pointers. The scroll area takes the spare height by its stretch factor.
    ShortcutsTestPage() {
        auto* column = new QVBoxLayout(this);
        field = new QLineEdit(this);
        notes = new QPlainTextEdit(this);
        editor = new QWidget(this);
        // The mark is on the outer widget while the tests focus the inner one, so it must count
        // for descendants as well.
        markAsTextInput(editor);
        editorCaret = new QWidget(editor);
        editorCaret->setFocusPolicy(Qt::StrongFocus);
        list = new VirtualListView(this);
        list->setFocusPolicy(Qt::StrongFocus);
        scroll = new QScrollArea(this);
        auto* tall = new QWidget;
        // Far taller than the windows used here, so the area has a long scroll range. Being
        // resizable, the body follows the viewport's width but never goes below this height.
        tall->setMinimumHeight(3000);
        scroll->setWidget(tall);
        scroll->setWidgetResizable(true);
        // The casts give the braced list a single element type, which the range loop needs in
        // order to deduce it.
        for (QWidget* w :
             {static_cast<QWidget*>(field), static_cast<QWidget*>(notes), editor, static_cast<QWidget*>(list)})
            column->addWidget(w);
        column->addWidget(scroll, 1);
    }
    QLineEdit* field;
    QPlainTextEdit* notes;
    QWidget* editor;
    QWidget* editorCaret;
    VirtualListView* list;
    QScrollArea* scroll;
};

// Holds the container and whatever quick add was asked for; the window is made separately by
// showFrame, so a test can choose its size or build several in turn. Scrolling is stepped by hand
// with advance().
class GlobalShortcutsTest : public testing::ManualFrameTime {
protected:
    // Quick add is replaced by a recorder: no dialog opens, and a test reads from the list both
    // how often it was requested and with which presets.
    GlobalShortcutsTest()
        : s(QStringLiteral("u1"), {taskClockProvider.overrideWithValue(static_cast<const Clock*>(&time.clock)),
                                   taskTimersProvider.overrideWithValue(static_cast<TimerFactory*>(&time.timers)),
                                   quickAddHandlerProvider.overrideWithValue(QuickAddHandler(
                                       [this](QWidget*, const QuickAddPresets& presets) { opened << presets; }))}) {
        // Past the welcome page, so task locations stay where they are sent.
        runSync(s.container->future(onboardingControllerProvider));
        // Completing needs the loaded controller, hence the wait for its future just before.
        runSync(s.container->read(onboardingControllerProvider.notifier()).complete());
        router().go(QStringLiteral("/tasks/today"));
    }
    // The window goes while the container and the clock it uses still exist, and its remaining
    // events are run before they follow.
    ~GlobalShortcutsTest() override {
        window.reset();
        QApplication::processEvents();
    }
    AppRouter& router() { return *s.container->read(appRouterProvider); }
    // The frame inside a window of its own, as the root view holds it.
    void showFrame(int width = 1200, int height = 800) {
        // The old window is dropped before the new one is built, so two frames never listen to the
        // same container at once. Pointers to the former frame and page are invalid after this
        // call.
        window.reset();
        window = std::make_unique<QWidget>();
        setProviderScope(window.get(), *s.container);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        frame = new MainFrame(*s.container, router(), window.get());
        layout->addWidget(frame);
        window->resize(width, height);
        page = new ShortcutsTestPage;
        frame->setPage(page, QStringLiteral("/tasks/today"));
        window->show();
        QApplication::setActiveWindow(window.get());
        QApplication::processEvents();
    }
    // Delivered where the window would deliver it: to the focused widget, or to the window without one.
    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        ASSERT_TRUE(target);
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }
    // Sends the character itself without a modifier, so a question mark arrives as that key and as
    // text. Shift with the slash key is a different event and has its own check.
    static void type(char c) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        ASSERT_TRUE(target);
        QTest::keyClick(target, c);
    }
    // An overlay of another kind on top counts as no, and so does a card that is no longer open.
    bool shortcutsCardShows() const {
        Overlay* top = OverlayHost::of(window.get())->topOverlay();
        return top && top->isOpen() && qobject_cast<KeyboardShortcutsDialog*>(top->content());
    }
    // The events are processed so that closing is finished before the next case sets its focus.
    void closeOverlays() {
        for (Overlay* overlay : OverlayHost::of(window.get())->openOverlays())
            overlay->dismiss();
        QApplication::processEvents();
    }
    // The wide layout has an inner frame that takes the focus; in the narrow one that pointer is
    // null and the main frame is used. The cast gives both branches a common type.
    QWidget* focusNode() const { return frame->wideFrame() ? static_cast<QWidget*>(frame->wideFrame()) : frame; }

    // The clock and the recorder come before the container because its overrides refer to them,
    // and the window comes after it so that it is destroyed first.
    test::ManualTime time{DateTime::utc(2026, 3, 8, 12)};
    QList<QuickAddPresets> opened;
    test::ShellContainer s;
    std::unique_ptr<QWidget> window;
    MainFrame* frame = nullptr;
    ShortcutsTestPage* page = nullptr;
};

// The same two keys are sent to different focus places. A text input must receive the character
// and trigger nothing; elsewhere Q requests one quick add and the question mark opens the card.
TEST_F(GlobalShortcutsTest, QAndQuestionMarkTypeIntoTextInputsAndActElsewhere) {
    showFrame();
    const Date today = s.container->read(todayAnchorProvider);
    struct Case {
        const char* name;
        // Returns the widget to focus, or null for a case in which nothing may have the focus.
        std::function<QWidget*()> focus;
        char key;
        int quickAdds;
        bool card;
        // Null where the focused widget holds no text that could be compared.
        const char* typed; // what the focused field holds afterwards, when it is one
    };
    const Case cases[] = {
        {"q in a field", [&] { return static_cast<QWidget*>(page->field); }, 'q', 0, false, "q"},
        {"? in a field", [&] { return static_cast<QWidget*>(page->field); }, '?', 0, false, "?"},
        {"q in a multi-line field", [&] { return static_cast<QWidget*>(page->notes); }, 'q', 0, false, "q"},
        {"q inside the marked editor", [&] { return page->editorCaret; }, 'q', 0, false, nullptr},
        {"? inside the marked editor", [&] { return page->editorCaret; }, '?', 0, false, nullptr},
        {"q on a list", [&] { return static_cast<QWidget*>(page->list); }, 'q', 1, false, nullptr},
        {"? on a list", [&] { return static_cast<QWidget*>(page->list); }, '?', 0, true, nullptr},
        {"q on the frame", [&] { return focusNode(); }, 'q', 1, false, nullptr},
        {"? on the frame", [&] { return focusNode(); }, '?', 0, true, nullptr},
        {"q with nothing focused", [] { return static_cast<QWidget*>(nullptr); }, 'q', 1, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder and both fields are emptied for each case, so the expected count is 0 or 1
        // and the expected text a single character.
        opened.clear();
        page->field->clear();
        page->notes->clear();
        if (QWidget* target = c.focus())
            target->setFocus();
        else if (QApplication::focusWidget())
            QApplication::focusWidget()->clearFocus();
        // With no focused widget the key goes to the active window, which is how the last case
        // still reaches the shortcuts.
        type(c.key);
        QApplication::processEvents();
        // Fatal, because the first entry is read below and that needs a list that is not empty.
        ASSERT_EQ(opened.size(), c.quickAdds);
        if (c.quickAdds > 0) {
            EXPECT_EQ(opened.first(), QuickAddPresets{.date = today}) << "Today presets its date";
        }
        EXPECT_EQ(shortcutsCardShows(), c.card);
        // The focus function is asked again only to tell which of the two fields the case used,
        // since each exposes its text differently.
        if (c.typed && c.focus() == page->field) {
            EXPECT_EQ(page->field->text(), QString::fromLatin1(c.typed));
        }
        if (c.typed && c.focus() == page->notes) {
            EXPECT_EQ(page->notes->toPlainText(), QString::fromLatin1(c.typed));
        }
        // An open card would keep the keyboard and spoil the next case.
        closeOverlays();
    }
}

TEST_F(GlobalShortcutsTest, QWithAModifierDoesNotOpenQuickAdd) {
    showFrame();
    page->list->setFocus();
    // The list keeps the focus throughout, so plain Q would act here; only the modifier makes the
    // difference.
    for (const auto modifier : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier}) {
        press(Qt::Key_Q, modifier);
        EXPECT_TRUE(opened.isEmpty()) << modifier;
    }
    // Some keyboards report the shifted slash as the slash key with Shift rather than as a
    // question mark, so both forms have to open the card.
    press(Qt::Key_Slash, Qt::ShiftModifier);
    EXPECT_TRUE(shortcutsCardShows()) << "Shift with / is the question mark too";
}

TEST_F(GlobalShortcutsTest, ChordsActFromAFieldWithControlAndWithMeta) {
    showFrame();
    struct Case {
        Qt::Key key;
        const char* route;
    };
    // Starts with Inbox because the fixture already stands on Today: each press then has to change
    // the location. The second modifier begins from Settings, where the first one ended, so this
    // holds there too.
    const Case cases[] = {
        {Qt::Key_2, "/tasks/inbox"},   {Qt::Key_1, "/tasks/today"}, {Qt::Key_3, "/tasks/next7days"},
        {Qt::Key_4, "/tasks/someday"}, {Qt::Key_5, "/notes"},       {Qt::Key_6, "/people"},
        {Qt::Key_Comma, "/settings"},
    };
    for (const auto modifier : {Qt::ControlModifier, Qt::MetaModifier}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.route);
            // Set again for each case, as going to another location may move the focus.
            page->field->setFocus();
            press(c.key, modifier);
            EXPECT_EQ(router().location(), QString::fromLatin1(c.route)) << modifier;
            // The simulated key carries text as well, so an unhandled chord could end up in the
            // field.
            EXPECT_TRUE(page->field->text().isEmpty()) << "the chord types nothing";
        }
    }
    // Going where the router already is still goes there.
    QSignalSpy went(&router(), &AppRouter::locationChanged);
    // The last case left the router on Settings, so the location cannot show whether this press
    // did anything; the signal can.
    press(Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(went.count(), 1);
}

TEST_F(GlobalShortcutsTest, CommandPaletteChordsWorkInBothLayouts) {
    // One width on each side of the layout limit.
    for (const int width : {1200, 500}) {
        for (const Qt::Key key : {Qt::Key_K, Qt::Key_Slash}) {
            SCOPED_TRACE(width);
            // A fresh window for each key, so the second chord does not depend on how the first
            // palette was closed.
            showFrame(width);
            // Checks the premise against the frame's own limit: if that limit moved past one of
            // the widths, the test would fail here instead of trying one layout twice.
            ASSERT_EQ(frame->isWide(), width >= MainFrame::wideFrom);
            press(key, Qt::ControlModifier);
            Overlay* top = OverlayHost::of(window.get())->topOverlay();
            EXPECT_TRUE(top && top->isOpen() && top->content()->objectName() == QStringLiteral("commandPalette"))
                << key;
            closeOverlays();
        }
    }
}

// Goes to a location, presses the chord and compares the presets as a whole, so a field set by
// mistake fails as surely as a missing one. A section passes on its project only, and Inbox passes
// on nothing, not even a date.
TEST_F(GlobalShortcutsTest, CtrlNPresetsTheCurrentContext) {
    showFrame();
    const Date today = s.container->read(todayAnchorProvider);
    struct Case {
        const char* location;
        QuickAddPresets presets;
    };
    const Case cases[] = {
        {"/tasks/today", {.date = today}},
        {"/projects/p1", {.projectId = QStringLiteral("p1")}},
        {"/projects/p1/sections/s2", {.projectId = QStringLiteral("p1")}},
        {"/areas/a1", {.areaId = QStringLiteral("a1")}},
        {"/tasks/inbox", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        router().go(QString::fromLatin1(c.location));
        // Confirms that the router did not redirect; otherwise the presets would be judged for the
        // wrong page.
        ASSERT_EQ(router().location(), QString::fromLatin1(c.location));
        // Cleared after navigating, so only the chord's own request is counted.
        opened.clear();
        focusNode()->setFocus();
        press(Qt::Key_N, Qt::ControlModifier);
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened.first(), c.presets);
    }
}

TEST_F(GlobalShortcutsTest, CtrlShiftDTogglesBetweenDarkAndLightOnly) {
    showFrame();
    ASSERT_EQ(s.container->read(themeModeProvider), ThemePreference::system);
    // The first press leaves the system setting for dark, and later ones alternate between light
    // and dark without returning to it.
    const ThemePreference expected[] = {ThemePreference::dark, ThemePreference::light, ThemePreference::dark};
    for (const ThemePreference preference : expected) {
        focusNode()->setFocus();
        press(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
        QApplication::processEvents();
        EXPECT_EQ(s.container->read(themeModeProvider), preference);
    }
}

TEST_F(GlobalShortcutsTest, PageKeysScrollTheRegisteredPageAndStopAtItsEnds) {
    showFrame(1200, 600);
    auto registry = s.container->read(activeScrollControllerProvider);
    // Registering the area makes it the target of the page keys, although the focus stays on the
    // frame and not inside it.
    registry->add(page->scroll);
    QScrollBar* bar = page->scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const int viewport = page->scroll->viewport()->height();
    // A page step is 85 percent of the visible height, rounded to whole pixels: a viewport of 400
    // gives 340. That leaves a strip of the old view visible.
    const int step = int(std::lround(0.85 * viewport));
    struct Case {
        int key;
        int expected;
    };
    // The cases build on each other, each starting where the one before it stopped. Two steps fit
    // well before the end: in a window 600 high a step is at most 510, and the body of 3000 leaves
    // a range of at least 2400.
    const Case cases[] = {
        {Qt::Key_PageDown, step},
        {Qt::Key_PageDown, 2 * step},
        {Qt::Key_PageUp, step},
        {Qt::Key_End, bar->maximum()},
        {Qt::Key_PageDown, bar->maximum()}, // held at the end
        {Qt::Key_Home, 0},
        {Qt::Key_PageUp, 0}, // held at the top
    };
    for (const Case& c : cases) {
        focusNode()->setFocus();
        const int from = bar->value();
        press(c.key);
        advance(100);
        // At the ends the start already equals the target, so there is no movement to look for. In
        // the other cases the bar must be strictly on its way, which tells an animated scroll from
        // a jump.
        if (from != c.expected) {
            EXPECT_NE(bar->value(), from) << "under way after 100 ms";
            EXPECT_NE(bar->value(), c.expected) << "and not there yet";
        }
        // Brings the total to 250 ms, by which time the scroll must have ended exactly on its
        // target.
        advance(150);
        EXPECT_EQ(bar->value(), c.expected) << c.key;
    }

    // A field keeps its own page keys, even those it does not use.
    page->field->setFocus();
    // The bar stands at the top after the last case, so a page down that reached the page would
    // show as movement.
    press(Qt::Key_PageDown);
    advance(250);
    EXPECT_EQ(bar->value(), 0);
}

// Rows taller than the list's estimate, so the content grows as rows come into view.
class TallRowsModel : public VirtualListModel {
public:
    // By the estimate the rows make 200 * 20 = 4000 pixels, but measured they make 200 * 60 =
    // 12000. An end position worked out once from the estimate would therefore stop far too early.
    int rowCount() const override { return 200; }
    class Row : public QWidget {
    public:
        using QWidget::QWidget;
        QSize sizeHint() const override { return {100, 60}; }
    };
    // The row gets the parent it is given and nothing else; binding can stay empty since only
    // heights matter here.
    QWidget* createRow(int, QWidget* parent) override { return new Row(parent); }
    void bindRow(QWidget*, int) override {}
    int estimatedRowHeight() const override { return 20; }
};

// The maximum grows while the list scrolls and measures, so the End key has to follow a moving
// target and still finish on the final one within the usual 250 ms.
TEST_F(GlobalShortcutsTest, EndReachesTheLastRowOfAListThatMeasuresAsItScrolls) {
    showFrame(1200, 600);
    TallRowsModel model;
    page->list->setModel(&model);
    // Guarantees a viewport with room for several rows in a column shared with the other widgets.
    page->list->setMinimumHeight(300);
    QApplication::processEvents();
    s.container->read(activeScrollControllerProvider)->add(page->list);
    focusNode()->setFocus();
    press(Qt::Key_End);
    advance(250);
    QApplication::processEvents();
    QScrollBar* bar = page->list->verticalScrollBar();
    // The maximum is read after the scroll, so this compares with the grown range and not with the
    // one at the key press.
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(page->list->visibleRange().second, 199);
    // QRect::bottom() is the last pixel inside, so one is added to get the edge. In a viewport 300
    // high the last row would cover 240 to 299.
    EXPECT_EQ(page->list->rowRect(199).bottom() + 1, page->list->viewport()->height()) << "the last row at the bottom";
    // The model is a local and is destroyed before the fixture's window, so the list must let go
    // of it first.
    page->list->setModel(nullptr);
}

TEST_F(GlobalShortcutsTest, PageKeysWithoutAPageToScrollAreLeftAlone) {
    showFrame();
    // The layer is called directly because its return value is the point: false means the key was
    // not used and may go on to others.
    auto* layer = frame->findChild<GlobalShortcuts*>();
    ASSERT_TRUE(layer);
    focusNode()->setFocus();
    QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    EXPECT_FALSE(layer->handleKey(pageDown)) << "no page registered and the focus is outside any scroll view";
}

// Checks the arithmetic without any widgets. With a viewport of 400 a step is 340: from 500 up
// gives 160, from 900 down gives 1240, which is cut to 1000, and from 100 up gives -240, which is
// cut to 0.
TEST(PageKeyScrollTarget, MovesByMostOfAViewportWithinTheExtents) {
    struct Case {
        int key;
        double offset, viewport, minimum, maximum;
        // Empty for a key that is not a page key, which differs from a target equal to the current
        // offset.
        std::optional<double> expected;
    };
    const Case cases[] = {
        {Qt::Key_PageDown, 0, 400, 0, 1000, 340},      {Qt::Key_PageDown, 900, 400, 0, 1000, 1000},
        {Qt::Key_PageDown, 1000, 400, 0, 1000, 1000},  {Qt::Key_PageUp, 500, 400, 0, 1000, 160},
        {Qt::Key_PageUp, 100, 400, 0, 1000, 0},        {Qt::Key_Home, 700, 400, 0, 1000, 0},
        {Qt::Key_End, 0, 400, 0, 1000, 1000},          {Qt::Key_End, 0, 400, 0, 0, 0}, // a page that does not scroll
        {Qt::Key_Down, 0, 400, 0, 1000, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pageKeyScrollTarget(c.key, c.offset, c.viewport, c.minimum, c.maximum), c.expected) << c.key;
}

// Asks the question from the view of one node, passed as the argument, while the focus moves over
// the widgets. A read-only field counts as no text input, so single keys keep working there.
TEST(TextInputFocus, FieldsAndMarkedViewsCountAndTheLayersOwnNodeDoesNot) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* own = new QWidget(&window);
    auto* field = new QLineEdit(&window);
    auto* readOnly = new QLineEdit(&window);
    readOnly->setReadOnly(true);
    auto* notes = new QPlainTextEdit(&window);
    auto* marked = new QWidget(&window);
    markAsTextInput(marked);
    // Only the marked parent is in the column, so this child gets its size by hand further down.
    auto* inside = new QWidget(marked);
    auto* button = new QWidget(&window);
    for (QWidget* w : {own, static_cast<QWidget*>(field), static_cast<QWidget*>(readOnly), static_cast<QWidget*>(notes),
                       marked, button}) {
        // Plain widgets take no focus from clicks or Tab by default, so the policy is set alike on
        // all of them.
        w->setFocusPolicy(Qt::StrongFocus);
        column->addWidget(w);
    }
    inside->setFocusPolicy(Qt::StrongFocus);
    inside->resize(20, 20);
    window.show();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    struct Case {
        const char* name;
        QWidget* focus;
        bool expected;
    };
    const Case cases[] = {
        {"the layer's own node", own, false},
        {"a line edit", field, true},
        {"a read-only line edit", readOnly, false},
        {"a plain-text edit", notes, true},
        {"a marked view", marked, true},
        {"inside a marked view", inside, true},
        {"a button", button, false},
    };
    for (const Case& c : cases) {
        c.focus->setFocus();
        EXPECT_EQ(isTextInputFocused(own), c.expected) << c.name;
    }
    // Removes the focus from the last case's widget, so nothing in the window has it and the
    // answer must be no rather than a failure on null.
    button->clearFocus();
    EXPECT_FALSE(isTextInputFocused(own)) << "no focus at all";
}

} // namespace
} // namespace korvella
