#pragma once

// Titles as people type them into quick add, for the quick-add benchmarks: mostly plain words, with date and
// time phrases, repeat rules, priority markers and the odd emoji mixed in. The same seed gives the same titles.
#include <QString>
#include <QStringList>

#include <random>
#include <vector>

namespace korvella::bench {

inline std::vector<QString> generatedQuickAddTitles(int count = 1000, int minLength = 10, int maxLength = 200,
                                                    unsigned seed = 17) {
    static const QStringList words = {
        QStringLiteral("call"),  QStringLiteral("the"),       QStringLiteral("plumber"), QStringLiteral("review"),
        QStringLiteral("draft"), QStringLiteral("budget"),    QStringLiteral("with"),    QStringLiteral("Ann"),
        QStringLiteral("send"),  QStringLiteral("invoice"),   QStringLiteral("to"),      QStringLiteral("client"),
        QStringLiteral("book"),  QStringLiteral("flights"),   QStringLiteral("for"),     QStringLiteral("March"),
        QStringLiteral("team"),  QStringLiteral("sync"),      QStringLiteral("notes"),   QStringLiteral("and"),
        QStringLiteral("plan"),  QStringLiteral("quarterly"), QStringLiteral("launch"),  QStringLiteral("pick"),
        QStringLiteral("up"),    QStringLiteral("groceries"), QStringLiteral("on"),      QStringLiteral("way"),
        QStringLiteral("home"),  QStringLiteral("3"),         QStringLiteral("items"),   QStringLiteral("may"),
    };
    static const QStringList dates = {
        QStringLiteral("tomorrow"),       QStringLiteral("today at 5pm"),     QStringLiteral("next friday"),
        QStringLiteral("on mon at 9:30"), QStringLiteral("in 2 weeks"),       QStringLiteral("Jan 3, 2027"),
        QStringLiteral("6/20"),           QStringLiteral("2026-07-01 15:00"), QStringLiteral("tonight"),
        QStringLiteral("this weekend"),   QStringLiteral("3pm tomorrow"),     QStringLiteral("next month"),
    };
    static const QStringList rules = {
        QStringLiteral("every week"),
        QStringLiteral("every other day"),
        QStringLiteral("daily"),
        QStringLiteral("every weekday"),
        QStringLiteral("every tue and thu"),
        QStringLiteral("every month on the 15th"),
        QStringLiteral("every 2 weeks on fri"),
        QStringLiteral("annually"),
    };
    static const QStringList markers = {QStringLiteral("p1"), QStringLiteral("!2"), QStringLiteral("P3")};
    static const QStringList emoji = {QStringLiteral("\U0001F6BF"), QStringLiteral("\U0001F4C5"),
                                      QStringLiteral("\U0001F389")};

    std::mt19937 random(seed);
    const auto pick = [&random](const QStringList& list) {
        return list[std::uniform_int_distribution<qsizetype>(0, list.size() - 1)(random)];
    };
    std::uniform_int_distribution<int> lengths(minLength, maxLength);
    std::uniform_int_distribution<int> percent(0, 99);
    std::vector<QString> titles;
    titles.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const int length = lengths(random);
        QString title;
        if (percent(random) < 10)
            title = pick(markers) + QLatin1Char(' ');
        while (title.size() < length) {
            const int roll = percent(random);
            const QString piece = roll < 72   ? pick(words)
                                  : roll < 86 ? pick(dates)
                                  : roll < 95 ? pick(rules)
                                  : roll < 98 ? pick(emoji)
                                              : pick(markers);
            if (!title.isEmpty())
                title += QLatin1Char(' ');
            title += piece;
        }
        title.truncate(length);
        if (title.back().isHighSurrogate())
            title.chop(1);
        if (percent(random) < 15 && title.size() + 3 <= maxLength)
            title += QLatin1Char(' ') + pick(markers);
        titles.push_back(title);
    }
    return titles;
}

} // namespace korvella::bench
