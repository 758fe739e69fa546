/*
 * Builds the settings page as a column of sections, each held in a slot that can build its cards
 * again. A slot may have a shape key, a string of the state that decides which rows it shows; when
 * watched state changes, the slots whose key differs are rebuilt. Values that leave the rows as
 * they are, such as most switch positions, are followed by subscriptions parented to the widgets.
 * Rows from other features come through SettingsScreenHooks, and an absent one is left out. The
 * slots are filled before watchShapes() subscribes, and the destructor drops those subscriptions
 * first.
 */
#include "app/settings/settings_screen.h"

#include "app/settings/theme_segmented_control.h"
#include "app/shell/keyboard_shortcuts_dialog.h"
#include "app/theme_mode.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/network/deployment_addresses.h"
#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "core/time/device_timezone.h"
#include "data/session/session_providers.h"
#include "features/account/account_dialogs.h"
#include "features/assistant/assistant_providers.h"
#include "features/auth/sign_out_confirm_dialog.h"
#include "features/data_portability/data_portability_dialogs.h"
#include "features/scheduling/schedule_controls.h"
#include "features/settings/settings_blocks.h"
#include "features/settings/settings_version_footer.h"
#include "features/settings/synced_toggles.h"
#include "shared/components/frames/page_header.h"
#include "shared/components/frames/page_scaffold.h"
#include "shared/components/frames/page_scroll_registry.h"
#include "shared/components/hooks/settings_screen_hooks.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"
#include "shared/utils/url_launcher.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

namespace korvella {

namespace {

// Section icons.
constexpr char32_t kSettingsAccountGlyph = 0xE491;    // person
constexpr char32_t kSettingsAppearanceGlyph = 0xE40A; // palette
constexpr char32_t kSettingsGeneralGlyph = 0xE57F;    // settings
// This code point lies above 0xFFFF and does not fit one 16-bit QChar; char32_t holds it whole.
constexpr char32_t kSettingsNotifyGlyph = 0xF0027;    // notifications
constexpr char32_t kSettingsFeaturesGlyph = 0xE3E6;   // bolt
constexpr char32_t kSettingsConnectGlyph = 0xE33C;    // hub
constexpr char32_t kSettingsDataGlyph = 0xF56F;       // inventory_2
constexpr char32_t kSettingsAboutGlyph = 0xE33D;      // info
// Row icons.
constexpr char32_t kSettingsPasswordGlyph = 0xE3B1;    // lock
constexpr char32_t kSettingsSignOutGlyph = 0xE9BA;     // logout
constexpr char32_t kSettingsKeyboardGlyph = 0xE312;    // keyboard
constexpr char32_t kSettingsSidebarGlyph = 0xE683;     // tune
constexpr char32_t kSettingsBottomBarGlyph = 0xF028A;  // view_list
constexpr char32_t kSettingsKnowledgeGlyph = 0xE4EF;   // psychology
constexpr char32_t kSettingsPermitGlyph = 0xE5C5;      // smart_toy
constexpr char32_t kSettingsMomentsGlyph = 0xE518;     // history
constexpr char32_t kSettingsHiddenGlyph = 0xF02D;      // visibility_off
constexpr char32_t kSettingsStatisticsGlyph = 0xF0314; // insights
constexpr char32_t kSettingsGuideGlyph = 0xE176;       // code
constexpr char32_t kSettingsExportGlyph = 0xE201;      // download
constexpr char32_t kSettingsImportGlyph = 0xE1BF;      // description
constexpr char32_t kSettingsDeleteGlyph = 0xE1BB;      // delete_outline
constexpr char32_t kSettingsArchiveGlyph = 0xEE82;     // archive
constexpr char32_t kSettingsHelpGlyph = 0xF1C2;        // menu_book
constexpr char32_t kSettingsMailGlyph = 0xF02F;        // mail
constexpr char32_t kSettingsPrivacyGlyph = 0xE596;     // shield
constexpr char32_t kSettingsTermsGlyph = 0xEE93;       // article

// Holds one subscription for as long as the widget it is parented to.
class SettingsWatchKeeper final : public QObject {
public:
    // The owner is the QObject parent, so the subscription ends when the owner is deleted, also
    // when a section is rebuilt and its old rows go.
    SettingsWatchKeeper(QObject* owner, Subscription subscription)
        : QObject(owner)
        , m_subscription(std::move(subscription)) {}

private:
    Subscription m_subscription;
};

// Returns the widget with its own type, so naming can happen inside an initializer list and a
// SettingsSwitchRow still offers toggle(). refreshSlot() uses these names to find a row again
// after a rebuild, so they should be unique within a section.
template <class W> W* settingsNamed(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A switch row whose switch follows a boolean provider; a change goes to `onChange`.
template <class P>
SettingsSwitchRow* settingsBoundSwitch(ProviderContainer& container, const P& provider, const char* name,
                                       const QString& title, const QString& subtitle,
                                       std::function<void(bool)> onChange) {
    // The value read here is only the starting position. A press goes through onChange to the
    // notifier, and the watch below then sets the switch to what the provider holds.
    auto* row = new SettingsSwitchRow(title, subtitle, container.read(provider), std::move(onChange));
    row->setObjectName(QString::fromLatin1(name));
    ScheduleSwitch* toggle = row->toggle();
    // refreshSlot() can give the focus back to the switch itself because it has a name of its own:
    // "orvane" gives "orvaneSwitch".
    toggle->setObjectName(QString::fromLatin1(name) + QStringLiteral("Switch"));
    new SettingsWatchKeeper(row, watch(container, provider, toggle, [toggle](bool on) { toggle->setOn(on); }));
    return row;
}

// The count beside "Manage knowledge": white bold figures on an accent pill, nothing while the count is 0.
class SettingsCountBadge final : public QWidget {
public:
    // Starts hidden and without text, and stays so until setCount() is given 1 or more.
    explicit SettingsCountBadge(QWidget* parent = nullptr)
        : QWidget(parent) {
        setObjectName(QStringLiteral("manageKnowledgeBadge"));
        // Clicks pass through the badge to the row beneath, so pressing the figure opens the page
        // like the rest of the row.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Fixed in both directions, so a layout cannot stretch the pill beyond sizeHint().
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        hide();
    }
    // A count of 0 or less clears the text and the accessible name and hides the pill; 7 shows
    // "7".
    void setCount(int count) {
        m_text = count >= 1 ? QString::number(count) : QString();
        setAccessibleName(m_text);
        setVisible(count >= 1);
        // The size depends on the text, so the layout has to ask again: going from 9 to 100 needs
        // a wider pill.
        updateGeometry();
        update();
    }
    // The width is the text plus 14 px, rounded up and at least the height of 20. Figures 5 px
    // wide give 20 and so a circle; figures 14.6 px wide give 28.6, rounded up to 29.
    QSize sizeHint() const override {
        const double figures = tabularFiguresWidth(font(), m_text);
        return {int(std::ceil(std::max(20.0, figures + 14))), 20};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(accentColor);
        // A radius of half the height makes the two ends half circles.
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        const QFont figures = font();
        const QFontMetricsF metrics(figures);
        const double width = tabularFiguresWidth(figures, m_text);
        // Centres the text's ascent and descent on the box. With a height of 20, ascent 10 and
        // descent 3 the baseline is 10 + 3.5 = 13.5, which leaves 3.5 px above and below.
        const double baseline = box.center().y() + (metrics.ascent() - metrics.descent()) / 2;
        p.setPen(Qt::white);
        drawTabularFigures(p, QPointF(box.center().x() - width / 2, baseline), figures, m_text);
    }
    // Qt polishes a widget before it is first shown, so the font is in place for the visible
    // badge, and sizeHint() and paintEvent() measure with the same one. The event is still passed
    // on for the base class's own work.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::Polish)
            setFont(TextStyle::make(11, 700).font());
        return QWidget::event(event);
    }

private:
    QString m_text;
};

// The timezone row's read-only control: the zone name in the secondary colour.
QWidget* settingsZoneText(const QString& text) {
    auto* label = new SettingsText(text, SettingsText::Role::rowTitle, SettingsText::Tone::secondary);
    label->setObjectName(QStringLiteral("timezoneValue"));
    return label;
}

// Sets the habit-tracking preference, and only once its write has finished (or been undone) brings the habit
// reminders in line with it. The notifier keeps itself alive; the container is reached only while it is mounted.
QCoro::Task<> settingsHabitTrackingWrite(std::shared_ptr<HabitTrackingNotifier> notifier, bool value) {
    // The task is kept in a local, so it lives in this coroutine's frame until the await is over.
    auto writing = notifier->set(value);
    co_await writing;
    // The container may have been torn down during the write; ref() is used only after this test.
    if (!notifier->mounted())
        co_return;
    ProviderContainer& container = notifier->ref().container();
    const std::shared_ptr<SettingsScreenHooks> hooks = container.read(settingsScreenHooksProvider);
    // Copied into the coroutine's frame: if the hook is a lambda that is itself a coroutine, its
    // captures must live until the rescheduling has finished. Holding `hooks` does the same for
    // the object it came from.
    const std::function<QCoro::Task<>(ProviderContainer&)> rerun = hooks->rerunHabitReminders;
    if (!rerun)
        co_return;
    auto rescheduling = rerun(container);
    co_await rescheduling;
}

} // namespace

// One section of the page: how to build it, and what is shown of it now.
struct SettingsScreen::Slot {
    QString title;
    char32_t icon = 0;
    // Makes new widgets at every call. The list may contain null entries, which buildSlot() drops,
    // and may be empty.
    std::function<QList<QWidget*>()> build;
    // Empty for a section that is built once and not refreshed.
    std::function<QString()> shapeKey;
    // The key as it was at the last build; refreshSlot() compares the current one with it.
    QString shownKey;
    // Stays in the column for the life of the screen, so a rebuilt section comes back in the same
    // place between its neighbours.
    QWidget* holder = nullptr;
    QVBoxLayout* layout = nullptr;
    // Null while the section has no cards.
    QWidget* section = nullptr;
};

// addSlot() builds its section at once, so m_container, m_navigator and m_column must be set
// before the first call. The order of the calls is the order of the sections on the page.
SettingsScreen::SettingsScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator) {
    setObjectName(QStringLiteral("settingsScreen"));
    auto* content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    PageHeader::Fields header;
    header.title = QStringLiteral("Settings");
    header.insets = QMargins(4, 12, 4, 6);
    m_column->addWidget(new PageHeader(std::move(header)));

    // The key is the email address, empty while nobody is signed in, so signing in, signing out or
    // a changed address rebuilds the card, while other changes to the auth state leave it alone.
    addSlot(
        QStringLiteral("Account"), kSettingsAccountGlyph, [this] { return accountCards(); },
        [this] {
            const AuthState& auth = m_container.read(authStateProvider);
            return auth.user ? auth.user->email() : QString();
        });
    addSlot(QStringLiteral("Appearance"), kSettingsAppearanceGlyph, [this] { return appearanceCards(); });
    addSlot(
        QStringLiteral("General"), kSettingsGeneralGlyph, [this] { return generalCards(); },
        [this] {
            // The key is one digit for the daily note and then the zone, such as "1Europe/Paris"
            // or "0Europe/Paris". The digit has a fixed width, so two different states cannot give
            // the same key. Without a daily note hook it is 0.
            const std::shared_ptr<SettingsScreenHooks> shared = m_container.read(settingsScreenHooksProvider);
            const bool dailyNote = shared->dailyNote && shared->dailyNote.value(m_container);
            return QString::number(int(dailyNote)) + m_container.read(deviceTimezoneProvider);
        });
    addSlot(QStringLiteral("Notifications"), kSettingsNotifyGlyph, [this] { return notificationCards(); });
    // The assistant decides whether two further rows and the whole privacy card exist, so it alone
    // is the key; the other switches are followed in place.
    addSlot(
        QStringLiteral("Features"), kSettingsFeaturesGlyph, [this] { return featureCards(); },
        [this] { return QString::number(int(m_container.read(aiEnabledProvider))); });
    addSlot(QStringLiteral("Connections"), kSettingsConnectGlyph, [this] { return connectionCards(); });
    addSlot(QStringLiteral("Data & Privacy"), kSettingsDataGlyph, [this] { return dataCards(); });
    addSlot(QStringLiteral("About"), kSettingsAboutGlyph, [this] { return aboutCards(); });

    m_footer = new SettingsVersionFooter;
    m_column->addSpacing(12);
    m_column->addWidget(m_footer, 0, Qt::AlignHCenter);
    m_column->addSpacing(48);
    // Takes up the spare height, so a short page keeps its sections at the top.
    m_column->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    PageScaffold::Options options;
    options.maxWidth = 720;
    options.horizontalInset = 20;
    m_scaffold = new PageScaffold(content, m_container.read(activeScrollControllerProvider).get(), options, this);
    outer->addWidget(m_scaffold);
    // Comes last, when each slot has been built and has its shownKey to compare with.
    watchShapes();
}

// The listeners call back into this object and walk m_slots, so they are dropped before any member
// is destroyed.
SettingsScreen::~SettingsScreen() {
    m_watches.clear();
}

QScrollArea* SettingsScreen::scrollArea() const {
    return m_scaffold->scrollArea();
}

// In page order; a slot whose section has no cards is skipped.
QList<QWidget*> SettingsScreen::shownSections() const {
    QList<QWidget*> shown;
    for (const auto& slot : m_slots) {
        if (slot->section)
            shown << slot->section;
    }
    return shown;
}

QString SettingsScreen::mcpAccessDescription(const QString& endpoint) {
    // Word joiners after the slashes keep the address on one line when the text wraps.
    QString unbroken = endpoint;
    // U+2060 has no width and forbids a line break on either side of it, so the label cannot break
    // the address after a slash.
    unbroken.replace(QLatin1Char('/'), QStringLiteral("/\u2060"));
    return QStringLiteral("AI assistants, coding agents and code editors connect to your Korvella data via OAuth — "
                          "add ") +
           unbroken + QStringLiteral(" in the client and sign in when your browser opens.");
}

// For display only: "America/New_York" becomes "America/New York". The shape key uses the
// unchanged name.
QString SettingsScreen::shownZoneName(const QString& zoneName) {
    QString shown = zoneName;
    return shown.replace(QLatin1Char('_'), QLatin1Char(' '));
}

// Without a shapeKey the section is built here once and refreshSlot() passes it over. The slot is
// held by unique_ptr, so its address stays the same when m_slots grows.
void SettingsScreen::addSlot(const QString& title, char32_t icon, std::function<QList<QWidget*>()> build,
                             std::function<QString()> shapeKey) {
    auto slot = std::make_unique<Slot>();
    slot->title = title;
    slot->icon = icon;
    slot->build = std::move(build);
    slot->shapeKey = std::move(shapeKey);
    slot->holder = new QWidget;
    slot->holder->setObjectName(QStringLiteral("settingsSlot:") + title);
    slot->layout = new QVBoxLayout(slot->holder);
    slot->layout->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(slot->holder);
    buildSlot(*slot);
    m_slots.push_back(std::move(slot));
}

// Used for the first build and for each rebuild. On a rebuild refreshSlot() must have taken the
// old section out first, because the pointer to it is overwritten here.
void SettingsScreen::buildSlot(Slot& slot) {
    // Stored with each build, so the key describes the state the rows are made from and the next
    // refresh compares with that.
    if (slot.shapeKey)
        slot.shownKey = slot.shapeKey();
    QList<QWidget*> cards;
    for (QWidget* card : slot.build()) {
        if (card)
            cards << card;
    }
    slot.section = nullptr;
    // A section without a card is left out.
    slot.holder->setVisible(!cards.isEmpty());
    if (cards.isEmpty())
        return;
    slot.section = new SettingsSection(slot.title, slot.icon, cards);
    slot.section->setAccessibleName(slot.title);
    slot.layout->addWidget(slot.section);
}

// Called for every slot at each watched change; comparing keys keeps the unaffected sections, and
// any focus or switch animation in them, as they are.
void SettingsScreen::refreshSlot(Slot& slot) {
    if (!slot.shapeKey || slot.shapeKey() == slot.shownKey)
        return;
    // Keyboard focus stays on the same row when it comes back.
    QWidget* focused = QApplication::focusWidget();
    QString focusedName;
    if (slot.section && focused && slot.section->isAncestorOf(focused)) {
        // Climbs from the focused widget to the nearest one with a name and stops at the section.
        // If nothing on the way has a name, focusedName stays empty and the focus is not restored.
        for (QWidget* at = focused; at && at != slot.section && focusedName.isEmpty(); at = at->parentWidget())
            focusedName = at->objectName();
    }
    if (QWidget* old = slot.section) {
        slot.layout->removeWidget(old);
        // Deleted later: the press that changed the state may still be running inside one of its rows.
        old->hide();
        // Detached at once, as the deletion comes only later: the old rows have the same names as
        // the new ones and must no longer be part of the slot's widget tree.
        old->setParent(nullptr);
        old->deleteLater();
    }
    buildSlot(slot);
    // The name is looked up among the new rows. If the AI switch had the focus when it was
    // pressed, the new "aiAssistantSwitch" gets it; if the row is gone, as "manageKnowledge" is
    // once the assistant is off, the focus is left alone.
    if (slot.section && !focusedName.isEmpty()) {
        if (auto* again = slot.section->findChild<QWidget*>(focusedName))
            again->setFocus(Qt::OtherFocusReason);
    }
}

// Whatever a shape key reads must be followed here: the auth state for Account, the assistant for
// Features, the zone and the daily note for General. A key built on something else would be
// compared only when one of these happens to change.
void SettingsScreen::watchShapes() {
    // Each listener refreshes all slots and ignores the value it is given, since the shape keys
    // read the container themselves.
    const auto refreshAll = [this] {
        for (const auto& slot : m_slots)
            refreshSlot(*slot);
    };
    m_watches.push_back(m_container.listen(authStateProvider, [refreshAll](const AuthState&) { refreshAll(); }));
    m_watches.push_back(m_container.listen(aiEnabledProvider, [refreshAll](bool) { refreshAll(); }));
    m_watches.push_back(m_container.listen(deviceTimezoneProvider, [refreshAll](const QString&) { refreshAll(); }));
    const std::shared_ptr<SettingsScreenHooks> hooks = m_container.read(settingsScreenHooksProvider);
    // The daily note's state belongs to another feature, so its hook does the subscribing and
    // calls refreshAll on a change.
    if (hooks->dailyNote)
        m_watches.push_back(hooks->dailyNote.follow(m_container, refreshAll));
}

// Gives null when the hook is not set, and a set hook may return null too, so callers test the
// result before they put it in a card.
QWidget* SettingsScreen::hookRow(const std::function<QWidget*(ProviderContainer&, RouteNavigator*)>& factory) {
    return factory ? factory(m_container, m_navigator) : nullptr;
}

// Without a navigator the press does nothing.
void SettingsScreen::push(const QString& location) {
    if (m_navigator)
        m_navigator->push(location);
}

void SettingsScreen::openLink(const QString& url) {
    try {
        // Strict parsing rejects a malformed address instead of repairing it. The exception thrown
        // for it ends in the same handler as one from the launcher, so both become a log line and
        // none reaches the caller.
        const QUrl parsed(url, QUrl::StrictMode);
        if (!parsed.isValid())
            throw std::invalid_argument(parsed.errorString().toStdString());
        const UrlLauncher launcher = m_container.read(urlLauncherProvider);
        // The launcher's yes or no is not shown to the user.
        (void)launcher(parsed);
    } catch (...) {
        logLine(QStringLiteral("[SettingsScreen] launchUrl failed: ") + errorText(std::current_exception()));
    }
}

// Differs from the other feature switches because the habit reminders have to be brought in line
// after the write, which settingsHabitTrackingWrite() does in that order.
void SettingsScreen::setHabitTracking(bool value) {
    selectionFeedback();
    HabitTrackingNotifier& notifier = m_container.read(habitTrackingProvider.notifier());
    // The coroutine gets shared ownership of the notifier and no pointer to this screen, so it can
    // run to its end after the page has been closed.
    auto shared = std::static_pointer_cast<HabitTrackingNotifier>(notifier.shared_from_this());
    detach(settingsHabitTrackingWrite(std::move(shared), value), QStringLiteral("[SettingsScreen]"));
}

// Without a user the row reads "Unknown", while the shape key is empty in that case, so a later
// sign-in still gives a different key and a new card.
QList<QWidget*> SettingsScreen::accountCards() {
    const AuthState& auth = m_container.read(authStateProvider);
    const QString email = auth.user ? auth.user->email() : QStringLiteral("Unknown");
    // Rows are created without a parent and belong to nobody until a card takes them, so each one
    // made here and in the methods below has to end up in a card.
    QList<QWidget*> rows{
        settingsNamed(new SettingsInfoRow(QStringLiteral("Signed in as"), email), "signedInAs"),
        settingsNamed(new SettingsLinkRow(kSettingsPasswordGlyph, QStringLiteral("Change password"), nullptr,
                                          [this] { openChangePasswordDialog(this, m_container); }),
                      "changePassword"),
        settingsNamed(new SettingsActionRow(kSettingsSignOutGlyph, QStringLiteral("Sign out"),
                                            [this] { AccountSettings::confirmLogout(this, m_container); }),
                      "signOut"),
    };
    return {settingsNamed(new SettingsCard(std::nullopt, std::nullopt, rows), "accountCard")};
}

// This section has no shape key: the rows are the same in every theme, and the picker follows the
// theme's provider in place.
QList<QWidget*> SettingsScreen::appearanceCards() {
    auto* picker = new ThemeSegmentedControl(m_container.read(themeModeProvider), [this](ThemePreference chosen) {
        detach(m_container.read(themeModeProvider.notifier()).setThemeMode(chosen), QStringLiteral("[SettingsScreen]"));
    });
    // Owned by the picker, so a theme set elsewhere moves the marked segment for as long as the
    // picker exists.
    new SettingsWatchKeeper(picker, watch(m_container, themeModeProvider, picker,
                                          [picker](ThemePreference shown) { picker->setPreference(shown); }));
    QList<QWidget*> rows{
        settingsNamed(new SettingsControlRow(QStringLiteral("Theme"), std::nullopt, picker), "theme"),
        settingsNamed(new SettingsLinkRow(kSettingsKeyboardGlyph, QStringLiteral("Keyboard shortcuts"), nullptr,
                                          [this] { showKeyboardShortcutsDialog(this); }),
                      "keyboardShortcuts"),
        settingsNamed(new SettingsLinkRow(kSettingsSidebarGlyph, QStringLiteral("Customize sidebar"), nullptr,
                                          [this] { push(QStringLiteral("/settings/sidebar")); }),
                      "customizeSidebar"),
        // The bottom bar's page has a route but no other way in: its row sits beside the sidebar's.
        settingsNamed(new SettingsLinkRow(kSettingsBottomBarGlyph, QStringLiteral("Customize bottom bar"), nullptr,
                                          [this] { push(QStringLiteral("/settings/bottom-bar")); }),
                      "customizeBottomBar"),
    };
    return {settingsNamed(new SettingsCard(std::nullopt, std::nullopt, rows), "appearanceCard")};
}

// The cards come in the order daily note, weather, regional, quick capture. Only the regional card
// does not depend on a hook, so this section is not empty even when no hook is set.
QList<QWidget*> SettingsScreen::generalCards() {
    const std::shared_ptr<SettingsScreenHooks> hooks = m_container.read(settingsScreenHooksProvider);
    QList<QWidget*> cards;

    // The daily note's switch and, while it is on, where its notes are saved.
    if (hooks->dailyNote) {
        // A copy, so the switch's callback can take its own `set` and does not depend on the hooks
        // object staying alive.
        const SettingsToggleHook dailyNote = hooks->dailyNote;
        const bool enabled = dailyNote.value(m_container);
        auto* show = settingsNamed(
            new SettingsSwitchRow(QStringLiteral("Show daily note"),
                                  QStringLiteral("Display a daily journal note on Today / day screens."), enabled,
                                  [this, set = dailyNote.set](bool on) {
                                      selectionFeedback();
                                      set(m_container, on);
                                  }),
            "showDailyNote");
        // Named by hand, as this row is not made by settingsBoundSwitch(). It has no watch either:
        // the value is part of the section's shape key, so a change replaces the row, and the
        // location row comes or goes with it.
        show->toggle()->setObjectName(QStringLiteral("showDailyNoteSwitch"));
        QList<QWidget*> rows{show};
        if (enabled) {
            if (QWidget* location = hookRow(hooks->dailyNoteSaveLocation))
                rows << location;
        }
        cards << settingsNamed(new SettingsCard(QStringLiteral("Daily note"), std::nullopt, rows), "dailyNoteCard");
    }

    // The two hooks are independent: with only one of them set the card has one row, and with
    // neither there is no card.
    QList<QWidget*> weather;
    for (QWidget* row : {hookRow(hooks->weatherLocation), hookRow(hooks->weatherUnits)}) {
        if (row)
            weather << row;
    }
    if (!weather.isEmpty())
        cards << settingsNamed(new SettingsCard(QStringLiteral("Weather"),
                                                QStringLiteral("Shown on Today, Tomorrow, and Next 7 Days."), weather),
                               "weatherCard");

    // The zone is read at build time; a change of zone changes the shape key and brings this
    // method back.
    const QString zone = shownZoneName(m_container.read(deviceTimezoneProvider));
    cards << settingsNamed(
        new SettingsCard(
            QStringLiteral("Regional"), QStringLiteral("Used for dates, times, and natural language parsing."),
            {settingsNamed(new SettingsControlRow(QStringLiteral("Timezone"),
                                                  QStringLiteral("Detected automatically from your device."),
                                                  settingsZoneText(zone)),
                           "timezone")}),
        "regionalCard");

    // This hook gives several rows at once; null ones are dropped, and a card without rows is not
    // made.
    QList<QWidget*> capture;
    if (hooks->quickCaptureRows) {
        for (QWidget* row : hooks->quickCaptureRows(m_container, m_navigator)) {
            if (row)
                capture << row;
        }
    }
    if (!capture.isEmpty())
        cards << settingsNamed(new SettingsCard(QStringLiteral("Quick capture"), std::nullopt, capture),
                               "quickCaptureCard");
    return cards;
}

// Without the hook, or when it returns nothing, the list is empty and buildSlot() hides the whole
// section, title included. There is no shape key, so this is decided once, when the screen is
// made.
QList<QWidget*> SettingsScreen::notificationCards() {
    const std::shared_ptr<SettingsScreenHooks> hooks = m_container.read(settingsScreenHooksProvider);
    QWidget* section = hookRow(hooks->notificationSettings);
    if (!section)
        return {};
    return {settingsNamed(new SettingsCard(std::nullopt, std::nullopt, {section}), "notificationsCard")};
}

// The order of the rows is fixed: the three switches, the assistant's two rows while it is on, the
// optional looking-back row, then the three links to past moments, hidden items and statistics.
QList<QWidget*> SettingsScreen::featureCards() {
    const std::shared_ptr<SettingsScreenHooks> hooks = m_container.read(settingsScreenHooksProvider);
    // Read once for the whole build, so the extra rows and the privacy card agree. It is the value
    // the section's shape key is made of.
    const bool assistant = m_container.read(aiEnabledProvider);
    QList<QWidget*> rows{
        settingsBoundSwitch(m_container, orvaneEnabledProvider, "orvane", QStringLiteral("Orvane"),
                            QStringLiteral("Earn XP and level up as you complete tasks."),
                            [this](bool on) {
                                selectionFeedback();
                                detach(m_container.read(orvaneEnabledProvider.notifier()).set(on),
                                       QStringLiteral("[SettingsScreen]"));
                            }),
        settingsBoundSwitch(m_container, habitTrackingProvider, "habitTracking", QStringLiteral("Habit tracking"),
                            QStringLiteral("Surface due habits on Today and send their reminders."),
                            [this](bool on) { setHabitTracking(on); }),
        settingsBoundSwitch(m_container, aiEnabledProvider, "aiAssistant", QStringLiteral("AI assistant"),
                            QStringLiteral("Let Korvella help manage tasks and learn your preferences."),
                            [this](bool on) {
                                selectionFeedback();
                                // The new value changes the shape key, so this press ends in a
                                // rebuild that replaces the row it came from; refreshSlot() puts
                                // off the deletion for that reason.
                                detach(m_container.read(aiEnabledProvider.notifier()).set(on),
                                       QStringLiteral("[SettingsScreen]"));
                            }),
    };
    if (assistant) {
        auto* badge = new SettingsCountBadge;
        // The badge owns the watch, so turning the assistant off removes the rows and also stops
        // following the patch statistics.
        new SettingsWatchKeeper(
            badge, watch(m_container, patchStatsProvider, badge, [badge](const AsyncValue<PatchStatsResponse>& stats) {
                badge->setCount(static_cast<int>(pendingPatchCount(stats)));
            }));
        // The badge is handed to the row, which shows it beside the title; a click on it counts as
        // a click on the row.
        rows << settingsNamed(new SettingsLinkRow(kSettingsKnowledgeGlyph, QStringLiteral("Manage knowledge"), badge,
                                                  [this] {
                                                      selectionFeedback();
                                                      push(QStringLiteral("/settings/knowledge"));
                                                  }),
                              "manageKnowledge");
        rows << settingsNamed(new SettingsLinkRow(kSettingsPermitGlyph, QStringLiteral("Action permissions"), nullptr,
                                                  [this] {
                                                      selectionFeedback();
                                                      push(QStringLiteral("/settings/action-permissions"));
                                                  }),
                              "actionPermissions");
    }
    // The pointer is tested here because the card takes plain rows; only the list of cards is
    // filtered by buildSlot().
    if (QWidget* lookingBack = hookRow(hooks->lookingBackRow))
        rows << lookingBack;
    rows << settingsNamed(new SettingsLinkRow(kSettingsMomentsGlyph, QStringLiteral("View past moments"), nullptr,
                                              [this] { push(QStringLiteral("/memories")); }),
                          "viewPastMoments");
    rows << settingsNamed(new SettingsLinkRow(kSettingsHiddenGlyph, QStringLiteral("Manage hidden dates & items"),
                                              nullptr, [this] { push(QStringLiteral("/memories/manage")); }),
                          "manageHiddenItems");
    rows << settingsNamed(new SettingsLinkRow(kSettingsStatisticsGlyph, QStringLiteral("View statistics"), nullptr,
                                              [this] { push(QStringLiteral("/statistics")); }),
                          "viewStatistics");
    QList<QWidget*> cards{settingsNamed(new SettingsCard(std::nullopt, std::nullopt, rows), "featuresCard")};
    // Part of the same section, so both cards come and go in one rebuild.
    if (assistant)
        cards << aiPrivacyCard();
    return cards;
}

// Built only while the assistant is on. Each choice has a provider of its own, so the switches are
// written and followed independently of each other.
QWidget* SettingsScreen::aiPrivacyCard() {
    const std::shared_ptr<SettingsScreenHooks> hooks = m_container.read(settingsScreenHooksProvider);
    // Makes one privacy switch. The row's callback keeps a reference to the provider and not a
    // copy, so only provider objects that outlive the screen may be passed, not temporaries.
    const auto toggle = [this](const NotifierProvider<PrivacyToggleNotifier>& provider, const char* name,
                               const char* title, const char* subtitle) {
        return settingsBoundSwitch(m_container, provider, name, QString::fromUtf8(title), QString::fromUtf8(subtitle),
                                   [this, &provider](bool on) {
                                       selectionFeedback();
                                       detach(m_container.read(provider.notifier()).set(on),
                                              QStringLiteral("[SettingsScreen]"));
                                   });
    };
    QList<QWidget*> rows{
        toggle(aiIncludeTasksProvider, "aiIncludeTasks", "Tasks", "Tasks, due dates, and priorities."),
        toggle(aiIncludeNotesProvider, "aiIncludeNotes", "Notes", "Your notes and their content."),
        toggle(aiIncludeKnowledgeProvider, "aiIncludeKnowledge", "Knowledge", "Learned facts and context about you."),
    };
    // The assistant feature's people row carries the "Sensitive" badge; until it is there a plain switch keeps
    // the choice reachable.
    QWidget* people = hookRow(hooks->aiPeopleAccessRow);
    // Either way the row sits between Knowledge and Calendar. The plain switch is made only when
    // the hook gives nothing, so no unused widget is left over.
    rows << (people ? people
                    : toggle(aiIncludePeopleProvider, "aiIncludePeople", "People", "Contacts and relationships."));
    rows << toggle(aiIncludeCalendarProvider, "aiIncludeCalendar", "Calendar", "Calendar events.");
    if (QWidget* notice = hookRow(hooks->aiProviderNotice))
        rows << notice;
    return settingsNamed(new SettingsCard(QStringLiteral("AI privacy"),
                                          QStringLiteral("Choose which data the AI can see when it answers."), rows),
                         "aiPrivacyCard");
}

// The integrations card depends on its hook and the MCP card does not, so the section is not
// empty.
QList<QWidget*> SettingsScreen::connectionCards() {
    const std::shared_ptr<SettingsScreenHooks> hooks = m_container.read(settingsScreenHooksProvider);
    QList<QWidget*> cards;
    if (QWidget* calendar = hookRow(hooks->calendarIntegrations))
        cards << settingsNamed(new SettingsCard(QStringLiteral("Integrations"), std::nullopt, {calendar}),
                               "integrationsCard");
    // The endpoint is read when the section is built, and this section has no shape key, so the
    // text stays the same for the life of the screen.
    cards << settingsNamed(
        new SettingsCard(
            QStringLiteral("MCP access"), mcpAccessDescription(mcpEndpointUrl()),
            {settingsNamed(new SettingsLinkRow(kSettingsGuideGlyph, QStringLiteral("Setup guide"), nullptr,
                                               [this] { push(QStringLiteral("/settings/help/mcp-server")); }),
                           "setupGuide")}),
        "mcpAccessCard");
    return cards;
}

// Both cards are fixed and use no hooks. The dialogs get this screen as their widget and the
// container for their data.
QList<QWidget*> SettingsScreen::dataCards() {
    QList<QWidget*> yourData{
        settingsNamed(new SettingsLinkRow(kSettingsExportGlyph, QStringLiteral("Export data"), nullptr,
                                          [this] {
                                              selectionFeedback();
                                              openExportDataDialog(this, m_container);
                                          }),
                      "exportData"),
        settingsNamed(new SettingsLinkRow(kSettingsImportGlyph, QStringLiteral("Import data"), nullptr,
                                          [this] {
                                              selectionFeedback();
                                              openImportDataDialog(this, m_container);
                                          }),
                      "importData"),
        settingsNamed(new SettingsActionRow(kSettingsDeleteGlyph, QStringLiteral("Delete account"),
                                            [this] {
                                                // Deleting the account gives a different feedback
                                                // from the export and import rows, and only opens a
                                                // dialog here; nothing is deleted by the press
                                                // itself.
                                                lightImpactFeedback();
                                                openDeleteAccountDialog(this, m_container);
                                            }),
                      "deleteAccount"),
    };
    // Three links that share one icon and differ in the route they open.
    QList<QWidget*> archived{
        settingsNamed(new SettingsLinkRow(kSettingsArchiveGlyph, QStringLiteral("Projects"), nullptr,
                                          [this] { push(QStringLiteral("/settings/archived-projects")); }),
                      "archivedProjects"),
        settingsNamed(new SettingsLinkRow(kSettingsArchiveGlyph, QStringLiteral("People"), nullptr,
                                          [this] { push(QStringLiteral("/settings/archived-people")); }),
                      "archivedPeople"),
        settingsNamed(new SettingsLinkRow(kSettingsArchiveGlyph, QStringLiteral("Organizations"), nullptr,
                                          [this] { push(QStringLiteral("/settings/archived-organizations")); }),
                      "archivedOrganizations"),
    };
    return {settingsNamed(new SettingsCard(QStringLiteral("Your data"), std::nullopt, yourData), "yourDataCard"),
            settingsNamed(new SettingsCard(QStringLiteral("Archived"), std::nullopt, archived), "archivedCard")};
}

// The cards are help, then the update card if there is one, then legal. The two link lists are
// made first and the cards put together afterwards, so the optional card can go between them.
QList<QWidget*> SettingsScreen::aboutCards() {
    const std::shared_ptr<SettingsScreenHooks> hooks = m_container.read(settingsScreenHooksProvider);
    QList<QWidget*> help{
        settingsNamed(new SettingsLinkRow(kSettingsHelpGlyph, QStringLiteral("Help Center"), nullptr,
                                          [this] { push(QStringLiteral("/settings/help")); }),
                      "helpCenter"),
        settingsNamed(new SettingsLinkRow(kSettingsMailGlyph, QStringLiteral("Contact support"), nullptr,
                                          [this] { openLink(supportMailtoUrl()); }),
                      "contactSupport"),
    };
    QList<QWidget*> legal{
        settingsNamed(new SettingsLinkRow(kSettingsPrivacyGlyph, QStringLiteral("Privacy Policy"), nullptr,
                                          [this] { openLink(privacyPolicyUrl()); }),
                      "privacyPolicy"),
        settingsNamed(new SettingsLinkRow(kSettingsTermsGlyph, QStringLiteral("Terms of Service"), nullptr,
                                          [this] { openLink(termsOfServiceUrl()); }),
                      "termsOfService"),
    };
    QList<QWidget*> cards{
        settingsNamed(new SettingsCard(QStringLiteral("Help & support"), std::nullopt, help), "helpSupportCard")};
    // No update card when the build has no way to update itself.
    if (QWidget* update = hookRow(hooks->updateCard))
        cards << update;
    cards << settingsNamed(new SettingsCard(QStringLiteral("Legal"), std::nullopt, legal), "legalCard");
    return cards;
}

} // namespace korvella
