#pragma once

#include <QObject>
#include <QPointF>

#include <optional>

namespace korvella {

// The pointer's last global position over a screen, or none while it is elsewhere; the screen owns it.
class PointerPosition : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const std::optional<QPointF>& value() const { return m_value; }
    void set(std::optional<QPointF> value) {
        if (value == m_value)
            return;
        m_value = value;
        emit changed();
    }

signals:
    void changed();

private:
    std::optional<QPointF> m_value;
};

} // namespace korvella
