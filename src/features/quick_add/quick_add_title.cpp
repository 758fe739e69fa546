#include "features/quick_add/quick_add_title.h"

#include <algorithm>
#include <vector>

namespace korvella {
namespace {

// Where each code unit of `typed` went: its index in the result, or -1 when it was dropped. One more entry maps
// the end of the text.
struct Folded {
    QString text;
    std::vector<int> to;
};

Folded fold(const QString& typed, const std::vector<bool>& removed) {
    const int n = static_cast<int>(typed.size());
    Folded out;
    out.to.assign(static_cast<size_t>(n) + 1, -1);
    // Kept code units in order, white-space runs folded to their first unit.
    bool pendingSpace = false;
    int pendingFrom = -1;
    for (int i = 0; i < n; ++i) {
        if (removed[static_cast<size_t>(i)])
            continue;
        const QChar c = typed.at(i);
        if (c.isSpace()) {
            if (!pendingSpace) {
                pendingSpace = true;
                pendingFrom = i;
            }
            continue;
        }
        if (pendingSpace) {
            if (!out.text.isEmpty()) { // leading white space is trimmed
                out.to[static_cast<size_t>(pendingFrom)] = static_cast<int>(out.text.size());
                out.text.append(QLatin1Char(' '));
            }
            pendingSpace = false;
        }
        out.to[static_cast<size_t>(i)] = static_cast<int>(out.text.size());
        out.text.append(c);
    }
    out.to[static_cast<size_t>(n)] = static_cast<int>(out.text.size()); // trailing white space is trimmed
    return out;
}

QList<MentionToken> moveLinks(const QString& typed, const Folded& folded, const std::vector<bool>& removed,
                              const QList<MentionToken>& links) {
    const int n = static_cast<int>(typed.size());
    QList<MentionToken> moved;
    for (const MentionToken& link : links) {
        if (link.start < 0 || link.end > n || link.start >= link.end)
            continue;
        bool cut = false;
        for (int i = link.start; i < link.end && !cut; ++i)
            cut = removed[static_cast<size_t>(i)];
        const int start = folded.to[static_cast<size_t>(link.start)];
        if (cut || start < 0)
            continue;
        // The end is the place after the link's last kept unit.
        const int last = folded.to[static_cast<size_t>(link.end - 1)];
        if (last < 0)
            continue;
        const int end = last + 1;
        if (folded.text.mid(start, end - start) != typed.mid(link.start, link.end - link.start))
            continue;
        MentionToken placed = link;
        placed.start = start;
        placed.end = end;
        moved.append(placed);
    }
    return moved;
}

// The typed text with only its ends trimmed, its links shifted with it.
CleanedTitle trimmedTitle(const QString& typed, const QList<MentionToken>& links) {
    const int n = static_cast<int>(typed.size());
    int from = 0;
    while (from < n && typed.at(from).isSpace())
        ++from;
    int to = n;
    while (to > from && typed.at(to - 1).isSpace())
        --to;
    QList<MentionToken> shifted;
    for (MentionToken link : links) {
        if (link.start < from || link.end > to || link.start >= link.end)
            continue;
        link.start -= from;
        link.end -= from;
        shifted.append(link);
    }
    return {typed.mid(from, to - from), shifted};
}

} // namespace

CleanedTitle cleanTitle(const QString& typed, const QList<TitleCut>& cuts, const QList<MentionToken>& links) {
    const int n = static_cast<int>(typed.size());
    std::vector<bool> removed(static_cast<size_t>(n), false);
    if (cuts.isEmpty())
        return trimmedTitle(typed, links);
    for (const TitleCut& cut : cuts) {
        const int start = std::clamp(cut.start, 0, n);
        const int end = std::clamp(cut.end, 0, n);
        for (int i = start; i < end; ++i)
            removed[static_cast<size_t>(i)] = true;
    }
    const Folded folded = fold(typed, removed);
    // Every word was recognised: the whole trimmed text stays the title.
    if (folded.text.isEmpty())
        return trimmedTitle(typed, links);
    return {folded.text, moveLinks(typed, folded, removed, links)};
}

} // namespace korvella
