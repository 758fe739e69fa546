/*
 * Turns an organization's stored name, colour, icon text and logo address into the square picture
 * that stands for it. Free functions parse the stored texts and fall back to defaults;
 * OrganizationAvatar calls them in setOrganization and then watches the logo, whose results arrive
 * in showLogo. Painting, cursor and clicks all go by look(), so a logo that arrives or fails
 * changes the three together. Setting an organization with an unchanged logo address keeps the
 * loaded picture and its watch.
 */
#include "features/people/organization_visuals.h"

#include "core/log/log.h"
#include "core/network/network_image_cache.h"
#include "core/state/watch.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/network_image.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QUrl>

#include <array>

namespace korvella {

namespace {

// The first code point of a non-empty text, a surrogate pair kept whole.
QString initialCodePointOf(const QString& text) {
    // QString counts UTF-16 units, and a character beyond U+FFFF takes two of them; left(1) alone
    // would cut it in half. An unpaired surrogate falls through to left(1).
    if (text.size() >= 2 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate())
        return text.left(2);
    return text.left(1);
}

// The measures of one avatar variant. The constructor, sizeHint and paintEvent all take them from
// organizationLookOf, so the fixed size and the painted square agree.
struct OrganizationLook {
    int side;
    qreal radius;
    qreal iconSize;
    TextStyle initialsStyle;
};

OrganizationLook organizationLookOf(OrganizationAvatar::Variant variant) {
    if (variant == OrganizationAvatar::Variant::header)
        return {64, 12, 32, TextStyle::make(22, 600)};
    return {40, 8, 20, TextStyle::make(12, 600, 0.5)};
}

// The key is the stored decimal text, and its number is not the icon's own: "58055" is 0xE2C7 but
// shows 0xF091. That is why organizationIconFromTable and organizationIconFromCode give different
// icons for the same text.
constexpr std::array<OrganizationIconChoice, 25> kOrganizationIconTable{{
    {"58055", 0xF091}, {"59715", 0xE6F4},  {"58136", 0xF107}, {"57948", 0xE25C},   {"58713", 0xF33C},
    {"58276", 0xE28D}, {"57895", 0xE0B2},  {"57966", 0xF085}, {"59503", 0xE176},   {"57775", 0xEF02},
    {"59404", 0xF37F}, {"984763", 0xF316}, {"58342", 0xF175}, {"58345", 0xF181},   {"58378", 0xF1FB},
    {"61047", 0xF25C}, {"58162", 0xF285},  {"57812", 0xEF1E}, {"58123", 0xF3CA},   {"58702", 0xF1F5},
    {"57534", 0xEF0B}, {"57574", 0xF0DB},  {"57688", 0xF02F}, {"984770", 0xF0653}, {"59448", 0xE5FD},
}};

// An empty text passes, so the caller has to check the length itself, as parseOrganizationColor
// does.
bool organizationHexDigits(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

// A decimal code point of the icon font's range, or none.
std::optional<char32_t> iconCodeOf(const std::optional<QString>& icon) {
    if (!icon || icon->isEmpty())
        return std::nullopt;
    // The characters are checked first because toULongLong would also accept a leading plus sign
    // or spaces around the number.
    for (const QChar c : *icon) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return std::nullopt;
    }
    bool ok = false;
    const qulonglong code = icon->toULongLong(&ok);
    // A number too large for 64 bits clears ok, and the upper bound is the last Unicode code
    // point, so the cast below loses nothing. Zero is turned away because the avatar uses 0 for
    // "no icon".
    if (!ok || code == 0 || code > 0x10FFFF)
        return std::nullopt;
    return char32_t(code);
}

} // namespace

QString organizationInitials(const QString& name) {
    const QStringList pieces = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return QStringLiteral("?");
    QString out = initialCodePointOf(pieces.at(0));
    // Pieces after the second are ignored: "Acme North West" gives "AN", and a single word gives
    // one initial.
    if (pieces.size() > 1)
        out += initialCodePointOf(pieces.at(1));
    return out.toUpper();
}

std::optional<QColor> parseOrganizationColor(const std::optional<QString>& text) {
    if (!text || text->isEmpty())
        return std::nullopt;
    QString digits = *text;
    // One '#' is taken out; a second one stays in the text and fails the hex check below.
    if (const qsizetype hash = digits.indexOf(QLatin1Char('#')); hash >= 0)
        digits.remove(hash, 1);
    if ((digits.size() != 6 && digits.size() != 8) || !organizationHexDigits(digits))
        return std::nullopt;
    const quint32 value = digits.toUInt(nullptr, 16);
    // Six digits get a full alpha byte: "7A8560" becomes 0xFF7A8560, while "337A8560" keeps its
    // alpha of 0x33. The conversion needs no ok flag, since length and digits are already checked.
    const quint32 argb = digits.size() == 6 ? (0xFF000000u | value) : value;
    // fromRgba keeps the alpha byte; fromRgb would ignore it and make each colour opaque.
    return QColor::fromRgba(argb);
}

QColor organizationColor(const std::optional<QString>& text) {
    return parseOrganizationColor(text).value_or(organizationFallbackColor);
}

std::span<const OrganizationIconChoice> organizationIconTable() {
    return kOrganizationIconTable;
}

QList<QColor> organizationColorPalette() {
    return {QColor(0xAE, 0x5F, 0x4D), QColor(0xD9, 0x9C, 0x3B), QColor(0xC9, 0xAB, 0x52), QColor(0x8C, 0xA3, 0x81),
            QColor(0x7A, 0x85, 0x60), QColor(0x6B, 0x9D, 0xAE), QColor(0x6B, 0x7D, 0xA3), QColor(0x7B, 0x77, 0xA0),
            QColor(0x8E, 0x6B, 0x8E), QColor(0xBC, 0x83, 0x91), QColor(0x8A, 0x91, 0x99), QColor(0xC7, 0x94, 0x72)};
}

char32_t organizationIconFromTable(const std::optional<QString>& icon) {
    const std::optional<char32_t> code = iconCodeOf(icon);
    if (!code)
        return organizationIcon;
    // The key is written anew from the number, so leading zeros do not matter: "058055" finds
    // "58055".
    const QString key = QString::number(quint32(*code));
    for (const OrganizationIconChoice& choice : kOrganizationIconTable) {
        if (key == QLatin1String(choice.key))
            return choice.icon;
    }
    return organizationIcon;
}

char32_t organizationIconFromCode(const std::optional<QString>& icon) {
    return iconCodeOf(icon).value_or(organizationIcon);
}

// The container is kept by reference and used again in setOrganization, so it has to outlive the
// avatar.
OrganizationAvatar::OrganizationAvatar(ProviderContainer& container, Variant variant, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_variant(variant) {
    const int side = organizationLookOf(variant).side;
    setFixedSize(side, side);
    setObjectName(variant == Variant::header ? QStringLiteral("organizationHeaderAvatar")
                                             : QStringLiteral("organizationRowAvatar"));
}

void OrganizationAvatar::setOrganization(const Organization& organization) {
    m_initials = organizationInitials(organization.name());
    m_color = organizationColor(organization.color());
    // A missing or empty icon gives 0 and so the initials, whereas a text that is there but
    // unreadable gives the organization icon.
    m_icon = organization.icon() && !organization.icon()->isEmpty() ? organizationIconFromCode(organization.icon()) : 0;
    // A code the icon font cannot draw shows the organization icon rather than a placeholder.
    if (m_icon != 0 && !IconPainter::canDraw(m_icon))
        m_icon = organizationIcon;
    setAccessibleName(organization.name());
    const QString url = organization.logoUrl().value_or(QString()).trimmed();
    if (url != m_logoUrl) {
        m_logoUrl = url;
        // Picture, requested address, log flag and watch are reset together, so a new address
        // starts without the old picture and can log a failure of its own.
        m_logo = QImage();
        m_requested.clear();
        m_failureLogged = false;
        m_logoWatch = Subscription();
        if (!url.isEmpty()) {
            // A refused address leaves m_requested empty and the logo null, so the icon or the
            // initials show.
            if (isFetchableImageUrl(QUrl(url, QUrl::StrictMode))) {
                m_requested = url;
                // No headers: a logo address is the server's data, never sent the session.
                m_logoWatch = watch(m_container, networkImageProvider(NetworkImageRequest{url, {}}), this,
                                    [this](const AsyncValue<LoadedImage>& value) { showLogo(value); });
            } else {
                logLine(QStringLiteral("OrganizationAvatar: refused logo address ") + imageUrlForLog(url));
            }
        }
    }
    updateCursor();
    update();
}

void OrganizationAvatar::setOnTap(std::function<void()> onTap) {
    m_onTap = std::move(onTap);
    updateCursor();
}

void OrganizationAvatar::showLogo(const AsyncValue<LoadedImage>& value) {
    if (const LoadedImage* loaded = value.valuePtr(); loaded && !loaded->image.isNull()) {
        m_logo = loaded->image;
    } else {
        // This branch also takes a value without a usable picture, such as one still loading. Only
        // an error is logged, once for each address, however often the value is reported.
        m_logo = QImage();
        if (value.hasError() && !m_failureLogged) {
            m_failureLogged = true;
            logLine(QStringLiteral("OrganizationAvatar: failed to load ") + imageUrlForLog(m_logoUrl) +
                    QStringLiteral(": ") + value.errorMessage());
        }
    }
    updateCursor();
    update();
}

OrganizationAvatar::Look OrganizationAvatar::look() const {
    if (!m_logo.isNull())
        return Look::logo;
    return m_icon != 0 ? Look::icon : Look::initials;
}

void OrganizationAvatar::updateCursor() {
    // The same condition guards the tap in mouseReleaseEvent; change both together, or the hand
    // cursor will promise a click that does nothing.
    const bool tappable = m_variant == Variant::header && m_onTap && look() != Look::logo;
    if (tappable)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

QSize OrganizationAvatar::sizeHint() const {
    const int side = organizationLookOf(m_variant).side;
    return {side, side};
}

void OrganizationAvatar::paintEvent(QPaintEvent*) {
    const OrganizationLook look = organizationLookOf(m_variant);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, look.side, look.side);
    QPainterPath square;
    square.addRoundedRect(box, look.radius, look.radius);
    switch (this->look()) {
    case Look::logo: {
        // Scaled to cover the square, the overflow cut by the clip.
        const QSizeF size = QSizeF(m_logo.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        // Centres the scaled picture on the square: a 200 by 100 logo in the 40 px box becomes 80
        // by 40 and starts at x = 20 - 40 = -20, so 20 px are cut at either side.
        const QRectF target(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                            size.height());
        p.setClipPath(square);
        p.drawImage(target, m_logo);
        return;
    }
    case Look::icon:
        p.fillPath(square, withOpacity(m_color, 0.2));
        IconPainter::paint(p, box, m_icon, look.iconSize, m_color);
        return;
    case Look::initials: {
        p.fillPath(square, withOpacity(m_color, 0.2));
        p.setPen(m_color);
        p.setFont(look.initialsStyle.font());
        p.drawText(box, Qt::AlignCenter, m_initials);
        return;
    }
    }
}

void OrganizationAvatar::mousePressEvent(QMouseEvent* event) {
    // Only remembers the press; the tap is decided on release. Accepting the event keeps it from
    // the parent widget, in both variants.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void OrganizationAvatar::mouseReleaseEvent(QMouseEvent* event) {
    const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before the callback runs, so the next click starts afresh whatever the callback
    // does.
    m_pressed = false;
    if (tap && m_variant == Variant::header && m_onTap && look() != Look::logo)
        m_onTap();
    event->accept();
}

} // namespace korvella
