#pragma once

#include "core/state/subscription.h"
#include "core/time/date_time.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/theme/text_style.h"

#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace korvella {

class ProviderContainer;
template <typename T> class AsyncValue;
struct LoadedImage;

namespace profileText {
// The first user-perceived character of the first and of the last word, in upper case; one word gives one; a
// blank name gives "?".
QString initials(const QString& displayName);
// "Member since December 2023": the month of the time as it was read (a time written in UTC keeps its UTC month).
QString memberSince(const DateTime& createdAt);
// Only an https address with a host is fetched for the avatar; any other stored text shows as a failed picture.
bool isFetchablePhotoUrl(const QString& url);
} // namespace profileText

// The large round photo of the profile page: the picture at the user's photo address (https only, through the
// shared picture loader), an empty circle while it loads or when it cannot be shown, or the initials on an accent
// gradient when there is no address.
class ProfileAvatar : public PressableControl {
    Q_OBJECT
public:
    enum class Look { initials, photo, empty };
    static constexpr int diameter = 104;

    ProfileAvatar(ProviderContainer& container, std::function<void()> onTap, QWidget* parent = nullptr);
    void setUser(const QString& displayName, const std::optional<QString>& photoUrl);
    Look look() const;
    const QString& initials() const { return m_initials; }
    void tap() { activate(); }
    QSize sizeHint() const override { return {diameter, diameter}; }

protected:
    QRectF pressArea() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showImage(const AsyncValue<LoadedImage>& value);
    QRectF circle() const;

    ProviderContainer& m_container;
    QString m_initials;
    QString m_url; // empty: no photo address
    QImage m_image;
    bool m_failureLogged = false;
    Subscription m_imageWatch;
};

// One centred line cut with an ellipsis and a small icon after it; the text and the icon take taps (the name and
// the e-mail rows of the profile page).
class ProfileTextRow : public PressableControl {
    Q_OBJECT
public:
    enum class Tone { primary, secondary };
    ProfileTextRow(TextStyle style, Tone tone, char32_t glyph, qreal glyphSize, std::function<void()> onTap,
                   QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return m_text; }
    // What is drawn at the current width.
    QString shownText() const;
    void tap() { activate(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    QRectF pressArea() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Placement {
        QString text;
        QRectF textBox, iconBox;
    };
    Placement placement() const;

    TextStyle m_style;
    Tone m_tone;
    char32_t m_glyph;
    qreal m_glyphSize;
    QString m_text;
};

// The name field's box: a rounded border that takes the accent colour while the field inside has focus. The field
// is drawn bare, so it keeps the large type of the name it edits.
class ProfileNameFrame : public QWidget {
    Q_OBJECT
public:
    explicit ProfileNameFrame(QLineEdit* field, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* m_field;
};

// A small centred line in the secondary text colour at 70 % (the "Member since" line).
class ProfileCaption : public QWidget {
    Q_OBJECT
public:
    explicit ProfileCaption(QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

// A rounded card with an icon, the title over the subtitle and a chevron; the whole card opens.
class ProfileLinkRow : public PressableControl {
    Q_OBJECT
public:
    ProfileLinkRow(char32_t icon, QString title, QString subtitle, std::function<void()> onTap,
                   QWidget* parent = nullptr);
    const QString& title() const { return m_title; }
    void tap() { activate(); }
    QSize sizeHint() const override { return {320, 72}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t m_icon;
    QString m_title;
    QString m_subtitle;
};

// A full-width outlined button whose border, icon and label take the destructive colour ("Sign out", "Sign out of
// all devices").
class DestructiveOutlinedButton : public PressableControl {
    Q_OBJECT
public:
    DestructiveOutlinedButton(char32_t icon, QString label, std::function<void()> onPressed, QWidget* parent = nullptr);
    const QString& label() const { return m_label; }
    void click() { activate(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t m_icon;
    QString m_label;
};

// "Profile photo": an address field holding the current photo address; "Clear" (only when it held one as the
// dialog was made) answers the empty text, "Cancel" answers nothing, "Save" (or Enter) the field's trimmed text.
class ProfilePhotoDialog : public QWidget {
    Q_OBJECT
public:
    ProfilePhotoDialog(const QString& currentUrl, std::function<void(std::optional<QString>)> onAnswer,
                       QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }
    // The labels of the answers, left to right.
    QStringList actionLabels() const;
    void pressAction(const QString& label);

private:
    void answer(std::optional<QString> value);

    std::function<void(std::optional<QString>)> m_onAnswer;
    QLineEdit* m_field;
    QList<QPair<QString, std::function<void()>>> m_actions;
};

// Shows ProfilePhotoDialog over `context`'s window; `onClosed` gets the answer, nothing for Cancel, Escape or a
// click outside. It runs only while `context` is still there.
void openProfilePhotoDialog(QWidget* context, const QString& currentUrl,
                            std::function<void(std::optional<QString>)> onClosed);

} // namespace korvella
