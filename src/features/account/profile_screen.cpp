/*
 * Builds the profile page as one scrolled column and keeps it in step with the signed-in user.
 * User data comes in through a watch on the auth state and reaches the widgets in showUser. Edits
 * go out the other way: a tap or a dialog answer starts a detached coroutine that calls
 * ProfileActions, and the coroutine itself never writes the new value into the page. The name
 * editor is governed by two flags, m_editing (which row is visible) and m_saving (a write is
 * running), which the handlers check before they act.
 */
#include "features/account/profile_screen.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/network/app_failure.h"
#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "data/session/session_providers.h"
#include "features/account/account_actions.h"
#include "features/account/account_dialogs.h"
#include "features/account/profile_parts.h"
#include "features/auth/sign_out_confirm_dialog.h"
#include "features/auth/verify_email_banner.h"
#include "shared/components/hooks/profile_hooks.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvella {

namespace {

constexpr char32_t kProfileEditGlyph = 0xF00D;
constexpr char32_t kProfileSaveGlyph = 0xE156;
constexpr char32_t kProfileCancelGlyph = 0xE16A;
constexpr char32_t kProfileSessionsGlyph = 0xE30B;
constexpr char32_t kProfileSignOutGlyph = 0xE9BA;
constexpr int kProfileMaxWidth = 720;

// Shared by the name row and the edit field, so the name keeps its size and weight when one
// replaces the other.
TextStyle profileNameStyle() {
    return TextStyle::make(26, 700, -0.3);
}

// A failure of a profile write, shown only while the page is. A write the client queued offline stands: it says
// so instead of reporting a failure.
void reportProfileWriteFailure(QWidget* page, const std::exception_ptr& failure) {
    if (isOfflineQueuedError(failure)) {
        // Without a container there is no toast, but the return below still applies: a queued
        // write never falls through to the error toast.
        if (ProviderContainer* container = providerContainerOf(page))
            showToast(*container, AppFailure::from(failure).message(), ToastTone::info);
        return;
    }
    showMutationErrorToast(page, failure);
}

} // namespace

ProfileScreen::ProfileScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator) {
    setObjectName(QStringLiteral("profileScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("profileScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the page follow the viewport's width, so the column can shrink with the window; the
    // horizontal scroll bar is switched off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);

    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(page);
    centring->setContentsMargins(24, 40, 24, 40);
    auto* column = new QWidget(page);
    // Example: in a viewport 1000 wide, the margins of 24 leave 952, the column stops at 720 and
    // the remaining 232 is split, 116 on each side. Below 768 the column simply fills the space
    // between the margins.
    column->setMaximumWidth(kProfileMaxWidth);
    centring->addWidget(column, 1);
    auto* body = new QVBoxLayout(column);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);

    m_avatar = new ProfileAvatar(
        container, [this] { changePhoto(); }, column);
    body->addWidget(m_avatar, 0, Qt::AlignHCenter);
    body->addSpacing(20);

    m_nameRow = new ProfileTextRow(
        profileNameStyle(), ProfileTextRow::Tone::primary, kProfileEditGlyph, 20, [this] { startEditing(); }, column);
    m_nameRow->setObjectName(QStringLiteral("profileName"));
    body->addWidget(m_nameRow);

    m_editRow = new QWidget(column);
    m_editRow->setObjectName(QStringLiteral("profileNameEditor"));
    auto* editLine = new QHBoxLayout(m_editRow);
    editLine->setContentsMargins(0, 0, 0, 0);
    editLine->setSpacing(4);
    // This stretch and its twin at the end keep the frame and the icons centred as one group.
    editLine->addStretch(1);
    m_nameField = new QLineEdit(m_editRow);
    m_nameField->setObjectName(QStringLiteral("profileNameField"));
    m_nameField->setAccessibleName(QStringLiteral("Name"));
    m_nameField->setAlignment(Qt::AlignCenter);
    m_nameField->setFont(profileNameStyle().font());
    // Escape has no signal on QLineEdit, so it is caught in eventFilter; Enter arrives through
    // returnPressed.
    m_nameField->installEventFilter(this);
    connect(m_nameField, &QLineEdit::returnPressed, this, [this] { saveName(); });
    auto* nameFrame = new ProfileNameFrame(m_nameField, m_editRow);
    nameFrame->setFixedWidth(200);
    editLine->addWidget(nameFrame);
    m_saveButton = new IconButton(
        kProfileSaveGlyph, 20, QSize(36, 36), QStringLiteral("Save"), [this] { saveName(); }, m_editRow);
    m_saveButton->setColor(accentColor);
    m_cancelButton = new IconButton(
        kProfileCancelGlyph, 20, QSize(36, 36), QStringLiteral("Cancel"), [this] { cancelEditing(); }, m_editRow);
    m_savingRing = new LoadingSpinner(20, 2, std::nullopt, m_editRow);
    m_savingRing->hide();
    editLine->addWidget(m_saveButton);
    editLine->addWidget(m_cancelButton);
    editLine->addWidget(m_savingRing);
    editLine->addStretch(1);
    m_editRow->hide();
    body->addWidget(m_editRow);
    body->addSpacing(6);

    m_emailRow = new ProfileTextRow(
        TextStyle::make(15, 400), ProfileTextRow::Tone::secondary, kProfileEditGlyph, 16, [this] { changeEmail(); },
        column);
    m_emailRow->setObjectName(QStringLiteral("profileEmail"));
    m_emailRow->setToolTip(QStringLiteral("Change email"));
    body->addWidget(m_emailRow);
    body->addSpacing(4);
    m_memberSince = new ProfileCaption(column);
    body->addWidget(m_memberSince);
    body->addSpacing(24);

    m_banner = new VerifyEmailBanner(container, column);
    body->addWidget(m_banner);
    // The gap under the banner goes with it.
    m_bannerGap = new QWidget(column);
    // A widget rather than addSpacing, because showUser has to hide and show it and layout spacing
    // cannot be hidden.
    m_bannerGap->setFixedHeight(16);
    body->addWidget(m_bannerGap);

    // The hook is read once, while the page is built. It may be unset or may return null; in both
    // cases the card and its spacing are left out.
    const std::shared_ptr<ProfileHooks> hooks = container.read(profileHooksProvider);
    if (hooks->activityCard)
        m_activity = hooks->activityCard(container, column);
    if (m_activity) {
        body->addWidget(m_activity);
        body->addSpacing(16);
    }

    m_sessionsRow = new ProfileLinkRow(
        kProfileSessionsGlyph, QStringLiteral("Active sessions"),
        QStringLiteral("Review devices signed in to your account"),
        [this] {
            // The navigator is optional; without one the tap does nothing.
            if (m_navigator)
                m_navigator->push(QStringLiteral("/profile/sessions"));
        },
        column);
    body->addWidget(m_sessionsRow);
    body->addSpacing(24);
    m_signOut = new DestructiveOutlinedButton(
        kProfileSignOutGlyph, QStringLiteral("Sign out"), [this] { AccountSettings::confirmLogout(this, m_container); },
        column);
    m_signOut->setObjectName(QStringLiteral("profileSignOut"));
    body->addWidget(m_signOut);
    body->addStretch(1);
    // The page was made without a parent; the scroll area takes ownership here, once the page's
    // layout is in place.
    scroll->setWidget(page);

    // Keep this last: showUser writes to the avatar, the rows, the caption, the gap and the name
    // field, so they must all exist before a state can arrive.
    m_auth = watch(container, authStateProvider, this, [this](const AuthState& state) { showUser(state); });
}

// Runs for each auth state, with or without a user. m_user is replaced first because currentName
// reads it. The name field is left alone during editing, so an incoming state cannot wipe what is
// being typed, yet a later cancel restores the newest name. The "User" fallback appears only in
// the row; the editor starts empty in that case.
void ProfileScreen::showUser(const AuthState& state) {
    m_user = state.user;
    m_avatar->setUser(m_user ? m_user->displayName() : QString(),
                      m_user ? m_user->avatarUrl() : std::optional<QString>());
    m_nameRow->setText(m_user ? m_user->displayName() : QStringLiteral("User"));
    m_emailRow->setText(m_user ? m_user->email() : QString());
    m_memberSince->setVisible(m_user.has_value());
    m_bannerGap->setVisible(VerifyEmailBanner::shouldShow(state));
    m_memberSince->setText(m_user ? profileText::memberSince(m_user->createdAt()) : QString());
    if (!m_editing)
        m_nameField->setText(currentName());
}

QString ProfileScreen::currentName() const {
    return m_user ? m_user->displayName() : QString();
}

// The early return keeps a repeated call from overwriting typed text. The editor is shown before
// the focus is set, since a hidden widget cannot hold the keyboard focus, and selecting everything
// lets the first key replace the old name.
void ProfileScreen::startEditing() {
    if (m_editing)
        return;
    m_nameField->setText(currentName());
    setEditing(true);
    m_nameField->setFocus(Qt::OtherFocusReason);
    m_nameField->selectAll();
}

// Refused while a write runs, so the editor stays open until runSaveName has the result.
void ProfileScreen::cancelEditing() {
    if (m_saving)
        return;
    setEditing(false);
}

// Exactly one of the two rows is visible afterwards. Leaving the editor drops the typed text in
// favour of currentName(), which after a save is whatever user state has arrived by then.
void ProfileScreen::setEditing(bool editing) {
    m_editing = editing;
    m_nameRow->setVisible(!editing);
    m_editRow->setVisible(editing);
    if (!editing)
        m_nameField->setText(currentName());
}

// The ring stands in for both buttons, and the read-only field keeps the text as it was sent.
void ProfileScreen::setSaving(bool saving) {
    m_saving = saving;
    m_saveButton->setVisible(!saving);
    m_cancelButton->setVisible(!saving);
    m_savingRing->setVisible(saving);
    m_nameField->setReadOnly(saving);
}

// The m_saving check stops a second Enter from starting another write. Text of spaces only trims
// to nothing and leaves the editor open; the current name with spaces around it trims to an equal
// name and closes the editor without a write.
void ProfileScreen::saveName() {
    if (!m_editing || m_saving)
        return;
    const QString name = m_nameField->text().trimmed();
    if (name.isEmpty())
        return;
    if (name == currentName()) {
        setEditing(false);
        return;
    }
    setSaving(true);
    detach(runSaveName(this, name), QStringLiteral("[ProfileScreen]"));
}

// Static, with a QPointer instead of `this`, because the page can be destroyed while the write is
// awaited; self must be tested again after the co_await. The exception is stored so that one such
// test serves both success and failure.
QCoro::Task<> ProfileScreen::runSaveName(QPointer<ProfileScreen> self, QString name) {
    std::exception_ptr failure;
    try {
        ProfileActions& actions = self->m_container.read(profileActionsProvider.notifier());
        co_await actions.updateDisplayName(std::move(name));
    } catch (const CancelledError&) {
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    self->setSaving(false);
    // A real failure keeps the editor open with the typed name, ready for another try. A write
    // queued offline counts as saved: the editor closes and the informational toast follows.
    if (failure && !isOfflineQueuedError(failure)) {
        showMutationErrorToast(self, failure);
        co_return;
    }
    self->setEditing(false);
    if (failure)
        reportProfileWriteFailure(self, failure);
}

void ProfileScreen::changePhoto() {
    const QString current = m_user ? m_user->avatarUrl().value_or(QString()) : QString();
    // The test is for an answer, not for text: Cancel gives no value and stops here, while Clear
    // gives an empty string, which is sent on to remove the address. Capturing `this` relies on
    // the dialog calling back only while the page exists.
    openProfilePhotoDialog(this, current, [this](std::optional<QString> url) {
        if (url)
            detach(runSavePhoto(this, *url), QStringLiteral("[ProfileScreen]"));
    });
}

// Same lifetime rule as runSaveName, but with no busy state to undo, so only a failure needs the
// page afterwards.
QCoro::Task<> ProfileScreen::runSavePhoto(QPointer<ProfileScreen> self, QString url) {
    std::exception_ptr failure;
    try {
        ProfileActions& actions = self->m_container.read(profileActionsProvider.notifier());
        co_await actions.updateAvatarUrl(std::move(url));
    } catch (const CancelledError&) {
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && failure)
        reportProfileWriteFailure(self, failure);
}

void ProfileScreen::changeEmail() {
    openChangeEmailDialog(this, m_container, [this](bool changed) {
        if (changed)
            detach(runRefreshUser(this), QStringLiteral("[ProfileScreen]"));
    });
}

// Fetches the user again after an e-mail change. A failure is only logged and the page goes on
// showing the user it has. Nothing touches self after the await, so no second test is needed. The
// empty CancelledError handler comes first to keep a cancelled refresh out of the log.
QCoro::Task<> ProfileScreen::runRefreshUser(QPointer<ProfileScreen> self) {
    try {
        ProfileActions& actions = self->m_container.read(profileActionsProvider.notifier());
        co_await actions.refreshUser();
    } catch (const CancelledError&) {
    } catch (const std::exception& error) {
        logLine(QStringLiteral("ProfileScreen: user refresh failed: ") + errorText(error));
    } catch (...) {
        logLine(QStringLiteral("ProfileScreen: user refresh failed: ") + errorText(std::current_exception()));
    }
}

// Returning true consumes Escape, so it goes no further than the name field. That also holds
// during a save, when cancelEditing does nothing. Outside editing the key takes its normal course.
bool ProfileScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_nameField && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && m_editing) {
        cancelEditing();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ProfileScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::of(this).background);
}

} // namespace korvella
