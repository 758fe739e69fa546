#include "app/shell/command_palette.h"

#include "app/app_router.h"
#include "app/shell/panel_flags.h"
#include "app/theme_mode.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "features/tasks/task_days.h"
#include "shared/components/hooks/quick_add_hook.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/search/search_field.h"
#include "shared/components/sidebar/sidebar_selection.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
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
constexpr int panelWidth = 520;

// A quick-action or command row: accent icon and label; the highlighted row is tinted and heavier.
class PaletteRow : public PressableControl {
public:
    PaletteRow(PaletteItem item, std::function<void()> onEnter, std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent)
        , m_item(std::move(item))
        , m_onEnter(std::move(onEnter)) {
        setAccessibleName(m_item.label);
        setObjectName(QStringLiteral("palette_") + m_item.id);
        setFocusPolicy(Qt::NoFocus); // the field keeps the keyboard
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(38);
    }
    void setHighlighted(bool on) {
        if (on == m_highlighted)
            return;
        m_highlighted = on;
        update();
    }
    const PaletteItem& item() const { return m_item; }

protected:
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

void logOnce(bool& logged, const QString& line) {
    if (!std::exchange(logged, true))
        logLine(line);
}

} // namespace

namespace palette {

PaletteMode modeOf(const QString& text) {
    if (text.startsWith(QLatin1Char('>')))
        return PaletteMode::command;
    return text.isEmpty() ? PaletteMode::idle : PaletteMode::search;
}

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
    options.leadingIcon->setObjectName(QStringLiteral("paletteModeIcon"));
    options.trailing = keyCap(QStringLiteral("esc"), nullptr);
    m_field = new SearchField(
        m_text, m_focus, [this](const QString& text) { edited(text); }, options, fieldRow);
    fieldLayout->addWidget(m_field);
    column->addWidget(fieldRow);
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("paletteDivider"));
    top->setFixedHeight(1);
    column->addWidget(top);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    m_body = new QWidget(scroll);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 4, 0, 8);
    m_bodyLayout->setSpacing(0);
    scroll->setWidget(m_body);
    column->addWidget(scroll, 1);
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
    installEventFilter(this);
    rebuildBody();
}

QuickFindModal::~QuickFindModal() = default;

PaletteMode QuickFindModal::mode() const {
    return palette::modeOf(m_text->text());
}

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

int QuickFindModal::itemCount() const {
    return int(listedItems().size());
}

QStringList QuickFindModal::rowLabels() const {
    QStringList out;
    for (QWidget* row : m_rows)
        out << static_cast<PaletteRow*>(row)->item().label;
    return out;
}

QString QuickFindModal::message() const {
    return m_message;
}

void QuickFindModal::setText(const QString& text) {
    m_text->setText(text);
    edited(text);
}

void QuickFindModal::edited(const QString&) {
    m_selected = 0;
    rebuildBody();
}

void QuickFindModal::rebuildBody() {
    // Everything below the field is rebuilt for the mode and the text.
    while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_rows.clear();
    m_message.clear();
    if (auto* icon = m_field->findChild<IconView*>(QStringLiteral("paletteModeIcon"))) {
        const bool command = mode() == PaletteMode::command;
        icon->setCodePoint(command ? commandGlyph : searchGlyph);
        icon->setColor(command ? accentColor : QColor());
    }
    auto showMessage = [this](const QString& text) {
        m_message = text;
        auto* label = new QLabel(text, m_body);
        label->setObjectName(QStringLiteral("paletteMessage"));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setFont(TextStyle::make(14, 400).font());
        label->setContentsMargins(24, 40, 24, 40);
        m_bodyLayout->addWidget(label);
    };
    const PaletteMode current = mode();
    if (current == PaletteMode::search) {
        // The search itself belongs to the search feature, which is not part of this build yet.
        showMessage(QStringLiteral("Search is not available yet"));
    } else {
        const QList<PaletteItem> items = listedItems();
        if (current == PaletteMode::idle)
            m_bodyLayout->addWidget(smallHeader(QStringLiteral("Quick Actions"), m_body));
        if (items.isEmpty())
            showMessage(QStringLiteral("No matching commands"));
        for (int i = 0; i < items.size(); ++i) {
            auto* row = new PaletteRow(
                items[i], [this, i] { setSelected(i); }, [this, i] { activate(i); }, m_body);
            row->setHighlighted(i == m_selected);
            m_bodyLayout->addWidget(row);
            m_rows << row;
        }
    }
    m_bodyLayout->addStretch(1);
}

void QuickFindModal::setSelected(int index) {
    m_selected = index;
    for (int i = 0; i < m_rows.size(); ++i)
        static_cast<PaletteRow*>(m_rows[i])->setHighlighted(i == index);
}

void QuickFindModal::activate(int index) {
    const QList<PaletteItem> items = listedItems();
    if (index < 0 || index >= items.size())
        return;
    const QString id = items[index].id;
    ProviderContainer* container = &m_container;
    const auto router = container->read(appRouterProvider);
    const QString location = router ? router->location() : QString();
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
    if (const auto it = destinations.find(id); it != destinations.end()) {
        if (const auto router = container.read(appRouterProvider))
            router->go(*it);
        return;
    }
    if (id == QLatin1String("toggle_dark_mode")) {
        const ThemePreference next =
            container.read(themeModeProvider) == ThemePreference::dark ? ThemePreference::light : ThemePreference::dark;
        detach(container.read(themeModeProvider.notifier()).setThemeMode(next), QStringLiteral("[ThemeNotifier]"));
        return;
    }
    if (id == QLatin1String("toggle_ai_panel")) {
        container.read(aiPanelProvider.notifier()).toggle();
        return;
    }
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
            hooks.createNote(container, location);
        else
            logOnce(logged, QStringLiteral("QuickFindModal: notes are not available yet"));
    }
}

void createTaskFromPalette(ProviderContainer& container, QWidget* window, const QString& location) {
    try {
        const SidebarSelection selection = parseSidebarSelection(location, container.read(todayAnchorProvider));
        openQuickAdd(container, window, QuickAddPresets{selection.areaId, selection.dueDate, selection.projectId});
    } catch (const std::exception& error) {
        logError(QStringLiteral("openQuickAdd:"), QStringLiteral("could not open quick add"), error);
    }
}

bool QuickFindModal::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const int count = itemCount();
    switch (key->key()) {
    case Qt::Key_Down:
        if (!key->isAutoRepeat() && count > 0)
            setSelected(((m_selected + 1) % count + count) % count);
        return true;
    case Qt::Key_Up:
        if (!key->isAutoRepeat() && count > 0)
            setSelected(((m_selected + count - 1) % count + count) % count);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!key->isAutoRepeat() && count > 0 && m_selected < count)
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
    auto overlay = std::make_shared<QPointer<Overlay>>();
    auto* modal = new QuickFindModal(*container, [overlay] {
        if (*overlay && (*overlay)->isOpen())
            (*overlay)->close();
    });
    const int windowHeight = host->window()->height();
    modal->setFixedWidth(std::min(panelWidth, std::max(200, host->window()->width() - 32)));
    modal->setFixedHeight(std::clamp(windowHeight - 48, 200, 460));
    *overlay = host->showDialog(modal);
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<CommandPaletteHooks> commandPaletteHooksProvider =
    Provider<CommandPaletteHooks>([](Ref&) { return CommandPaletteHooks{.createTask = createTaskFromPalette}; });

} // namespace korvella
