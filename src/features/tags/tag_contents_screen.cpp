/*
 * Shows what carries one tag, loaded by tag id through tagContentsProvider. The constructor builds
 * a fixed frame of header and scroll area, subscribes to the contents and to the tag list, then
 * draws once. From there data flows one way: a provider change calls rebuildHeader() and, for the
 * contents, rebuildBody(), which read the current values from the container and replace the
 * widgets that depend on them. Taps on rows go back through open() to the navigator, and "Retry"
 * invalidates the provider instead of touching the widgets.
 */
#include "features/tags/tag_contents_screen.h"

#include "core/network/app_failure.h"
#include "core/state/provider_container.h"
#include "data/repositories/search_repository.h"
#include "features/tags/tag_providers.h"
#include "shared/components/frames/detail_back_button.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/list/thin_scroll_bar.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/entity_kinds.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace korvella {

namespace {

constexpr int kTagPageMaxWidth = 720;
constexpr char32_t kTagPageErrorGlyph = 0xF712;
constexpr char32_t kTagPageRetryGlyph = 0xF00E9;
constexpr char32_t kTagPageEmptyGlyph = 0xF14C;
constexpr char32_t kTagPageChevronGlyph = 0xF63B;

// Both parameters are taken by value because a coroutine keeps its own copies across co_await. The
// shared pointer thus holds the repository alive until the request ends, even if the provider has
// let go of it.
QCoro::Task<TagContents> loadTagContents(std::shared_ptr<SearchRepository> repository, QString tagId) {
    auto loading = repository->getTagContents(std::move(tagId));
    TagContents contents = co_await loading;
    co_return contents;
}

// A glyph of a fixed size and colour, for the page's error view.
class TagPageGlyph : public QWidget {
public:
    TagPageGlyph(char32_t glyph, double size, QColor color, QWidget* parent)
        : QWidget(parent)
        , m_glyph(glyph)
        , m_size(size)
        , m_color(std::move(color)) {
        setFixedSize(int(size), int(size));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        IconPainter::paint(p, QRectF(rect()), m_glyph, m_size, m_color);
    }

private:
    char32_t m_glyph;
    double m_size;
    QColor m_color;
};

// The pixmap has 36 device pixels at ratio 2, so the painter works in 18 x 18 logical units and
// the glyph stays sharp on dense screens.
QIcon tagPageRetryIcon() {
    QPixmap pixmap(36, 36);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    IconPainter::paint(p, QRectF(0, 0, 18, 18), kTagPageRetryGlyph, 18, Qt::white);
    return QIcon(pixmap);
}

// The colour goes into the label's own copy of the palette, so no other widget is affected. Word
// wrap lets a long error message grow downwards instead of widening the page.
QLabel* tagPageLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

std::optional<QColor> tagContentsChipColor(const std::optional<QString>& color) {
    return parseRgbHexColor(color);
}

QList<TagContentGroup> tagContentGroups(const TagContents& contents) {
    // The array's order is the display order, and the filter below keeps it: contents with two
    // notes and one organization give "Notes", then "Organizations". Each kind is handed on to the
    // rows and ends up in tagContentRoute(), so it must stay a word that entityRoutePath() knows,
    // or its rows lead to "/".
    const TagContentGroup all[] = {
        {QStringLiteral("Tasks"), QStringLiteral("task"), 0xF634, QColor(0xE2, 0x72, 0x5B), contents.tasks()},
        {QStringLiteral("Notes"), QStringLiteral("note"), 0xEFAE, QColor(0x3E, 0x57, 0x66), contents.notes()},
        {QStringLiteral("People"), QStringLiteral("person"), 0xF006C, QColor(0x7A, 0x85, 0x60), contents.people()},
        {QStringLiteral("Organizations"), QStringLiteral("organization"), 0xEF0B, QColor(0x8E, 0x6B, 0x8E),
         contents.organizations()},
    };
    QList<TagContentGroup> groups;
    for (const TagContentGroup& group : all)
        if (!group.items.isEmpty())
            groups.append(group);
    return groups;
}

QString tagContentsTitle(const std::optional<Tag>& tag, const std::optional<TagContents>& contents) {
    // The tag list wins over the loaded contents, so a renamed tag shows its new name as soon as
    // the list has it, without reloading the page.
    if (tag)
        return QStringLiteral("#") + tag->name();
    if (contents)
        return QStringLiteral("#") + contents->tagName();
    return QStringLiteral("#Tag");
}

QString tagContentRoute(const QString& kind, const QString& id) {
    return entityRoutePath(kind, id).value_or(QStringLiteral("/"));
}

// ---- TagChip ----------------------------------------------------------------------------------------

TagChip::TagChip(Tag tag, bool compact, QWidget* parent)
    : QWidget(parent)
    , m_tag(std::move(tag))
    , m_compact(compact) {
    setObjectName(QStringLiteral("tagChip"));
    setAccessibleName(m_tag.name());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TagChip::sizeHint() const {
    const Theme& theme = Theme::of(this);
    const QFontMetricsF metrics((m_compact ? theme.text.labelSmall : theme.text.labelMedium).font());
    // The padding and font choices here must match those in paintEvent(), or names get cut in a
    // chip of its preferred size. Rounding up serves the same end: a compact name 41.3 wide needs
    // 53.3 and gets 54.
    const double padX = m_compact ? 6 : 8;
    const double padY = m_compact ? 2 : 4;
    return {int(std::ceil(metrics.horizontalAdvance(m_tag.name()) + 2 * padX)),
            int(std::ceil(metrics.height() + 2 * padY))};
}

void TagChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = Theme::of(this);
    const std::optional<QColor> color = tagContentsChipColor(m_tag.color());
    const double radius = m_compact ? 4 : 6;
    p.setPen(Qt::NoPen);
    p.setBrush(color ? withOpacity(*color, 0.15) : theme.colors.surface);
    p.drawRoundedRect(QRectF(rect()), radius, radius);
    const QFont font = (m_compact ? theme.text.labelSmall : theme.text.labelMedium).font();
    p.setFont(font);
    p.setPen(color ? *color : theme.colors.textPrimary);
    const double padX = m_compact ? 6 : 8;
    // The text is elided to the same inner width it is drawn in, which matters only when the chip
    // is given less than its sizeHint().
    p.drawText(QRectF(rect()).adjusted(padX, 0, -padX, 0), Qt::AlignCenter,
               QFontMetricsF(font).elidedText(m_tag.name(), Qt::ElideRight, width() - 2 * padX));
}

// ---- groups and rows --------------------------------------------------------------------------------

TagContentGroupHeader::TagContentGroupHeader(TagContentGroup group, QWidget* parent)
    : QWidget(parent)
    , m_group(std::move(group)) {
    setObjectName(QStringLiteral("tagContentGroupHeader"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TagContentGroupHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = Theme::of(this);
    IconPainter::paint(p, QRectF(8, (height() - 16) / 2.0, 16, 16), m_group.icon, 16, m_group.color);
    QFont title = TextStyle::make(13, 600, 0.3).font();
    const QFontMetricsF metrics(title);
    p.setFont(title);
    p.setPen(theme.colors.textSecondary);
    // The title starts after the icon's left margin of 8, its 16 of width and a gap of 8. The
    // count follows the measured title, so the metrics must come from the same font the title is
    // drawn with.
    const double x = 32;
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, m_group.title);
    const double after = x + metrics.horizontalAdvance(m_group.title) + 8;
    p.setFont(TextStyle::make(13, 400).font());
    p.setPen(withOpacity(theme.colors.textSecondary, 0.7));
    p.drawText(QRectF(after, 0, width() - after, height()), Qt::AlignLeft | Qt::AlignVCenter,
               QString::number(m_group.items.size()));
}

TagContentRow::TagContentRow(TagContentItem item, QString kind, QColor color, QWidget* parent)
    : QWidget(parent)
    , m_item(std::move(item))
    , m_kind(std::move(kind))
    , m_color(std::move(color)) {
    setObjectName(QStringLiteral("tagContentRow"));
    setAccessibleName(m_item.name());
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize TagContentRow::sizeHint() const {
    const Theme& theme = Theme::of(this);
    // A missing subtitle and an empty one both count as none. paintEvent() makes the same test; if
    // the two differed, the row's height would not fit its text.
    const bool subtitle = m_item.subtitle() && !m_item.subtitle()->isEmpty();
    const double lines = QFontMetricsF(theme.text.bodyLarge.font()).height() +
                         (subtitle ? QFontMetricsF(theme.text.bodySmall.font()).height() + 2 : 0);
    // The floor of 28 is the height of the coloured bar, and 20 is the vertical padding. A name 24
    // tall alone gives 28 + 20 = 48; with a subtitle 16 tall it gives 24 + 16 + 2 + 20 = 62.
    return {400, int(std::ceil(std::max(28.0, lines) + 20))};
}

void TagContentRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = Theme::of(this);
    if (m_hovered || hasFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(theme.colors.textPrimary, 0.03));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(m_color, 0.8));
    p.drawRoundedRect(QRectF(12, (height() - 28) / 2.0, 4, 28), 2, 2);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double left = 28;
    // Leaves 28 on the bar's side and 40 for the chevron. In a row 400 wide the text gets 332,
    // from 28 to 360, and the chevron starts at 370. Right to left, the text spans 40 to 372 and
    // the chevron 8 to 30. The floor of 0 guards rows narrower than 68.
    const double room = std::max(0.0, width() - left - 40);
    const QFont nameFont = theme.text.bodyLarge.font();
    const QFontMetricsF nameMetrics(nameFont);
    const bool hasSubtitle = m_item.subtitle() && !m_item.subtitle()->isEmpty();
    const QFont subFont = theme.text.bodySmall.font();
    const QFontMetricsF subMetrics(subFont);
    const double block = nameMetrics.height() + (hasSubtitle ? subMetrics.height() + 2 : 0);
    double y = (height() - block) / 2;
    // Captures y by reference, so the same lambda gives the name's box first and, once y has moved
    // on, the subtitle's box.
    const auto box = [&](double h) {
        return rtl ? QRectF(width() - left - room, y, room, h) : QRectF(left, y, room, h);
    };
    const Qt::Alignment align = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    p.setFont(nameFont);
    p.setPen(theme.colors.textPrimary);
    p.drawText(box(nameMetrics.height()), align, nameMetrics.elidedText(m_item.name(), Qt::ElideRight, room));
    y += nameMetrics.height() + 2;
    if (hasSubtitle) {
        p.setFont(subFont);
        p.setPen(withOpacity(theme.colors.textBody, 0.7));
        p.drawText(box(subMetrics.height()), align, subMetrics.elidedText(*m_item.subtitle(), Qt::ElideRight, room));
    }
    const QRectF chevron(rtl ? 8 : width() - 30, (height() - 22) / 2.0, 22, 22);
    IconPainter::paint(p, chevron, kTagPageChevronGlyph, 18, withOpacity(theme.colors.textBody, 0.4), rtl);
}

void TagContentRow::enterEvent(QEnterEvent*) {
    m_hovered = true;
    update();
}

void TagContentRow::leaveEvent(QEvent*) {
    m_hovered = false;
    update();
}

void TagContentRow::mouseReleaseEvent(QMouseEvent* event) {
    // Acts on release and only inside the row, so dragging off before letting go cancels the tap.
    // A row whose onTap was not set does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
        onTap();
}

void TagContentRow::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && onTap) {
        onTap();
        return;
    }
    // Other keys, and the activating keys when there is no onTap, go to the base class, which
    // leaves them for the parent widgets to handle.
    QWidget::keyPressEvent(event);
}

// ---- the page ---------------------------------------------------------------------------------------

TagContentsScreen::TagContentsScreen(ProviderContainer& container, RouteNavigator* navigator, QString tagId,
                                     QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_tagId(std::move(tagId)) {
    // The order matters: header row, title and body are created first, because the rebuild
    // functions called by the subscriptions and at the end use them without null checks.
    setObjectName(QStringLiteral("tagContentsScreen"));
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto* page = new QWidget(this);
    page->setMaximumWidth(kTagPageMaxWidth);
    root->addWidget(page, 1);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(8, 8, 8, 0);
    column->setSpacing(0);

    m_headerRow = new QWidget(page);
    auto* header = new QHBoxLayout(m_headerRow);
    header->setContentsMargins(0, 0, 8, 8);
    header->setSpacing(8);
    header->addWidget(new DetailBackButton({}, m_navigator, QStringLiteral("/tasks/today")));
    m_title = new QLabel(m_headerRow);
    m_title->setObjectName(QStringLiteral("tagContentsTitle"));
    m_title->setFont(Theme::of(this).text.titleLarge.font());
    // Stops QLabel from guessing rich text, so a tag name that looks like markup is shown as
    // typed.
    m_title->setTextFormat(Qt::PlainText);
    // Ignored makes the layout disregard the text's own width. A long title then takes the space
    // left over, and showTitle() shortens it to fit, instead of forcing the page wider.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_title, 1);
    column->addWidget(m_headerRow);

    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("tagContentsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBar(new ThinScrollBar(Qt::Vertical, scroll));
    scroll->viewport()->setAutoFillBackground(false);
    m_body = new QWidget;
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 24);
    m_bodyLayout->setSpacing(0);
    scroll->setWidget(m_body);
    // Must come after setWidget(), which turns the widget's background filling on.
    m_body->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    QPointer<TagContentsScreen> self(this);
    // The contents affect both parts, since the title may fall back to their tag name. Holding
    // this subscription also keeps the auto-disposed provider, and with it the loaded result,
    // alive while the page is open. The QPointer turns a callback that arrives after the page is
    // gone into a no-op.
    m_watches.push_back(container.listen(tagContentsProvider(m_tagId), [self](const auto&) {
        if (self) {
            self->rebuildHeader();
            self->rebuildBody();
        }
    }));
    // The tag list feeds just the chip and the title, so the body and its scrolled rows are left
    // alone.
    m_watches.push_back(container.listen(tagsProvider, [self](const auto&) {
        if (self)
            self->rebuildHeader();
    }));
    // The first drawing is explicit and does not depend on a provider changing after the
    // subscriptions start.
    rebuildHeader();
    rebuildBody();
}

TagContentsScreen::~TagContentsScreen() {
    // Ends the subscriptions while all members still exist, before the QWidget base destroys the
    // child widgets the callbacks would use.
    m_watches.clear();
}

QString TagContentsScreen::title() const {
    return m_fullTitle;
}

void TagContentsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    showTitle();
}

void TagContentsScreen::showTitle() {
    // Cuts from m_fullTitle and not from the label's current text, so letters lost in a narrow
    // window return when it widens. The width used is at least 80: a label 60 wide is cut as for
    // 80, one 200 wide as for 200.
    m_title->setText(
        QFontMetrics(m_title->font()).elidedText(m_fullTitle, Qt::ElideRight, std::max(80, m_title->width())));
}

QList<TagContentGroupHeader*> TagContentsScreen::groupHeaders() const {
    return m_body->findChildren<TagContentGroupHeader*>();
}

QList<TagContentRow*> TagContentsScreen::rows() const {
    return m_body->findChildren<TagContentRow*>();
}

QStringList TagContentsScreen::errorTexts() const {
    return m_state == State::error ? m_errorTexts : QStringList{};
}

void TagContentsScreen::retry() {
    // Touches no widget itself; the subscription made in the constructor redraws the page as the
    // provider's state changes.
    m_container.invalidate(tagContentsProvider(m_tagId));
}

void TagContentsScreen::open(const QString& kind, const QString& id) {
    // Without a navigator, tapping a row has no effect.
    if (m_navigator)
        m_navigator->push(tagContentRoute(kind, id));
}

void TagContentsScreen::rebuildHeader() {
    std::optional<Tag> tag;
    // The pointer is null while the tag list has no value. The tag then stays unset, which gives a
    // header without a chip and a title from the contents or the fallback.
    if (const QList<Tag>* tags = m_container.read(tagsProvider).valuePtr()) {
        const auto it = std::find_if(tags->begin(), tags->end(), [this](const Tag& t) { return t.id() == m_tagId; });
        if (it != tags->end())
            tag = *it;
    }
    const AsyncValue<TagContents> contents = m_container.read(tagContentsProvider(m_tagId));
    const TagContents* loaded = contents.valuePtr();
    const QString title = tagContentsTitle(tag, loaded ? std::optional<TagContents>(*loaded) : std::nullopt);
    m_fullTitle = title;
    m_title->setToolTip(title);
    showTitle();
    // A chip cannot change its tag, so any difference, such as a new name or colour, means a new
    // chip. The old one is hidden at once because deleteLater() removes it only when control
    // returns to the event loop, and both would show until then.
    if (m_chip && (!tag || m_chip->tag() != *tag)) {
        m_chip->hide();
        m_chip->deleteLater();
        m_chip = nullptr;
    }
    if (tag && !m_chip) {
        m_chip = new TagChip(*tag, false, m_headerRow);
        // Index 1 is the place between the back button and the title.
        static_cast<QHBoxLayout*>(m_headerRow->layout())->insertWidget(1, m_chip, 0, Qt::AlignVCenter);
    }
}

void TagContentsScreen::rebuildBody() {
    // takeAt() hands over the layout item but not its widget, so each is disposed of separately;
    // spacings and stretches have no widget. Widgets go through deleteLater() because this may run
    // from a click on the "Retry" button, which must outlive its own signal.
    while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_errorTexts.clear();
    const AsyncValue<TagContents> value = m_container.read(tagContentsProvider(m_tagId));
    const Theme& theme = Theme::of(this);
    // The spinner is for a load with nothing to show yet. When a reload still carries earlier
    // contents, those stay on the page, and the error branch below follows the same rule.
    if (value.isLoading() && !value.valuePtr()) {
        m_state = State::loading;
        m_bodyLayout->addStretch(1);
        m_bodyLayout->addWidget(new LoadingSpinner(32, 2.5, std::nullopt, m_body), 0, Qt::AlignHCenter);
        m_bodyLayout->addStretch(1);
        return;
    }
    if (value.hasError() && !value.valuePtr()) {
        m_state = State::error;
        const AppFailure failure = AppFailure::from(value.error());
        // Kept in a member as well as in the labels, so errorTexts() can report them without
        // searching the widgets.
        m_errorTexts = {QStringLiteral("Could not load tag"), failure.message()};
        auto* box = new QWidget(m_body);
        box->setObjectName(QStringLiteral("tagContentsError"));
        auto* errorColumn = new QVBoxLayout(box);
        errorColumn->setSpacing(12);
        errorColumn->addWidget(new TagPageGlyph(kTagPageErrorGlyph, 40, theme.colors.danger, box), 0, Qt::AlignHCenter);
        errorColumn->addWidget(
            tagPageLabel(m_errorTexts.at(0), theme.text.titleMedium.font(), theme.colors.textPrimary, box));
        errorColumn->addWidget(tagPageLabel(m_errorTexts.at(1), theme.text.bodyMedium.font(),
                                            withOpacity(theme.colors.textBody, 0.7), box));
        auto* retryButton = new QPushButton(QStringLiteral("Retry"), box);
        retryButton->setObjectName(QStringLiteral("tagContentsRetry"));
        retryButton->setProperty("kind", QStringLiteral("filled"));
        retryButton->setIcon(tagPageRetryIcon());
        QPointer<TagContentsScreen> self(this);
        connect(retryButton, &QPushButton::clicked, this, [self] {
            if (self)
                self->retry();
        });
        errorColumn->addWidget(retryButton, 0, Qt::AlignHCenter);
        // Equal stretches above and below centre the error box vertically.
        m_bodyLayout->addStretch(1);
        m_bodyLayout->addWidget(box);
        m_bodyLayout->addStretch(1);
        return;
    }
    // Loading or failing without a value has returned above, so the pointer is dereferenced here
    // for contents that exist, either fresh or kept from an earlier load.
    const TagContents& contents = *value.valuePtr();
    const QList<TagContentGroup> groups = tagContentGroups(contents);
    if (groups.isEmpty()) {
        m_state = State::empty;
        EmptyState::Content content;
        content.icon = kTagPageEmptyGlyph;
        content.title = QStringLiteral("No tagged items");
        content.subtitle = QStringLiteral("Nothing in your workspace carries this tag yet. Apply the tag to tasks, "
                                          "notes, people, or organizations to see them here.");
        content.iconSize = 64;
        auto* empty = new EmptyState(content, nullptr, m_body);
        empty->setObjectName(QStringLiteral("tagContentsEmpty"));
        m_bodyLayout->addWidget(empty, 1);
        return;
    }
    m_state = State::data;
    QPointer<TagContentsScreen> self(this);
    for (const TagContentGroup& group : groups) {
        m_bodyLayout->addSpacing(8);
        m_bodyLayout->addWidget(new TagContentGroupHeader(group, m_body));
        for (const TagContentItem& item : group.items) {
            auto* row = new TagContentRow(item, group.kind, group.color, m_body);
            // Kind and id are copied into the closure because the groups are local to this
            // function and gone by the time a row is tapped.
            row->onTap = [self, kind = group.kind, id = item.id()] {
                if (self)
                    self->open(kind, id);
            };
            m_bodyLayout->addWidget(row);
        }
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading over the
    // viewport.
    m_bodyLayout->addStretch(1);
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

// Keyed by tag id, so each id has its own load and retry() reloads just this page's. The id
// arrives by reference and is copied into the coroutine's parameter, so the load does not depend
// on the caller's string. With autoDispose the result is dropped once nothing listens, and
// reopening the page loads afresh.
extern const ProviderFamily<FutureProvider<TagContents>, QString> tagContentsProvider =
    FutureProvider<TagContents>::family<QString>(
        [](Ref& ref, const QString& tagId) { return loadTagContents(ref.watch(searchRepositoryProvider), tagId); },
        {.autoDispose = true, .name = "tagContentsProvider"});

} // namespace korvella
