/*
 * Builds the bottom sheet for today's memory and keeps it current while it is open. Each provider
 * value goes to showMemory(), which passes a mere change of rating to the feedback control,
 * rebuilds the content for other changes, and closes the surrounding overlay when no memory is
 * left. The menu and the feedback control act on the provider's notifier and not on the sheet, so
 * their effects come back through the same watch. The scrolling part is sized by hand from its
 * content, up to a share of the window's height.
 */
#include "features/memories/looking_back_sheet.h"

#include "core/async/detached.h"
#include "core/state/watch.h"
#include "data/models/enum_traits.h"
#include "features/memories/memory_card_elements.h"
#include "features/memories/memory_feedback_control.h"
#include "features/memories/memory_providers.h"
#include "features/memories/memory_texts.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/feature_events.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kSheetHideItemGlyph = 0xF4A0; // visibility_off
constexpr char32_t kSheetHideDateGlyph = 0xF02D; // visibility_off
constexpr char32_t kSheetHistoryGlyph = 0xF7EF;  // history
const QString kMemoriesHistoryLocation = QStringLiteral("/memories");

QString memoryTierWire(MemoryTier tier) {
    // toWire() gives a view, which need not end in a null character, so its length is passed
    // along.
    const std::string_view wire = toWire(tier);
    return QString::fromLatin1(wire.data(), qsizetype(wire.size()));
}

// "View past moments": a text button with a leading glyph.
class LookingBackFooterButton : public PressableControl {
public:
    explicit LookingBackFooterButton(std::function<void()> onPressed, QWidget* parent = nullptr)
        : PressableControl(std::move(onPressed), parent) {
        setObjectName(QStringLiteral("lookingBackHistoryButton"));
        setAccessibleName(label());
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    static QString label() { return QStringLiteral("View past moments"); }
    QSize sizeHint() const override {
        const double text = QFontMetricsF(TextStyle::make(14, 500).font()).horizontalAdvance(label());
        // Padding, icon, gap, text and padding, rounded up so the text is not cut by a fraction: a
        // text of 120.3 gives 168.3 and so 169. paintEvent() takes the same 48 off the width
        // again, which leaves 121 for the text.
        return {int(std::ceil(12 + 16 + 8 + text + 12)), 40};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppColors& colors = AppColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (hovered() || pressed() || keyboardFocus()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(colors.textPrimary, pressed() ? 0.08 : 0.04));
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const double centre = height() / 2.0;
        IconPainter::paint(p, QRectF(rtl ? width() - 12 - 16 : 12, centre - 8, 16, 16), kSheetHistoryGlyph, 16,
                           colors.textSecondary);
        const QRectF textBox = rtl ? QRectF(12, 0, width() - 12 - 16 - 8 - 12, height())
                                   : QRectF(12 + 16 + 8, 0, width() - 12 - 16 - 8 - 12, height());
        paintOneLine(p, textBox, TextStyle::make(14, 500), label(), colors.textSecondary);
    }
};

// Hides the memory's date after the answer came; the toast only while the menu is still there.
QCoro::Task<> hideThisDateAndTell(QPointer<MemoryMenuButton> menu, QCoro::Task<bool> hiding, QString doneText) {
    // The arguments are taken by value because the caller returns before the answer comes. The
    // sheet may close during the wait, so the menu is checked only after it, and the container is
    // then looked up from the live menu.
    const bool hidden = co_await std::move(hiding);
    if (!menu)
        co_return;
    ProviderContainer* container = providerContainerOf(menu);
    if (!container)
        co_return;
    if (hidden)
        showToast(*container, doneText);
    else
        showErrorToast(*container, kHideDateFailedText);
}

void askToHideDate(ProviderContainer& container, MemoryMenuButton* menu, const QString& localDate) {
    selectionFeedback();
    const QString doneText = hideDateDoneText(localDate);
    // The dialog answers later, when the menu may be gone; the raw pointer must not be used in the
    // callback.
    QPointer<MemoryMenuButton> guard(menu);
    ProviderContainer* c = &container;
    askChoice(menu, QStringLiteral("Hide this date?"), hideDateQuestionText(localDate),
              {DialogChoice{QStringLiteral("Cancel"), QStringLiteral("cancel"), std::nullopt, false},
               DialogChoice{QStringLiteral("Hide date"), QStringLiteral("hide"), std::nullopt, true}},
              [guard, c, doneText](const std::optional<QString>& answer) {
                  // A dialog closed without a choice gives nullopt, which also differs from
                  // "hide". If the menu is gone by then, the date is not hidden either.
                  if (answer != QStringLiteral("hide") || !guard)
                      return;
                  QCoro::Task<bool> hiding = c->read(todayMemoryProvider.notifier()).hideThisDate();
                  detach(hideThisDateAndTell(guard, std::move(hiding), doneText), QStringLiteral("[LookingBack]"));
              });
}

} // namespace

QString hideDateQuestionText(const QString& localDate) {
    return QStringLiteral("You won't see Looking Back around ") + hideDateLabel(localDate) +
           QStringLiteral(" again — any year. You can undo this anytime in Settings → Looking Back.");
}

QString hideDateDoneText(const QString& localDate) {
    return QStringLiteral("You won't see Looking Back around ") + hideDateLabel(localDate) +
           QStringLiteral(" again. Undo it in Settings.");
}

MemoryMenuButton* makeLookingBackSheetMenu(ProviderContainer& container, const Memory& memory, QWidget* parent) {
    ProviderContainer* c = &container;
    // The second item's callback needs the button, but the button is built from the items. The
    // callback therefore shares this holder, which is filled once the button exists; the QPointer
    // inside owns nothing and turns null when the button is deleted.
    auto menu = std::make_shared<QPointer<MemoryMenuButton>>();
    const QString localDate = memory.localDate();
    QList<MemoryMenuItem> items;
    // Acts at once, without the question that hiding a date asks first.
    items << MemoryMenuItem{kSheetHideItemGlyph, QStringLiteral("Hide this"), [c] {
                                selectionFeedback();
                                detach(c->read(todayMemoryProvider.notifier()).hideMemory(),
                                       QStringLiteral("[LookingBack]"));
                            }};
    items << MemoryMenuItem{kSheetHideDateGlyph, QStringLiteral("Hide this date"), [c, menu, localDate] {
                                if (*menu)
                                    askToHideDate(*c, *menu, localDate);
                            }};
    *menu = new MemoryMenuButton(items, parent);
    return *menu;
}

LookingBackSheet::LookingBackSheet(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_column(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("lookingBackSheet"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_memoryWatch = watch(container, todayMemoryProvider, this, [this](const AsyncValue<std::optional<Memory>>& value) {
        // The sheet goes by valuePtr() alone and does not look for an error, whereas the bar
        // treats an error as no memory.
        const std::optional<Memory>* memory = value.valuePtr();
        showMemory(memory ? *memory : std::nullopt);
    });
}

LookingBackSheet::~LookingBackSheet() = default;

QList<QWidget*> LookingBackSheet::sourceRows() const {
    QList<QWidget*> rows;
    if (m_scrollBody)
        for (MemorySourceRow* row : m_scrollBody->findChildren<MemorySourceRow*>())
            rows << row;
    return rows;
}

void LookingBackSheet::showMemory(std::optional<Memory> memory) {
    // Both comparisons need the old memory, so they come before the move. With the rating cleared
    // on both sides, equality means nothing else differs: a new rating on the same id gives true,
    // a new title gives false.
    const bool sameMemory = memory && m_memory && memory->id() == m_memory->id();
    const bool onlyRatingChanged =
        sameMemory && memory->copyWith({.feedback = cleared}) == m_memory->copyWith({.feedback = cleared});
    m_memory = std::move(memory);
    // Updating the control in place keeps the content and its scroll position, which a rebuild
    // would lose.
    if (onlyRatingChanged && m_feedback) {
        m_feedback->setFeedback(m_memory->feedback());
        return;
    }
    rebuild();
    if (!m_memory)
        closeSelfSoon();
}

void LookingBackSheet::rebuild() {
    if (m_content) {
        // A rebuild can be set off by a control inside the old content, so that content is hidden
        // now and deleted later. The pointers cleared below all lead into it and must not be used
        // again.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = nullptr;
    m_scroll = nullptr;
    m_scrollBody = nullptr;
    m_feedback = nullptr;
    m_menu = nullptr;
    m_footer = nullptr;
    if (!m_memory) {
        updateGeometry();
        return;
    }
    const Memory memory = *m_memory;
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_menu = makeLookingBackSheetMenu(m_container, memory);
    column->addWidget(new MemoryCardHeader(memory, m_menu));
    column->addSpacing(10);

    m_scrollBody = new QWidget();
    auto* body = new QVBoxLayout(m_scrollBody);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(new MemoryHeadline(memory, MemoryHeadline::kSheetHeadlineSize));
    body->addSpacing(16);
    // The hero comes first, then the rest in their given order, with 8 between rows and none
    // before the first.
    QList<MemorySourceItem> items{memory.hero()};
    items += memory.more();
    const QString tier = memoryTierWire(memory.tier());
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            body->addSpacing(8);
        body->addWidget(new MemorySourceRow(m_container, m_navigator, items[i], {.emphasized = true, .showDate = false},
                                            [tier](const MemorySourceItem& item) {
                                                trackFeatureEvent(QStringLiteral("memory_source_opened"),
                                                                  {{QStringLiteral("entity_type"), item.entityType()},
                                                                   {QStringLiteral("tier"), tier}});
                                            }));
    }
    body->addSpacing(12);
    ProviderContainer* c = &m_container;
    // Both callbacks return the notifier's task to the control instead of detaching it, so the
    // control can follow the outcome.
    m_feedback = new MemoryFeedbackControl(
        memory.feedback(),
        [c](MemoryFeedbackValue value, std::optional<MemoryFeedbackReason> reason) {
            return c->read(todayMemoryProvider.notifier()).setFeedback(value, reason);
        },
        [c] { return c->read(todayMemoryProvider.notifier()).clearFeedback(); });
    body->addWidget(m_feedback);
    body->addSpacing(12);
    m_footer = new LookingBackFooterButton([this] { openHistory(); });
    body->addWidget(m_footer, 0, Qt::AlignLeading);

    m_scroll = new QScrollArea();
    m_scroll->setObjectName(QStringLiteral("lookingBackSheetScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The body takes the viewport's width, so its texts wrap to the sheet and just the height
    // scrolls.
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    m_scroll->setWidget(m_scrollBody);
    // setWidget fills the body with the window colour; the sheet's surface shows through instead.
    m_scrollBody->setAutoFillBackground(false);
    column->addWidget(m_scroll);
    m_column->addWidget(m_content);
    fitScrollHeight();
    // A child added to a parent that is already visible stays hidden until it is shown, which is
    // the case in each rebuild of an open sheet.
    m_content->show();
}

void LookingBackSheet::fitScrollHeight() {
    if (!m_scroll || !m_scrollBody)
        return;
    // The bound is 0.7 of the window's height: in a window of 800 a body of 400 gets 400, and one
    // of 900 gets 560 and scrolls. A sheet that is still its own window has no useful height to
    // measure, so 800 stands in. Likewise 360 stands in for a width not yet set, and the size hint
    // for a body that gives no height for its width.
    const QWidget* top = window();
    const int screenHeight = top && top != this ? top->height() : 800;
    // The scrolling area spans the sheet's width.
    const int wanted = m_scrollBody->heightForWidth(width() > 0 ? width() : 360);
    const int natural = wanted > 0 ? wanted : m_scrollBody->sizeHint().height();
    m_scroll->setFixedHeight(std::min(natural, int(screenHeight * 0.7)));
}

void LookingBackSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // By now the sheet normally sits in its real window, whose height may differ from the one
    // assumed during the build.
    fitScrollHeight();
}

void LookingBackSheet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width wraps the texts anew: the scrolling area takes their height again, up to its bound.
    if (event->size().width() != event->oldSize().width())
        fitScrollHeight();
}

void LookingBackSheet::closeSelfSoon() {
    if (m_closePending)
        return;
    m_closePending = true;
    // Closing waits for a later turn, because the memory can vanish inside the provider's callback
    // or while the sheet is still being constructed, before an overlay holds it. The memory is
    // checked again, so one that arrived in the meantime keeps the sheet open.
    QTimer::singleShot(0, this, [this] {
        m_closePending = false;
        if (m_memory)
            return;
        if (Overlay* overlay = Overlay::containing(this); overlay && overlay->isOpen())
            overlay->dismiss();
    });
}

void LookingBackSheet::openHistory() {
    // Copied to a local because closing the overlay may destroy this sheet, after which
    // m_navigator could not be read. Without a navigator the sheet just closes.
    RouteNavigator* navigator = m_navigator;
    if (Overlay* overlay = Overlay::containing(this); overlay && overlay->isOpen())
        overlay->close();
    if (navigator)
        navigator->push(kMemoriesHistoryLocation);
}

} // namespace korvella
