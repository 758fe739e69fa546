#pragma once
// The read-only drawing of a version's blocks with the marks of their diff against the current content.

#include "core/json/json.h"
#include "features/versions/version_diff.h"
#include "shared/components/text/painted_rich_text.h"

#include <QColor>
#include <QString>
#include <QWidget>

namespace korvella {

struct AppColors;

// The mark of a diff position: a 2 px line on its left edge and a fill behind it; both invalid for `unchanged`.
struct VersionDiffMark {
    QColor line;
    QColor fill;
};
VersionDiffMark versionDiffMark(BlockDiffStatus status, const AppColors& colors);

// Which palette text colour a drawn block text takes, read when painting so it follows the theme.
enum class VersionTextColor { primary, secondary, tertiary };

// The inline text of one block: one run a span of its delta (mentions as "@name" in olive, tags as "#name" in
// slate, bold, italic, underline and strike-through as marked), wrapped to its width.
class VersionBlockText : public PaintedRichText {
    Q_OBJECT
public:
    VersionBlockText(QList<RichRun> runs, const TextStyle& style, VersionTextColor color, QWidget* parent = nullptr);
    VersionTextColor colorRole() const { return m_color; }

protected:
    QList<RichRun> buildRuns() const override { return m_runs; }
    void paintEvent(QPaintEvent* event) override;

private:
    QList<RichRun> m_runs;
    VersionTextColor m_color;
};

// One block of a version, drawn read-only by its type (headings, lists, to-dos, quote, code, divider, a table's
// cells in their grid, the rest as text; an empty text a 16 px gap) inside the mark of its status. Nested children
// are not drawn. `listNumber`: a numbered item's place in its run of numbered items, from 1.
class VersionDiffBlock : public QWidget {
    Q_OBJECT
public:
    VersionDiffBlock(const Json& block, BlockDiffStatus status, int listNumber = 1, QWidget* parent = nullptr);

    BlockDiffStatus status() const { return m_status; }
    const QString& blockType() const { return m_type; }
    // The block's text as drawn; none for a divider and an empty gap.
    VersionBlockText* text() const { return m_text; }
    // The list prefix ("  •  ", "  1.  ") before the text; none for other types.
    VersionBlockText* prefix() const { return m_prefix; }
    // The to-do's check box code point (checked U+E157, open U+E158), 0 for other types.
    char32_t checkBoxIcon() const { return m_checkBox; }
    // A table's grid (its cells the children named "versionTableCell"); none for other types.
    QWidget* table() const { return m_table; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BlockDiffStatus m_status;
    QString m_type;
    int m_gapHeight = 0; // a divider or an empty text: no text, a height of its own
    VersionBlockText* m_text = nullptr;
    VersionBlockText* m_prefix = nullptr;
    QWidget* m_table = nullptr;
    char32_t m_checkBox = 0;
};

// The row drawn where only the current content has a block: "Content not in this version" in the removed mark.
class VersionBlockPlaceholder : public QWidget {
    Q_OBJECT
public:
    static QString placeholderText() { return QStringLiteral("Content not in this version"); }

    explicit VersionBlockPlaceholder(QWidget* parent = nullptr);
    VersionBlockText* text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VersionBlockText* m_text;
};

// A whole diff: a column with each position's block (or a placeholder where the version has none), or "No content
// in this version" when the diff has no position at all. Read-only; its height follows its width, so it sits in a
// scroll view's column.
class VersionDiffView : public QWidget {
    Q_OBJECT
public:
    static QString emptyText() { return QStringLiteral("No content in this version"); }

    explicit VersionDiffView(VersionDiff diff, QWidget* parent = nullptr);

    const VersionDiff& diff() const { return m_diff; }

private:
    VersionDiff m_diff;
};

} // namespace korvella
