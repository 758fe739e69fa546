#include "features/tags/add_tag_picker.h"

#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/tags/tag_providers.h"
#include "features/tags/tag_view_parts.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_utils.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvella {

namespace {

// The panel paints the surface; the scroll area and its viewport show it through.
void makeTransparent(QScrollArea* scroll) {
    QPalette palette = scroll->palette();
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::Base, Qt::transparent);
    scroll->setPalette(palette);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setPalette(palette);
    scroll->viewport()->setAutoFillBackground(false);
}

constexpr char32_t kAddTagPickerTagGlyph = 0xE640;
constexpr char32_t kAddGlyph = 0xE047;
constexpr char32_t kAddTagPickerCheckGlyph = 0xE156;
constexpr int kAddTagPickerRowHeight = 34;
constexpr int kAddTagPickerHeaderHeight = 32;
constexpr int kAddTagPickerMaxHeight = 280;
constexpr int kAddTagPickerMinWidth = 200;
constexpr int kAddTagPickerMaxWidth = 280;

// One entry: a tag's square and name, or the create row's plus sign and label; the highlighted one tinted.
class AddTagRow : public PressableControl {
public:
    AddTagRow(QString label, std::optional<QColor> square, bool create, std::function<void()> onPressed,
              QWidget* parent)
        : PressableControl(std::move(onPressed), parent)
        , m_label(std::move(label))
        , m_square(square)
        , m_create(create) {
        setAccessibleName(m_label);
        setFixedHeight(kAddTagPickerRowHeight);
        setFocusPolicy(Qt::NoFocus); // the host field keeps the keyboard
        setCursor(Qt::PointingHandCursor);
    }
    void setHighlighted(bool on) {
        if (m_highlighted == on)
            return;
        m_highlighted = on;
        update();
    }
    bool highlighted() const { return m_highlighted; }
    void tap() { activate(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        const QColor own = m_create ? accentColor : m_square.value_or(accentColor);
        const QRectF box = QRectF(rect()).adjusted(6, 1, -6, -1);
        if (m_highlighted || hovered()) {
            p.setPen(Qt::NoPen);
            p.setBrush(m_highlighted ? withOpacity(own, 0.08) : withOpacity(colors.textPrimary, 0.05));
            p.drawRoundedRect(box, 10, 10);
        }
        if (m_create) {
            IconPainter::paint(p, QRectF(14, 0, 16, height()), kAddGlyph, 16, accentColor);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(own);
            p.drawRoundedRect(QRectF(16, height() / 2.0 - 6, 12, 12), 3, 3);
        }
        const double textLeft = 38;
        const double textRight = width() - (m_highlighted ? 36 : 14);
        const QFont font = TextStyle::make(13, m_highlighted ? 500 : 400).font();
        p.setFont(font);
        p.setPen(m_highlighted ? own : colors.textPrimary);
        const QString shown = QFontMetrics(font).elidedText(m_label, Qt::ElideRight, int(textRight - textLeft));
        p.drawText(QRectF(textLeft, 0, textRight - textLeft, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
        if (m_highlighted)
            IconPainter::paint(p, QRectF(width() - 32, 0, 18, height()), kAddTagPickerCheckGlyph, 15, own);
    }

private:
    QString m_label;
    std::optional<QColor> m_square;
    bool m_create;
    bool m_highlighted = false;
};

// The small tag icon and "Add tag".
class AddTagHeader : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        IconPainter::paint(p, QRectF(14, 0, 16, height()), kAddTagPickerTagGlyph, 14, colors.textSecondary);
        p.setFont(TextStyle::make(11.5, 600, 0.3).font());
        p.setPen(colors.textSecondary);
        p.drawText(QRectF(36, 0, width() - 40, height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Add tag"));
    }
};

TagText* stateText(const QString& text, QWidget* parent) {
    return new TagText(text, TextStyle::make(13, 400), &AppColors::textSecondary, parent);
}

} // namespace

QList<Tag> addTagVisibleTags(const QList<Tag>& tags, const QString& query) {
    QList<Tag> out;
    for (const Tag& tag : tags) {
        if (out.size() >= AddTagPicker::maxTags)
            break;
        if (query.isEmpty() || matchesQuery(tag.name(), query))
            out.append(tag);
    }
    return out;
}

int addTagItemCount(int visibleTags, const QString& query) {
    return visibleTags + (query.isEmpty() ? 0 : 1);
}

AddTagPicker::AddTagPicker(ProviderContainer& container, QString query, std::function<void(const Tag&)> onSelected,
                           std::function<void(const QString&)> onCreate, std::shared_ptr<PopupKeyController> keys,
                           QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_query(std::move(query))
    , m_onSelected(std::move(onSelected))
    , m_onCreate(std::move(onCreate)) {
    setObjectName(QStringLiteral("addTagPicker"));
    setFocusPolicy(Qt::NoFocus);
    setMinimumWidth(kAddTagPickerMinWidth);
    setMaximumWidth(kAddTagPickerMaxWidth);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 4, 1, 6);
    column->setSpacing(0);
    auto* header = new AddTagHeader(this);
    header->setFixedHeight(kAddTagPickerHeaderHeight);
    column->addWidget(header);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("addTagScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    makeTransparent(scroll);
    m_content = new QWidget(scroll);
    m_content->setAutoFillBackground(false);
    new QVBoxLayout(m_content);
    m_content->layout()->setContentsMargins(0, 0, 0, 0);
    m_content->layout()->setSpacing(0);
    scroll->setWidget(m_content);
    scroll->setMaximumHeight(kAddTagPickerMaxHeight - kAddTagPickerHeaderHeight - 10);
    column->addWidget(scroll);
    setKeyController(std::move(keys));
    m_tags = watch(m_container, tagsProvider, this, [this](const AsyncValue<QList<Tag>>&) { rebuild(); });
}

AddTagPicker::~AddTagPicker() = default;

void AddTagPicker::setQuery(const QString& query) {
    if (query == m_query)
        return;
    m_query = query;
    m_highlighted = 0;
    rebuild();
}

void AddTagPicker::setKeyController(std::shared_ptr<PopupKeyController> keys) {
    m_keys = std::move(keys);
    if (!m_keys)
        return;
    QPointer<AddTagPicker> self = this;
    m_keys->previous = [self] {
        if (self)
            self->previous();
    };
    m_keys->next = [self] {
        if (self)
            self->next();
    };
    m_keys->choose = [self] {
        if (self)
            self->choose();
    };
}

QList<Tag> AddTagPicker::visibleTags() const {
    const QList<Tag>* tags = m_container.read(tagsProvider).valuePtr();
    return tags ? addTagVisibleTags(*tags, m_query) : QList<Tag>{};
}

int AddTagPicker::itemCount() const {
    const AsyncValue<QList<Tag>>& state = m_container.read(tagsProvider);
    if (!state.hasValue() || (state.hasError() && !state.isLoading()))
        return 0;
    return addTagItemCount(int(visibleTags().size()), m_query);
}

void AddTagPicker::previous() {
    const int n = itemCount();
    if (n <= 0)
        return;
    m_highlighted = (m_highlighted + n - 1) % n;
    refreshHighlight();
}

void AddTagPicker::next() {
    const int n = itemCount();
    if (n <= 0)
        return;
    m_highlighted = (m_highlighted + 1) % n;
    refreshHighlight();
}

void AddTagPicker::choose() {
    // Read afresh: the list may have changed since the rows were drawn.
    const QList<Tag> visible = itemCount() > 0 ? visibleTags() : QList<Tag>{};
    if (m_highlighted < visible.size()) {
        select(visible[m_highlighted]);
        return;
    }
    if (!m_query.isEmpty() && itemCount() > 0 && m_onCreate)
        m_onCreate(m_query);
}

void AddTagPicker::select(const Tag& tag) {
    selectionFeedback();
    if (m_onSelected)
        m_onSelected(tag);
}

QStringList AddTagPicker::rowLabels() const {
    return m_labels;
}

bool AddTagPicker::tapRow(int index) {
    if (index < 0 || index >= m_rows.size())
        return false;
    static_cast<AddTagRow*>(m_rows[index])->tap();
    return true;
}

void AddTagPicker::rebuild() {
    auto* column = static_cast<QVBoxLayout*>(m_content->layout());
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Out of sight at once: the row may be the one whose tap led here, so it goes after this event.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_rows.clear();
    m_labels.clear();
    const AsyncValue<QList<Tag>>& state = m_container.read(tagsProvider);
    const auto addState = [this, column](QWidget* widget, const QString& text) {
        m_labels << text;
        column->addWidget(widget);
    };
    if (state.hasError() && !state.isLoading()) {
        auto* text = stateText(QStringLiteral("Could not load tags"), m_content);
        text->setContentsMargins(14, 8, 14, 8);
        addState(text, text->text());
    } else if (!state.hasValue()) {
        auto* line = new QWidget(m_content);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(14, 8, 14, 8);
        row->setSpacing(8);
        row->addWidget(new LoadingSpinner(16, 2, accentColor, line));
        row->addWidget(stateText(QStringLiteral("Loading tags…"), line), 1);
        addState(line, QStringLiteral("Loading tags…"));
    } else {
        const QList<Tag> visible = addTagVisibleTags(*state.valuePtr(), m_query);
        if (visible.isEmpty() && m_query.isEmpty()) {
            auto* text = stateText(QStringLiteral("No tags yet"), m_content);
            text->setContentsMargins(14, 8, 14, 8);
            addState(text, text->text());
        }
        for (const Tag& tag : visible) {
            auto* row = new AddTagRow(
                tag.name(), parseRgbHexColor(tag.color()), false, [this, tag] { select(tag); }, m_content);
            m_rows << row;
            m_labels << tag.name();
            column->addWidget(row);
        }
        if (!m_query.isEmpty()) {
            const QString label = QStringLiteral("Create \"#") + m_query + QLatin1Char('"');
            auto* row = new AddTagRow(
                label, std::nullopt, true,
                [this] {
                    if (m_onCreate)
                        m_onCreate(m_query);
                },
                m_content);
            m_rows << row;
            m_labels << label;
            column->addWidget(row);
        }
    }
    if (m_highlighted >= std::max<qsizetype>(1, m_rows.size()))
        m_highlighted = 0;
    refreshHighlight();
    updateGeometry();
}

void AddTagPicker::refreshHighlight() {
    for (int i = 0; i < m_rows.size(); ++i)
        static_cast<AddTagRow*>(m_rows[i])->setHighlighted(i == m_highlighted);
}

QSize AddTagPicker::sizeHint() const {
    const int rows = std::max<int>(1, int(m_rows.size()));
    const int body = m_rows.isEmpty() ? 36 : rows * kAddTagPickerRowHeight;
    return {260, std::min(kAddTagPickerMaxHeight, kAddTagPickerHeaderHeight + body + 10)};
}

void AddTagPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF panel = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(colors.border, 1));
    p.setBrush(colors.surface);
    p.drawRoundedRect(panel, 16, 16);
}

} // namespace korvella
