/*
 * Builds the rows of the quick capture settings: two switches, a note on what closing the window
 * does, and two shortcut pickers. Each row reads its provider from the container when it is made
 * and then follows it through a subscription whose life is tied to a widget. A user's choice goes
 * to the provider's notifier, and the row is brought in line again when the provider reports the
 * new value. The switches and the note are updated in place, while a shortcut row is replaced
 * whole. The container must outlive the rows, since their callbacks keep a pointer or reference to
 * it.
 */
#include "app/settings/quick_capture_settings.h"

#include "app/desktop/desktop_preferences.h"
#include "app/hotkey_presets.h"
#include "core/async/detached.h"
#include "core/services/quick_capture_service.h"
#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/scheduling/schedule_controls.h"
#include "features/settings/settings_blocks.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace korvella {

namespace {

constexpr char32_t kQuickCaptureInfoGlyph = 0xE33D; // info

// Keeps a subscription for as long as the widget it hangs on.
class QuickCaptureWatchKeeper final : public QObject {
public:
    // The owner becomes the QObject parent, so deleting the owner deletes the keeper and ends the
    // subscription. Callers therefore create one with new and keep no pointer to it.
    QuickCaptureWatchKeeper(QObject* owner, Subscription subscription)
        : QObject(owner)
        , m_subscription(std::move(subscription)) {}

private:
    Subscription m_subscription;
};

constexpr char32_t kHotkeyPresetDropGlyph = 0xE098; // arrow_drop_down

// The preset list as the settings draw it: a rounded box with a thin border, the label in a monospace face (primary
// while the shortcut is active, muted while not) and the drop arrow; the theme's colours are read when painting.
class HotkeyPresetCombo final : public QComboBox {
public:
    // The active flag is fixed for the life of the list; a change of availability reaches the
    // screen by HotkeyShortcutRowHost building a new row.
    explicit HotkeyPresetCombo(bool active)
        : m_active(active) {
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(12);
        mono.setWeight(QFont::DemiBold);
        // Set on the widget and not just on the painter, because sizeHint() measures the labels
        // with the widget's own metrics.
        setFont(mono);
        setCursor(Qt::PointingHandCursor);
    }
    // Measures every preset, not just the current one, so the box keeps its width whichever preset
    // is chosen.
    QSize sizeHint() const override {
        int widest = 0;
        for (int i = 0; i < count(); ++i)
            widest = std::max(widest, fontMetrics().horizontalAdvance(itemText(i)));
        // A widest label of 100 px gives 142 x 32. paintEvent() then leaves the text 142 - 38 =
        // 104 px from x = 10, and the arrow takes the 20 px from x = 114, so the longest label
        // fits without touching it.
        return {10 + widest + 8 + 20 + 4, 32};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Draws the whole closed box itself and does not call the base class, so nothing of the
    // platform style's frame or arrow appears.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        painter.setPen(QPen(colors.border, 1));
        painter.setBrush(underMouse() ? withOpacity(colors.textPrimary, 0.04) : QColor(Qt::transparent));
        // The border is 1 px wide and centred on its path; moving the path in by half a pixel
        // keeps the line inside the widget and on whole pixels.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.setFont(font());
        painter.setPen(m_active ? colors.textPrimary : colors.textTertiary);
        painter.drawText(QRectF(10, 0, width() - 38, height()), Qt::AlignVCenter | Qt::AlignLeft, currentText());
        IconPainter::paint(painter, QRectF(width() - 28, 0, 20, height()), kHotkeyPresetDropGlyph, 18,
                           colors.textSecondary);
    }

private:
    bool m_active;
};

// `follow` is a function rather than a ready subscription because the switch it has to update
// exists only once the row is built. `value` is just the starting position.
SettingsSwitchRow* quickCaptureSwitch(ProviderContainer& container, bool value, const char* name, const QString& title,
                                      const QString& subtitle, std::function<void(bool)> onChange,
                                      std::function<Subscription(ScheduleSwitch*)> follow) {
    auto* row = new SettingsSwitchRow(title, subtitle, value, std::move(onChange));
    row->setObjectName(QString::fromLatin1(name));
    // The switch's name is derived from the row's: "systemTrayRow" gives "systemTrayRowSwitch".
    row->toggle()->setObjectName(QString::fromLatin1(name) + QStringLiteral("Switch"));
    new QuickCaptureWatchKeeper(row, follow(row->toggle()));
    (void)container;
    return row;
}

} // namespace

// `active` is tested first, so `supported` matters only for a shortcut that is not active. An
// unsupported platform is reported before a clash with another app, which could not be the cause
// there.
QString hotkeyRowSubtitle(const QString& description, bool active, bool supported) {
    if (active)
        return description;
    if (!supported)
        return QStringLiteral("Not active — global shortcuts need an X11 session.");
    return QStringLiteral("Not active — another app may be using this shortcut.");
}

// The list is built from m_inputs.active, so m_inputs must stay declared before m_list in the
// class: members are initialised in the order of their declaration.
HotkeyShortcutRow::HotkeyShortcutRow(Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_list(new HotkeyPresetCombo(m_inputs.active)) {
    m_list->setObjectName(QStringLiteral("hotkeyPresetList"));
    m_list->setAccessibleName(m_inputs.title);
    for (const HotkeyPreset& preset : std::as_const(m_inputs.presets)) {
        m_list->addItem(preset.label);
        // When no preset equals the current one, the list stays on its first entry, which
        // QComboBox selects by itself when an item is added to an empty list.
        if (preset == m_inputs.current)
            m_list->setCurrentIndex(m_list->count() - 1);
    }
    // activated() comes from the user's choice only, so selecting the current preset above does
    // not call onChange. It also comes when the entry already shown is picked again, which lets
    // the user retry a shortcut that is not active.
    connect(m_list, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= m_inputs.presets.size() || !m_inputs.onChange)
            return;
        m_inputs.onChange(m_inputs.presets.at(index));
    });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new SettingsControlRow(m_inputs.title, subtitle(), m_list));
}

QString HotkeyShortcutRow::subtitle() const {
    return hotkeyRowSubtitle(m_inputs.description, m_inputs.active, m_inputs.supported);
}

// The row is rebuilt on two signals: the binding's provider, and the hotkey service's availability
// when there is such a service. Both callbacks ignore what they are told and let rebuild() read
// the state afresh.
HotkeyShortcutRowHost::HotkeyShortcutRowHost(ProviderContainer& container, Shortcut shortcut, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_shortcut(shortcut)
    , m_column(new QVBoxLayout(this)) {
    setObjectName(shortcut == Shortcut::createTask ? QStringLiteral("createTaskShortcutRow")
                                                   : QStringLiteral("scratchPadShortcutRow"));
    m_column->setContentsMargins(0, 0, 0, 0);
    if (shortcut == Shortcut::createTask)
        m_binding = watch(container, createTaskBindingProvider, this, [this](const HotkeyPreset&) { rebuild(); });
    else
        m_binding = watch(container, scratchPadBindingProvider, this, [this](const HotkeyPreset&) { rebuild(); });
    if (const auto quickCapture = container.read(quickCaptureServiceProvider); quickCapture && quickCapture->hotkeys())
        connect(quickCapture->hotkeys(), &HotkeyService::availabilityChanged, this, [this] { rebuild(); });
    // Makes the first row; until this call m_row is null and the column empty.
    rebuild();
}

void HotkeyShortcutRowHost::rebuild() {
    const auto quickCapture = m_container.read(quickCaptureServiceProvider);
    // Without a quick capture service or its hotkeys the default availability is used, so the row
    // is still built and its presets are still offered.
    const HotkeyAvailability availability =
        quickCapture && quickCapture->hotkeys() ? quickCapture->hotkeys()->availability() : HotkeyAvailability{};
    HotkeyShortcutRow::Inputs inputs;
    // The callbacks below hold the container and not this host, so they touch nothing of the host
    // or the row while the row is being replaced.
    ProviderContainer* container = &m_container;
    if (m_shortcut == Shortcut::createTask) {
        inputs.title = QStringLiteral("Create task shortcut");
        inputs.description = QStringLiteral("Opens quick add task from anywhere.");
        inputs.presets = createTaskHotkeyPresets();
        inputs.current = m_container.read(createTaskBindingProvider);
        inputs.active = availability.createTaskActive;
        // Selecting a preset changes the binding, whose watch calls rebuild(), so the row that
        // sent the choice can be replaced while its own signal is still running.
        inputs.onChange = [container](const HotkeyPreset& preset) {
            container->read(createTaskBindingProvider.notifier()).select(preset);
        };
    } else {
        inputs.title = QStringLiteral("Scratch pad shortcut");
        inputs.description = QStringLiteral("Opens the scratch pad from anywhere.");
        inputs.presets = scratchPadHotkeyPresets();
        inputs.current = m_container.read(scratchPadBindingProvider);
        inputs.active = availability.scratchPadActive;
        inputs.onChange = [container](const HotkeyPreset& preset) {
            container->read(scratchPadBindingProvider.notifier()).select(preset);
        };
    }
    inputs.supported = availability.supported;
    // The old row may be the sender of the change that got here: it goes after this turn.
    if (m_row) {
        // Deletion waits for the event loop; hiding takes the old row out of the layout's space at
        // once, so the two rows are not shown together.
        m_row->hide();
        m_row->deleteLater();
    }
    m_row = new HotkeyShortcutRow(std::move(inputs), this);
    m_column->addWidget(m_row);
}

// The switch is tested before the host: with the tray off the first text is used whether or not a
// host exists, and only on with a host gives the text about minimizing.
QString quickCaptureTrayNoteText(bool trayEnabled, bool trayHostPresent) {
    if (!trayEnabled)
        return QStringLiteral("The tray icon is off, so closing the window quits Korvella — new reminders won't fire "
                              "until you open it again.");
    if (!trayHostPresent)
        return QStringLiteral("No system tray was found on this desktop, so closing the window quits Korvella — new "
                              "reminders won't fire until you open it again.");
    return QStringLiteral("Closing the window minimizes to the system tray, where Korvella keeps delivering "
                          "reminders. Use Quit from the tray menu to fully exit — new reminders won't fire until you "
                          "reopen it.");
}

QWidget* quickCaptureTrayNote(const QString& text) {
    auto* note = new QWidget;
    note->setObjectName(QStringLiteral("quickCaptureTrayNote"));
    auto* line = new QHBoxLayout(note);
    line->setContentsMargins(0, 8, 0, 8);
    line->setSpacing(8);
    line->addWidget(new SettingsIcon(kQuickCaptureInfoGlyph, 16, SettingsText::Tone::secondary), 0, Qt::AlignTop);
    auto* words = new SettingsText(text, SettingsText::Role::subtitle, SettingsText::Tone::secondary);
    // The overload that follows the tray switch finds this text by its name, so the two must be
    // changed together.
    words->setObjectName(QStringLiteral("quickCaptureTrayNoteText"));
    line->addWidget(words, 1);
    return note;
}

QWidget* quickCaptureTrayNote(ProviderContainer& container) {
    // Whether closing hides or quits (MainWindowListener::hidesOnClose): the switch, and a tray to hide to. A tray
    // host is looked for when the note is made and whenever the switch changes.
    auto hostPresent = [&container] {
        // The service is read at each call, so the answer is current; a missing service or a
        // missing tray counts as no host.
        const auto quickCapture = container.read(quickCaptureServiceProvider);
        const TrayService* tray = quickCapture ? quickCapture->tray() : nullptr;
        return tray && tray->hostAvailable();
    };
    QWidget* note =
        quickCaptureTrayNote(quickCaptureTrayNoteText(container.read(systemTrayEnabledProvider), hostPresent()));
    auto* words = note->findChild<SettingsText*>(QStringLiteral("quickCaptureTrayNoteText"));
    // The lambda takes its own copy of hostPresent, which still refers to the container. The note
    // is both the keeper's owner and the watch's context, so the words are not written to after
    // the note is gone.
    new QuickCaptureWatchKeeper(note, watch(container, systemTrayEnabledProvider, note, [words, hostPresent](bool on) {
                                    words->setText(quickCaptureTrayNoteText(on, hostPresent()));
                                }));
    return note;
}

// The rows are returned in display order and without a parent, so the caller has to place them in
// a layout or card that takes ownership.
QList<QWidget*> quickCaptureSettingsRows(ProviderContainer& container, RouteNavigator*) {
    ProviderContainer* owner = &container;
    QList<QWidget*> rows;
    rows << quickCaptureSwitch(
        container, container.read(systemTrayEnabledProvider), "systemTrayRow", QStringLiteral("System tray icon"),
        QStringLiteral("Show Korvella in the system tray."),
        [owner](bool on) {
            selectionFeedback();
            // The toggle's task is detached because a plain callback cannot await it; the switch
            // does not wait for the write to finish.
            detach(owner->read(systemTrayEnabledProvider.notifier()).toggle(on), QStringLiteral("[SystemTray]"));
        },
        [owner](ScheduleSwitch* toggle) {
            // The switch also follows changes made elsewhere, not only the user's press on this
            // row.
            return watch(*owner, systemTrayEnabledProvider, toggle, [toggle](bool on) { toggle->setOn(on); });
        });
    rows << quickCaptureSwitch(
        container, container.read(launchAtStartupProvider), "launchAtStartupRow", QStringLiteral("Launch at startup"),
        QStringLiteral("Start Korvella at login so reminders arrive on time."),
        [owner](bool on) {
            selectionFeedback();
            detach(owner->read(launchAtStartupProvider.notifier()).toggle(on), QStringLiteral("[LaunchAtStartup]"));
        },
        [owner](ScheduleSwitch* toggle) {
            return watch(*owner, launchAtStartupProvider, toggle, [toggle](bool on) { toggle->setOn(on); });
        });
    rows << quickCaptureTrayNote(container);
    rows << new HotkeyShortcutRowHost(container, HotkeyShortcutRowHost::Shortcut::scratchPad);
    rows << new HotkeyShortcutRowHost(container, HotkeyShortcutRowHost::Shortcut::createTask);
    return rows;
}

} // namespace korvella
