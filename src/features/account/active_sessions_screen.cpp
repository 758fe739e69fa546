/*
 * Lists the account's sessions and lets the user revoke one or all of them. reload() enters the
 * pending phase and starts runLoad(), which stores the outcome and lets showPhase() rebuild the
 * body from the phase, the sessions and the error text. Revoking another session ends in a reload;
 * revoking the current one, or all, ends in a logout. The coroutines hold the screen through a
 * QPointer and test it before using it again after a request, since the page may be gone by then,
 * and m_generation tells the latest load from older ones.
 */
#include "features/account/active_sessions_screen.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "data/session/session_providers.h"
#include "features/account/account_actions.h"
#include "features/account/account_forms.h"
#include "features/account/profile_parts.h"
#include "shared/components/frames/detail_back_button.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/text/wrapped_label.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvella {

namespace {

constexpr char32_t kSessionsRefreshGlyph = 0xE514;
constexpr char32_t kSessionsErrorGlyph = 0xE238;
constexpr char32_t kSessionsSignOutGlyph = 0xE9BA;
constexpr int kSessionsMaxWidth = 720;
constexpr int kSessionCardPadding = 16;
constexpr int kSessionTitleHeight = 22;
constexpr int kSessionLineHeight = 18;
// 32 padding + 22 title + 6 gap + 3 * 18 lines + 2 * 2 between them = 118.
// SessionCard::paintEvent() steps down by the same constants and gaps, so a change there belongs
// here too.
constexpr int kSessionCardHeight = kSessionCardPadding * 2 + kSessionTitleHeight + 6 + 3 * kSessionLineHeight + 2 * 2;

QFont sessionTitleFont() {
    return TextStyle::make(15, 600).font();
}
QFont sessionLineFont() {
    return TextStyle::make(13, 400).font();
}
QFont sessionBadgeFont() {
    return TextStyle::make(11, 600).font();
}
QFont sessionRevokeFont() {
    return TextStyle::make(14, 600).font();
}

const QString& sessionsBadgeText() {
    static const QString text = QStringLiteral("This device");
    return text;
}

// Keeps `content` at most 720 wide and centred.
QWidget* centredSessionsColumn(QWidget* content) {
    auto* outer = new QWidget;
    auto* row = new QHBoxLayout(outer);
    row->setContentsMargins(20, 12, 20, 32);
    content->setMaximumWidth(kSessionsMaxWidth);
    // Without an alignment the item fills its cell up to its maximum width and is centred in the
    // rest. With 1000 available, the margins leave 960, the content takes 720 and 120 stays free
    // on each side.
    row->addWidget(content, 1);
    return outer;
}

} // namespace

namespace sessionsText {

// Rethrowing is how the type behind an exception_ptr can be examined. The error's own message is
// used only for an ApiError that is not a parse error and has one; a null pointer and other
// exceptions get the general text.
QString loadErrorText(const std::exception_ptr& failure) {
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const ApiError& error) {
        if (!error.isParseError() && !error.message().isEmpty())
            return error.message();
    } catch (...) {
    }
    return QStringLiteral("Failed to load sessions");
}

} // namespace sessionsText

SessionRevokeButton::SessionRevokeButton(std::function<void()> onPressed, QWidget* parent)
    : PressableControl(std::move(onPressed), parent) {
    setObjectName(QStringLiteral("sessionRevoke"));
    setAccessibleName(QStringLiteral("Revoke"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
}

QSize SessionRevokeButton::sizeHint() const {
    // 12 before the icon, 16 for it, 6 between, the word, and 12 after: a word 50 wide gives 96.
    // paintEvent() starts the word at 34 = 12 + 16 + 6, so the two have to change together.
    return {int(QFontMetricsF(sessionRevokeFont()).horizontalAdvance(QStringLiteral("Revoke"))) + 16 + 6 + 24, 36};
}

void SessionRevokeButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = AppColors::of(this).danger;
    if (hovered() || keyboardFocus() || pressed()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(ink, pressed() ? 0.14 : 0.08));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    IconPainter::paint(p, QRectF(12, (height() - 16) / 2.0, 16, 16), kSessionsSignOutGlyph, 16, ink);
    p.setPen(ink);
    p.setFont(sessionRevokeFont());
    p.drawText(QRectF(34, 0, width() - 34, height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Revoke"));
}

SessionCard::SessionCard(SessionSummary session, std::function<void()> onRevoke, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_revoke(new SessionRevokeButton(std::move(onRevoke), this)) {
    setObjectName(QStringLiteral("sessionCard"));
    // The card paints its text instead of using labels, so screen readers get it from here. Both
    // helpers read m_session, which the initialiser list has already filled.
    setAccessibleName(deviceLabel());
    setAccessibleDescription(detailLines().join(QStringLiteral(", ")));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kSessionCardHeight);
}

QString SessionCard::deviceLabel() const {
    return accountForms::sessionDeviceLabel(m_session.userAgent());
}

QStringList SessionCard::detailLines() const {
    // A session without a last use shows its creation time in that place.
    const DateTime lastUsed = m_session.lastUsedAt().value_or(m_session.createdAt());
    return {QStringLiteral("IP ") + m_session.ipAddress().value_or(QStringLiteral("Unknown IP")),
            QStringLiteral("Last used ") + accountForms::sessionTimeText(lastUsed),
            QStringLiteral("Expires ") + accountForms::sessionTimeText(m_session.expiresAt())};
}

QSize SessionCard::sizeHint() const {
    return {360, kSessionCardHeight};
}

void SessionCard::resizeEvent(QResizeEvent*) {
    // The button ends 8 from the card's edge instead of 16, as it has empty space of its own after
    // the word. paintEvent() reads the button's x to know where the text must stop.
    m_revoke->move(width() - kSessionCardPadding + 8 - m_revoke->width(), (height() - m_revoke->height()) / 2);
}

void SessionCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    p.setPen(QPen(colors.border, 1));
    p.setBrush(colors.surface);
    // A 1-wide line is centred on its path; the half-pixel inset puts it on whole pixels and keeps
    // it inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    const qreal left = kSessionCardPadding;
    const qreal right = m_revoke->x() - 12;
    // On a very narrow card the button can reach past the left padding; the clamp then gives 0
    // instead of a negative width.
    const qreal room = std::max<qreal>(0, right - left);
    qreal y = kSessionCardPadding;

    const QFontMetricsF badgeMetrics(sessionBadgeFont());
    const qreal badgeWidth =
        showsCurrentBadge() ? badgeMetrics.horizontalAdvance(sessionsBadgeText()) + 16 : 0; // 8 each side
    // The badge is given its room first and the title is shortened to fit the rest: with 300 of
    // room and a badge of 80, the title gets 300 - 88 = 212.
    const qreal titleRoom = std::max<qreal>(0, room - (badgeWidth > 0 ? badgeWidth + 8 : 0));
    const QFontMetricsF titleMetrics(sessionTitleFont());
    const QString title = titleMetrics.elidedText(deviceLabel(), Qt::ElideRight, titleRoom);
    // Measured after eliding, so the badge follows the text as drawn and not the full label.
    const qreal titleWidth = std::min(titleRoom, titleMetrics.horizontalAdvance(title));
    p.setFont(sessionTitleFont());
    p.setPen(colors.textPrimary);
    // The 2 extra are slack, so that rounding in the text width does not clip the last letter.
    p.drawText(QRectF(left, y, titleWidth + 2, kSessionTitleHeight), Qt::AlignLeft | Qt::AlignVCenter, title);
    if (badgeWidth > 0) {
        const QRectF badge(left + titleWidth + 8, y + (kSessionTitleHeight - 20) / 2.0, badgeWidth, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(accentColor, 0.14));
        p.drawRoundedRect(badge, 10, 10);
        p.setFont(sessionBadgeFont());
        p.setPen(accentColor);
        p.drawText(badge, Qt::AlignCenter, sessionsBadgeText());
    }
    y += kSessionTitleHeight + 6;

    p.setFont(sessionLineFont());
    p.setPen(colors.textSecondary);
    const QFontMetricsF lineMetrics(sessionLineFont());
    for (const QString& line : detailLines()) {
        p.drawText(QRectF(left, y, room, kSessionLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   lineMetrics.elidedText(line, Qt::ElideRight, room));
        y += kSessionLineHeight + 2;
    }
}

ActiveSessionsScreen::ActiveSessionsScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator) {
    setObjectName(QStringLiteral("activeSessionsScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("activeSessionsBar"));
    bar->setFixedHeight(56);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 8, 12, 8);
    barRow->setSpacing(8);
    barRow->addWidget(new DetailBackButton({}, navigator, QStringLiteral("/profile")));
    auto* title = new QLabel(QStringLiteral("Active sessions"), bar);
    title->setFont(TextStyle::make(18, 700, -0.2).font());
    barRow->addWidget(title, 1);
    m_refresh = new IconButton(
        kSessionsRefreshGlyph, 22, QSize(40, 40), QStringLiteral("Refresh"), [this] { reload(); }, bar);
    barRow->addWidget(m_refresh);
    outer->addWidget(bar);

    auto* bodyHolder = new QWidget(this);
    m_body = new QVBoxLayout(bodyHolder);
    m_body->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(bodyHolder, 1);
    // Comes last because showPhase() fills m_body, which has to exist by then.
    reload();
}

QList<SessionCard*> ActiveSessionsScreen::cards() const {
    QList<SessionCard*> out;
    // Looks at the hidden flag and not at visibility, so the cards are found even while the page
    // is not on screen.
    for (SessionCard* card : findChildren<SessionCard*>())
        if (card->parent() && !card->isHidden())
            out << card;
    return out;
}

QStringList ActiveSessionsScreen::bodyTexts() const {
    QStringList out;
    for (const QLabel* label : m_body->parentWidget()->findChildren<QLabel*>())
        if (!label->isHidden())
            out << label->text();
    return out;
}

void ActiveSessionsScreen::reload() {
    // Numbers the loads. If a refresh starts load 2 while load 1 is waiting, load 1 finds 2 in
    // m_generation when it returns and drops its answer.
    const int generation = ++m_generation;
    m_phase = Phase::pending;
    // The spinner has to be in place before runLoad() is called: the task starts running at once,
    // and an answer that needed no wait would otherwise be replaced by the spinner.
    showPhase();
    detach(runLoad(this, generation), QStringLiteral("[ActiveSessionsScreen]"));
}

// Works through `self` and not `this`, because the coroutine can outlive the screen. Up to the
// first co_await it still runs inside reload(), so `self` is valid there without a test.
QCoro::Task<> ActiveSessionsScreen::runLoad(QPointer<ActiveSessionsScreen> self, int generation) {
    QList<SessionSummary> sessions;
    std::exception_ptr failure;
    try {
        AccountActions& actions = self->m_container.read(accountActionsProvider.notifier());
        sessions = co_await actions.listSessions();
    } catch (const CancelledError&) {
        co_return;
    } catch (...) {
        // Kept and handled below, so that success and failure both pass the test for a closed page
        // or a newer load before anything is changed.
        failure = std::current_exception();
    }
    // A newer load replaced this one: its answer is the one to show.
    if (!self || self->m_generation != generation)
        co_return;
    if (failure) {
        self->m_phase = Phase::failed;
        self->m_error = sessionsText::loadErrorText(failure);
        // A failed refresh drops the earlier list too, so the stored sessions match what the page
        // shows.
        self->m_sessions.clear();
    } else {
        self->m_phase = Phase::done;
        self->m_error.clear();
        self->m_sessions = std::move(sessions);
    }
    self->showPhase();
}

void ActiveSessionsScreen::clearBody() {
    // Both point at widgets that are about to be removed; showPhase() sets them again only in the
    // phase that has them.
    m_retry = nullptr;
    m_signOutEverywhere = nullptr;
    // takeAt() hands the item over to the caller, and deleting a layout item does not delete its
    // widget, so the two are released separately.
    while (QLayoutItem* item = m_body->takeAt(0)) {
        // Deleted later: the press that started the change may still be running inside one of these widgets.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // Without a parent the old widgets are out of findChildren() at once, so cards() and
            // bodyTexts() do not report them while their deletion is pending.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

// Rebuilds the whole body instead of updating it, so call it after m_phase and the data of that
// phase are set.
void ActiveSessionsScreen::showPhase() {
    clearBody();
    QWidget* holder = m_body->parentWidget();
    switch (m_phase) {
    case Phase::pending: {
        auto* ring = new LoadingSpinner(32, 2.5, std::nullopt, holder);
        ring->setObjectName(QStringLiteral("sessionsLoading"));
        m_body->addWidget(ring, 1, Qt::AlignCenter);
        break;
    }
    case Phase::failed: {
        auto* box = new QWidget(holder);
        auto* column = new QVBoxLayout(box);
        column->setSpacing(12);
        column->addStretch(1);
        auto* icon = new IconView(kSessionsErrorGlyph, 48, box);
        icon->setColor(AppColors::of(this).danger);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        auto* message = new WrappedLabel(m_error, box);
        message->setObjectName(QStringLiteral("sessionsError"));
        message->setAlignment(Qt::AlignCenter);
        message->setFont(TextStyle::make(15, 400).font());
        message->setMaximumWidth(420);
        column->addWidget(message, 0, Qt::AlignHCenter);
        m_retry = new QPushButton(QStringLiteral("Retry"), box);
        m_retry->setObjectName(QStringLiteral("sessionsRetry"));
        // Set before the button is first shown, so a style sheet rule on this property applies
        // from the first polish.
        m_retry->setProperty("kind", QStringLiteral("filled"));
        connect(m_retry, &QPushButton::clicked, this, [this] { reload(); });
        column->addWidget(m_retry, 0, Qt::AlignHCenter);
        column->addStretch(1);
        m_body->addWidget(box, 1);
        break;
    }
    case Phase::done: {
        if (m_sessions.isEmpty()) {
            auto* empty = new QLabel(QStringLiteral("No active sessions."), holder);
            empty->setObjectName(QStringLiteral("sessionsEmpty"));
            empty->setFont(TextStyle::make(15, 400).font());
            m_body->addWidget(empty, 1, Qt::AlignCenter);
            break;
        }
        auto* scroll = new QScrollArea(holder);
        scroll->setObjectName(QStringLiteral("sessionsScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        // Lets the content take the viewport's width, so the cards follow the window and shorten
        // their text instead of needing a horizontal scroll bar.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        auto* list = new QWidget;
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        // The callback copies the session, because m_sessions can be cleared or replaced while the
        // card that holds the callback still exists.
        for (const SessionSummary& session : m_sessions)
            column->addWidget(new SessionCard(
                session, [this, session] { revoke(session); }, list));
        column->addSpacing(8);
        m_signOutEverywhere = new DestructiveOutlinedButton(
            kSessionsSignOutGlyph, QStringLiteral("Sign out of all devices"), [this] { signOutEverywhere(); }, list);
        m_signOutEverywhere->setObjectName(QStringLiteral("sessionsSignOutEverywhere"));
        column->addWidget(m_signOutEverywhere);
        // Takes up the height left over, so a short list stays at the top.
        column->addStretch(1);
        // `list` was made without a parent and gets one here from the row's layout. setWidget()
        // then gives the column to the scroll area, so deleting that in clearBody() frees the
        // cards as well.
        QWidget* centred = centredSessionsColumn(list);
        centred->setAutoFillBackground(false);
        scroll->setWidget(centred);
        m_body->addWidget(scroll, 1);
        break;
    }
    }
}

void ActiveSessionsScreen::revoke(const SessionSummary& session) {
    const bool current = session.isCurrent();
    // Copied out now, since the answer comes later and the card that owns `session` may have been
    // removed by a reload in the meantime.
    const QString id = session.id();
    QList<DialogChoice> choices{{QStringLiteral("Cancel"), QStringLiteral("cancel"), std::nullopt, false},
                                {QStringLiteral("Revoke"), QStringLiteral("revoke"), warningRed, true}};
    askChoice(this, QStringLiteral("Revoke session?"),
              current ? QStringLiteral("This is the session on this device. Revoking it will sign you out.")
                      : QStringLiteral("This will sign out whichever device is using this session."),
              std::move(choices), [this, id, current](std::optional<QString> answer) {
                  // Cancel gives another value and a missing answer is an empty optional; neither
                  // equals "revoke", so nothing is sent.
                  if (answer == QStringLiteral("revoke"))
                      detach(runRevoke(this, id, current), QStringLiteral("[ActiveSessionsScreen]"));
              });
}

// Takes the id by value, as a reference into the dialog's callback might not last until the
// request is done.
QCoro::Task<> ActiveSessionsScreen::runRevoke(QPointer<ActiveSessionsScreen> self, QString sessionId, bool current) {
    std::exception_ptr failure;
    try {
        AccountActions& actions = self->m_container.read(accountActionsProvider.notifier());
        co_await actions.revokeSession(std::move(sessionId));
    } catch (const CancelledError&) {
        // A cancelled request ends quietly, without the toast that other exceptions lead to.
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // The list is left as it was, so the session can still be picked for another try.
    if (failure) {
        showMutationErrorToast(self, failure);
        co_return;
    }
    if (current) {
        // The router's sign-in redirect leaves the page once the session has ended.
        AuthStateNotifier& session = self->m_container.read(authStateProvider.notifier());
        // The session this page runs on has just been revoked, so local state is signed out
        // instead of asking for the list again.
        co_await session.logout();
        co_return;
    }
    // Fetches the list anew instead of taking out one card, so changes made elsewhere show up as
    // well.
    self->reload();
}

void ActiveSessionsScreen::signOutEverywhere() {
    QList<DialogChoice> choices{{QStringLiteral("Cancel"), QStringLiteral("cancel"), std::nullopt, false},
                                {QStringLiteral("Sign out everywhere"), QStringLiteral("all"), warningRed, true}};
    askChoice(this, QStringLiteral("Sign out everywhere?"),
              QStringLiteral("This revokes every session, including this device. You will need to sign in again."),
              std::move(choices), [this](std::optional<QString> answer) {
                  if (answer == QStringLiteral("all"))
                      detach(runSignOutEverywhere(this), QStringLiteral("[ActiveSessionsScreen]"));
              });
}

// Follows runRevoke(), but a success has one outcome: this device's session is among those
// revoked, so a logout follows and no reload.
QCoro::Task<> ActiveSessionsScreen::runSignOutEverywhere(QPointer<ActiveSessionsScreen> self) {
    std::exception_ptr failure;
    try {
        AccountActions& actions = self->m_container.read(accountActionsProvider.notifier());
        co_await actions.revokeAllSessions();
    } catch (const CancelledError&) {
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        showMutationErrorToast(self, failure);
        co_return;
    }
    // The notifier is fetched while the screen is known to exist; after the logout neither `self`
    // nor its container is used, as the page may have been left.
    AuthStateNotifier& session = self->m_container.read(authStateProvider.notifier());
    co_await session.logout();
}

void ActiveSessionsScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The colour is looked up on each paint, so a repaint after a theme change picks up the new
    // background.
    p.fillRect(rect(), AppColors::of(this).background);
}

} // namespace korvella
