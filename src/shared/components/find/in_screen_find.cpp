/*
 * Keeps the find state of a screen, one notifier per key, and words its status text. The
 * operations copy the state, change the copy and pass it to setState; the host reports its match
 * count through updateMatches, and next and previous step within that count.
 */
#include "shared/components/find/in_screen_find.h"

#include <algorithm>

namespace korvella {

QString InScreenFindState::toString() const {
    return QStringLiteral("InScreenFindState(isOpen: ") + (isOpen ? QStringLiteral("true") : QStringLiteral("false")) +
           QStringLiteral(", query: ") + query + QStringLiteral(", currentMatchIndex: ") +
           QString::number(currentMatchIndex) + QStringLiteral(", matchCount: ") + QString::number(matchCount) +
           QLatin1Char(')');
}

void InScreenFindNotifier::open() {
    InScreenFindState s = state();
    if (s.isOpen)
        return;
    s.isOpen = true;
    setState(std::move(s));
}

void InScreenFindNotifier::close() {
    setState(InScreenFindState{});
}

void InScreenFindNotifier::setQuery(const QString& text) {
    InScreenFindState s = state();
    // matchCount keeps its old value until the host reports the count for the new query.
    s.query = text;
    s.currentMatchIndex = 0;
    setState(std::move(s));
}

void InScreenFindNotifier::updateMatches(int count) {
    count = std::max(0, count);
    InScreenFindState s = state();
    // Keeps the position when it still exists: index 6 with a count of 3 becomes 2, and a count of
    // 0 resets it to 0.
    const int index = count == 0 ? 0 : std::clamp(s.currentMatchIndex, 0, count - 1);
    if (count == s.matchCount && index == s.currentMatchIndex)
        return;
    s.matchCount = count;
    s.currentMatchIndex = index;
    setState(std::move(s));
}

void InScreenFindNotifier::next() {
    InScreenFindState s = state();
    if (s.matchCount <= 0)
        return;
    // From the last of 7 matches, (6 + 1) % 7 gives 0.
    s.currentMatchIndex = (s.currentMatchIndex + 1) % s.matchCount;
    setState(std::move(s));
}

void InScreenFindNotifier::previous() {
    InScreenFindState s = state();
    if (s.matchCount <= 0)
        return;
    // Adding matchCount first keeps the left side from going negative, since -1 % 7 is -1 in C++.
    // From the first of 7, (0 + 7 - 1) % 7 gives 6.
    s.currentMatchIndex = (s.currentMatchIndex + s.matchCount - 1) % s.matchCount;
    setState(std::move(s));
}

extern const ProviderFamily<NotifierProvider<InScreenFindNotifier>, QString> inScreenFindProvider =
    NotifierProvider<InScreenFindNotifier>::family<QString>({.autoDispose = true, .name = "inScreenFindProvider"});

QString findBarStatusText(const QString& fieldText, int matchCount, int currentMatchIndex) {
    if (fieldText.trimmed().isEmpty())
        return {};
    if (matchCount <= 0)
        return QStringLiteral("No results");
    // The index is 0-based and the text 1-based: index 2 of 7 reads "3 of 7".
    return QString::number(currentMatchIndex + 1) + QStringLiteral(" of ") + QString::number(matchCount);
}

} // namespace korvella
