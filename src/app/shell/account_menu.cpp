/*
 * Paints the drawer's account card, builds the account pop-up menus and carries out what is chosen
 * in them. A press on the card opens a pop-up whose rows come from a list of entries; a chosen row
 * reports its entry's value string, the pop-up closes, and the value becomes a page change or a
 * sign-out. The card's name, second line and letter are derived from the watched auth state. The
 * value strings tie the entry lists to the handler, so both must change together.
 */
#include "app/shell/account_menu.h"

#include "core/state/watch.h"
#include "data/session/session_providers.h"
#include "features/auth/auth_controller.h"
#include "features/auth/sign_out_confirm_dialog.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/menus/menu_separator.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace korvella {

namespace {

constexpr char32_t personOutlineGlyph = 0xE497;
constexpr char32_t settingsGlyph = 0xE57F;
constexpr char32_t signOutGlyph = 0xE9BA;
constexpr char32_t chevronGlyph = 0xE15F;

// One choosable line of the menu: icon and label, the warning red for "Sign out".
class AccountMenuRow : public PressableControl {
public:
    // The entry is copied, so the caller's list may end before the row does. The accessible name
    // is also what AccountMenu::labels() reads back, and the object name follows the value, such
    // as "menu_signout".
    AccountMenuRow(const AccountMenuEntry& entry, std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent)
        , m_entry(entry) {
        setAccessibleName(entry.label);
        setObjectName(QStringLiteral("menu_") + entry.value);
        setFixedHeight(36);
        setMinimumWidth(200);
        setCursor(Qt::PointingHandCursor);
    }
    const QString& label() const { return m_entry.label; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        // Keyboard focus gets the same highlight as hovering, so the row Enter would choose can be
        // seen.
        if (hovered() || keyboardFocus()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(colors.textPrimary, 0.05));
            p.drawRoundedRect(QRectF(rect()).adjusted(4, 0, -4, 0), 6, 6);
        }
        const QColor color = m_entry.warning ? warningRed : colors.textPrimary;
        IconPainter::paint(p, QRectF(12, 0, 20, height()), m_entry.glyph, 18,
                           m_entry.warning ? warningRed : colors.textSecondary);
        p.setPen(color);
        p.setFont(TextStyle::make(13.5, 500).font());
        // Text starts at 42, past the icon box that ends at 32, and 54 is that 42 plus 12 free at
        // the right: a row 200 wide leaves 146 for the label.
        p.drawText(QRect(42, 0, width() - 54, height()), Qt::AlignVCenter | Qt::AlignLeft, m_entry.label);
    }

private:
    AccountMenuEntry m_entry;
};

} // namespace

namespace accountDisplay {

QString shownName(const std::optional<User>& user) {
    if (!user)
        return QStringLiteral("Signed out");
    // Trimming only decides whether the name is blank; a name that isn't blank is returned with
    // its spaces as stored.
    if (!user->displayName().trimmed().isEmpty())
        return user->displayName();
    return user->email();
}

std::optional<QString> secondLine(const std::optional<User>& user) {
    // Comparing with shownName() covers two cases at once: a blank name that fell back to the
    // e-mail, and a display name equal to the e-mail. Either would print the same text twice.
    if (!user || user->email() == shownName(user))
        return std::nullopt;
    return user->email();
}

QString avatarLetter(const QString& shownName) {
    const QString trimmed = shownName.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    // Cutting at a grapheme boundary keeps a surrogate pair or a letter with its combining marks
    // whole, where taking the first QChar could split it. If no boundary is found the result is
    // -1, and the whole text is used.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = graphemes.toNextBoundary();
    return trimmed.left(end > 0 ? end : trimmed.size()).toUpper();
}

} // namespace accountDisplay

QList<AccountMenuEntry> accountMenuEntries() {
    // The last two fields are the warning and divider flags. A divider carries no label or value,
    // as AccountMenu makes no row for it.
    return {
        {QStringLiteral("View Profile"), personOutlineGlyph, QStringLiteral("profile"), false, false},
        {QStringLiteral("Settings"), settingsGlyph, QStringLiteral("settings"), false, false},
        {{}, 0, {}, false, true},
        {QStringLiteral("Sign out"), signOutGlyph, QStringLiteral("signout"), true, false},
    };
}

QList<AccountMenuEntry> profileMenuEntries() {
    // The leading divider lands directly under the header when the menu is given one.
    return {
        {{}, 0, {}, false, true},
        {QStringLiteral("View Profile"), personOutlineGlyph, QStringLiteral("profile"), false, false},
        {{}, 0, {}, false, true},
        {QStringLiteral("Sign out"), signOutGlyph, QStringLiteral("signout"), true, false},
    };
}

void handleAccountMenuChoice(ProviderContainer& container, RouteNavigator* navigator, const QString& value,
                             const std::function<void()>& closeDrawer, QWidget* context) {
    if (value == QLatin1String("signout")) {
        // The navigator outlives the menu's anchor; after a question it is used only while the anchor is there.
        QPointer<QWidget> anchor = context;
        // A null QPointer can't tell "no context was given" from "the context is gone", so the
        // first case is noted here. Without a context the callback navigates; with one, it
        // navigates only while that widget still exists.
        const bool anchored = context != nullptr;
        AccountSettings::signOutUnlessWritesWait(context, container, [navigator, anchor, anchored] {
            if (navigator && (anchor || !anchored))
                navigator->go(QStringLiteral("/login"));
        });
        return;
    }
    // An unknown value returns before the drawer is closed, so it has no effect at all.
    QString location;
    if (value == QLatin1String("profile"))
        location = QStringLiteral("/profile");
    else if (value == QLatin1String("settings"))
        location = QStringLiteral("/settings");
    else
        return;
    // The target is settled by now, so a missing navigator still closes the drawer but changes no
    // page.
    if (closeDrawer)
        closeDrawer();
    if (navigator)
        navigator->go(location);
}

AccountMenu::AccountMenu(std::optional<Header> header, const QList<AccountMenuEntry>& entries,
                         std::function<void(QString)> onChosen, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("accountMenu"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(0);
    if (header) {
        auto* name = new QLabel(header->name, this);
        name->setObjectName(QStringLiteral("accountMenuName"));
        name->setFont(TextStyle::make(14, 600).font());
        name->setContentsMargins(14, 6, 14, 0);
        column->addWidget(name);
        auto* email = new QLabel(header->email, this);
        email->setObjectName(QStringLiteral("accountMenuEmail"));
        email->setFont(TextStyle::make(12, 400).font());
        email->setContentsMargins(14, 0, 14, 6);
        // The label is created even for an empty e-mail and only hidden, so it takes no space in
        // the column but can still be found by name.
        email->setVisible(!header->email.isEmpty());
        column->addWidget(email);
    }
    // The rows share one copy of the callback, which lives as long as a row holds it. It must not
    // be empty, because calling an empty std::function throws.
    auto chosen = std::make_shared<std::function<void(QString)>>(std::move(onChosen));
    for (const AccountMenuEntry& entry : entries) {
        if (entry.divider) {
            column->addWidget(new MenuSeparator(this));
            continue;
        }
        column->addWidget(new AccountMenuRow(
            entry, [chosen, value = entry.value] { (*chosen)(value); }, this));
    }
}

// Rows are found by their base class because AccountMenuRow has no Q_OBJECT of its own. Children
// are listed in the order they were created, which is top to bottom here.
QStringList AccountMenu::labels() const {
    QStringList out;
    for (auto* row : findChildren<PressableControl*>())
        out << row->accessibleName();
    return out;
}

void openAccountMenuPopup(QWidget* anchor, std::optional<AccountMenu::Header> header,
                          const QList<AccountMenuEntry>& entries, std::function<void(QString)> onChosen,
                          std::optional<QPoint> at) {
    if (!anchor)
        return;
    // The menu needs its callback before the pop-up exists, so the callback holds this shared
    // slot, which is filled once showPopup() returns. The QPointer inside turns null if the pop-up
    // is destroyed first.
    auto overlay = std::make_shared<QPointer<Overlay>>();
    // The pop-up lives in the window and can outlive its anchor: a choice reaches only an anchor still there.
    QPointer<QWidget> context = anchor;
    auto* menu =
        new AccountMenu(std::move(header), entries, [overlay, context, onChosen = std::move(onChosen)](QString value) {
            // The pop-up goes first; the choice may navigate away from the page that opened it.
            if (*overlay)
                (*overlay)->close(value);
            if (context)
                onChosen(value);
        });
    // `at` is relative to the anchor and is mapped to the window: (0, 48) on a card at (16, 20)
    // gives (16, 68). Without it the pop-up is placed by the anchor itself.
    OverlayHost* host = OverlayHost::of(anchor);
    *overlay = at ? host->showPopup(menu, anchor->mapTo(host->window(), *at)) : host->showPopup(menu, anchor);
}

AccountHeader::AccountHeader(ProviderContainer& container, RouteNavigator* navigator, std::function<void()> closeDrawer,
                             QWidget* parent)
    : PressableControl({}, parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_closeDrawer(std::move(closeDrawer)) {
    setObjectName(QStringLiteral("accountHeader"));
    setToolTip(QStringLiteral("Account"));
    setCursor(Qt::PointingHandCursor);
    setOnPressed([this] {
        openAccountMenuPopup(
            this, std::nullopt, accountMenuEntries(),
            [this](const QString& value) {
                // Using `this` is sound here because the card is also the pop-up's anchor, and a
                // choice is dropped once the anchor is gone.
                handleAccountMenuChoice(m_container, m_navigator, value, m_closeDrawer, this);
            },
            QPoint(0, 48));
    });
    m_auth = watch(container, authStateProvider, this, [this](const AuthState& state) {
        // The name comes first, since the letter is taken from it.
        m_name = accountDisplay::shownName(state.user);
        m_second = accountDisplay::secondLine(state.user);
        m_letter = accountDisplay::avatarLetter(m_name);
        setAccessibleName(m_name);
        updateGeometry();
        update();
    });
}

QSize AccountHeader::sizeHint() const {
    return {240, 56};
}

void AccountHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    // The half-pixel inset puts the one-pixel border on whole pixels instead of across two.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(colors.border);
    p.setBrush(hovered() ? colors.surfaceRaised : colors.surface);
    p.drawRoundedRect(card, 12, 12);

    const QRectF avatar(12, (height() - 34) / 2.0, 34, 34);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(accentColor, 0.15));
    p.drawEllipse(avatar);
    p.setPen(accentColor);
    p.setFont(TextStyle::make(14, 700).font());
    p.drawText(avatar, Qt::AlignCenter, m_letter);

    // The text starts 10 past the avatar, which ends at 46, and stops 4 before the chevron's box:
    // at width 240 it runs from 56 to 204 and the chevron starts at 208.
    const int textLeft = 56;
    const int textWidth = width() - textLeft - 36;
    const QFont nameFont = TextStyle::make(14, 600).font();
    p.setFont(nameFont);
    p.setPen(colors.textPrimary);
    const QString name = QFontMetrics(nameFont).elidedText(m_name, Qt::ElideRight, textWidth);
    if (m_second) {
        p.drawText(QRect(textLeft, 8, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter, name);
        const QFont small = TextStyle::make(12, 400).font();
        p.setFont(small);
        p.setPen(colors.textTertiary);
        p.drawText(QRect(textLeft, 28, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(small).elidedText(*m_second, Qt::ElideRight, textWidth));
    } else {
        // Without a second line the name is centred over the full height.
        p.drawText(QRect(textLeft, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    }
    IconPainter::paint(p, QRectF(width() - 32, 0, 20, height()), chevronGlyph, 18, colors.textSecondary,
                       layoutDirection() == Qt::RightToLeft);
}

} // namespace korvella
