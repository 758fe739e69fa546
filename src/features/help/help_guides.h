#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>
#include <string_view>

namespace korvella {

class JsonValue;

enum class GuideCalloutKind { tip, info, note };

// A code block of a guide: a short caption and the text shown and copied.
struct GuideCodeBlock {
    QString label;
    QString code;
};

// A feature card of a guide section.
struct GuideItem {
    QString title;
    QString description; // "**" marks bold
    char32_t icon = 0;
    bool iconMirrored = false;
    std::optional<QColor> color;
    std::optional<QString> example;
};

struct GuideSection {
    QString title;
    std::optional<QString> intro; // "**" marks bold; "\n" separates paragraphs
    QList<GuideCodeBlock> codeBlocks;
    std::optional<QString> callout;
    std::optional<GuideCalloutKind> calloutKind;
    QList<GuideItem> items;

    // The kind the callout is drawn as: tip when none is given.
    GuideCalloutKind shownCalloutKind() const { return calloutKind.value_or(GuideCalloutKind::tip); }
};

// One guide of the in-app help: a page of titled sections.
struct Guide {
    QString slug;
    char32_t icon = 0;
    bool iconMirrored = false;
    QString title;
    QString subtitle;
    QList<GuideSection> sections;
};

// The guide shown first in the Help Center.
inline constexpr std::string_view kFeaturedGuideSlug = "productivity-system";

// Reads one guide file strictly: a missing or mistyped member, an unknown member, an empty section list or a
// malformed icon or colour throws a ReadError naming where (e.g. "sections[2].items[0].icon").
Guide readGuide(const JsonValue& root);
Guide readGuideText(std::string_view json);

// Reads the guides that `folder`/guides.json lists, in its order. A guide file that cannot be read is logged and
// left out, so one broken file does not take the others with it; a missing or broken list throws.
QList<Guide> readGuideCatalogue(const QString& folder);

// The bundled guides (resources/help), read once.
const QList<Guide>& helpGuides();

// The first guide whose slug equals `slug` exactly; none when no guide does.
const Guide* findGuide(const QList<Guide>& guides, const QString& slug);

// One piece of marked-up text: the text between "**" markers, bold for every odd-numbered piece.
struct MarkupPiece {
    QString text;
    bool bold = false;
    friend bool operator==(const MarkupPiece&, const MarkupPiece&) = default;
};
// Splits at every "**"; empty pieces are dropped; an odd number of markers leaves the rest after the last bold.
QList<MarkupPiece> splitGuideMarkup(const QString& text);

// "1 section", "<n> sections".
QString guideSectionCountLabel(int count);

// How a callout of a kind is drawn and announced.
struct GuideCalloutLook {
    QColor color;
    char32_t icon = 0;
    QString label;
};
GuideCalloutLook guideCalloutLook(GuideCalloutKind kind);

// The code of a block with the connection address of the deployment put in for "{mcpServerUrl}".
QString guideCodeText(const GuideCodeBlock& block);

} // namespace korvella
