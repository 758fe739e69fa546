/*
 * Shows the welcome page, a scrolling, centred column with the logo, texts, a grid of feature
 * cards and a button. The constructor creates every widget once; after that a resize only moves
 * the existing cards between one and two columns and adjusts the side margins. Pressing the button
 * runs enter(), which waits for the onboarding controller to record completion and then, if the
 * page still exists, navigates to the day's tasks.
 */
#include "features/onboarding/welcome_page.h"

#include "core/async/detached.h"
#include "features/onboarding/onboarding_controller.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/logo/logo_picture.h"
#include "shared/components/text/wrapped_label.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvella {

namespace {

// The texts are plain UTF-8 literals, converted with fromUtf8 when a card widget is built.
struct Card {
    char32_t icon;
    const char* title;
    const char* label;
    const char* description;
};

// The order here is the order on the page, as arrangeCards fills the grid row by row.
const Card cards[] = {
    {0xEF46, "Move through your day", "TASKS  /  CALENDAR  /  HABITS",
     "Tasks hold the next action. Calendar makes room. Habits keep routines visible."},
    {0xF157, "Give work a shape", "AREAS  /  PROJECTS  /  GOALS",
     "Areas hold ongoing responsibilities. Projects move toward outcomes. Goals keep the direction visible."},
    {0xE33C, "Keep the context close", "NOTES  /  PEOPLE  /  GRAPH",
     "Notes hold the why. People add the who. Graph reveals how everything connects."},
    {0xE0B7, "Think with your whole picture", "KORVELLA AI",
     "Ask questions, uncover connections, and turn the context you have into a next step."},
};

QLabel* label(const QString& text, const TextStyle& style, QWidget* parent, Qt::Alignment align = Qt::AlignHCenter) {
    auto* l = new WrappedLabel(text, parent);
    l->setFont(style.font());
    l->setAlignment(align);
    return l;
}

class FeatureCard : public QWidget {
public:
    FeatureCard(const Card& card, QWidget* parent)
        : QWidget(parent) {
        // Joins title, label and description with full stops, so a screen reader gets the card as
        // one sentence-like name with the title first, although the label is drawn above it.
        setAccessibleName(QString::fromUtf8(card.title) + QStringLiteral(". ") + QString::fromUtf8(card.label) +
                          QStringLiteral(". ") + QString::fromUtf8(card.description));
        // Ignored makes the grid decide the width whatever the texts would prefer; the height then
        // follows from how the texts wrap at that width.
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(8);
        auto* icon = new IconView(card.icon, 20, this);
        icon->setColor(QColor(0x3E, 0x57, 0x66));
        column->addWidget(icon);
        column->addWidget(label(QString::fromUtf8(card.label), TextStyle::make(11, 700, 1.5), this, Qt::AlignLeft));
        column->addWidget(label(QString::fromUtf8(card.title), TextStyle::make(17, 700), this, Qt::AlignLeft));
        column->addWidget(label(QString::fromUtf8(card.description), TextStyle::make(12, 400), this, Qt::AlignLeft));
        // Takes up the spare height when the neighbour in the same row is taller, which keeps the
        // texts at the top.
        column->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        p.setPen(QPen(colors.border, 1));
        p.setBrush(colors.surface);
        // The half-pixel inset keeps the 1 px outline inside the widget: at a width of 100 the
        // line's centre runs from 0.5 to 99.5, so the stroke covers 0 to 100 and is not clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

} // namespace

WelcomePage::WelcomePage(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator) {
    setObjectName(QStringLiteral("welcomePage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // Makes the canvas follow the viewport's width, so texts wrap instead of needing the
    // horizontal scroll bar that is switched off below.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* canvas = new QWidget(scroll);
    auto* centre = new QHBoxLayout(canvas);
    centre->setContentsMargins(0, 24, 0, 24);
    m_content = new QWidget(canvas);
    // On a wide window the content stops growing here and the layout centres it in the remaining
    // space.
    m_content->setMaximumWidth(880);
    centre->addWidget(m_content);
    scroll->setWidget(canvas);
    outer->addWidget(scroll);

    auto* column = new QVBoxLayout(m_content);
    column->setSpacing(0);
    auto* logo = new LogoPicture(48, m_content);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(label(QStringLiteral("WELCOME TO KORVELLA"), TextStyle::make(11, 700, 1.5), m_content));
    column->addSpacing(8);
    auto* headline =
        label(QStringLiteral("A home for the things\nthat shape your day."), TextStyle::make(28, 800, -0.5), m_content);
    // The visible text has a line break for its looks; the accessible name replaces it with a
    // space.
    headline->setAccessibleName(QStringLiteral("A home for the things that shape your day."));
    headline->setAccessibleDescription(QStringLiteral("heading"));
    column->addWidget(headline);
    column->addSpacing(12);
    auto* intro = label(QStringLiteral("Korvella keeps your plans, ideas, commitments, and people together so the "
                                       "context is there when you need it."),
                        TextStyle::make(14, 500), m_content);
    intro->setMaximumWidth(530);
    column->addWidget(intro, 0, Qt::AlignHCenter);
    column->addSpacing(32);
    m_cards = new QGridLayout();
    m_cards->setSpacing(12);
    // The cards are only created here. They get their grid cells from arrangeCards at the end of
    // the constructor.
    for (const Card& card : cards)
        m_cardWidgets.append(new FeatureCard(card, m_content));
    column->addLayout(m_cards);
    column->addSpacing(24);
    auto* footer = label(QStringLiteral("Start wherever the friction is. A task, note, person, or project is enough. "
                                        "Korvella connects the rest as you go."),
                         TextStyle::make(14, 500), m_content);
    footer->setMaximumWidth(620);
    column->addWidget(footer, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    m_enter = new QPushButton(QStringLiteral("Enter Korvella"), m_content);
    m_enter->setObjectName(QStringLiteral("enterKorvella"));
    m_enter->setMinimumSize(176, 48);
    m_enter->setCursor(Qt::PointingHandCursor);
    m_enter->setStyleSheet(QStringLiteral(
        "QPushButton { background: #E2725B; color: white; font-weight: 700; border: none; border-radius: 8px;"
        " padding: 0 24px; font-size: 14px; }"
        "QPushButton:disabled { background: rgba(226, 114, 91, 140); }"));
    connect(m_enter, &QPushButton::clicked, this, [this] { enter(); });
    column->addWidget(m_enter, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // Has to come last, since it uses the grid, the cards and the content's layout. As m_columns
    // starts at 0, this first call never returns early.
    arrangeCards(width());
}

// Works from the page's width, not the capped content's: 719 gives one column, 720 gives two.
// Nothing is touched while the count stays the same, so most resize steps cost little.
void WelcomePage::arrangeCards(int width) {
    const int columns = width >= twoColumnsFrom ? 2 : 1;
    if (columns == m_columns)
        return;
    m_columns = columns;
    // Takes the cards out of the layout only; they stay children of m_content and are placed again
    // below. With two columns, card 3 lands in row 1, column 1.
    for (QWidget* card : m_cardWidgets)
        m_cards->removeWidget(card);
    for (int i = 0; i < m_cardWidgets.size(); ++i)
        m_cards->addWidget(m_cardWidgets[i], i / columns, i % columns);
    // Columns of equal width whatever their texts ask for.
    for (int c = 0; c < 2; ++c)
        m_cards->setColumnStretch(c, c < columns ? 1 : 0);
    // sideMargin() reads m_columns, so this must follow its update.
    const int margin = sideMargin();
    m_content->layout()->setContentsMargins(margin, 0, margin, 0);
}

void WelcomePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrangeCards(width());
}

// m_busy is not cleared again, so a page enters at most once, and a second call during the wait
// does nothing.
void WelcomePage::enter() {
    if (m_busy)
        return;
    m_busy = true;
    m_enter->setEnabled(false);
    QPointer<WelcomePage> self = this;
    // The lambda captures nothing and takes its values as parameters: those are copied into the
    // coroutine's frame, while captures would die with the local closure when enter() returns.
    auto run = [](QPointer<WelcomePage> self, ProviderContainer* container) -> QCoro::Task<> {
        auto& controller = container->read(onboardingControllerProvider.notifier());
        co_await controller.complete();
        // The page may be destroyed during the wait; the QPointer is then null and no navigation
        // happens.
        if (self)
            self->m_navigator->go(QStringLiteral("/tasks/today"));
    };
    detach(run(self, &m_container), QStringLiteral("OnboardingController:"));
}

void WelcomePage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::of(this).background);
}

} // namespace korvella
