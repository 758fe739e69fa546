/*
 * Runs the command palette: one text field above a body that is rebuilt to suit what the field
 * holds. Text starting with '>' lists matching commands, an empty field offers recent searches and
 * quick actions, and other text shows search results. Typing passes through edited() into the
 * shared search query, and both edited() and the provider watches lead to rebuildBody(), which
 * discards the old rows and makes new ones. Mouse and keyboard move the same index, m_selected.
 * Opening an entry closes the palette first, then navigates or acts using values copied
 * beforehand.
 */
#include "app/shell/command_palette.h"

#include "app/app_router.h"
#include "app/shell/panel_flags.h"
#include "app/theme_mode.h"
#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/network/api_error.h"
#include "core/state/watch.h"
#include "core/time/device_timezone.h"
#include "features/notes/add_note_dialog.h"
#include "features/notes/note_mutations.h"
#include "features/search/search_labels.h"
#include "features/search/search_providers.h"
#include "features/search/search_views.h"
#include "features/tasks/task_days.h"
#include "features/tasks/task_providers.h"
#include "shared/components/hooks/quick_add_hook.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/layout/wrap_row.h"
#include "shared/components/menus/dialog_text_button.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/search/search_field.h"
#include "shared/components/sidebar/sidebar_selection.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/entity_kinds.h"
#include "shared/utils/focus_node.h"
#include "shared/utils/text_controller.h"
#include "shared/utils/text_utils.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace korvella {

namespace {

constexpr char32_t commandGlyph = 0xF0589;
constexpr char32_t searchGlyph = 0xF013D;
constexpr char32_t recentGlyph = 0xF7EF;
constexpr char32_t offlineGlyph = 0xF02BD;
constexpr char32_t failedGlyph = 0xF712;
constexpr char32_t degradedGlyph = 0xF815;
constexpr int panelWidth = 520;

// A quick-action or command row: accent icon and label; the highlighted row is tinted and heavier.
class PaletteRow : public PressableControl {
public:
    PaletteRow(PaletteItem item, std::function<void()> onEnter, std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent)
        , m_item(std::move(item))
        , m_onEnter(std::move(onEnter)) {
        setAccessibleName(m_item.label);
        // The object name joins a fixed prefix and the item's id, for example palette_go_today.
        setObjectName(QStringLiteral("palette_") + m_item.id);
        setFocusPolicy(Qt::NoFocus); // the field keeps the keyboard
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(38);
    }
    // The early return lets setSelected() call this on every row while only the rows whose
    // highlight really changes repaint.
    void setHighlighted(bool on) {
        if (on == m_highlighted)
            return;
        m_highlighted = on;
        update();
    }
    const PaletteItem& item() const { return m_item; }

protected:
    // The base class handles the event first, then m_onEnter moves the palette's highlight to the
    // row under the pointer, so mouse and arrow keys share one selection.
    void enterEvent(QEnterEvent* event) override {
        PressableControl::enterEvent(event);
        if (m_onEnter)
            m_onEnter();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        const QRectF box = QRectF(rect()).adjusted(8, 1, -8, -1);
        // A default QColor is invalid, so a row that is neither highlighted nor hovered gets no
        // background. The highlight is tested first and wins over the hover tint.
        QColor fill;
        if (m_highlighted)
            fill = withOpacity(accentColor, 0.08);
        else if (hovered())
            fill = withOpacity(colors.textPrimary, 0.03);
        if (fill.isValid()) {
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(box, 6, 6);
        }
        IconPainter::paint(p, QRectF(box.left() + 12, box.top(), 18, box.height()), m_item.icon, 18, accentColor);
        const QFont font = TextStyle::make(14, m_highlighted ? 500 : 400).font();
        p.setFont(font);
        p.setPen(colors.textPrimary);
        // The text starts 42 into the box: 12 of padding, 18 of icon and a gap of 12. The 54 taken
        // off the width adds 12 on the right. A row 520 wide has a box of 504, which leaves 450
        // for the label before it is elided.
        const QRect text(int(box.left()) + 42, int(box.top()), int(box.width()) - 54, int(box.height()));
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(font).elidedText(m_item.label, Qt::ElideRight, text.width()));
    }

private:
    PaletteItem m_item;
    std::function<void()> m_onEnter;
    bool m_highlighted = false;
};

QLabel* keyCap(const QString& text, QWidget* parent) {
    auto* cap = new QLabel(text, parent);
    cap->setObjectName(QStringLiteral("paletteKeyCap"));
    cap->setFont(TextStyle::make(10.5, 600).font());
    cap->setContentsMargins(6, 1, 6, 1);
    return cap;
}

QLabel* smallHeader(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("paletteHeader"));
    label->setFont(TextStyle::make(11, 600, 0.4).font());
    label->setContentsMargins(20, 10, 20, 4);
    return label;
}

// The exchange returns the flag's old value while setting it, so the first call logs and later
// ones with the same flag stay quiet. The caller owns the flag and needs one for each message.
void logOnce(bool& logged, const QString& line) {
    if (!std::exchange(logged, true))
        logLine(line);
}

// A widget that leaves the palette's body; deleted after the event in flight, which may be its own click.
void retirePaletteWidget(QWidget* widget) {
    widget->hide();
    // Detached at once rather than at deletion, because chipLabels() searches the child widgets
    // and would otherwise still find chips that are waiting to be deleted.
    widget->setParent(nullptr);
    widget->deleteLater();
}

// takeAt() hands over the layout item, which must be deleted here. The item does not own its
// widget, so that is retired separately; spacers and stretches have no widget.
void clearPaletteLayout(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            retirePaletteWidget(widget);
        delete item;
    }
}

// The type of a stored exception can only be seen by throwing it again. The pointer must not be
// null, which rethrow_exception() requires. Errors other than ApiError count as not being network
// failures.
bool isNetworkFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& apiError) {
        return apiError.isNetworkError();
    } catch (...) {
    }
    return false;
}

} // namespace

namespace palette {

// Only the very first character selects command mode: "> dark" lists commands, while the same text
// after a leading space is a search. A lone space is a search too, as the text is not trimmed
// here.
PaletteMode modeOf(const QString& text) {
    if (text.startsWith(QLatin1Char('>')))
        return PaletteMode::command;
    return text.isEmpty() ? PaletteMode::idle : PaletteMode::search;
}

// The id is what runItem() acts on, so a new entry here or in commands() also needs a destination
// or a branch there; an unknown id does nothing.
const QList<PaletteItem>& quickActions() {
    static const QList<PaletteItem> items{
        {QStringLiteral("Create Task"), 0xE05B, QStringLiteral("create_task")},
        {QStringLiteral("Create Note"), 0xE44A, QStringLiteral("create_note")},
        {QStringLiteral("Go to Today"), 0xE66A, QStringLiteral("go_today")},
        {QStringLiteral("Go to Connections"), 0xF051D, QStringLiteral("go_graph")},
        {QStringLiteral("Open Settings"), 0xE57F, QStringLiteral("go_settings")},
    };
    return items;
}

const QList<PaletteItem>& commands() {
    static const QList<PaletteItem> items{
        {QStringLiteral("Toggle Dark Mode"), 0xE1B0, QStringLiteral("toggle_dark_mode")},
        {QStringLiteral("Go to Favorites"), 0xE5F9, QStringLiteral("go_favorites")},
        {QStringLiteral("Go to Calendar"), 0xE122, QStringLiteral("go_calendar")},
        {QStringLiteral("Go to Knowledge"), 0xE4EF, QStringLiteral("go_knowledge")},
        {QStringLiteral("Toggle AI Panel"), 0xE5C5, QStringLiteral("toggle_ai_panel")},
    };
    return items;
}

// Expects text in command mode, because the first character is dropped without a look. "> dark "
// gives the filter "dark".
QList<PaletteItem> matchingCommands(const QString& text) {
    const QString filter = text.mid(1).trimmed();
    QList<PaletteItem> out;
    for (const PaletteItem& item : commands()) {
        if (matchesQuery(item.label, filter))
            out << item;
    }
    return out;
}

} // namespace palette

// Builds the fixed frame once: field, dividers, chip area, scrolling body and key hints. After
// that only the chips and the body are replaced.
QuickFindModal::QuickFindModal(ProviderContainer& container, std::function<void()> close, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_close(std::move(close))
    , m_text(new TextController({}, this))
    , m_focus(new FocusNode(this)) {
    setObjectName(QStringLiteral("commandPalette"));
    setAccessibleName(QStringLiteral("Command palette"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* fieldRow = new QWidget(this);
    auto* fieldLayout = new QHBoxLayout(fieldRow);
    fieldLayout->setContentsMargins(20, 16, 20, 16);
    SearchField::Options options;
    options.hintText = QStringLiteral("Search or type > for commands\u2026");
    options.variant = SearchFieldVariant::inline_;
    options.autofocus = true;
    options.showClear = false;
    options.leadingIcon = new IconView(searchGlyph, 20);
    // rebuildBody() finds the icon inside the field by this name in order to switch its glyph. If
    // the names stop matching, the icon just stays as it is.
    options.leadingIcon->setObjectName(QStringLiteral("paletteModeIcon"));
    options.trailing = keyCap(QStringLiteral("esc"), nullptr);
    m_field = new SearchField(
        m_text, m_focus, [this](const QString& text) { edited(text); }, options, fieldRow);
    fieldLayout->addWidget(m_field);
    column->addWidget(fieldRow);
    // The window's style sheet fills a bare line edit with the base colour; the field sits on the panel itself.
    m_field->input()->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    auto* top = new QWidget(this);
    // Both dividers carry this name because paintEvent() looks them up by it and fills their area;
    // the widgets only reserve the space.
    top->setObjectName(QStringLiteral("paletteDivider"));
    top->setFixedHeight(1);
    column->addWidget(top);
    m_chips = new QWidget(this);
    m_chips->setObjectName(QStringLiteral("paletteChips"));
    m_chipsLayout = new QVBoxLayout(m_chips);
    m_chipsLayout->setContentsMargins(20, 10, 20, 4);
    m_chips->hide();
    column->addWidget(m_chips);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Clicking in the list must not take the focus from the field, where typing goes.
    scroll->setFocusPolicy(Qt::NoFocus);
    m_body = new QWidget(scroll);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 4, 0, 8);
    m_bodyLayout->setSpacing(0);
    scroll->setWidget(m_body);
    column->addWidget(scroll, 1);
    m_scroll = scroll;
    // The area sizes the body again only when told: rows whose height follows their width change it.
    m_body->installEventFilter(this);
    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("paletteDivider"));
    bottom->setFixedHeight(1);
    column->addWidget(bottom);

    auto* footer = new QWidget(this);
    auto* hints = new QHBoxLayout(footer);
    hints->setContentsMargins(20, 8, 20, 8);
    hints->setSpacing(6);
    auto hint = [footer, hints](const QString& key, const QString& word) {
        hints->addWidget(keyCap(key, footer));
        auto* label = new QLabel(word, footer);
        label->setFont(TextStyle::make(11, 500).font());
        hints->addWidget(label);
        hints->addSpacing(8);
    };
    hint(QStringLiteral("\u2191\u2193"), QStringLiteral("navigate"));
    hint(QStringLiteral("\u21B5"), QStringLiteral("open"));
    hint(QStringLiteral(">"), QStringLiteral("commands"));
    hints->addStretch(1);
    hint(QStringLiteral("esc"), QStringLiteral("close"));
    column->addWidget(footer);

    // The field keeps the focus and still gets every key; the listener sees them first.
    m_field->input()->installEventFilter(this);
    // The palette filters its own events as well, so a key that reaches it instead of the field
    // gets the same handling.
    installEventFilter(this);
    // Has to come after the field, the chip area and the scroll area are made, since it uses them
    // without checking.
    rebuildBody();

    // The search state is shared with the search screen: the body follows every change of it.
    auto follow = [this](const auto& provider) {
        m_subscriptions.push_back(watch(m_container, provider, this, [this](const auto&) { rebuildBody(); }));
    };
    follow(searchQueryProvider);
    follow(searchFilterProvider);
    follow(includeCompletedTasksProvider);
    follow(includeArchivedProvider);
    follow(searchResultsProvider);
    follow(filteredSearchResultsProvider);
    follow(recentSearchesProvider);
    // After the first frame: a fresh search state (the query of the field, empty unless typed into already), and
    // the field focused again.
    QTimer::singleShot(0, this, [this] {
        const QString text = m_text->text();
        const QString query = palette::modeOf(text) == PaletteMode::search ? text : QString();
        m_container.read(searchQueryProvider.notifier()).setState(query);
        m_container.read(searchFilterProvider.notifier()).setState(std::nullopt);
        m_container.read(includeCompletedTasksProvider.notifier()).setState(false);
        m_container.read(includeArchivedProvider.notifier()).setState(false);
        m_field->input()->setFocus(Qt::OtherFocusReason);
    });
}

QuickFindModal::~QuickFindModal() = default;

PaletteMode QuickFindModal::mode() const {
    return palette::modeOf(m_text->text());
}

// The rows, the key handling and activate() all take their items from here, so an index means the
// same item in each. Search mode gives an empty list because its rows come from shownResults().
QList<PaletteItem> QuickFindModal::listedItems() const {
    switch (mode()) {
    case PaletteMode::command:
        return palette::matchingCommands(m_text->text());
    case PaletteMode::idle:
        return palette::quickActions();
    case PaletteMode::search:
        break;
    }
    return {};
}

// Nothing is returned both for a failed search and for one with no value yet; buildSearchBody()
// tells them apart by asking for the error. While a search is loading again, a list still held
// from before is returned, even if an error is held with it.
std::optional<QList<SearchResult>> QuickFindModal::shownResults() const {
    const AsyncValue<QList<SearchResult>> results = m_container.read(filteredSearchResultsProvider);
    if (results.hasError() && !results.isLoading())
        return std::nullopt;
    if (const QList<SearchResult>* list = results.valuePtr())
        return *list;
    return std::nullopt;
}

// The number of positions the arrow keys can reach. A search that has failed or has no list yet
// counts as 0, which leaves the keys without effect.
int QuickFindModal::itemCount() const {
    if (mode() == PaletteMode::search)
        return int(shownResults().value_or(QList<SearchResult>()).size());
    return int(listedItems().size());
}

// The cast relies on m_rows holding nothing but PaletteRow; result rows go into m_resultRows,
// which resultNames() casts in the same way.
QStringList QuickFindModal::rowLabels() const {
    QStringList out;
    for (QWidget* row : m_rows)
        out << static_cast<PaletteRow*>(row)->item().label;
    return out;
}

QString QuickFindModal::message() const {
    return m_message;
}

QStringList QuickFindModal::resultNames() const {
    QStringList out;
    for (QWidget* row : m_resultRows)
        out << static_cast<SearchResultRow*>(row)->result().name();
    return out;
}

QStringList QuickFindModal::groupHeaders() const {
    return m_headers;
}

QStringList QuickFindModal::chipLabels() const {
    QStringList out;
    // isHidden() asks about this widget's own state, so the labels are also right while the
    // palette as a whole is not on screen.
    if (m_chips->isHidden())
        return out;
    for (auto* chip : m_chips->findChildren<FilterOptionChip*>())
        out << chip->label();
    return out;
}

void QuickFindModal::setText(const QString& text) {
    m_text->setText(text);
    edited(text);
}

// The highlight returns to the first row, since the old index belonged to another list. Command
// text and an empty field both give an empty query.
void QuickFindModal::edited(const QString& text) {
    m_selected = 0;
    const QString query = palette::modeOf(text) == PaletteMode::search ? text : QString();
    // Waiting for a pause in the typing and choosing the search are the search state's.
    m_container.read(searchQueryProvider.notifier()).setState(query);
    // Called directly because the watches cannot be relied on here: going from ">" to ">d" changes
    // the commands listed but leaves the shared query empty both times.
    rebuildBody();
}

void QuickFindModal::rebuildBody() {
    // Everything below the field is rebuilt for the mode, the text and the search state.
    clearPaletteLayout(m_bodyLayout);
    clearPaletteLayout(m_chipsLayout);
    m_chips->hide();
    // These lists point at widgets that have just been retired, so they must be emptied before
    // anything can call setSelected() or read the labels.
    m_rows.clear();
    m_resultRows.clear();
    m_headers.clear();
    m_message.clear();
    if (auto* icon = m_field->findChild<IconView*>(QStringLiteral("paletteModeIcon"))) {
        const bool command = mode() == PaletteMode::command;
        icon->setCodePoint(command ? commandGlyph : searchGlyph);
        icon->setColor(command ? accentColor : QColor());
    }
    const PaletteMode current = mode();
    // The results belong to the shared query rather than to the raw field text, so it is the
    // shared query that is passed on and shown with them.
    const QString query = m_container.read(searchQueryProvider);
    if (current == PaletteMode::search && !query.isEmpty()) {
        buildChips();
        buildSearchBody(query);
    } else if (current == PaletteMode::command) {
        const QList<PaletteItem> items = listedItems();
        if (items.isEmpty())
            showMessage(QStringLiteral("No matching commands"));
        for (int i = 0; i < items.size(); ++i) {
            // The index is captured by value and matches the row's place in m_rows. Entering the
            // row selects it, pressing it activates it.
            auto* row = new PaletteRow(
                items[i], [this, i] { setSelected(i); }, [this, i] { activate(i); }, m_body);
            row->setHighlighted(i == m_selected);
            m_bodyLayout->addWidget(row);
            m_rows << row;
        }
    } else {
        buildIdleBody();
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading over the
    // area.
    m_bodyLayout->addStretch(1);
    // Shown now rather than a turn later, so the body is measured with them.
    for (QVBoxLayout* layout : {m_chipsLayout, m_bodyLayout}) {
        for (int i = 0; i < layout->count(); ++i) {
            if (QWidget* widget = layout->itemAt(i)->widget())
                widget->show();
        }
    }
    fitBody();
}

void QuickFindModal::fitBody() {
    // The area measures its widget again (rows whose height follows their width included) only when its sizing is
    // set; a change of the body's layout alone does not reach it.
    m_scroll->setWidgetResizable(true);
}

void QuickFindModal::showMessage(const QString& text, int vertical) {
    // Kept beside the label so that message() can report the text shown; rebuildBody() clears it
    // each time.
    m_message = text;
    auto* label = new QLabel(text, m_body);
    label->setObjectName(QStringLiteral("paletteMessage"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(TextStyle::make(14, 400).font());
    label->setContentsMargins(24, vertical, 24, vertical);
    m_bodyLayout->addWidget(label);
}

// Recent searches come first and are left out entirely when there are none. They are not part of
// m_rows, so the arrow keys move through the quick actions only.
void QuickFindModal::buildIdleBody() {
    const QStringList recent = m_container.read(recentSearchesProvider);
    if (!recent.isEmpty()) {
        auto* header = new QWidget(m_body);
        auto* line = new QHBoxLayout(header);
        line->setContentsMargins(0, 0, 12, 0);
        line->addWidget(smallHeader(QStringLiteral("Recent"), header), 1);
        auto* clear = new DialogTextButton(QStringLiteral("Clear"), accentColor,
                                           [this] { m_container.read(recentSearchesProvider.notifier()).clear(); });
        clear->setObjectName(QStringLiteral("paletteClearRecent"));
        // Pressing the button must leave the keyboard with the field, as with the rows.
        clear->setFocusPolicy(Qt::NoFocus);
        line->addWidget(clear, 0, Qt::AlignBottom);
        m_bodyLayout->addWidget(header);
        auto* chips = new WrapRow(8, 8, m_body);
        chips->setObjectName(QStringLiteral("paletteRecent"));
        chips->setContentsMargins(20, 4, 20, 4);
        for (const QString& query : recent) {
            // Each chip holds its own copy of the query. Pressing it rebuilds the body and so
            // retires the chip itself; because the deletion is deferred, that copy lasts until the
            // call has ended.
            chips->add(new FilterOptionChip({query, false, recentGlyph, std::nullopt},
                                            [this, query] { useRecentQuery(query); }));
        }
        m_bodyLayout->addWidget(chips);
    }
    m_bodyLayout->addWidget(smallHeader(QStringLiteral("Quick Actions"), m_body));
    const QList<PaletteItem> items = listedItems();
    for (int i = 0; i < items.size(); ++i) {
        auto* row = new PaletteRow(
            items[i], [this, i] { setSelected(i); }, [this, i] { activate(i); }, m_body);
        row->setHighlighted(i == m_selected);
        m_bodyLayout->addWidget(row);
        m_rows << row;
    }
}

// The kinds come from the unfiltered answer, not from the filtered list, so choosing one kind does
// not remove the chips of the others. With no answer, or a failed one that is not loading again,
// the chip area stays hidden as rebuildBody() left it.
void QuickFindModal::buildChips() {
    const AsyncValue<SearchResponse> response = m_container.read(searchResultsProvider);
    if ((response.hasError() && !response.isLoading()) || !response.hasValue())
        return;
    auto* row = new WrapRow(8, 4, m_chips);
    row->add(makeIncludeCompletedChip(m_container));
    row->add(makeIncludeArchivedChip(m_container));
    QStringList kinds;
    for (const SearchResult& result : response.valuePtr()->results()) {
        if (!kinds.contains(result.entityType()))
            kinds << result.entityType();
    }
    for (const QString& kind : kinds)
        row->add(makeSearchScopeChip(m_container, kind));
    m_chipsLayout->addWidget(row);
    m_chips->show();
}

// The cases are tried in order: failure, still searching, no results, then the list. Each of the
// first three returns, so the list code can count on a list that is not empty.
void QuickFindModal::buildSearchBody(const QString& query) {
    const AsyncValue<QList<SearchResult>> state = m_container.read(filteredSearchResultsProvider);
    const std::optional<QList<SearchResult>> results = shownResults();
    // A list that is still held is shown in preference to an error that comes with it during a
    // reload. With an error and no list this view appears, even if a new attempt is already
    // running.
    if (!results && state.hasError()) {
        const std::exception_ptr error = state.error();
        const bool offline = isNetworkFailure(error);
        auto* failure = new QWidget(m_body);
        failure->setObjectName(QStringLiteral("paletteFailure"));
        auto* column = new QVBoxLayout(failure);
        column->setContentsMargins(24, 32, 24, 32);
        column->setSpacing(8);
        auto* icon = new IconView(offline ? offlineGlyph : failedGlyph, 28, failure);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        m_message =
            offline ? QStringLiteral("You're offline \u2014 check your connection.") : QStringLiteral("Search failed");
        auto* text = new QLabel(m_message, failure);
        text->setObjectName(QStringLiteral("paletteMessage"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        text->setFont(TextStyle::make(14, 400).font());
        column->addWidget(text);
        auto* retry = new DialogTextButton(QStringLiteral("Retry"), accentColor,
                                           [this] { m_container.invalidate(searchResultsProvider); });
        retry->setObjectName(QStringLiteral("paletteRetry"));
        retry->setFocusPolicy(Qt::NoFocus);
        column->addWidget(retry, 0, Qt::AlignHCenter);
        m_bodyLayout->addWidget(failure);
        return;
    }
    // An empty answer kept from an earlier query says nothing about this one while it is searched.
    if (!results || (results->isEmpty() && state.isLoading())) {
        auto* spinner = new LoadingSpinner(20, 2, accentColor, m_body);
        spinner->setObjectName(QStringLiteral("paletteSpinner"));
        m_bodyLayout->addSpacing(40);
        m_bodyLayout->addWidget(spinner, 0, Qt::AlignHCenter);
        m_bodyLayout->addSpacing(40);
        return;
    }
    // Loading was ruled out just above, so an empty list here is the final answer to the query.
    if (results->isEmpty()) {
        showMessage(QStringLiteral("No results for \"") + query + QLatin1Char('"'));
        return;
    }
    const AsyncValue<SearchResponse> response = m_container.read(searchResultsProvider);
    // A partial answer does not stop the listing: the notice goes above the groups and the results
    // follow as usual.
    if (const SearchResponse* answer = response.valuePtr(); answer && answer->degraded()) {
        auto* notice = new QWidget(m_body);
        notice->setObjectName(QStringLiteral("paletteDegraded"));
        auto* line = new QHBoxLayout(notice);
        line->setContentsMargins(20, 8, 20, 4);
        line->setSpacing(8);
        line->addWidget(new IconView(degradedGlyph, 16, notice));
        auto* text = new QLabel(QStringLiteral("Some results may be missing right now"), notice);
        text->setWordWrap(true);
        text->setFont(TextStyle::make(12, 500).font());
        line->addWidget(text, 1);
        // The server may answer fully a moment later.
        auto* retry = new DialogTextButton(QStringLiteral("Retry"), accentColor,
                                           [this] { m_container.invalidate(searchResultsProvider); });
        retry->setObjectName(QStringLiteral("paletteDegradedRetry"));
        retry->setFocusPolicy(Qt::NoFocus);
        line->addWidget(retry, 0, Qt::AlignVCenter);
        m_bodyLayout->addWidget(notice);
    }
    // Groups in the order their kind first comes; the highlight counts positions in the flat list.
    QStringList kinds;
    for (const SearchResult& result : *results) {
        if (!kinds.contains(result.entityType()))
            kinds << result.entityType();
    }
    // Rows are made group by group but stored by result position. Results of kinds note, task,
    // note appear as 0, 2, 1 on screen, while flat holds them as 0, 1, 2, so m_resultRows[i] is
    // the row for result i, as setSelected() and openAt() expect. Each slot gets filled, because
    // the kinds were gathered from these same results.
    QList<SearchResultRow*> flat(results->size(), nullptr);
    const Clock* clock = m_container.read(taskClockProvider);
    const TimezoneService* zone = m_container.read(timezoneServiceProvider);
    const QColor muted = AppColors::of(this).textSecondary;
    for (const QString& kind : kinds) {
        const QString header = entityTypePluralLabel(kind);
        m_headers << header;
        m_bodyLayout->addWidget(smallHeader(header, m_body));
        for (int i = 0; i < results->size(); ++i) {
            const SearchResult& result = (*results)[i];
            if (result.entityType() != kind)
                continue;
            auto* row = new SearchResultRow(
                result, query, [this, i] { openAt(i); }, [this, i] { setSelected(i); }, m_body);
            // Both services are needed to write the line; without either one the row is shown
            // without it.
            if (clock && zone)
                row->setMetaLine(searchResultMetaLine(result, muted, *clock, *zone));
            row->setHighlighted(i == m_selected);
            m_bodyLayout->addWidget(row);
            flat[i] = row;
        }
    }
    for (SearchResultRow* row : flat)
        m_resultRows << row;
}

// Updates both row lists, of which at most one is filled after a rebuild. The index is not
// checked: one outside the list merely leaves no row highlighted.
void QuickFindModal::setSelected(int index) {
    m_selected = index;
    for (int i = 0; i < m_rows.size(); ++i)
        static_cast<PaletteRow*>(m_rows[i])->setHighlighted(i == index);
    for (int i = 0; i < m_resultRows.size(); ++i)
        static_cast<SearchResultRow*>(m_resultRows[i])->setHighlighted(i == index);
}

// Closing may destroy the palette, so the result, the query, the container's address and the close
// callback are copied to locals first, and no member is used after close(). The callback is copied
// because it would otherwise be destroyed while running. An index the current results no longer
// cover is ignored before anything closes.
void QuickFindModal::openAt(int index) {
    const std::optional<QList<SearchResult>> results = shownResults();
    if (!results || index < 0 || index >= results->size())
        return;
    const SearchResult result = (*results)[index];
    ProviderContainer* container = &m_container;
    const QString query = container->read(searchQueryProvider);
    auto close = m_close;
    if (close)
        close();
    openResult(*container, result, query);
}

// The query is remembered before the route is looked up, so it joins the recent searches even when
// the result cannot be opened. A query of nothing but spaces is not recorded.
void QuickFindModal::openResult(ProviderContainer& container, const SearchResult& result, const QString& query) {
    if (!query.trimmed().isEmpty())
        container.read(recentSearchesProvider.notifier()).add(query);
    const std::optional<QString> location = entityRoutePath(result.entityType(), result.id());
    if (!location) {
        logLine(QStringLiteral("QuickFindModal: no detail route for entity type \"") + result.entityType() +
                QLatin1Char('"'));
        return;
    }
    if (const auto router = container.read(appRouterProvider))
        router->push(*location);
}

// Puts the cursor at the end so the user can go on typing, and gives the focus back to the field.
// The query is set here directly instead of through edited().
void QuickFindModal::useRecentQuery(const QString& query) {
    m_text->setText(query);
    m_field->input()->setCursorPosition(int(query.size()));
    m_selected = 0;
    m_container.read(searchQueryProvider.notifier()).setState(query);
    m_field->input()->setFocus(Qt::OtherFocusReason);
    rebuildBody();
}

// As in openAt(), whatever is needed later is read before the palette closes. The location in
// particular must be the page the user was on, because a new task takes its presets from it.
void QuickFindModal::activate(int index) {
    const QList<PaletteItem> items = listedItems();
    if (index < 0 || index >= items.size())
        return;
    const QString id = items[index].id;
    ProviderContainer* container = &m_container;
    const auto router = container->read(appRouterProvider);
    const QString location = router ? router->location() : QString();
    // Becomes null if the window is destroyed while the palette closes, so runItem() never
    // receives a dangling pointer.
    QPointer<QWidget> window = this->window();
    auto close = m_close;
    // The palette goes first; what runs after it may change the page under it.
    if (close)
        close();
    runItem(*container, id, location, window);
}

void QuickFindModal::runItem(ProviderContainer& container, const QString& id, const QString& location,
                             QWidget* window) {
    static const QHash<QString, QString> destinations{
        {QStringLiteral("go_today"), QStringLiteral("/tasks/today")},
        {QStringLiteral("go_graph"), QStringLiteral("/graph")},
        {QStringLiteral("go_settings"), QStringLiteral("/settings")},
        {QStringLiteral("go_favorites"), QStringLiteral("/favorites")},
        {QStringLiteral("go_calendar"), QStringLiteral("/calendar")},
        {QStringLiteral("go_knowledge"), QStringLiteral("/settings/knowledge")},
    };
    // Plain destinations are handled first and return, then the two toggles, then the create
    // actions. A missing router still ends the call here, with no page change.
    if (const auto it = destinations.find(id); it != destinations.end()) {
        if (const auto router = container.read(appRouterProvider))
            router->go(*it);
        return;
    }
    if (id == QLatin1String("toggle_dark_mode")) {
        // Dark turns to light, and any other preference turns to dark.
        const ThemePreference next =
            container.read(themeModeProvider) == ThemePreference::dark ? ThemePreference::light : ThemePreference::dark;
        detach(container.read(themeModeProvider.notifier()).setThemeMode(next), QStringLiteral("[ThemeNotifier]"));
        return;
    }
    if (id == QLatin1String("toggle_ai_panel")) {
        container.read(aiPanelProvider.notifier()).toggle();
        return;
    }
    // Either hook may be empty. The action then only logs, and the static flags limit that to one
    // line per action for the life of the process.
    const CommandPaletteHooks hooks = container.read(commandPaletteHooksProvider);
    if (id == QLatin1String("create_task")) {
        static bool logged = false;
        if (hooks.createTask)
            hooks.createTask(container, window, location);
        else
            logOnce(logged, QStringLiteral("QuickFindModal: quick add is not available yet"));
    } else if (id == QLatin1String("create_note")) {
        static bool logged = false;
        if (hooks.createNote)
            hooks.createNote(container, window, location);
        else
            logOnce(logged, QStringLiteral("QuickFindModal: notes are not available yet"));
    }
}

// Area, due date and project are taken from the page the palette was opened on, with the today
// anchor for working out dates. Standard exceptions are logged and go no further, so the caller
// sees no failure.
void createTaskFromPalette(ProviderContainer& container, QWidget* window, const QString& location) {
    try {
        const SidebarSelection selection = parseSidebarSelection(location, container.read(todayAnchorProvider));
        openQuickAdd(container, window, QuickAddPresets{selection.areaId, selection.dueDate, selection.projectId});
    } catch (const std::exception& error) {
        logError(QStringLiteral("openQuickAdd:"), QStringLiteral("could not open quick add"), error);
    }
}

namespace {

// The palette is closed before the note is made; the page opens only while the window it was run from is there.
QCoro::Task<> createUntitledNote(std::shared_ptr<NoteMutations> mutations, std::shared_ptr<AppRouter> router,
                                 QPointer<QWidget> window) {
    // The parameters are taken by value, so the coroutine itself keeps the mutations and the
    // router alive while the note is being created.
    try {
        CreateNoteRequest::Fields fields;
        fields.title = QStringLiteral("Untitled");
        fields.isPinned = false;
        auto creating = mutations->createNote(CreateNoteRequest(std::move(fields)));
        const Note created = co_await creating;
        // The window pointer is tested after the wait because it turns null if the window is
        // destroyed meanwhile. The note exists by then either way; only opening its page is
        // skipped.
        if (window && router)
            router->push(notePath(created.id()));
    } catch (const CancelledError&) {
        // Cancellation is passed on instead of being logged as a failed creation. Handlers are
        // tried in order, so this one has to stay ahead of the general one.
        throw;
    } catch (const std::exception& error) {
        logLine(QStringLiteral("QuickFindModal: note creation failed: ") + errorText(error));
    }
}

} // namespace

void createNoteFromPalette(ProviderContainer& container, QWidget* window, const QString&) {
    // The mutations live as long as the container, which outlives the window's views.
    auto mutations =
        std::static_pointer_cast<NoteMutations>(container.read(noteMutationsProvider.notifier()).shared_from_this());
    // The call returns without waiting for the note. The raw window pointer becomes a QPointer as
    // it is passed, which is what lets the coroutine notice that the window has gone.
    detach(createUntitledNote(std::move(mutations), container.read(appRouterProvider), window),
           QStringLiteral("QuickFindModal"));
}

// Serves the body, the field's line edit and the palette itself. Returning true swallows a key;
// other keys go on to their target, which is how typing still reaches the field.
bool QuickFindModal::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_body && event->type() == QEvent::LayoutRequest)
        fitBody();
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const int count = itemCount();
    switch (key->key()) {
    case Qt::Key_Down:
        // Down wraps around: with 5 items, position 4 gives 5 % 5 = 0, and Up from 0 gives (0 + 4)
        // % 5 = 4. The check on count prevents a division by zero. Repeats from a held key do not
        // move the highlight but are still swallowed, so they do not reach the field.
        if (!key->isAutoRepeat() && count > 0)
            setSelected(((m_selected + 1) % count + count) % count);
        return true;
    case Qt::Key_Up:
        if (!key->isAutoRepeat() && count > 0)
            setSelected(((m_selected + count - 1) % count + count) % count);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The results can shrink without an edit, and m_selected is not reset then. With position
        // 4 highlighted and only 3 results left, Enter is swallowed and opens nothing.
        if (key->isAutoRepeat() || count <= 0 || m_selected >= count)
            return true;
        if (mode() == PaletteMode::search)
            openAt(m_selected);
        else
            activate(m_selected);
        return true;
    case Qt::Key_Escape:
        if (!key->isAutoRepeat() && m_close)
            m_close();
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

// The dividers are direct children of the palette, so their geometry is already in the coordinates
// painted here.
void QuickFindModal::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor line = AppColors::of(this).border;
    for (auto* divider : findChildren<QWidget*>(QStringLiteral("paletteDivider")))
        p.fillRect(divider->geometry(), line);
}

void openCommandPalette(QWidget* context) {
    if (!context)
        return;
    ProviderContainer* container = providerContainerOf(context);
    OverlayHost* host = OverlayHost::of(context);
    if (!container) {
        // Outside every container there is nothing to run commands on.
        logLine(QStringLiteral("QuickFindModal: no state container around the caller"));
        return;
    }
    // The modal needs its close callback before the overlay exists, so both share a cell that is
    // filled once showDialog() returns. Until then, and after the overlay is destroyed, the cell
    // reads as null and closing does nothing.
    auto overlay = std::make_shared<QPointer<Overlay>>();
    auto* modal = new QuickFindModal(*container, [overlay] {
        if (*overlay && (*overlay)->isOpen())
            (*overlay)->close();
    });
    const int windowHeight = host->window()->height();
    // Leaves 32 of the window's width free where it can: a window 1200 wide gives 520, one of 400
    // gives 368, and one of 150 gives the floor of 200.
    modal->setFixedWidth(std::min(panelWidth, std::max(200, host->window()->width() - 32)));
    // The height leaves 48 free within the limits of 200 and 460: a window 800 high gives 460, and
    // one of 400 gives 352.
    modal->setFixedHeight(std::clamp(windowHeight - 48, 200, 460));
    *overlay = host->showDialog(modal);
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

// runItem() takes its two create actions from here, so replacing this value changes what they do
// without touching the palette.
extern const Provider<CommandPaletteHooks> commandPaletteHooksProvider = Provider<CommandPaletteHooks>(
    [](Ref&) { return CommandPaletteHooks{.createTask = createTaskFromPalette, .createNote = createNoteFromPalette}; });

} // namespace korvella
