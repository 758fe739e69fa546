#include "features/versions/version_diff_view.h"

#include "core/json/json_bridge.h"
#include "core/json/json_reader.h"
#include "features/editor/engine/block_document.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <string>

namespace korvella {

namespace {

// Fixed colours of the diff, the same in both themes.
const QColor kVersionDiffOlive{0x7A, 0x85, 0x60};
const QColor kVersionDiffSlate{0x3E, 0x57, 0x66};

constexpr int kVersionMarkPadding = 8;
constexpr int kVersionMarkLine = 2;
constexpr int kVersionQuotePadding = 12;
constexpr int kVersionQuoteLine = 3;
constexpr int kVersionCheckBoxSize = 16;
constexpr int kVersionCheckBoxTop = 2;
constexpr int kVersionCheckBoxGap = 4;
constexpr int kVersionDividerGap = 8;
constexpr int kVersionEmptyGap = 16;
constexpr char32_t kVersionChecked = 0xE157;
constexpr char32_t kVersionUnchecked = 0xE158;

QColor versionTextColor(const QWidget* context, VersionTextColor role) {
    const AppColors& colors = AppColors::of(context);
    switch (role) {
    case VersionTextColor::secondary:
        return colors.textSecondary;
    case VersionTextColor::tertiary:
        return colors.textTertiary;
    case VersionTextColor::primary:
        break;
    }
    return colors.textPrimary;
}

// A member of a block's JSON, or nullptr when it is missing or of another kind.
const Json* versionMember(const Json* object, const char* key, Json::value_t kind) {
    if (!object || !object->is_object())
        return nullptr;
    const auto it = object->find(key);
    return it != object->end() && it->type() == kind ? &*it : nullptr;
}

bool versionFlag(const Json* attributes, const char* key) {
    const Json* value = versionMember(attributes, key, Json::value_t::boolean);
    return value && value->get<bool>();
}

// How one block type draws its text.
struct VersionBlockLook {
    TextStyle style;
    VersionTextColor color = VersionTextColor::primary;
    bool italic = false;
    bool monospace = false;
    int padTop = 2;
    int padBottom = 2;
};

// A heading's level; absent or null is the first. Levels of another kind are neither 1 nor 2.
int versionHeadingLevel(const Json* data) {
    if (!data)
        return 1;
    const auto it = data->find("level");
    if (it == data->end() || it->is_null())
        return 1;
    if (!it->is_number())
        return 0;
    const double level = it->get<double>();
    return level == 1 ? 1 : (level == 2 ? 2 : 0);
}

VersionBlockLook versionBlockLook(const QString& type, const Json* data) {
    VersionBlockLook look;
    look.style = TextStyle::make(14, 400, 0.25, 1.43);
    if (type == QLatin1String(BlockType::heading)) {
        const int level = versionHeadingLevel(data);
        look.style = level == 1   ? TextStyle::make(22, 500, 0, 1.27)
                     : level == 2 ? TextStyle::make(16, 600, 0.15, 1.5)
                                  : TextStyle::make(14, 600, 0.1, 1.43);
        look.padTop = 12;
        look.padBottom = 4;
    } else if (type == QLatin1String(BlockType::code)) {
        look.style.family = QStringLiteral("monospace");
        look.monospace = true;
        look.color = VersionTextColor::secondary;
    } else if (type == QLatin1String(BlockType::quote)) {
        look.italic = true;
        look.color = VersionTextColor::secondary;
    }
    return look;
}

QFont versionLookFont(const VersionBlockLook& look) {
    QFont font = look.style.font();
    if (look.monospace)
        font.setStyleHint(QFont::Monospace);
    font.setItalic(look.italic);
    return font;
}

// The "name" of a mention or tag embed as text; "" when the embed or its name is missing.
QString versionEmbedName(const Json* attributes, const char* key) {
    const Json* embed = versionMember(attributes, key, Json::value_t::object);
    if (!embed)
        return {};
    const auto name = embed->find("name");
    if (name == embed->end() || name->is_null())
        return {};
    std::string text;
    appendJsonText(text, *name);
    return utf8Text(text);
}

// One run per operation with a text insert; embeds (an object insert) and other elements are left out.
QList<RichRun> versionDeltaRuns(const Json& delta, const QFont& base) {
    QList<RichRun> runs;
    for (const Json& operation : delta) {
        const Json* insert = versionMember(&operation, "insert", Json::value_t::string);
        if (!insert)
            continue;
        const Json* attributes = versionMember(&operation, "attributes", Json::value_t::object);
        RichRun run{QString(), base, QColor(), -1};
        if (attributes && attributes->contains("mention")) {
            run.text = QLatin1Char('@') + versionEmbedName(attributes, "mention");
            run.color = kVersionDiffOlive;
        } else if (attributes && attributes->contains("tag")) {
            run.text = QLatin1Char('#') + versionEmbedName(attributes, "tag");
            run.color = kVersionDiffSlate;
        } else {
            run.text = utf8Text(insert->get_ref<const std::string&>());
            if (versionFlag(attributes, "bold"))
                run.font.setWeight(QFont::Bold);
            if (versionFlag(attributes, "italic"))
                run.font.setItalic(true);
            if (versionFlag(attributes, "underline"))
                run.font.setUnderline(true);
            if (versionFlag(attributes, "strikethrough"))
                run.font.setStrikeOut(true);
        }
        if (!run.text.isEmpty())
            runs.push_back(std::move(run));
    }
    return runs;
}

QString versionRunsText(const QList<RichRun>& runs) {
    QString out;
    for (const RichRun& run : runs)
        out += run.text;
    return out;
}

// A to-do's check box, 2 px below the top of its row.
class VersionCheckBoxGlyph final : public QWidget {
public:
    VersionCheckBoxGlyph(char32_t codePoint, QWidget* parent)
        : QWidget(parent)
        , m_codePoint(codePoint) {
        setFixedSize(kVersionCheckBoxSize, kVersionCheckBoxTop + kVersionCheckBoxSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        IconPainter::paint(p, QRectF(0, kVersionCheckBoxTop, kVersionCheckBoxSize, kVersionCheckBoxSize), m_codePoint,
                           kVersionCheckBoxSize, AppColors::of(this).textTertiary);
    }

private:
    char32_t m_codePoint;
};

void paintVersionMark(QPainter& p, const QRectF& box, const VersionDiffMark& mark) {
    if (mark.fill.isValid())
        p.fillRect(box, mark.fill);
    if (mark.line.isValid())
        p.fillRect(QRectF(box.left(), box.top(), kVersionMarkLine, box.height()), mark.line);
}

} // namespace

VersionDiffMark versionDiffMark(BlockDiffStatus status, const AppColors& colors) {
    switch (status) {
    case BlockDiffStatus::modified:
        return {accentColor, colors.accentSoft};
    case BlockDiffStatus::added:
        return {kVersionDiffOlive, withOpacity(kVersionDiffOlive, 0.08)};
    case BlockDiffStatus::removed:
        return {colors.textTertiary, withOpacity(colors.textFaint, 0.06)};
    case BlockDiffStatus::unchanged:
        break;
    }
    return {};
}

VersionBlockText::VersionBlockText(QList<RichRun> runs, const TextStyle& style, VersionTextColor color, QWidget* parent)
    : PaintedRichText(parent)
    , m_runs(std::move(runs))
    , m_color(color) {
    setTextStyle(style);
    setAccessibleName(versionRunsText(m_runs));
}

void VersionBlockText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintRichText(p, currentLayout(), QPointF(0, 0), versionTextColor(this, m_color));
}

VersionDiffBlock::VersionDiffBlock(const Json& block, BlockDiffStatus status, QWidget* parent)
    : QWidget(parent)
    , m_status(status) {
    const Json* type = versionMember(&block, "type", Json::value_t::string);
    m_type = type ? utf8Text(type->get_ref<const std::string&>()) : QString::fromLatin1(BlockType::paragraph);
    const Json* data = versionMember(&block, "data", Json::value_t::object);
    const int markPadding = status == BlockDiffStatus::unchanged ? 0 : kVersionMarkPadding;
    const Json* delta = versionMember(data, "delta", Json::value_t::array);
    const bool divider = m_type == QLatin1String(BlockType::divider);
    if (divider || !delta || delta->empty()) {
        m_gapHeight = divider ? 2 * kVersionDividerGap + 1 : kVersionEmptyGap;
        setFixedHeight(m_gapHeight);
        return;
    }

    const VersionBlockLook look = versionBlockLook(m_type, data);
    const QFont font = versionLookFont(look);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(markPadding, look.padTop, 0, look.padBottom);
    row->setSpacing(0);
    const bool bulleted = m_type == QLatin1String(BlockType::bulletedList);
    if (bulleted || m_type == QLatin1String(BlockType::numberedList)) {
        // Every numbered item shows 1: the version is drawn block by block, without a running count.
        const QString prefix = bulleted ? QStringLiteral("  \u2022  ") : QStringLiteral("  1.  ");
        m_prefix =
            new VersionBlockText({RichRun{prefix, font, QColor(), -1}}, look.style, VersionTextColor::tertiary, this);
        m_prefix->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        row->addWidget(m_prefix, 0, Qt::AlignTop);
    } else if (m_type == QLatin1String(BlockType::todoList)) {
        m_checkBox = versionFlag(data, "checked") ? kVersionChecked : kVersionUnchecked;
        row->addWidget(new VersionCheckBoxGlyph(m_checkBox, this), 0, Qt::AlignTop);
        row->addSpacing(kVersionCheckBoxGap);
    } else if (m_type == QLatin1String(BlockType::quote)) {
        row->addSpacing(kVersionQuotePadding);
    }
    m_text = new VersionBlockText(versionDeltaRuns(*delta, font), look.style, look.color, this);
    row->addWidget(m_text, 1);
}

QSize VersionDiffBlock::sizeHint() const {
    return m_text ? QWidget::sizeHint() : QSize(0, m_gapHeight);
}

void VersionDiffBlock::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const AppColors& colors = AppColors::of(this);
    paintVersionMark(p, QRectF(rect()), versionDiffMark(m_status, colors));
    const double left = m_status == BlockDiffStatus::unchanged ? 0 : kVersionMarkPadding;
    if (m_type == QLatin1String(BlockType::divider))
        p.fillRect(QRectF(left, kVersionDividerGap, width() - left, 1), colors.border);
    else if (m_text && m_type == QLatin1String(BlockType::quote))
        p.fillRect(QRectF(left, m_text->y(), kVersionQuoteLine, m_text->height()), colors.textFaint);
}

VersionBlockPlaceholder::VersionBlockPlaceholder(QWidget* parent)
    : QWidget(parent) {
    TextStyle style = TextStyle::make(12, 400, 0, 1.33);
    QFont font = style.font();
    font.setItalic(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kVersionMarkPadding, 4, 0, 4);
    m_text =
        new VersionBlockText({RichRun{placeholderText(), font, QColor(), -1}}, style, VersionTextColor::tertiary, this);
    row->addWidget(m_text, 1);
}

void VersionBlockPlaceholder::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintVersionMark(p, QRectF(rect()), versionDiffMark(BlockDiffStatus::removed, AppColors::of(this)));
}

VersionDiffView::VersionDiffView(VersionDiff diff, QWidget* parent)
    : QWidget(parent)
    , m_diff(std::move(diff)) {
    auto* column = new QVBoxLayout(this);
    if (m_diff.blocks.isEmpty() && m_diff.statuses.isEmpty()) {
        const TextStyle style = TextStyle::make(14, 400, 0.25, 1.43);
        column->setContentsMargins(16, 16, 16, 16);
        column->addWidget(new VersionBlockText({RichRun{emptyText(), style.font(), QColor(), -1}}, style,
                                               VersionTextColor::tertiary, this));
        column->addStretch(1);
        return;
    }
    // 1 px above and below every position.
    column->setContentsMargins(0, 1, 0, 1);
    column->setSpacing(2);
    for (qsizetype i = 0; i < m_diff.statuses.size(); ++i) {
        const BlockDiffStatus status = m_diff.statuses[i];
        if (status == BlockDiffStatus::removed)
            column->addWidget(new VersionBlockPlaceholder(this));
        else if (i < m_diff.blocks.size())
            column->addWidget(new VersionDiffBlock(m_diff.blocks[i], status, this));
    }
    // A scroll view's column may be taller than the blocks: the room is left below them, not spread among them.
    column->addStretch(1);
}

} // namespace korvella
