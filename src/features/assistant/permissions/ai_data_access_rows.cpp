/*
 * Supplies the settings screen with two widgets: the switch that lets the assistant include
 * people, and the notice about the AI provider. installAiDataAccessRows stores a factory for each
 * in the shared hooks object, and the screen's side calls them when it needs the widgets. The
 * switch writes through the provider's notifier, and a watch on the same provider sets the switch
 * again, so it also follows changes made elsewhere.
 */
#include "features/assistant/permissions/ai_data_access_rows.h"

#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/scheduling/schedule_controls.h"
#include "features/settings/settings_blocks.h"
#include "features/settings/synced_toggles.h"
#include "shared/components/hooks/settings_screen_hooks.h"
#include "shared/components/preview/entity_result_card_parts.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kAccessInfoGlyph = 0xE33D; // info

// The small "Sensitive" pill in the strong accent colour.
class SensitiveBadge final : public QWidget {
public:
    SensitiveBadge() {
        setObjectName(QStringLiteral("sensitiveBadge"));
        setAccessibleName(text());
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    static QString text() { return QStringLiteral("Sensitive"); }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(style().font());
        // Room for 7 units at each side and 2 above and below the text: a text 52.3 wide gives 53
        // + 14 = 67.
        return {int(std::ceil(metrics.horizontalAdvance(text()))) + 14, int(std::ceil(metrics.height())) + 4};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QColor ink = resultCardInk(ResultCardColors::rust, this);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(ResultCardColors::rust, 0.12));
        // A radius of half the height rounds the ends fully, whatever height the font leads to.
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.setPen(ink);
        p.setFont(style().font());
        p.drawText(QRectF(rect()), Qt::AlignCenter, text());
    }

private:
    static TextStyle style() { return TextStyle::make(11, 700); }
};

// Keeps a subscription for as long as its parent lives.
class AccessWatchKeeper final : public QObject {
public:
    // Being a child of the parent object is the whole mechanism: Qt deletes the keeper with its
    // parent, and its destructor releases the subscription.
    AccessWatchKeeper(QObject* parent, Subscription subscription)
        : QObject(parent)
        , m_subscription(std::move(subscription)) {}

private:
    Subscription m_subscription;
};

} // namespace

AiPeopleAccessRow::AiPeopleAccessRow(bool value, std::function<void(bool)> onChange, QWidget* parent)
    : QWidget(parent)
    , m_switch(new ScheduleSwitch(QStringLiteral("People"), std::move(onChange))) {
    setObjectName(QStringLiteral("aiPeopleAccess"));
    m_switch->setObjectName(QStringLiteral("aiIncludePeopleSwitch"));
    m_switch->setOn(value);
    setMinimumHeight(48);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 8, 0, 8);
    line->setSpacing(12);

    auto* text = new QVBoxLayout;
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(2);
    auto* titleLine = new QHBoxLayout;
    titleLine->setContentsMargins(0, 0, 0, 0);
    titleLine->setSpacing(8);
    auto* title = new SettingsText(QStringLiteral("People"), SettingsText::Role::rowTitle, SettingsText::Tone::primary);
    titleLine->addWidget(title, 0, Qt::AlignVCenter);
    titleLine->addWidget(new SensitiveBadge, 0, Qt::AlignVCenter);
    // Takes up the spare width so that the title and the badge stay together on the left.
    titleLine->addStretch(1);
    text->addLayout(titleLine);
    text->addWidget(new SettingsText(QStringLiteral("Contacts and relationships."), SettingsText::Role::subtitle,
                                     SettingsText::Tone::secondary));
    line->addLayout(text, 1);
    line->addWidget(m_switch, 0, Qt::AlignVCenter);
}

void AiPeopleAccessRow::setValue(bool on) {
    m_switch->setOn(on);
}

QWidget* makeAiPeopleAccessRow(ProviderContainer& container) {
    // The callback holds the container by reference, so the container has to outlive the row. The
    // new value is passed to the notifier and detached, so the click does not wait for the write
    // to finish.
    auto* row = new AiPeopleAccessRow(container.read(aiIncludePeopleProvider), [&container](bool on) {
        selectionFeedback();
        detach(container.read(aiIncludePeopleProvider.notifier()).set(on), QStringLiteral("[AiPeopleAccessRow]"));
    });
    // The watch's callback uses the bare row pointer, so the subscription must not outlast the
    // row. Making the row the keeper's parent ties the two lifetimes together.
    new AccessWatchKeeper(row, watch(container, aiIncludePeopleProvider, row, [row](bool on) { row->setValue(on); }));
    return row;
}

QString aiProviderNoticeText() {
    return QStringLiteral("Your selected data is sent to our AI provider (") + aiProviderName() +
           QStringLiteral(") to answer. Disable any category above to exclude it. Your conversations are not used "
                          "to train AI models.");
}

AiProviderNotice::AiProviderNotice(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("aiProviderNotice"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 10, 0, 10);
    line->setSpacing(8);
    // Aligned to the top so the icon stays beside the first line when the text runs over several.
    line->addWidget(new SettingsIcon(kAccessInfoGlyph, 16, SettingsText::Tone::muted), 0, Qt::AlignTop);
    auto* label = new SettingsText(aiProviderNoticeText(), SettingsText::Role::subtitle, SettingsText::Tone::secondary);
    label->setObjectName(QStringLiteral("aiProviderNoticeText"));
    line->addWidget(label, 1);
}

QString AiProviderNotice::text() const {
    // Composes the text afresh instead of reading the label, which keeps the text it was given on
    // construction.
    return aiProviderNoticeText();
}

void installAiDataAccessRows(ProviderContainer& container) {
    // The hooks object is shared, so assigning its members here is seen by whoever else reads it
    // from this container. Installing again simply replaces both factories with equal ones.
    const std::shared_ptr<SettingsScreenHooks> hooks = container.read(settingsScreenHooksProvider);
    // The container comes in as an argument at call time, so nothing is captured. Both factories
    // return a widget without a parent, and the caller has to place it in a layout or otherwise
    // own it.
    hooks->aiPeopleAccessRow = [](ProviderContainer& c, RouteNavigator*) -> QWidget* {
        return makeAiPeopleAccessRow(c);
    };
    hooks->aiProviderNotice = [](ProviderContainer&, RouteNavigator*) -> QWidget* { return new AiProviderNotice; };
}

} // namespace korvella
