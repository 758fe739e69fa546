/*
 * Builds and shows a read-only card that lists the app's keyboard shortcuts as rows of painted key
 * caps. showKeyboardShortcutsDialog reads the preferences through the context widget, turns them
 * into a list of sections and hands that list to the dialog, which makes a view per section, a row
 * per entry and a cap per key name. The list is copied in once, so an open card does not follow
 * later preference changes. Nothing here binds a key: the rows are plain text and have to be kept
 * in step with the real bindings by hand.
 */
#include "app/shell/keyboard_shortcuts_dialog.h"

#include "app/hotkey_presets.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "core/storage/preferences_store.h"
#include "core/storage/storage_providers.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace korvella {

namespace {

constexpr char32_t shortcutsKeyboardGlyph = 0xE312;
constexpr char32_t shortcutsCloseGlyph = 0xE16A;

enum class ShortcutTextTone { primary, secondary };

// A one-line painted text in the palette's primary or secondary text colour.
class ShortcutText : public QWidget {
public:
    ShortcutText(QString text, TextStyle style, ShortcutTextTone tone, QWidget* parent)
        : QWidget(parent)
        , m_text(std::move(text))
        , m_font(style.font())
        , m_tone(tone) {
        // The text is only painted, so the accessible name is what lets a screen reader find it.
        setAccessibleName(m_text);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // Rounds up to whole pixels, so the full text fits at its hinted size: an advance of 41.2 asks
    // for 42.
    QSize sizeHint() const override {
        const QFontMetricsF metrics(m_font);
        return QSize(int(std::ceil(metrics.horizontalAdvance(m_text))), int(std::ceil(metrics.height())));
    }
    // A minimum width of 0 lets a layout squeeze the text below its natural width; paintEvent then
    // shortens it with an ellipsis. The height is never given up.
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Colours are looked up on every paint and not stored, so a changed palette shows at the
        // next repaint.
        const AppColors& colors = AppColors::of(this);
        p.setFont(m_font);
        p.setPen(m_tone == ShortcutTextTone::primary ? colors.textPrimary : colors.textSecondary);
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(m_font).elidedText(m_text, Qt::ElideRight, width()));
    }

private:
    QString m_text;
    QFont m_font;
    ShortcutTextTone m_tone;
};

// The one font for both measuring and drawing a cap; if the two used different fonts, names could
// be cut off or sit off centre. It is built on first use, which has to come after the application
// object exists because it asks QFontDatabase. The family is replaced before font() runs, so size,
// weight and spacing still come from the text style, and the style hint guides Qt's substitute if
// that family cannot be matched.
const QFont& keyCapFont() {
    static const QFont font = [] {
        TextStyle style = TextStyle::make(12, 600, 0.5);
        style.family = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
        QFont mono = style.font();
        mono.setStyleHint(QFont::Monospace);
        return mono;
    }();
    return font;
}

// "Ctrl+Shift+Space" as its key names.
QStringList presetKeyNames(const HotkeyPreset& preset) {
    // Empty parts are dropped, so a label cannot name the plus key itself: "Ctrl++" would give
    // only "Ctrl".
    return preset.label.split(QLatin1Char('+'), Qt::SkipEmptyParts);
}

// Returns no index when there is no store or when reading throws a standard exception, which is
// logged. The card can then still open, with the default preset in that row.
std::optional<qint64> storedPresetIndex(PreferencesStore* store, const QString& key) {
    if (!store)
        return std::nullopt;
    try {
        return store->getInt(key);
    } catch (const std::exception& error) {
        logLine(QStringLiteral("KeyboardShortcutsDialog: ") + errorText(error));
        return std::nullopt;
    }
}

} // namespace

// The order of sections and entries here is the order on the card. Apart from the two preset rows
// the key names are literals, not read from globalShortcutTable, so a changed chord has to be
// changed here too.
QList<ShortcutSection> keyboardShortcutSections(const HotkeyPreset& scratchPad, const HotkeyPreset& createTask) {
    const QString ctrl = QStringLiteral("Ctrl");
    // Puts Ctrl in front of one key: chord("K") gives the two names "Ctrl" and "K". Entries with a
    // single key or with Shift write their list out.
    const auto chord = [&ctrl](const char* key) { return QStringList{ctrl, QString::fromLatin1(key)}; };
    return {
        {QStringLiteral("Navigation"),
         {
             {QStringLiteral("Go to Today"), chord("1")},
             {QStringLiteral("Go to Inbox"), chord("2")},
             {QStringLiteral("Go to Next 7 Days"), chord("3")},
             {QStringLiteral("Go to Someday"), chord("4")},
             {QStringLiteral("Go to Notes"), chord("5")},
             {QStringLiteral("Go to People"), chord("6")},
         }},
        {QStringLiteral("Actions"),
         {
             {QStringLiteral("Command Palette"), chord("K")},
             {QStringLiteral("Create Task"), chord("N")},
             {QStringLiteral("Quick Add"), {QStringLiteral("Q")}},
             {QStringLiteral("Global Search"), chord("/")},
             {QStringLiteral("Toggle Sidebar"), chord("B")},
             // The frame binds Ctrl+\ to the detail panel, so the card says so.
             {QStringLiteral("Toggle Detail Panel"), chord("\\")},
             {QStringLiteral("Toggle AI Panel"), chord("J")},
             {QStringLiteral("Toggle Dark Mode"), {ctrl, QStringLiteral("Shift"), QStringLiteral("D")}},
         }},
        {QStringLiteral("General"),
         {
             {QStringLiteral("Settings"), chord(",")},
             {QStringLiteral("Keyboard Shortcuts"), {QStringLiteral("?")}},
             {QStringLiteral("Close dialogs"), {QStringLiteral("Esc")}},
             {QStringLiteral("List rows: open / complete"), {QStringLiteral("Enter"), QStringLiteral("Space")}},
         }},
        {QStringLiteral("Anywhere (system-wide)"),
         {
             {QStringLiteral("Open Scratch Pad"), presetKeyNames(scratchPad)},
             {QStringLiteral("Create Task"), presetKeyNames(createTask)},
         }},
    };
}

// Each preference is read on its own, so a failure with one still leaves the other row showing its
// stored choice.
QList<ShortcutSection> keyboardShortcutSections(PreferencesStore* store) {
    const HotkeyPreset& scratchPad = hotkeyPresetAt(
        storedPresetIndex(store, QStringLiteral("scratch_pad_hotkey_preset")), scratchPadHotkeyPresets());
    const HotkeyPreset& createTask = hotkeyPresetAt(
        storedPresetIndex(store, QStringLiteral("create_task_hotkey_preset")), createTaskHotkeyPresets());
    return keyboardShortcutSections(scratchPad, createTask);
}

KeyCap::KeyCap(QString key, QWidget* parent)
    : QWidget(parent)
    , m_key(std::move(key)) {
    setAccessibleName(m_key);
    // Fixed in both directions, so a tight row takes its space from the label and never squeezes a
    // cap.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// For a name measuring 7.4 by 14.2 this gives 8 + 16 = 24 wide and 15 + 8 + 1 = 24 high.
QSize KeyCap::sizeHint() const {
    const QFontMetricsF metrics(keyCapFont());
    // 8 and 4 of inset around the name, and one pixel below for the shadow.
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_key))) + 16, int(std::ceil(metrics.height())) + 8 + 1);
}

void KeyCap::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    // The box leaves out the bottom pixel row. The shadow is the same shape moved down by one, so
    // it fills that row and shows as a thin edge; it is drawn first so that the box lies over it.
    const QRectF box = QRectF(rect()).adjusted(0, 0, 0, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(Qt::black, 0.08));
    p.drawRoundedRect(box.translated(0, 1), 6, 6);
    p.setBrush(withOpacity(colors.textPrimary, 0.05));
    p.setPen(QPen(withOpacity(colors.textPrimary, 0.12), 1));
    // The half-pixel inset puts the middle of the 1 pixel pen on pixel centres, so the straight
    // edges stay sharp and inside the box.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.setFont(keyCapFont());
    p.setPen(colors.textPrimary);
    p.drawText(box, Qt::AlignCenter, m_key);
}

ShortcutRow::ShortcutRow(ShortcutEntry entry, QWidget* parent)
    : QWidget(parent)
    , m_entry(std::move(entry)) {
    // Reads m_entry and not the parameter, which was moved from in the initializer list.
    setAccessibleName(m_entry.label);
    setAccessibleDescription(m_entry.keys.join(QLatin1Char('+')));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(0);
    auto* label = new ShortcutText(m_entry.label, TextStyle::make(14, 400), ShortcutTextTone::primary, this);
    // The label takes the spare width, which lines the caps up at the right edge of the row.
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(label, 1);
    row->addSpacing(12);
    // A plus sign goes before each key except the first, so three keys get two signs and an entry
    // without keys shows only its label.
    for (int i = 0; i < m_entry.keys.size(); ++i) {
        if (i > 0) {
            row->addSpacing(4);
            row->addWidget(
                new ShortcutText(QStringLiteral("+"), TextStyle::make(12, 400), ShortcutTextTone::secondary, this));
            row->addSpacing(4);
        }
        row->addWidget(new KeyCap(m_entry.keys[i], this));
    }
}

ShortcutSectionView::ShortcutSectionView(const ShortcutSection& section, QWidget* parent)
    : QWidget(parent)
    , m_shownTitle(section.title.toUpper()) {
    // The accessible name keeps the title as written; only the painted text is in capitals.
    setAccessibleName(section.title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ShortcutText(m_shownTitle, TextStyle::make(11, 600, 1.2), ShortcutTextTone::secondary, this));
    column->addSpacing(8);
    for (const ShortcutEntry& entry : section.entries) {
        auto* row = new ShortcutRow(entry, this);
        // The list is for lookup only. The rows belong to this widget as their Qt parent, which
        // deletes them.
        m_rows << row;
        column->addWidget(row);
    }
}

// Stacks the header, a 1 pixel divider and the scroll area without gaps. m_body starts without a
// parent and is owned by the scroll area once setWidget has run.
KeyboardShortcutsDialog::KeyboardShortcutsDialog(const QList<ShortcutSection>& sections, std::function<void()> close,
                                                 QWidget* parent)
    : QWidget(parent)
    , m_header(new QWidget(this))
    , m_divider(new QWidget(this))
    , m_scroll(new QScrollArea(this))
    , m_body(new QWidget) {
    setObjectName(QStringLiteral("keyboardShortcutsDialog"));
    setAccessibleName(QStringLiteral("Keyboard Shortcuts"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(24, 16, 16, 12);
    headerRow->setSpacing(0);
    auto* icon = new IconView(shortcutsKeyboardGlyph, 24, m_header);
    icon->setColor(accentColor);
    headerRow->addWidget(icon);
    headerRow->addSpacing(12);
    auto* title = new ShortcutText(QStringLiteral("Keyboard Shortcuts"), TextStyle::make(22, 600),
                                   ShortcutTextTone::primary, m_header);
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    headerRow->addWidget(title, 1);
    // The close callback is moved into the button, so it must not be used after this line.
    auto* closeButton =
        new IconButton(shortcutsCloseGlyph, 20, QSize(36, 36), QStringLiteral("Close"), std::move(close), m_header);
    closeButton->setObjectName(QStringLiteral("keyboardShortcutsClose"));
    closeButton->setToolTip(QStringLiteral("Close"));
    headerRow->addWidget(closeButton);
    column->addWidget(m_header);

    m_divider->setFixedHeight(1);
    column->addWidget(m_divider);

    m_scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width, so long labels are shortened and no sideways
    // scrolling is needed.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_body->setAutoFillBackground(false);
    auto* bodyColumn = new QVBoxLayout(m_body);
    bodyColumn->setContentsMargins(24, 16, 24, 24);
    bodyColumn->setSpacing(20);
    for (const ShortcutSection& section : sections) {
        auto* view = new ShortcutSectionView(section, m_body);
        m_sections << view;
        bodyColumn->addWidget(view);
    }
    // Takes up spare height below the last section, so the sections stay together at the top.
    bodyColumn->addStretch(1);
    // Set only after the body has its layout and sections, as QScrollArea requires the layout to
    // be in place first.
    m_scroll->setWidget(m_body);
    column->addWidget(m_scroll, 1);
}

// Adds up the body's own hint, because a scroll area's hint is limited and would not tell the
// content's height. With a header of 64, a body of 300 gives 365, while one of 700 gives 765 and
// is held to 600.
QSize KeyboardShortcutsDialog::sizeHint() const {
    const int content = m_header->sizeHint().height() + 1 + m_body->sizeHint().height();
    return QSize(maxWidth, std::min(maxHeight, content));
}

QSize KeyboardShortcutsDialog::minimumSizeHint() const {
    // The header always shows; the sections scroll in whatever height is left.
    return QSize(240, m_header->sizeHint().height() + 1 + 48);
}

// The divider widget only reserves its line in the layout; the colour is painted here, beneath it,
// at the place the layout gave it.
void KeyboardShortcutsDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(m_divider->geometry(), AppColors::of(this).border);
}

// Returns null without a context. Without a container the store is null as well, and the card
// opens with the default presets.
Overlay* showKeyboardShortcutsDialog(QWidget* context) {
    if (!context)
        return nullptr;
    ProviderContainer* container = providerContainerOf(context);
    PreferencesStore* store = container ? container->read(appPreferencesProvider) : nullptr;
    // The dialog needs its close callback before the overlay exists, so both share this holder,
    // which is filled once showDialog returns. The QPointer inside empties itself when the overlay
    // is destroyed, and the isOpen check keeps a second click from closing it twice.
    auto overlay = std::make_shared<QPointer<Overlay>>();
    auto* dialog = new KeyboardShortcutsDialog(keyboardShortcutSections(store), [overlay] {
        if (*overlay && (*overlay)->isOpen())
            (*overlay)->close();
    });
    dialog->setMaximumSize(KeyboardShortcutsDialog::maxWidth, KeyboardShortcutsDialog::maxHeight);
    *overlay = OverlayHost::of(context)->showDialog(dialog);
    return *overlay;
}

} // namespace korvella
