/*
 * Paints a person as a round avatar, with a photo once one is loaded and a tinted circle until
 * then, and derives the initials, colour and subtitle from the person's data. setPerson stores new
 * data and, when the address changed, starts a watch whose values go to showPhoto. That stores or
 * clears the image, and paintEvent draws from the state left by both.
 */
#include "features/people/person_avatar.h"

#include "core/log/log.h"
#include "core/network/network_image_cache.h"
#include "core/state/watch.h"
#include "features/people/organization_visuals.h"
#include "shared/components/painters/rounded_box_cache.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/network_image.h"

#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include <array>
#include <cmath>

namespace korvella {

namespace {

// Colours are picked by position, so reordering or resizing this list recolours people.
const std::array<QColor, 8> kAvatarPalette{QColor(0xC7, 0x94, 0x72), QColor(0x7A, 0x85, 0x60), QColor(0x3E, 0x57, 0x66),
                                           QColor(0xD9, 0x9C, 0x3B), QColor(0x8E, 0x6B, 0x8E), QColor(0x5E, 0x8B, 0x86),
                                           QColor(0xB5, 0x8A, 0x4C), QColor(0x6B, 0x7D, 0xA3)};

bool personTextPresent(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

} // namespace

QString personInitials(const QString& name) {
    return organizationInitials(name);
}

// FNV-1a over UTF-16 units instead of bytes, wrapping modulo 2^32. No random seed goes in, so an
// id keeps its colour between runs.
quint32 avatarIdHash(const QString& id) {
    quint32 hash = 2166136261u;
    for (const QChar c : id) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    return hash;
}

// An empty id leaves the hash at 2166136261, which modulo 8 is 5, the sixth colour.
QColor avatarColorForId(const QString& id) {
    return kAvatarPalette[avatarIdHash(id) % kAvatarPalette.size()];
}

// Empty text counts as absent. "Designer" and "Acme" give "Designer at Acme"; the e-mail is used
// only when both are absent.
std::optional<QString> personSubtitle(const PersonWithOrg& person) {
    if (personTextPresent(person.organizationName())) {
        if (personTextPresent(person.role()))
            return *person.role() + QStringLiteral(" at ") + *person.organizationName();
        return *person.organizationName();
    }
    if (personTextPresent(person.role()))
        return *person.role();
    if (personTextPresent(person.email()))
        return *person.email();
    return std::nullopt;
}

PersonAvatar::PersonAvatar(ProviderContainer& container, QWidget* parent, qreal radius)
    : QWidget(parent)
    , m_container(container)
    , m_radius(radius) {
    setObjectName(QStringLiteral("personAvatar"));
    // Rounded up so a fractional diameter is not cut off: radius 17.75 gives 36.
    const int side = int(std::ceil(radius * 2));
    setFixedSize(side, side);
}

void PersonAvatar::setPerson(const QString& id, const QString& name, const std::optional<QString>& avatarUrl) {
    m_initials = personInitials(name);
    m_color = avatarColorForId(id);
    setAccessibleName(name);
    const QString url = avatarUrl.value_or(QString()).trimmed();
    // Setting the same address again keeps the loaded photo and its watch; only the name and
    // colour are refreshed.
    if (url != m_url) {
        m_url = url;
        m_photo = QImage();
        m_requested.clear();
        m_failureLogged = false;
        // The old watch is let go even when the new address is empty or refused, or a late result
        // could bring the former photo back.
        m_photoWatch = Subscription();
        if (!url.isEmpty()) {
            // A refused address starts no watch and leaves no photo. m_url already holds it, so
            // repeated calls do not log it again.
            if (isFetchableImageUrl(QUrl(url, QUrl::StrictMode))) {
                m_requested = url;
                // No headers: an avatar address is the server's data, never sent the session.
                m_photoWatch = watch(m_container, networkImageProvider(NetworkImageRequest{url, {}}), this,
                                     [this](const AsyncValue<LoadedImage>& value) { showPhoto(value); });
            } else {
                logLine(QStringLiteral("PersonAvatar: refused photo address ") + imageUrlForLog(url));
            }
        }
    }
    update();
}

// A value without a usable image, such as one still loading or failed, clears the photo. Failures
// are logged once per address, as only setPerson resets the flag.
void PersonAvatar::showPhoto(const AsyncValue<LoadedImage>& value) {
    if (const LoadedImage* loaded = value.valuePtr(); loaded && !loaded->image.isNull()) {
        m_photo = loaded->image;
    } else {
        m_photo = QImage();
        if (value.hasError() && !m_failureLogged) {
            m_failureLogged = true;
            logLine(QStringLiteral("PersonAvatar: failed to load ") + imageUrlForLog(m_url) + QStringLiteral(": ") +
                    value.errorMessage());
        }
    }
    update();
}

QSize PersonAvatar::sizeHint() const {
    const int side = int(std::ceil(m_radius * 2));
    return {side, side};
}

// lighter(160) multiplies the HSV value by 1.6, so a value of 102 becomes about 163.
QColor avatarInkFor(const QColor& color, const QWidget* context) {
    // The darker palette colours are hard to read on the dark theme's background: their initials go lighter.
    return AppColors::of(context).background.lightnessF() < 0.5 ? color.lighter(160) : color;
}

void PersonAvatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, m_radius * 2, m_radius * 2);
    if (look() == Look::photo) {
        QPainterPath circle;
        circle.addEllipse(box);
        // Scaled to cover the box and centred, so the excess is cropped evenly: at radius 20 a
        // 200x100 photo becomes 80x40 and starts at x = -20.
        const QSizeF size = QSizeF(m_photo.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                            size.height());
        // The restore lifts the circular clip again before the text is drawn.
        p.save();
        p.setClipPath(circle);
        p.drawImage(target, m_photo);
        p.restore();
        p.setPen(Qt::white);
        p.setFont(TextStyle::make(12, 500).font());
    } else {
        // Blitted from a cached circle: a list paints many, and a fresh antialiased fill goes to the raster
        // engine's thread pool each time.
        RoundedBoxCache::paint(p, box, RoundedBoxLook{.radius = m_radius, .fill = withOpacity(m_color, 0.18)});
        p.setPen(avatarInkFor(m_color, this));
        p.setFont(TextStyle::make(12, 600).font());
    }
    p.drawText(box, Qt::AlignCenter, m_initials);
}

} // namespace korvella
