/*
 * Shows today's memory as a one-line bar that opens a sheet. LookingBackBar holds the memory, the
 * first-run flag and the entrance, while the panel paints from them and hands its taps to open().
 * The watch on todayMemoryProvider feeds showMemory(), which sets the panel's visibility, the
 * row's height and the watcher's key; the watcher in turn reports how much is visible, and that
 * marks the memory seen. The panel and the watcher must be built before the watch starts, because
 * showMemory() uses both.
 */
#include "features/memories/looking_back_bar.h"

#include "core/async/detached.h"
#include "core/state/watch.h"
#include "core/storage/preferences_store.h"
#include "core/storage/storage_providers.h"
#include "data/models/enum_traits.h"
#include "features/memories/looking_back_sheet.h"
#include "features/memories/memory_providers.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/animation/curves.h"
#include "shared/components/frames/sheet_frame.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/layout/visibility_watcher.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/feature_events.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QPainter>
#include <QTimer>

#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kLookingBackBarGlyph = 0xF7EF;         // history
constexpr char32_t kLookingBackBarFirstRunGlyph = 0xEEA9; // assistant
constexpr char32_t kLookingBackBarChevronGlyph = 0xF579;  // chevron_right
constexpr std::chrono::milliseconds kLookingBackEntrance{300};
constexpr std::chrono::milliseconds kLookingBackBarHover{150};
constexpr int kLookingBackBarHeight = 44;
// Shared by the painted line and lineText(), so the accessible name reads as the panel looks.
const QString kLookingBackSeparator = QStringLiteral("  ·  ");

TextStyle lookingBackBarStyle() {
    return TextStyle::make(13.5, 600);
}

// The panel itself: painted in one pass, so the entrance's fade and slide move all of it together.
class LookingBackBarPanel : public PressableControl {
public:
    LookingBackBarPanel(LookingBackBar* bar, AnimationController* entrance)
        : PressableControl([bar] { bar->open(); }, bar)
        , m_bar(bar)
        , m_entrance(entrance)
        , m_hover(new AnimationController(this, kLookingBackBarHover)) {
        setObjectName(QStringLiteral("lookingBackBarPanel"));
        connect(m_hover, &AnimationController::valueChanged, this, [this] { update(); });
        connect(m_entrance, &AnimationController::valueChanged, this, [this] { update(); });
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {320, kLookingBackBarHeight}; }
    QSize minimumSizeHint() const override { return {0, kLookingBackBarHeight}; }

protected:
    void enterEvent(QEnterEvent* event) override {
        PressableControl::enterEvent(event);
        m_hover->animateTo(1.0);
    }
    void leaveEvent(QEvent* event) override {
        PressableControl::leaveEvent(event);
        m_hover->animateTo(0.0);
    }
    void paintEvent(QPaintEvent*) override {
        const std::optional<Memory>& memory = m_bar->memory();
        if (!memory)
            return;
        const AppColors& colors = AppColors::of(this);
        const double progress = m_bar->entranceProgress();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(progress);
        // The slide starts 0.06 of the height too low and ends at 0: with a height of 44 and a
        // progress of 0.5 the panel is drawn 1.32 down at half opacity.
        p.translate(0, (1.0 - progress) * 0.06 * height());

        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(colors.border, 1));
        p.setBrush(blendColors(colors.surface, colors.textPrimary, 0.03 * m_hover->value()));
        p.drawRoundedRect(box, 12, 12);

        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const double centre = height() / 2.0;
        const QRectF iconBox(rtl ? width() - 14 - 15 : 14, centre - 7.5, 15, 15);
        const bool highlighted = m_bar->firstRun();
        IconPainter::paint(p, iconBox, m_bar->leadingIcon(), 15,
                           highlighted ? withOpacity(accentColor, 0.7) : colors.textTertiary);
        const QRectF chevronBox(rtl ? 14 : width() - 14 - 11, centre - 5.5, 11, 11);
        IconPainter::paint(p, chevronBox, kLookingBackBarChevronGlyph, 11, colors.textTertiary, rtl);

        // The room taken on the icon's side and on the chevron's side, with a gap of 10 before the
        // text. In a 320 wide panel the text runs from 39 to 285; right to left the two swap and
        // it runs from 35 to 281.
        const double left = 14 + 15 + 10;
        const double right = 14 + 11 + 10;
        const QRectF textBox(rtl ? right : left, 0, width() - left - right, height());
        paintLine(p, textBox, *memory, colors, rtl);
    }

private:
    void paintLine(QPainter& p, const QRectF& box, const Memory& memory, const AppColors& colors, bool rtl) const {
        const TextStyle style = lookingBackBarStyle();
        const QString title = memory.hero().title().trimmed();
        // A title of blanks counts as none, so no separator is left hanging after the headline.
        if (title.isEmpty()) {
            paintOneLine(p, box, style, memory.headline(), colors.textPrimary);
            return;
        }
        // The headline keeps the room it needs; the separator and title take what is left, all cut as one line.
        const QFontMetricsF metrics(style.font());
        // Capped at the box: of a width of 246, a headline of 150 leaves 96 for the title, while
        // one of 300 takes it all and the title is dropped below.
        const double headlineWidth = std::min(box.width(), metrics.horizontalAdvance(memory.headline()));
        const QRectF first = rtl ? QRectF(box.right() - headlineWidth, box.top(), headlineWidth, box.height())
                                 : QRectF(box.left(), box.top(), headlineWidth, box.height());
        paintOneLine(p, first, style, memory.headline(), colors.textPrimary);
        const double rest = box.width() - headlineWidth;
        if (rest <= 4)
            return;
        const QRectF second = rtl ? QRectF(box.left(), box.top(), rest, box.height())
                                  : QRectF(first.right(), box.top(), rest, box.height());
        // The separator is painted as part of the title's piece, so it goes away together with the
        // title.
        paintOneLine(p, second, style.withWeight(400), kLookingBackSeparator + title, colors.textSecondary);
    }

    LookingBackBar* m_bar;
    AnimationController* m_entrance;
    AnimationController* m_hover;
};

} // namespace

LookingBackBar::LookingBackBar(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_entrance(new AnimationController(this, kLookingBackEntrance)) {
    setObjectName(QStringLiteral("lookingBackBar"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_panel = new LookingBackBarPanel(this, m_entrance);
    m_watcher = new VisibilityWatcher(QStringLiteral("looking-back-bar-"), m_panel,
                                      [this](double fraction) { onVisibleFraction(fraction); });
    m_watcher->setParent(this);

    // Anything but a stored true counts as a first run. Without a store the highlight stays off.
    if (PreferencesStore* store = container.read(appPreferencesProvider)) {
        try {
            m_firstRun = store->getBool(QString::fromLatin1(kLookingBackFirstRunDoneKey)) != true;
        } catch (const std::exception&) {
            m_firstRun = false; // an unreadable flag leaves the highlight off
        }
    }
    startEntrance();
    m_memoryWatch = watch(container, todayMemoryProvider, this, [this](const AsyncValue<std::optional<Memory>>& value) {
        // Three cases end as nullopt: an error, even one that still carries a value; no value yet;
        // and a value that says there is no memory.
        const std::optional<Memory>* memory = value.hasError() ? nullptr : value.valuePtr();
        showMemory(memory ? *memory : std::nullopt);
    });
}

LookingBackBar::~LookingBackBar() = default;

double LookingBackBar::entranceProgress() const {
    static const Curve curve = Curves::easeOut();
    return curve(m_entrance->value());
}

QString LookingBackBar::lineText(const Memory& memory) {
    const QString title = memory.hero().title().trimmed();
    return title.isEmpty() ? memory.headline() : memory.headline() + kLookingBackSeparator + title;
}

char32_t LookingBackBar::leadingIcon() const {
    return m_firstRun ? kLookingBackBarFirstRunGlyph : kLookingBackBarGlyph;
}

void LookingBackBar::startEntrance() {
    if (m_entranceStarted)
        return;
    m_entranceStarted = true;
    // Without animations the value jumps to its end, so the first paint already shows the panel in
    // place.
    if (animationsDisabledOf(this))
        m_entrance->setValue(1.0);
    else
        m_entrance->forward();
}

void LookingBackBar::showMemory(std::optional<Memory> memory) {
    // Read before the move overwrites m_memory; it tells further down whether the height changes.
    const bool hadMemory = m_memory.has_value();
    m_memory = std::move(memory);
    m_panel->setVisible(m_memory.has_value());
    if (m_memory) {
        m_watcher->setKey(QStringLiteral("looking-back-bar-") + m_memory->id());
        m_panel->setAccessibleName(QStringLiteral("Looking Back: ") + lineText(*m_memory));
        if (m_firstRun && !m_firstRunMarked)
            markFirstRunDoneSoon();
    }
    // The height is 0 or 44 and hangs on the memory's presence alone, so replacing one memory by
    // another needs no new layout. When presence flips, both the parent layout and the virtual
    // list are told.
    if (hadMemory != m_memory.has_value()) {
        updateGeometry();
        VirtualListView::rowSizeChanged(this);
    }
    m_panel->update();
    // Asks at once, because a bar already on screen can get a new memory without any scrolling or
    // resizing.
    if (m_memory)
        m_watcher->check();
}

void LookingBackBar::markFirstRunDoneSoon() {
    // Runs on a later turn of the event loop, outside the provider's callback, and is dropped if
    // the bar dies first. Several may be queued before the first one runs, so the flags are
    // checked again. m_firstRun stays true, so this bar keeps its highlight for as long as it
    // lives.
    QTimer::singleShot(0, this, [this] {
        if (!m_firstRun || m_firstRunMarked)
            return;
        // Set before the write, so this bar does not try again after a failed one.
        m_firstRunMarked = true;
        PreferencesStore* store = m_container.read(appPreferencesProvider);
        if (!store)
            return;
        try {
            (void)store->setBool(QString::fromLatin1(kLookingBackFirstRunDoneKey), true);
        } catch (const std::exception&) {
            // A flag that could not be written shows the highlight once more next time.
        }
    });
}

void LookingBackBar::onVisibleFraction(double fraction) {
    // Exactly half is not enough. No record is kept here of earlier reports, so the notifier can
    // be asked more than once for the same memory.
    if (!m_memory || fraction <= 0.5)
        return;
    detach(m_container.read(todayMemoryProvider.notifier()).markSeen(), QStringLiteral("[LookingBack]"));
}

Overlay* LookingBackBar::open() {
    if (!m_memory)
        return nullptr;
    selectionFeedback();
    const std::string_view tier = toWire(m_memory->tier());
    trackFeatureEvent(QStringLiteral("memory_modal_opened"),
                      {{QStringLiteral("tier"), QString::fromLatin1(tier.data(), qsizetype(tier.size()))}});
    // The sheet gets the container and not the memory: it watches todayMemoryProvider itself and
    // so follows changes while open.
    auto* sheet = new LookingBackSheet(m_container, m_navigator);
    return showAppBottomSheet(this, new SheetFrame(sheet), kSheetMaxWidth);
}

void LookingBackBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The bar has no layout, so the watcher must be sized by hand.
    m_watcher->setGeometry(rect());
}

QSize LookingBackBar::sizeHint() const {
    return {320, m_memory ? kLookingBackBarHeight : 0};
}

int LookingBackBar::heightForWidth(int) const {
    // Must agree with sizeHint(): without a memory the row asks for no height at any width.
    return m_memory ? kLookingBackBarHeight : 0;
}

} // namespace korvella
