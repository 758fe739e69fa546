/*
 * Shows one drop-down for each listed action and keeps them in step with the permissions provider.
 * The screen watches the provider, and showState turns its state into a spinner, an error text or
 * the list, which is built when data first arrives. A choice goes from the menu through the
 * picker's pick to its callback, which writes to the provider's notifier. Levels coming back from
 * the provider enter through setLevel, which leaves the callback alone, so showing a state never
 * writes it again.
 */
#include "features/assistant/permissions/action_permissions_screen.h"

#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "data/repositories/action_permission_repository.h"
#include "features/assistant/action_permissions_providers.h"
#include "features/assistant/cards/tool_call_texts.h"
#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/frames/detail_back_button.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/menus/context_menu.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/preview/entity_result_card_parts.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kPermissionAskGlyph = 0xE8FD;   // help_outline
constexpr char32_t kPermissionAllowGlyph = 0xE159; // check_circle
constexpr char32_t kPermissionDenyGlyph = 0xE0E1;  // block
constexpr char32_t kPermissionOpenGlyph = 0xE098;  // arrow_drop_down

// Both the menu and the width calculation go through this array, so a level left out here could
// not be chosen and its label might not fit.
constexpr ActionPermissionLevel kPermissionLevels[] = {ActionPermissionLevel::ask, ActionPermissionLevel::alwaysAllow,
                                                       ActionPermissionLevel::alwaysDeny};

char32_t permissionGlyph(ActionPermissionLevel level) {
    switch (level) {
    case ActionPermissionLevel::alwaysAllow:
        return kPermissionAllowGlyph;
    case ActionPermissionLevel::alwaysDeny:
        return kPermissionDenyGlyph;
    case ActionPermissionLevel::ask:
        break;
    }
    // Reached for ask, and also for a value outside the enum, so there is a glyph to paint in
    // either case.
    return kPermissionAskGlyph;
}

QString permissionValue(ActionPermissionLevel level) {
    // The enum's number serves as the menu entry's value; openList turns it back with toInt and a
    // cast, so the two must change together.
    return QString::number(int(level));
}

TextStyle permissionPickerStyle(ActionPermissionLevel level) {
    return TextStyle::make(12, level == ActionPermissionLevel::ask ? 500 : 600);
}

// A text in one of the screen's styles, in a palette colour that follows the theme.
class PermissionText final : public QWidget {
public:
    // The colour is a pointer to a member of the palette, not a colour: it is looked up at paint
    // time, so a repaint after a theme change picks up the new one.
    PermissionText(QString text, TextStyle style, QColor AppColors::*color, int maxLines = 0)
        : m_text(std::move(text))
        , m_style(std::move(style))
        , m_color(color)
        , m_maxLines(maxLines) {
        setAccessibleName(m_text);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    const QString& text() const { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // Rounded up so that a fraction of a unit does not cut the last line, and measured at a
        // width of at least 1 because a layout may ask before it has any room to give.
        return int(
            std::ceil(TextBlock{m_style, m_text, Qt::AlignLeft, m_maxLines}.measure(std::max(1, width)).height()));
    }
    QSize sizeHint() const override {
        // The very large width keeps the text from wrapping, so the hint is its natural width;
        // heightForWidth then gives the height once the layout has settled on less.
        const QSizeF natural = TextBlock{m_style, m_text, Qt::AlignLeft, m_maxLines}.measure(100000);
        return {int(std::ceil(natural.width())), int(std::ceil(natural.height()))};
    }
    // A minimum width of 0 lets the layout squeeze the text below its natural width, while the
    // height follows the present width.
    QSize minimumSizeHint() const override { return {0, heightForWidth(std::max(1, width()))}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        TextBlock{m_style, m_text, Qt::AlignLeft, m_maxLines}.paint(p, QRectF(rect()), AppColors::of(this).*m_color);
    }

private:
    QString m_text;
    TextStyle m_style;
    QColor AppColors::*m_color;
    int m_maxLines;
};

// The body column: at most `maxWidth` wide, centred.
class PermissionColumn final : public QWidget {
public:
    PermissionColumn(QWidget* content, int maxWidth) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        // The content alone has a stretch factor, so it takes the width first, up to its maximum;
        // what is left goes equally to the two sides. With 1000 available and a maximum of 720,
        // each side gets 140.
        row->addStretch(0);
        row->addWidget(content, 1);
        row->addStretch(0);
        content->setMaximumWidth(maxWidth);
    }
};

} // namespace

// ---- PermissionLevelPicker ------------------------------------------------------------------------------------

PermissionLevelPicker::PermissionLevelPicker(ActionPermissionLevel level,
                                             std::function<void(ActionPermissionLevel)> onPicked, QWidget* parent)
    : QWidget(parent)
    , m_level(level)
    , m_onPicked(std::move(onPicked)) {
    setAccessibleRole(this, QAccessible::ComboBox);
    // Keyboard focus is what lets keyPressEvent open the list; StrongFocus accepts it by Tab and
    // by click.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(actionPermissionLevelLabel(level));
}

// Changes only what is shown and announced. It does not call m_onPicked, which is why showState
// can use it for levels that come from the provider.
void PermissionLevelPicker::setLevel(ActionPermissionLevel level) {
    if (level == m_level)
        return;
    m_level = level;
    setAccessibleName(actionPermissionLevelLabel(level));
    updateGeometry();
    update();
}

void PermissionLevelPicker::pick(ActionPermissionLevel level) {
    if (level == m_level)
        return;
    // The picker shows the new level before the callback runs, so the display does not wait for
    // the write. Choosing the level already set returns above, with neither feedback nor a write.
    selectionFeedback();
    setLevel(level);
    if (m_onPicked)
        m_onPicked(level);
}

QSize PermissionLevelPicker::sizeHint() const {
    // As wide as the longest label, so the rows' pickers line up and never jump.
    double widest = 0;
    // Each label is measured in its own style, since the "always" levels are set in weight 600 and
    // the ask level in 500.
    for (ActionPermissionLevel level : kPermissionLevels)
        widest = std::max(
            widest,
            QFontMetricsF(permissionPickerStyle(level).font()).horizontalAdvance(actionPermissionLevelLabel(level)));
    // From the left: margin 10, icon 16, gap 6, label, gap 4, arrow 18, margin 6. That is 60 plus
    // the label, so a label of 80.2 gives 141 after rounding up. paintEvent repeats these offsets:
    // the text starts at 32 and the arrow 24 before the right edge.
    return {int(std::ceil(10 + 16 + 6 + widest + 4 + 18 + 6)), 36};
}

void PermissionLevelPicker::openList() {
    QList<ContextMenuEntry> entries;
    for (ActionPermissionLevel level : kPermissionLevels)
        entries.append(
            contextMenuItem(permissionGlyph(level), actionPermissionLevelLabel(level), permissionValue(level)));
    // The menu answers through a callback, and the picker may have been deleted by then; the
    // QPointer turns null in that case, where a captured `this` would dangle.
    QPointer<PermissionLevelPicker> self(this);
    showContextMenuAt(this, mapToGlobal(QPoint(0, height())), entries, [self](std::optional<QString> value) {
        // An answer without a value leaves the level as it was.
        if (!self || !value)
            return;
        self->pick(static_cast<ActionPermissionLevel>(value->toInt()));
    });
}

void PermissionLevelPicker::mouseReleaseEvent(QMouseEvent* event) {
    // Opens on release and only inside the picker, so a press can still be called off by dragging
    // away before letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openList();
}

void PermissionLevelPicker::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        openList();
        return;
    }
    // Other keys go to the base class, which ignores what it does not use, so they can reach the
    // parent, for example for shortcuts or scrolling.
    QWidget::keyPressEvent(event);
}

void PermissionLevelPicker::enterEvent(QEnterEvent*) {
    m_hovered = true;
    update();
}

void PermissionLevelPicker::leaveEvent(QEvent*) {
    m_hovered = false;
    update();
}

void PermissionLevelPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppColors& colors = AppColors::of(this);
    const bool chosen = m_level != ActionPermissionLevel::ask;
    const QColor strong = resultCardInk(ResultCardColors::rust, this);
    // The half units put a one-unit outline on whole pixels. At the hinted height of 36 the box is
    // 27 high, centred, with the rest of the height still clickable.
    const QRectF box = QRectF(rect()).adjusted(0.5, 4.5, -0.5, -4.5);
    p.setPen(QPen(hasFocus() ? accentColor : colors.border, hasFocus() ? 2 : 1));
    p.setBrush(m_hovered ? colors.surfaceRaised : colors.surface);
    p.drawRoundedRect(box, 8, 8);
    const double mid = height() / 2.0;
    IconPainter::paint(p, QRectF(10, mid - 8, 16, 16), permissionGlyph(m_level), 16,
                       chosen ? strong : colors.textTertiary);
    // The text area is clamped at 0, so a picker narrower than its icon and arrow does not produce
    // a negative width.
    paintOneLine(p, QRectF(32, 0, std::max(0, width() - 32 - 24), height()), permissionPickerStyle(m_level),
                 actionPermissionLevelLabel(m_level), chosen ? strong : colors.textSecondary);
    IconPainter::paint(p, QRectF(width() - 24, mid - 9, 18, 18), kPermissionOpenGlyph, 18, colors.textTertiary);
}

// ---- ActionPermissionsScreen ----------------------------------------------------------------------------------

ActionPermissionsScreen::ActionPermissionsScreen(ProviderContainer& container, RouteNavigator* navigator,
                                                 QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator) {
    setObjectName(QStringLiteral("actionPermissionsScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget;
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 16, 8);
    barRow->setSpacing(4);
    barRow->addWidget(new DetailBackButton({}, navigator, QStringLiteral("/settings"), QStringLiteral("Back")));
    auto* title =
        new PermissionText(QStringLiteral("Action Permissions"), TextStyle::make(18, 600), &AppColors::textPrimary, 1);
    title->setObjectName(QStringLiteral("actionPermissionsTitle"));
    barRow->addWidget(title, 1, Qt::AlignVCenter);
    column->addWidget(bar);

    // The loading and error widgets both exist from the start and share the body with the list
    // added later; showState picks the visible one, so they must be created before it runs.
    m_body = new QWidget;
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    m_loading = centredLoadingSpinner();
    body->addWidget(m_loading, 1);
    m_error = new QWidget;
    auto* errorColumn = new QVBoxLayout(m_error);
    errorColumn->addStretch(1);
    auto* errorText = new PermissionText(QStringLiteral("Could not load permissions."), TextStyle::make(14, 400),
                                         &AppColors::textSecondary, 1);
    errorText->setObjectName(QStringLiteral("actionPermissionsError"));
    errorColumn->addWidget(errorText, 0, Qt::AlignHCenter);
    errorColumn->addStretch(1);
    body->addWidget(m_error, 1);
    column->addWidget(m_body, 1);

    // The callback ignores the value it is given, because showState reads the provider itself. The
    // direct call afterwards shows the state that is already there without depending on a change.
    m_permissions = watch(container, actionPermissionsProvider, this,
                          [this](const AsyncValue<QList<ActionPermission>>&) { showState(); });
    showState();
}

ActionPermissionsScreen::~ActionPermissionsScreen() {
    // Ends the watch while the screen is still whole: its callback reaches into the pickers and
    // the body, which are deleted later by the QWidget base destructor.
    m_permissions = Subscription();
}

PermissionLevelPicker* ActionPermissionsScreen::pickerFor(const QString& action) const {
    for (const auto& [name, picker] : m_pickers) {
        // isVisibleTo asks whether the list would show if the screen did, so the answer is right
        // even before the screen itself is on display. An unlisted action gives null too.
        if (name == action)
            return m_list && m_list->isVisibleTo(this) ? picker : nullptr;
    }
    return nullptr;
}

bool ActionPermissionsScreen::showsLoading() const {
    return m_loading->isVisibleTo(this);
}

bool ActionPermissionsScreen::showsError() const {
    return m_error->isVisibleTo(this);
}

// Builds the rows once and fills m_pickers along the way. The pickers start at ask as a
// placeholder; showState sets the real levels straight after the build.
QWidget* ActionPermissionsScreen::buildList() {
    auto* content = new QWidget;
    auto* lines = new QVBoxLayout(content);
    lines->setContentsMargins(20, 8, 20, 32);
    lines->setSpacing(0);
    lines->addWidget(new PermissionText(
        QStringLiteral("Choose how the assistant handles each action. \"Ask each time\" pauses for your "
                       "confirmation in chat before it runs."),
        TextStyle::make(12, 400, 0, 1.4), &AppColors::textSecondary));
    QString group;
    for (const ActionPermissionAction& action : actionPermissionActions()) {
        // A heading is added whenever the group differs from the previous action's, so actions of
        // one group must stand next to each other: A, A, B gives two headings, but A, B, A gives
        // three.
        if (action.group != group) {
            group = action.group;
            lines->addSpacing(20);
            auto* heading = new PermissionText(group, TextStyle::make(11, 600), &AppColors::textTertiary, 1);
            heading->setObjectName(QStringLiteral("permissionGroup"));
            lines->addWidget(heading);
            lines->addSpacing(4);
        }
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("permissionRow"));
        row->setMinimumHeight(48);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        line->setSpacing(12);
        line->addWidget(
            new PermissionText(toolDisplayTitle(action.action), TextStyle::make(14, 400), &AppColors::textPrimary, 1),
            1, Qt::AlignVCenter);
        auto* picker = new PermissionLevelPicker(
            ActionPermissionLevel::ask, [this, name = action.action](ActionPermissionLevel level) {
                detach(m_container.read(actionPermissionsProvider.notifier()).setPermission(name, level),
                       QStringLiteral("[ActionPermissions]"));
            });
        picker->setObjectName(QStringLiteral("permission_") + action.action);
        line->addWidget(picker, 0, Qt::AlignVCenter);
        // The pointers here do not own the pickers; the widget tree does. They stay valid because
        // the list, once built, is kept until the screen is destroyed.
        m_pickers.append({action.action, picker});
        lines->addWidget(row);
    }
    lines->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Makes the column follow the viewport's width, so texts wrap and the content is centred
    // instead of keeping its natural width.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* column = new PermissionColumn(content, maxContentWidth);
    scroll->setWidget(column);
    // setWidget turns the filling on; the screen paints its own background.
    column->setAutoFillBackground(false);
    return scroll;
}

void ActionPermissionsScreen::showState() {
    const AsyncValue<QList<ActionPermission>> state = m_container.read(actionPermissionsProvider);
    // Exactly one of the three flags can hold: loading wins over an error, and an error over a
    // value. A state that is loading while it still has a value therefore shows the spinner and
    // hides the list.
    const bool loading = state.isLoading();
    const bool error = !loading && state.hasError();
    const bool data = !loading && !error && state.hasValue();
    // The list is built at the first data and afterwards only shown or hidden, so pickers keep
    // their identity through reloads.
    if (data && !m_list) {
        m_list = buildList();
        static_cast<QVBoxLayout*>(m_body->layout())->addWidget(m_list, 1);
    }
    // A state with neither a value nor an error counts as loading, so the body is never blank.
    m_loading->setVisible(loading || (!error && !data));
    m_error->setVisible(error);
    if (m_list)
        m_list->setVisible(data);
    if (!data)
        return;
    // Actions the screen does not list are neither shown nor changed.
    for (const auto& [action, picker] : m_pickers)
        picker->setLevel(actionPermissionLevelIn(state.value(), action));
}

void ActionPermissionsScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::of(this).background);
}

} // namespace korvella
