#pragma once

#include "core/state/subscription.h"
#include "data/models/user.h"
#include "shared/components/search/pressable_control.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class ProviderContainer;
class RouteNavigator;

// What the account surfaces show of the signed-in user.
namespace accountDisplay {
// The display name; the e-mail when the name is blank; "Signed out" without a user.
QString shownName(const std::optional<User>& user);
// The e-mail, only for a user whose e-mail differs from the shown name.
std::optional<QString> secondLine(const std::optional<User>& user);
// The first whole character of the trimmed name in upper case; "?" for a blank name.
QString avatarLetter(const QString& shownName);
} // namespace accountDisplay

struct AccountMenuEntry {
    QString label;
    char32_t glyph = 0;
    QString value;
    bool warning = false; // icon and text in the warning red
    bool divider = false; // a separator line instead of an entry
};

// The entries of the drawer's account menu: "View Profile", "Settings", a divider, "Sign out".
QList<AccountMenuEntry> accountMenuEntries();
// The entries of the sidebar's profile menu: a divider, "View Profile", a divider, "Sign out".
QList<AccountMenuEntry> profileMenuEntries();

// Carries out a menu choice: "profile" and "settings" close the drawer first (when given) and go to the page;
// "signout" signs out and goes to "/login" at once, without waiting and without closing the drawer. With writes
// still waiting in the offline queue, "signout" first asks over `context`'s window whether to send them (the page
// changes only once signed out).
void handleAccountMenuChoice(ProviderContainer& container, RouteNavigator* navigator, const QString& value,
                             const std::function<void()>& closeDrawer = {}, QWidget* context = nullptr);

// A pop-up menu's content: an optional header that can not be chosen, then the entries; a choice reports its value.
class AccountMenu : public QWidget {
    Q_OBJECT
public:
    struct Header {
        QString name;
        QString email;
    };
    AccountMenu(std::optional<Header> header, const QList<AccountMenuEntry>& entries,
                std::function<void(QString)> onChosen, QWidget* parent = nullptr);
    // The labels of the choosable entries, top to bottom.
    QStringList labels() const;
};

// Opens `menu` as a pop-up anchored to `anchor` (flipped above it near the bottom of the window); a choice
// closes the pop-up before `onChosen` runs. A click outside closes it without a choice.
void openAccountMenuPopup(QWidget* anchor, std::optional<AccountMenu::Header> header,
                          const QList<AccountMenuEntry>& entries, std::function<void(QString)> onChosen,
                          std::optional<QPoint> at = std::nullopt);

// The drawer's account card: avatar letter, shown name, the e-mail beneath when it differs, a chevron; it opens
// the account menu 48 below its top edge.
class AccountHeader : public PressableControl {
    Q_OBJECT
public:
    AccountHeader(ProviderContainer& container, RouteNavigator* navigator, std::function<void()> closeDrawer,
                  QWidget* parent = nullptr);
    QString shownName() const { return m_name; }
    std::optional<QString> secondLine() const { return m_second; }
    QString avatarLetter() const { return m_letter; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    std::function<void()> m_closeDrawer;
    QString m_name;
    std::optional<QString> m_second;
    QString m_letter;
    Subscription m_auth;
};

} // namespace korvella
