/*
 * Draws the collapsible summary card and the section that swaps it with a loading skeleton.
 * Provider states reach ProfileSummarySection through a synchronous listener, and show() turns
 * them into a placeholder, a new card or new content for the present card. The card stores the
 * latest data and builds its body from it when it opens, or when content arrives while it is open.
 * A press on regenerate goes to the provider's notifier, and the states that follow come back
 * through the same listener.
 */
#include "features/knowledge/profile_summary_card.h"

#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "features/knowledge/knowledge_parts.h"
#include "features/knowledge/knowledge_providers.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/rows/skeleton_bar.h"
#include "shared/components/rows/skeleton_shimmer.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/text_painting.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace korvella {

namespace {

const QString kProfileSummaryTag = QStringLiteral("[ProfileSummarySection]");
constexpr char32_t kSummaryGlyph = 0xE0B7;
constexpr char32_t kRegenerateGlyph = 0xE514;
constexpr char32_t kChevronDownGlyph = 0xE246;
constexpr char32_t kChevronUpGlyph = 0xE245;
constexpr char32_t kSummaryErrorGlyph = 0xE238;
// Shared by the header, the placeholder and the divider under the open header, so the placeholder
// and a collapsed card are equally tall and swapping them moves nothing below.
constexpr int kSummaryHeaderHeight = 64;
constexpr int kSummaryRadius = 14;

// The card's header: the whole row toggles; the regenerate button is its child and takes its own presses.
class ProfileSummaryHeader : public PressableControl {
public:
    // The flag is borrowed, not copied: it is read at paint time, so the card must repaint the
    // header after changing it, and the flag must live as long as the header can paint.
    ProfileSummaryHeader(std::function<void()> onToggle, const bool* expanded, QWidget* parent)
        : PressableControl(std::move(onToggle), parent)
        , m_expanded(expanded) {
        setObjectName(QStringLiteral("profileSummaryHeader"));
        setAccessibleName(QStringLiteral("AI Summary"));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(kSummaryHeaderHeight);
    }
    static constexpr int kRegenerateRight = 40; // room of the chevron at the right end

protected:
    void resizeEvent(QResizeEvent*) override {
        // No layout places the children: every direct child gets this one rect, so a second child
        // would cover the first. In a 360 by 64 header the button spans x 276 to 320, where the
        // chevron's room begins.
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->setGeometry(width() - kRegenerateRight - 44, (height() - 44) / 2, 44, 44);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        IconPainter::paint(p, QRectF(16, (height() - 22) / 2.0, 22, 22), kSummaryGlyph, 22, accentColor);
        const double textLeft = 16 + 22 + 12;
        // Stops 8 short of the regenerate button: at width 360 the text runs from 50 to 268.
        const double textRight = width() - 44 - kRegenerateRight - 8;
        paintOneLine(p, QRectF(textLeft, 12, textRight - textLeft, 22), TextStyle::make(15, 600),
                     QStringLiteral("AI Summary"), colors.textPrimary);
        paintOneLine(p, QRectF(textLeft, 33, textRight - textLeft, 18), TextStyle::make(12, 400),
                     QStringLiteral("What I know about you (passed to AI)"), withOpacity(colors.textPrimary, 0.6));
        IconPainter::paint(p, QRectF(width() - 16 - 22, (height() - 22) / 2.0, 22, 22),
                           *m_expanded ? kChevronUpGlyph : kChevronDownGlyph, 22, withOpacity(colors.textPrimary, 0.6));
    }

private:
    const bool* m_expanded;
};

// Returned without a parent; the layout it is added to takes it over.
QWidget* makeProfileSummaryPlaceholder() {
    auto* shimmer = new SkeletonShimmer;
    shimmer->setObjectName(QStringLiteral("profileSummaryPlaceholder"));
    shimmer->setFixedHeight(kSummaryHeaderHeight);
    auto* row = new QHBoxLayout(shimmer);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    row->addWidget(new SkeletonBar({.width = 24, .height = 24, .radius = 12, .circle = true, .phase = 0}));
    auto* bars = new QVBoxLayout;
    bars->setSpacing(6);
    bars->addStretch(1);
    bars->addWidget(new SkeletonBar({.width = 100, .height = 14, .radius = 4, .phase = 0.2}), 0, Qt::AlignLeading);
    bars->addWidget(new SkeletonBar({.width = 200, .height = 12, .radius = 4, .phase = 0.4}), 0, Qt::AlignLeading);
    bars->addStretch(1);
    row->addLayout(bars, 1);
    return shimmer;
}

// The rounded, tinted frame the placeholder sits in.
class ProfileSummaryFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withOpacity(accentColor, 0.2), 1));
        p.setBrush(withOpacity(accentColor, 0.06));
        // The half-pixel inset keeps the 1-pixel outline wholly inside the widget.
        // ProfileSummaryCard paints the same frame, so the look stays when the card replaces the
        // placeholder.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kSummaryRadius, kSummaryRadius);
    }
};

// The summary in its tinted box: one label that paints the box behind its text.
class ProfileSummaryTextBox : public KnowledgeText {
public:
    ProfileSummaryTextBox(const QString& text, TextStyle style, double opacity)
        : KnowledgeText(text, style, opacity) {
        setObjectName(QStringLiteral("profileSummaryText"));
        setContentsMargins(12, 10, 12, 10);
    }

protected:
    // A layout that sized the box before its text wrapped gets the height the text needs at the box's width.
    void resizeEvent(QResizeEvent* event) override {
        KnowledgeText::resizeEvent(event);
        // The needed height falls again when the box widens, so the minimum is set both up and
        // down. Setting it can bring another resize; the comparison ends that exchange once the
        // value fits.
        const int needed = heightForWidth(width());
        if (minimumHeight() != needed)
            setMinimumHeight(needed);
    }
    void paintEvent(QPaintEvent* event) override {
        {
            // A widget takes one active painter at a time, so the inner scope ends this one before
            // the base class paints. The box goes first so the text lies over it.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(accentColor, 0.08));
            p.drawRoundedRect(QRectF(rect()), 10, 10);
        }
        KnowledgeText::paintEvent(event);
    }
};

} // namespace

// The body starts empty and hidden, and a hidden widget takes no room in the layout, so a new card
// is just its header. The first opening fills the body from the stored members.
ProfileSummaryCard::ProfileSummaryCard(QString summary, QList<CoreFact> coreFacts, bool hasError,
                                       std::function<void()> onRegenerate, QWidget* parent)
    : QWidget(parent)
    , m_summary(std::move(summary))
    , m_coreFacts(std::move(coreFacts))
    , m_hasError(hasError)
    , m_onRegenerate(std::move(onRegenerate)) {
    setObjectName(QStringLiteral("profileSummaryCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new ProfileSummaryHeader([this] { toggle(); }, &m_expanded, this);
    m_regenerate = new IconButton(
        kRegenerateGlyph, 20, QSize(44, 44), QStringLiteral("Regenerate summary"),
        [this] {
            // An empty std::function throws when called, so a card made without a callback ignores
            // the press.
            if (m_onRegenerate)
                m_onRegenerate();
        },
        m_header);
    m_regenerate->setObjectName(QStringLiteral("regenerateSummary"));
    column->addWidget(m_header);
    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(16, 12, 16, 16);
    m_bodyLayout->setSpacing(8);
    m_body->hide();
    column->addWidget(m_body);
}

// Opening builds the body before showing it, because setContent() merely stores the data of a
// closed card. Closing keeps the built widgets hidden until the next opening replaces them.
void ProfileSummaryCard::setExpanded(bool expanded) {
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    if (m_expanded)
        rebuildBody();
    m_body->setVisible(m_expanded);
    m_header->update();
    updateGeometry();
}

void ProfileSummaryCard::setContent(QString summary, QList<CoreFact> coreFacts, bool hasError) {
    m_summary = std::move(summary);
    m_coreFacts = std::move(coreFacts);
    m_hasError = hasError;
    if (m_expanded)
        rebuildBody();
}

void ProfileSummaryCard::rebuildBody() {
    // takeAt() hands over the layout item but not its widget, so each is released in its own way.
    // Spacing items have no widget.
    while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    // The error comes before the data: whatever m_summary and m_coreFacts hold, a failed card gets
    // this row alone.
    if (m_hasError) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        // An empty widget that reserves 20 by 20 in the row. The card's paintEvent() finds it by
        // object name and draws the icon at that spot, so the name must be the same in both
        // places.
        auto* glyph = new QWidget;
        glyph->setFixedSize(20, 20);
        glyph->setObjectName(QStringLiteral("summaryErrorGlyph"));
        line->addWidget(glyph);
        line->addWidget(
            new KnowledgeText(QStringLiteral("Failed to load summary"), TextStyle::make(14, 500), 1.0, warningRed), 1);
        m_bodyLayout->addWidget(row);
        return;
    }
    m_bodyLayout->addWidget(new KnowledgeText(QStringLiteral("Summary:"), TextStyle::make(14, 600)));
    ProfileSummaryTextBox* box = nullptr;
    if (m_summary.isEmpty()) {
        box = new ProfileSummaryTextBox(QStringLiteral("No summary yet \u2014 it builds up as you chat."),
                                        TextStyle::make(14, 400), 0.7);
        QFont font = box->font();
        font.setItalic(true);
        box->setFont(font);
    } else {
        box = new ProfileSummaryTextBox(m_summary, TextStyle::make(14, 400), 1.0);
    }
    m_bodyLayout->addWidget(box);
    if (!m_coreFacts.isEmpty()) {
        m_bodyLayout->addSpacing(4);
        m_bodyLayout->addWidget(
            new KnowledgeText(QStringLiteral("Core Facts (always included):"), TextStyle::make(14, 600)));
        for (const CoreFact& fact : m_coreFacts) {
            auto* row = new QWidget;
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(0);
            // The bullet is a label of its own, aligned to the top so it stays beside the first
            // line when the fact wraps. shownTexts() leaves it out by comparing this exact text,
            // trailing space included.
            line->addWidget(new KnowledgeText(QStringLiteral("\u2022 "), TextStyle::make(14, 700), 1.0, accentColor), 0,
                            Qt::AlignTop);
            line->addWidget(new KnowledgeText(fact.content(), TextStyle::make(14, 400)), 1);
            m_bodyLayout->addWidget(row);
        }
    }
}

QStringList ProfileSummaryCard::shownTexts() const {
    QStringList texts;
    if (!m_expanded)
        return texts;
    for (const QLabel* label : m_body->findChildren<QLabel*>())
        if (!label->text().isEmpty() && label->text() != QStringLiteral("\u2022 "))
            texts << label->text();
    return texts;
}

void ProfileSummaryCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    p.setPen(QPen(withOpacity(accentColor, 0.2), 1));
    p.setBrush(withOpacity(accentColor, 0.06));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kSummaryRadius, kSummaryRadius);
    if (m_expanded) {
        p.setPen(QPen(colors.border, 1));
        // The extra 0.5 centres the line on one pixel row: at y 64.5 a 1-pixel pen covers 64 to
        // 65, the first row below the header.
        p.drawLine(QPointF(16, kSummaryHeaderHeight + 0.5), QPointF(width() - 16, kSummaryHeaderHeight + 0.5));
    }
    if (m_expanded && m_hasError) {
        // The error glyph beside "Failed to load summary".
        if (const QWidget* glyph = m_body->findChild<QWidget*>(QStringLiteral("summaryErrorGlyph"))) {
            // The glyph sits in a row inside the body, so its origin is mapped up to the card's
            // coordinates first.
            const QRect at(glyph->mapTo(this, QPoint(0, 0)), glyph->size());
            IconPainter::paint(p, QRectF(at), kSummaryErrorGlyph, 20, warningRed);
        }
    }
}

ProfileSummarySection::ProfileSummarySection(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("profileSummarySection"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    // fireImmediately runs show() inside this constructor, so the layout must be ready before the
    // listener is added. The guard turns a call that comes after the section is gone into nothing.
    QPointer<ProfileSummarySection> self(this);
    // Synchronous: a reload that answers within one turn still passes through loading, which closes the card.
    m_watch = container.listenSync(profileSummaryProvider,
                                   [self](const AsyncValue<ProfileSummaryResponse>& state) {
                                       if (self)
                                           self->show(state);
                                   },
                                   {.fireImmediately = true});
}

ProfileSummarySection::~ProfileSummarySection() {
    m_watch = Subscription();
}

// After each call exactly one of m_card and m_placeholder is set. A repeated loading state leaves
// the placeholder as it is, and a repeated result reuses the card, which keeps it open or closed.
void ProfileSummarySection::show(const AsyncValue<ProfileSummaryResponse>& state) {
    if (state.isLoading()) {
        if (m_placeholder)
            return;
        if (m_card) {
            // Loading can begin while the card's own regenerate press is still running, so the
            // card is not deleted on the spot. It is hidden at once and the pointer cleared, so
            // card() returns none from here on.
            m_card->hide();
            m_card->deleteLater();
            m_card = nullptr;
        }
        auto* frame = new ProfileSummaryFrame(this);
        auto* frameLayout = new QVBoxLayout(frame);
        frameLayout->setContentsMargins(0, 0, 0, 0);
        frameLayout->addWidget(makeProfileSummaryPlaceholder());
        m_placeholder = frame;
        m_layout->addWidget(frame);
        return;
    }
    if (m_placeholder) {
        m_placeholder->hide();
        m_placeholder->deleteLater();
        m_placeholder = nullptr;
    }
    // A failure passes on empty texts, even if the state still carries an older value. A state
    // with neither error nor value becomes a card that says there is no summary yet.
    const bool failed = state.hasError();
    QString summary;
    QList<CoreFact> facts;
    if (!failed && state.hasValue()) {
        summary = state.value().summary();
        facts = state.value().coreFacts();
    }
    if (m_card) {
        m_card->setContent(summary, facts, failed);
        return;
    }
    // The press handler holds the container and not the section, so the container must outlive the
    // card.
    ProviderContainer* container = &m_container;
    m_card = new ProfileSummaryCard(summary, facts, failed, [container] {
        detach(container->read(profileSummaryProvider.notifier()).refresh(), kProfileSummaryTag);
    });
    m_layout->addWidget(m_card);
}

} // namespace korvella
