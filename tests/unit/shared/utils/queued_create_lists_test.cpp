/*
 * Checks how a newly read list is merged with the list held so far, so that records whose create
 * is still queued do not vanish. Each item carries the name of the list it came from, and the
 * merged result is flattened to strings such as "q:held", which shows order and origin in one
 * comparison.
 */
#include "shared/utils/queued_create_lists.h"
#include "support/qt_printers.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// id() is the accessor the merge can identify records by; version plays no part in identity and
// just marks the source.
struct Item {
    QString key;
    QString version;
    const QString& id() const { return key; }
};

QList<Item> items(const QStringList& ids, const QString& version) {
    QList<Item> out;
    for (const QString& id : ids)
        out.append(Item{id, version});
    return out;
}

QStringList shown(const QList<Item>& list) {
    QStringList out;
    for (const Item& item : list)
        out.append(item.key + QLatin1Char(':') + item.version);
    return out;
}

TEST(QueuedCreateLists, AReadListKeepsTheHeldRecordsOfQueuedCreatesInTheirPlaces) {
    struct Case {
        const char* name;
        QStringList read;
        QStringList held;
        QSet<QString> queued;
        QStringList expected;
    };
    // A kept record returns to its held index where possible: q at held index 0 stays ahead of a
    // and b. With nothing read, q's index 2 lies past the end, so it is simply appended.
    const Case cases[] = {
        {"a queued create at the end", {"a", "b"}, {"a", "b", "q"}, {"q"}, {"a:read", "b:read", "q:held"}},
        {"a queued create on top", {"a", "b"}, {"q", "a", "b"}, {"q"}, {"q:held", "a:read", "b:read"}},
        {"the read list already has it: the read copy, once", {"a", "q"}, {"q", "a"}, {"q"}, {"a:read", "q:read"}},
        {"held but not queued: the read list decides", {"a"}, {"a", "gone"}, {}, {"a:read"}},
        {"queued but not held: nothing to keep", {"a"}, {"a"}, {"q"}, {"a:read"}},
        {"a read list shorter than the place", {}, {"a", "b", "q"}, {"q"}, {"q:held"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<Item> held = items(c.held, QStringLiteral("held"));
        EXPECT_EQ(shown(withQueuedCreates(items(c.read, QStringLiteral("read")), &held, c.queued)), c.expected);
    }
    // A bare nullptr has no element type to deduce from, hence the explicit Item.
    EXPECT_EQ(shown(withQueuedCreates<Item>(items({"a"}, QStringLiteral("read")), nullptr, {QStringLiteral("q")})),
              QStringList{QStringLiteral("a:read")})
        << "nothing held yet";
}

} // namespace
} // namespace korvella
