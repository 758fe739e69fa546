#pragma once

#include "core/state/subscription.h"
#include "data/models/organization.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <span>

namespace korvella {

class ProviderContainer;
template <typename T> class AsyncValue;
struct LoadedImage;

// The icon that stands for an organization wherever no other one is chosen.
inline constexpr char32_t organizationIcon = 0xEF0B;
// The colour of an organization without a readable colour of its own.
inline const QColor organizationFallbackColor{0x7A, 0x85, 0x60};

// The initials of a name split at single spaces (empty pieces dropped): the first code point of the first piece
// and of the second, upper-cased; "?" when nothing is left. A code point is never split, so an emoji stays whole.
QString organizationInitials(const QString& name);

// A stored colour: "#RRGGBB" or "RRGGBB" is opaque, eight digits keep their own alpha (AARRGGBB); any other text,
// a three-digit one included, is no colour (read as hex it would be fully transparent).
std::optional<QColor> parseOrganizationColor(const std::optional<QString>& text);
// The parsed colour, else the fallback colour.
QColor organizationColor(const std::optional<QString>& text);

// One tile of the customise dialog's icon choice: the stored key and the icon it shows.
struct OrganizationIconChoice {
    const char* key;
    char32_t icon;
};
// In the order the customise dialog shows them.
std::span<const OrganizationIconChoice> organizationIconTable();
// The swatches of the customise dialog, in its order.
QList<QColor> organizationColorPalette();

// The icon a stored table key shows: the organization icon for an empty text, a text that is no decimal number or
// a key the table lacks. Only for the customise dialog's tiles; the avatars read the code itself.
char32_t organizationIconFromTable(const std::optional<QString>& icon);
// The stored text read as the decimal code point it is (what the editor stores); the organization icon for an
// empty text or one that is no code point.
char32_t organizationIconFromCode(const std::optional<QString>& icon);

// An organization's square: its logo when one loads, else its colour at 20 % with its icon or its initials. Both
// sizes read `icon` as a code point, so an icon picked in the editor shows the same in a row and on the page.
// Logos load through the shared picture loader without credentials and only from http or https addresses.
class OrganizationAvatar : public QWidget {
    Q_OBJECT
public:
    enum class Variant { row, header };
    enum class Look { logo, icon, initials };

    OrganizationAvatar(ProviderContainer& container, Variant variant, QWidget* parent = nullptr);
    void setOrganization(const Organization& organization);
    // The header calls it on a click while no logo is shown (the customise dialog).
    void setOnTap(std::function<void()> onTap);

    Look look() const;
    const QString& initials() const { return m_initials; }
    char32_t icon() const { return m_icon; }
    QColor color() const { return m_color; }
    // The logo address asked of the loader; empty when none was (no logo, or an address it must not fetch).
    const QString& requestedLogo() const { return m_requested; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showLogo(const AsyncValue<LoadedImage>& value);
    void updateCursor();

    ProviderContainer& m_container;
    Variant m_variant;
    QString m_initials;
    char32_t m_icon = 0; // 0: no icon chosen, the initials show
    QColor m_color = organizationFallbackColor;
    QString m_logoUrl;
    QString m_requested;
    QImage m_logo;
    bool m_failureLogged = false;
    bool m_pressed = false;
    std::function<void()> m_onTap;
    Subscription m_logoWatch;
};

// The list row's avatar, 40 by 40.
class OrganizationRowAvatar : public OrganizationAvatar {
    Q_OBJECT
public:
    explicit OrganizationRowAvatar(ProviderContainer& container, QWidget* parent = nullptr)
        : OrganizationAvatar(container, Variant::row, parent) {}
};

// The detail page's avatar, 64 by 64; a click opens the customise dialog while no logo shows.
class OrganizationHeaderAvatar : public OrganizationAvatar {
    Q_OBJECT
public:
    explicit OrganizationHeaderAvatar(ProviderContainer& container, QWidget* parent = nullptr)
        : OrganizationAvatar(container, Variant::header, parent) {}
};

} // namespace korvella
