/*
 * Finds, reads, changes and opens links, which exist only as an "href" attribute on text runs. The
 * lookups walk a block's runs while adding up their lengths, since a run does not know its own
 * offset. Both applyLinkResult overloads turn a dialog answer into attributes through
 * hrefAttributes and change the state with a single apply. openLinkTarget passes on only what
 * isLaunchableLinkTarget accepts, whatever the document stores.
 */
#include "features/editor/engine/editor_links.h"

#include "core/log/log.h"
#include "features/editor/engine/editor_edits.h"

#include <QRegularExpression>

namespace korvella {

namespace {

// Treats a missing and a null "href" alike as no link. The pointer leads into the run's own
// attributes, so it must not be used after the document changes.
const Json* hrefOf(const TextRun& run) {
    if (!run.attributes.is_object())
        return nullptr;
    const auto it = run.attributes.find("href");
    return it == run.attributes.end() || it->is_null() ? nullptr : &*it;
}

// An "href" that is not a string is shown as its JSON text, so a number 5 reads "5" instead of
// raising a type error.
QString linkText(const Json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
}

// Every node path from `from` to `to` in document order, both included.
std::vector<BlockPath> linkPathsBetween(const BlockDocument& document, const BlockPath& from, const BlockPath& to) {
    std::vector<BlockPath> paths;
    std::optional<BlockPath> at = from;
    // Stops at `to`, or at the first path past it, so the walk still ends when `to` itself is
    // never met. A `from` that names no block gives an empty list.
    while (at && document.nodeAt(*at)) {
        paths.push_back(*at);
        if (*at == to || edits::pathBefore(to, *at))
            break;
        at = edits::nextInOrder(document, *at);
    }
    return paths;
}

// Removal is written as an explicit null, because leaving the key out would not mention the link
// at all. Both callers turn away an absent result first, so null here stands for an emptied text.
Json hrefAttributes(const LinkDialogResult& result) {
    Json attributes = Json::object();
    if (result && !result->isEmpty())
        attributes["href"] = result->toStdString();
    else
        attributes["href"] = nullptr;
    return attributes;
}

} // namespace

LinkRange linkRangeAt(const BlockDocument& document, const BlockPath& path, int runOffset) {
    const BlockNode* node = document.nodeAt(path);
    if (!node || !node->delta)
        return {path, 0, 0};
    const auto& runs = node->delta->runs();
    std::vector<int> starts;
    int offset = 0;
    int tapped = -1;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const int length = int(runs[i].text.size());
        starts.push_back(offset);
        // Run ends are exclusive: with runs of 2 and 3 characters, offset 2 belongs to the second.
        // Runs without text can never be the tapped one.
        if (tapped < 0 && length > 0 && runOffset >= offset && runOffset < offset + length)
            tapped = int(i);
        offset += length;
    }
    const Json* href = tapped >= 0 ? hrefOf(runs[std::size_t(tapped)]) : nullptr;
    if (!href)
        return {path, 0, 0};
    // Compares the JSON values themselves, so two addresses that differ in any character count as
    // two links even when they touch.
    auto sameLink = [&](int i) {
        const Json* other = hrefOf(runs[std::size_t(i)]);
        return other && *other == *href;
    };
    int first = tapped;
    for (int i = tapped - 1; i >= 0; --i) {
        // An empty run neither ends the link nor extends it. With runs "ab", "cd" (X), "" and "ef"
        // (X), a tap at 3 gives first = 1 and last = 3, so start is 2, end is 4 + 2 = 6 and the
        // length is 4.
        if (runs[std::size_t(i)].text.isEmpty())
            continue;
        if (!sameLink(i))
            break;
        first = i;
    }
    int last = tapped;
    for (int i = tapped + 1; i < int(runs.size()); ++i) {
        if (runs[std::size_t(i)].text.isEmpty())
            continue;
        if (!sameLink(i))
            break;
        last = i;
    }
    const int start = starts[std::size_t(first)];
    const int end = starts[std::size_t(last)] + int(runs[std::size_t(last)].text.size());
    return {path, start, end - start};
}

std::optional<QString> linkTargetAt(const BlockDocument& document, const BlockPath& path, int offset) {
    const BlockNode* node = document.nodeAt(path);
    if (!node || !node->delta)
        return std::nullopt;
    int start = 0;
    for (const TextRun& run : node->delta->runs()) {
        const int length = int(run.text.size());
        // An offset at the very end of the text lies in no run and gives none, even right after a
        // link.
        if (offset >= start && offset < start + length) {
            const Json* href = hrefOf(run);
            return href ? std::optional(linkText(*href)) : std::nullopt;
        }
        start += length;
    }
    return std::nullopt;
}

std::optional<QString> currentLinkTarget(const BlockDocument& document, const EditorSelection& selection) {
    // Whole blocks are searched, so a link before the selection's start in the first block can win
    // over one inside the selection.
    for (const BlockPath& path : linkPathsBetween(document, selection.start().path, selection.end().path)) {
        const BlockNode* node = document.nodeAt(path);
        if (!node || !node->delta)
            continue;
        for (const TextRun& run : node->delta->runs()) {
            if (const Json* href = hrefOf(run))
                return linkText(*href);
        }
    }
    return std::nullopt;
}

bool applyLinkResult(EditorState& state, const LinkRange& range, const LinkDialogResult& result) {
    // An empty range, as linkRangeAt returns for a tap outside a link, ends here without a
    // transaction.
    if (!result || range.length <= 0 || !state.document().nodeAt(range.path))
        return false;
    Transaction transaction;
    transaction.formatText(range.path, range.start, range.start + range.length, hrefAttributes(result));
    transaction.kind = EditKind::Formatting;
    state.apply(transaction);
    return true;
}

bool applyLinkResult(EditorState& state, const EditorSelection& selection, const LinkDialogResult& result) {
    if (!result || selection.isCollapsed())
        return false;
    const TextPosition start = selection.start();
    const TextPosition end = selection.end();
    Transaction transaction;
    for (const BlockPath& path : linkPathsBetween(state.document(), start.path, end.path)) {
        const BlockNode* node = state.document().nodeAt(path);
        if (!node || !node->delta)
            continue;
        // Only the first and last blocks are cut to the selection. From offset 3 in a block of 10
        // characters to offset 4 in the next, the ranges are 3 to 10 and 0 to 4.
        const int from = path == start.path ? start.offset : 0;
        const int to = path == end.path ? end.offset : node->delta->length();
        if (from < to)
            transaction.formatText(path, from, to, hrefAttributes(result));
    }
    // Happens when the selection covers no characters, for instance only blocks without text or
    // empty ones; the state then gets no empty step.
    if (transaction.isEmpty())
        return false;
    transaction.kind = EditKind::Formatting;
    state.apply(transaction);
    return true;
}

bool isLaunchableLinkTarget(const QString& target) {
    const QUrl url(target.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    // A known scheme is not enough: "https:" has no host and "mailto:" no path, so both are
    // refused.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    if (scheme == QLatin1String("mailto") || scheme == QLatin1String("tel"))
        return !url.path().isEmpty();
    return false;
}

bool openLinkTarget(const QString& target, const LinkLauncher& launcher) {
    if (!isLaunchableLinkTarget(target)) {
        // The scheme only: the address itself may be private.
        static const QRegularExpression scheme(QStringLiteral("^\\s*([A-Za-z][A-Za-z0-9+.-]*):"));
        // Used for the log line only, not for the decision. "example.com" is logged as "none",
        // while an https address refused for its missing host is logged as "https".
        const auto match = scheme.match(target);
        logLine(QStringLiteral("EditorLinkMenu: refused to open a link with scheme \"%1\"")
                    .arg(match.hasMatch() ? match.captured(1).toLower() : QStringLiteral("none")));
        return false;
    }
    if (!launcher)
        return false;
    // Parsed the same way as in isLaunchableLinkTarget, so the launcher gets the very address that
    // was checked.
    return launcher(QUrl(target.trimmed(), QUrl::StrictMode));
}

} // namespace korvella
