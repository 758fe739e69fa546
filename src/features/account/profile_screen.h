#pragma once

#include "core/state/subscription.h"
#include "data/models/user.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QLineEdit;

namespace korvella {

struct AuthState;
class DestructiveOutlinedButton;
class IconButton;
class LoadingSpinner;
class ProfileAvatar;
class ProfileCaption;
class ProfileLinkRow;
class ProfileTextRow;
class ProviderContainer;
class RouteNavigator;
class VerifyEmailBanner;

// The signed-in user's page (/profile): photo or initials, the name edited in place, the e-mail address, the
// month they joined, the verification banner, the activity slot, the sessions link and sign-out. It follows the
// session, so every change of the user redraws it; without a user it shows the fallbacks.
class ProfileScreen : public QWidget {
    Q_OBJECT
public:
    ProfileScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);

    bool editing() const { return m_editing; }
    bool saving() const { return m_saving; }
    QLineEdit* nameField() const { return m_nameField; }
    ProfileAvatar* avatar() const { return m_avatar; }
    ProfileTextRow* nameRow() const { return m_nameRow; }
    ProfileTextRow* emailRow() const { return m_emailRow; }
    ProfileCaption* memberSinceLine() const { return m_memberSince; }
    VerifyEmailBanner* verifyBanner() const { return m_banner; }
    // The activity card its hook built; null while the hook is empty.
    QWidget* activityCard() const { return m_activity; }
    ProfileLinkRow* sessionsRow() const { return m_sessionsRow; }
    DestructiveOutlinedButton* signOutButton() const { return m_signOut; }
    IconButton* saveButton() const { return m_saveButton; }
    IconButton* cancelButton() const { return m_cancelButton; }
    LoadingSpinner* savingRing() const { return m_savingRing; }

    void startEditing();
    void cancelEditing();
    // Save or Enter: a blank name does nothing, an unchanged one leaves editing without a request.
    void saveName();
    void changePhoto();
    void changeEmail();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showUser(const AuthState& state);
    QString currentName() const;
    void setEditing(bool editing);
    void setSaving(bool saving);
    static QCoro::Task<> runSaveName(QPointer<ProfileScreen> self, QString name);
    static QCoro::Task<> runSavePhoto(QPointer<ProfileScreen> self, QString url);
    static QCoro::Task<> runRefreshUser(QPointer<ProfileScreen> self);

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    std::optional<User> m_user;
    bool m_editing = false;
    bool m_saving = false;
    ProfileAvatar* m_avatar = nullptr;
    ProfileTextRow* m_nameRow = nullptr;
    QWidget* m_editRow = nullptr;
    QLineEdit* m_nameField = nullptr;
    IconButton* m_saveButton = nullptr;
    IconButton* m_cancelButton = nullptr;
    LoadingSpinner* m_savingRing = nullptr;
    ProfileTextRow* m_emailRow = nullptr;
    ProfileCaption* m_memberSince = nullptr;
    VerifyEmailBanner* m_banner = nullptr;
    QWidget* m_bannerGap = nullptr;
    QWidget* m_activity = nullptr;
    ProfileLinkRow* m_sessionsRow = nullptr;
    DestructiveOutlinedButton* m_signOut = nullptr;
    Subscription m_auth;
};

} // namespace korvella
