/*
 * Builds two pages from a list of guides: an index of cards that push a route when tapped, and a
 * single guide with its sections. Both put their content in the same centred, width-limited scroll
 * body. On the guide page a contents row or the round button sets a start and an end offset, an
 * animation moves the scroll bar between them, and the bar's change signal decides whether the
 * button is shown. A slug that matches no guide yields a page with only the app bar and a message.
 */
#include "features/help/help_pages.h"

#include "core/async/timer.h"
#include "features/help/help_guides.h"
#include "features/help/help_views.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace korvella {

namespace {

constexpr int kHelpMaxWidth = 720;
constexpr int kBackToTopFrom = 400;
constexpr char32_t kBackToTopGlyph = 0xE356;

// Measures a scroll area's widget again when the viewport changes width (a scroll bar came or went) or the widget's
// layout changed: the area does neither by itself, and texts whose height follows their width would be cut.
class HelpScrollFitter : public QObject {
public:
    // Owned by the scroll area, so it goes away together with what it watches.
    HelpScrollFitter(QScrollArea* scroll, QWidget* widget)
        : QObject(scroll)
        , m_scroll(scroll) {
        scroll->viewport()->installEventFilter(this);
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool resized = watched == m_scroll->viewport() && event->type() == QEvent::Resize;
        const bool relaid = watched == m_scroll->widget() && event->type() == QEvent::LayoutRequest;
        // Measuring again can itself resize the viewport or the widget and come straight back
        // here; the flag stops that recursion.
        if ((resized || relaid) && !m_fitting) {
            m_fitting = true;
            // The property is already true. It is set again for its side effect: QScrollArea then
            // works out the widget's size and the scroll bar ranges anew.
            m_scroll->setWidgetResizable(true);
            m_fitting = false;
        }
        // The event is only observed: the base filter returns false, so it still reaches its
        // receiver.
        return QObject::eventFilter(watched, event);
    }

private:
    QScrollArea* m_scroll;
    bool m_fitting = false;
};

// A vertically scrolling body whose content is centred and at most 720 wide.
QScrollArea* helpScrollBody(QWidget* page, QWidget* content, QMargins margins) {
    auto* scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(margins);
    row->addStretch(1);
    content->setMaximumWidth(kHelpMaxWidth);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The factor of 1000 against 1 and 1 gives the content nearly all the width until it reaches
    // its maximum; the stretches then share the rest evenly. A viewport of 1000 with side margins
    // of 20 leaves 960: 720 for the content and 120 on each side.
    row->addWidget(content, 1000);
    row->addStretch(1);
    // The area takes ownership of the holder, which was made without a parent. This must come
    // before the fitter, which acts only on the area's current widget.
    scroll->setWidget(holder);
    new HelpScrollFitter(scroll, holder);
    return scroll;
}

QLabel* helpLabel(const QString& text, const TextStyle& style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(style.font());
    return label;
}

// A one-pixel line in the divider colour.
class HelpDivider : public QWidget {
public:
    explicit HelpDivider(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), AppColors::of(this).border);
    }
};

// The boxed table of contents.
class GuideTocBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        p.setPen(QPen(colors.border, 1));
        p.setBrush(colors.surface);
        // A one-pixel pen is centred on its path, so the half-pixel inset keeps the whole outline
        // inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// The small round button that scrolls back to the top.
class BackToTopButton : public PressableControl {
public:
    BackToTopButton(std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent) {
        setObjectName(QStringLiteral("guideBackToTop"));
        setAccessibleName(QStringLiteral("Back to top"));
        setCursor(Qt::PointingHandCursor);
        // No layout manages this button, so it has to fix its own size.
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(hovered() ? accentColor.darker(108) : accentColor);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        IconPainter::paint(p, QRectF(rect()), kBackToTopGlyph, 24, AppColors::of(this).surface);
    }
};

// Stacks title, intro, code blocks, item cards and callout in that order. Each optional part
// brings its own gap above it, so a missing part leaves no hole.
QWidget* guideSectionView(const GuideSection& section, TimerFactory& timers, QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("guideSection"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* title =
        new GuideTextLabel(section.title, TextStyle::make(22, 700, -0.3), GuideTextColor::primary, false, view);
    title->setObjectName(QStringLiteral("guideSectionTitle"));
    column->addWidget(title);
    if (section.intro) {
        column->addSpacing(12);
        column->addWidget(
            new GuideMarkupText(*section.intro, GuideMarkupText::Size::intro, GuideTextColor::primary, view));
    }
    if (!section.codeBlocks.isEmpty()) {
        column->addSpacing(12);
        for (int i = 0; i < section.codeBlocks.size(); ++i) {
            if (i > 0)
                column->addSpacing(8);
            column->addWidget(new GuideCodeBlockView(section.codeBlocks[i], timers, view));
        }
    }
    if (!section.items.isEmpty()) {
        column->addSpacing(16);
        for (const GuideItem& item : section.items) {
            column->addWidget(new GuideItemCard(item, view));
            // Added after the last card as well, so a callout that follows sits 8 + 16 = 24 below
            // it.
            column->addSpacing(8);
        }
    }
    if (section.callout) {
        column->addSpacing(16);
        column->addWidget(new GuideCalloutBox(*section.callout, section.shownCalloutKind(), view));
    }
    return view;
}

} // namespace

// Goes through the guides twice: first for the featured one, then for the others in list order.
// The "GUIDES" label and its spacing exist only when the featured guide was found.
HelpCenterPage::HelpCenterPage(const QList<Guide>& guides, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("helpCenter"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new HelpAppBar(QStringLiteral("Help Center"), navigator, this));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Each card's callback keeps its own copy of the slug, so the list need not outlive the
    // constructor. The navigator is held as a bare pointer and must outlive the cards; when it is
    // null a tap does nothing.
    auto open = [navigator](const QString& slug) {
        return [navigator, slug] {
            if (navigator)
                navigator->push(QStringLiteral("/settings/help/") + slug);
        };
    };
    bool featured = false;
    for (const Guide& guide : guides) {
        // data() is read up to a terminating zero, which holds because the constant views a whole
        // string literal; a view of part of a string would not do here.
        if (guide.slug != QLatin1String(kFeaturedGuideSlug.data()))
            continue;
        column->addWidget(new GuideCard(guide, open(guide.slug), content));
        featured = true;
    }
    if (featured) {
        column->addSpacing(24);
        auto* label = new GuideTextLabel(QStringLiteral("GUIDES"), TextStyle::make(11, 600, 1.0),
                                         GuideTextColor::tertiary, true, content);
        label->setObjectName(QStringLiteral("helpGuidesLabel"));
        column->addWidget(label);
        column->addSpacing(8);
    } else {
        column->addSpacing(20);
    }
    bool first = true;
    for (const Guide& guide : guides) {
        if (guide.slug == QLatin1String(kFeaturedGuideSlug.data()))
            continue;
        if (!first)
            column->addSpacing(12);
        first = false;
        column->addWidget(new GuideCard(guide, open(guide.slug), content));
    }
    // Takes up spare height, so that a short list stays at the top instead of spreading out.
    column->addStretch(1);
    outer->addWidget(helpScrollBody(this, content, QMargins(20, 16, 20, 80)), 1);
}

QStringList HelpCenterPage::cardSlugs() const {
    QStringList out;
    // The cards are children of one content widget in the order they were made, so the slugs come
    // in the order shown, the featured one first.
    for (auto* card : findChildren<GuideCard*>())
        out << card->slug();
    return out;
}

bool HelpCenterPage::showsGuidesLabel() const {
    // The label is created only along with a featured card, so its presence in the object tree
    // answers this even while the page is hidden.
    return findChild<QWidget*>(QStringLiteral("helpGuidesLabel")) != nullptr;
}

void HelpCenterPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::of(this).background);
}

GuidePage::GuidePage(const QList<Guide>& guides, const QString& slug, RouteNavigator* navigator, TimerFactory& timers,
                     QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("guidePage"));
    // Points into the caller's list and is used only within this constructor; what is needed later
    // is copied or kept by index.
    const Guide* guide = findGuide(guides, slug);
    m_found = guide != nullptr;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_appBar = new HelpAppBar(guide ? guide->title : QStringLiteral("Guide"), navigator, this);
    outer->addWidget(m_appBar);
    if (!guide) {
        auto* missing = helpLabel(QStringLiteral("Guide not found."), TextStyle::make(16, 400), this);
        missing->setObjectName(QStringLiteral("guideNotFound"));
        missing->setAlignment(Qt::AlignCenter);
        outer->addWidget(missing, 1);
        // The scroll area, animations and button are not created on this path. A resize still
        // reaches placeBackToTop(), hence the check there.
        return;
    }
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The contents box appears from three sections up; with fewer, m_toc stays empty too.
    if (guide->sections.size() > 2) {
        auto* toc = new GuideTocBox(content);
        toc->setObjectName(QStringLiteral("guideToc"));
        auto* tocColumn = new QVBoxLayout(toc);
        tocColumn->setContentsMargins(16, 16, 16, 16);
        tocColumn->setSpacing(0);
        tocColumn->addWidget(helpLabel(QStringLiteral("In this guide"), TextStyle::make(14, 600), toc));
        tocColumn->addSpacing(8);
        for (int i = 0; i < guide->sections.size(); ++i) {
            m_toc << guide->sections[i].title;
            // The row shows a number counted from 1, while its callback keeps the index from 0
            // under which the section is stored below.
            tocColumn->addWidget(new GuideTocRow(
                i + 1, guide->sections[i].title, [this, i] { revealSection(i); }, toc));
        }
        column->addWidget(toc);
        column->addSpacing(24);
    }
    for (int i = 0; i < guide->sections.size(); ++i) {
        if (i > 0) {
            column->addSpacing(24);
            column->addWidget(new HelpDivider(content));
            column->addSpacing(24);
        }
        QWidget* section = guideSectionView(guide->sections[i], timers, content);
        m_sections.insert(i, section);
        column->addWidget(section);
    }
    column->addStretch(1);
    m_scroll = helpScrollBody(this, content, QMargins(20, 8, 20, 80));
    outer->addWidget(m_scroll, 1);

    m_scrollRun = new AnimationController(this, std::chrono::milliseconds(300));
    connect(m_scrollRun, &AnimationController::valueChanged, this, [this](double t) {
        const double eased = Curves::easeOutCubic()(t);
        // Each step is computed from the fixed start and end, not from the bar's current value, so
        // rounding does not add up. From 800 to 200, an eased value of 0.5 gives 500 and 1 gives
        // 200.
        m_scroll->verticalScrollBar()->setValue(int(std::lround(m_scrollFrom + (m_scrollTo - m_scrollFrom) * eased)));
    });
    // Listens to the bar itself, so scrolling by hand and by animation both update the button.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int offset) { scrolled(offset); });

    // A child of the page and not of the scrolled content, so it keeps its corner while the
    // content moves.
    m_backToTop = new BackToTopButton([this] { scrollToTop(); }, this);
    auto* opacity = new QGraphicsOpacityEffect(m_backToTop);
    opacity->setOpacity(0);
    // The button takes ownership of the effect, which the fade callback below reaches through a
    // bare pointer.
    m_backToTop->setGraphicsEffect(opacity);
    m_backToTop->hide();
    m_fade = new AnimationController(this, std::chrono::milliseconds(200));
    connect(m_fade, &AnimationController::valueChanged, this, [opacity](double v) { opacity->setOpacity(v); });
}

QString GuidePage::appBarTitle() const {
    return m_appBar->title();
}

void GuidePage::scrolled(int offset) {
    // At exactly 400 the button is still hidden; it appears from 401. The comparison with the last
    // state keeps further scroll steps from restarting the fade.
    const bool wanted = offset > kBackToTopFrom;
    if (wanted == m_backToTopWanted)
        return;
    m_backToTopWanted = wanted;
    if (wanted) {
        placeBackToTop();
        m_backToTop->show();
        m_backToTop->raise();
        m_fade->forward(0.0);
    } else {
        // Gone at once, so it can no longer be hit.
        m_fade->setValue(0);
        m_backToTop->hide();
    }
}

void GuidePage::animateScroll(int target, int durationMs) {
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // Starting from the present offset lets a tap during a running scroll continue from there
    // without a jump.
    m_scrollFrom = bar->value();
    // A section near the end may not be able to reach the top: a target of 3000 with a maximum of
    // 2400 stops at 2400.
    m_scrollTo = std::clamp(target, bar->minimum(), bar->maximum());
    // Section jumps and the way back to the top share one controller but differ in duration, so it
    // is set before each start.
    m_scrollRun->setDuration(std::chrono::milliseconds(durationMs));
    m_scrollRun->forward(0.0);
}

void GuidePage::revealSection(int index) {
    // An index that was not stored yields a null pointer, and the call then does nothing.
    const QPointer<QWidget> section = m_sections.value(index);
    if (!section || !m_scroll)
        return;
    // Measured against the scrolled widget, the position does not depend on the current offset and
    // includes the top margin, so it can serve directly as a scroll bar value.
    animateScroll(section->mapTo(m_scroll->widget(), QPoint(0, 0)).y(), 300);
}

void GuidePage::scrollToTop() {
    if (m_scroll)
        animateScroll(0, 400);
}

void GuidePage::placeBackToTop() {
    // Keeps the button 24 pixels from the right and bottom edges: on a page of 800 by 600 the
    // 40-pixel button goes to 736, 536.
    if (m_backToTop)
        m_backToTop->move(width() - m_backToTop->width() - 24, height() - m_backToTop->height() - 24);
}

void GuidePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The corner moves with the page size and no layout follows it, so the button is placed again
    // on each resize, even while hidden.
    placeBackToTop();
}

void GuidePage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::of(this).background);
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

// A const at namespace scope is local to its file by default; extern gives it external linkage. It
// hands out the address of the timers that systemTimers() refers to, so readers must not delete
// it.
extern const Provider<TimerFactory*> helpTimersProvider = Provider<TimerFactory*>([](Ref&) { return &systemTimers(); });

} // namespace korvella
