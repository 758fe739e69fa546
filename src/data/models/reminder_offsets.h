#pragma once

#include <QList>

#include <initializer_list>
#include <utility>

namespace korvella {

// A task's own reminder offsets, minutes before the due time: a list, where an empty one means no reminders, or
// none at all, which means the user's default offsets. Only a record read with an explicit list holds an empty one:
// a list given in code that is empty stays none, so a task made without reminders keeps following the defaults.
// Compared with a plain list, only the list counts (none as empty), as a schedule result compares its offsets.
class ReminderOffsets {
public:
    ReminderOffsets() = default;
    // NOLINTNEXTLINE(google-explicit-constructor): a plain list is what every caller holds
    ReminderOffsets(QList<qint64> offsets)
        : m_offsets(std::move(offsets))
        , m_given(!m_offsets.isEmpty()) {}
    ReminderOffsets(std::initializer_list<qint64> offsets)
        : ReminderOffsets(QList<qint64>(offsets)) {}
    // A list as given, an empty one included: what the wire and the user's choice of "no reminders" hold.
    static ReminderOffsets exactly(QList<qint64> offsets) {
        ReminderOffsets value(std::move(offsets));
        value.m_given = true;
        return value;
    }

    // False: the defaults apply.
    bool isGiven() const { return m_given; }
    const QList<qint64>& list() const { return m_offsets; }
    // NOLINTNEXTLINE(google-explicit-constructor)
    operator const QList<qint64>&() const { return m_offsets; }
    // The offsets to plan: the task's own when given (even none), else `defaults`.
    const QList<qint64>& orDefaults(const QList<qint64>& defaults) const { return m_given ? m_offsets : defaults; }

    bool isEmpty() const { return m_offsets.isEmpty(); }
    qsizetype size() const { return m_offsets.size(); }
    bool contains(qint64 offset) const { return m_offsets.contains(offset); }
    QList<qint64>::const_iterator begin() const { return m_offsets.cbegin(); }
    QList<qint64>::const_iterator end() const { return m_offsets.cend(); }

    friend bool operator==(const ReminderOffsets& a, const ReminderOffsets& b) {
        return a.m_given == b.m_given && a.m_offsets == b.m_offsets;
    }
    friend bool operator==(const ReminderOffsets& a, const QList<qint64>& b) { return a.m_offsets == b; }

private:
    QList<qint64> m_offsets;
    bool m_given = false;
};

} // namespace korvella
