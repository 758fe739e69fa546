#pragma once

#include "core/state/subscription.h"
#include "data/models/person.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

namespace korvella {

class ProviderContainer;
template <typename T> class AsyncValue;
struct LoadedImage;

// A person's initials: the same rule as an organization's (single spaces, whole code points, "?" when empty).
QString personInitials(const QString& name);

// The hash behind the avatar colours: FNV-1a over the UTF-16 code units, the same in every run and on every
// machine (qHash is seeded per run, so a person would change colour between starts).
quint32 avatarIdHash(const QString& id);
// The avatar palette entry of an id: its fixed hash modulo 8.
QColor avatarColorForId(const QString& id);

// The line under a person's name: "role at organization", the organization, the role or the e-mail, the first
// that is there; none without any of them. Empty texts count as absent.
std::optional<QString> personSubtitle(const PersonWithOrg& person);

// The colour of initials drawn over a circle of `color` in the theme at `context`.
QColor avatarInkFor(const QColor& color, const QWidget* context);

// A person's circle: the id colour at 18 % with the initials in that colour, or the photo (http and https only,
// loaded without credentials) with white initials over it. While the photo loads or when it fails, the plain
// circle shows.
class PersonAvatar : public QWidget {
    Q_OBJECT
public:
    enum class Look { initials, photo };

    explicit PersonAvatar(ProviderContainer& container, QWidget* parent = nullptr, qreal radius = 20);
    void setPerson(const QString& id, const QString& name, const std::optional<QString>& avatarUrl);
    void setPerson(const PersonWithOrg& person) { setPerson(person.id(), person.name(), person.avatarUrl()); }

    Look look() const { return m_photo.isNull() ? Look::initials : Look::photo; }
    const QString& initials() const { return m_initials; }
    QColor color() const { return m_color; }
    // The photo address asked of the loader; empty when none was.
    const QString& requestedPhoto() const { return m_requested; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showPhoto(const AsyncValue<LoadedImage>& value);

    ProviderContainer& m_container;
    qreal m_radius;
    QString m_initials;
    QColor m_color;
    QString m_url;
    QString m_requested;
    QImage m_photo;
    bool m_failureLogged = false;
    Subscription m_photoWatch;
};

} // namespace korvella
