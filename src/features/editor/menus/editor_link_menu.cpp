/*
 * Shows a small popup for the link at a place in the document and carries out its open, edit and
 * remove actions on the editor state. The menu widget only lays out, paints and animates, and
 * reports presses through callbacks; the host remembers the link's range and target when it opens
 * the popup and closes it before each action. Editing from the popup and the toolbar's link action
 * both hold the editor's focus while the link dialog is up and must release it on every way out.
 */
#include "features/editor/menus/editor_link_menu.h"

#include "core/log/log.h"
#include "features/editor/engine/editor_popup_placement.h"
#include "features/editor/menus/link_dialog.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_utils.h"
#include "shared/utils/wrapped_lines.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

constexpr int kLinkMenuPadH = 12;
constexpr int kLinkMenuPadV = 6;
constexpr qreal kLinkIcon = 16;
constexpr qreal kLinkIconGap = 4;
constexpr qreal kLinkSeparatorGapBefore = 8;
constexpr qreal kLinkSeparatorGapAfter = 2;
constexpr qreal kLinkSeparatorHeight = 20;
constexpr int kLinkButton = 30; // an 18 icon and 6 on every side
constexpr qreal kLinkEntranceSlide = 4;

TextStyle linkTargetStyle() {
    return TextStyle::make(12, 400);
}

// A link target on at most two lines, its spaces kept as they are.
QStringList linkTargetLines(const QString& text, const QFont& font, qreal width) {
    return wrappedLines(text, font, width, 2, LineTrimming::keepAsIs);
}

} // namespace

// ---- LinkMenuButton ----------------------------------------------------------------------------------------

LinkMenuButton::LinkMenuButton(char32_t icon, QString label, std::function<void()> onPressed, QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_icon(icon) {
    setAccessibleName(label);
    setToolTip(label);
    setCursor(Qt::PointingHandCursor);
    // A click on the button must not take the focus away from the editor.
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kLinkButton, kLinkButton);
}

void LinkMenuButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    if (hovered() || pressed()) {
        p.setPen(Qt::NoPen);
        // Pressed wins over hovered, as both are usually true during a click.
        p.setBrush(withOpacity(colors.textPrimary, pressed() ? 0.12 : 0.06));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    IconPainter::paint(p, QRectF(rect()), m_icon, 18, colors.textPrimary);
}

// ---- EditorLinkMenu ----------------------------------------------------------------------------------------

EditorLinkMenu::EditorLinkMenu(QString target, bool readOnly, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_target(std::move(target))
    , m_entrance(new AnimationController(this, std::chrono::milliseconds(150))) {
    setObjectName(QStringLiteral("editorLinkMenu"));
    setAccessibleName(QStringLiteral("Link"));
    setAccessibleDescription(toWellFormedText(m_target));
    setFocusPolicy(Qt::NoFocus);
    setMaximumWidth(linkMenuMaxWidth);
    m_buttons << new LinkMenuButton(0xF0034, QStringLiteral("Open link"), std::move(actions.open), this);
    // A read-only editor gets the open button alone. The number of buttons feeds the width
    // calculations, so the list has to be complete before the menu is measured.
    if (!readOnly) {
        m_buttons << new LinkMenuButton(0xF6FB, QStringLiteral("Edit link"), std::move(actions.edit), this);
        m_buttons << new LinkMenuButton(0xF859, QStringLiteral("Remove link"), std::move(actions.remove), this);
    }
    // The buttons are child widgets, which the painter's translation does not move, so each
    // animation step places them as well as repainting the rest.
    connect(m_entrance, &AnimationController::valueChanged, this, [this] {
        placeButtons();
        update();
    });
    if (reduceMotionOf(this))
        m_entrance->setValue(1);
    else
        m_entrance->forward();
}

// What remains for the text after everything of fixed width: 24 + 16 + 4 + 8 + 1 + 2 = 55, plus 30
// for each button. That makes 145 with three buttons and 85 with one. A menu narrower than that
// gets 0, not a negative width.
qreal EditorLinkMenu::targetWidth(int menuWidth) const {
    const qreal fixed = 2 * kLinkMenuPadH + kLinkIcon + kLinkIconGap + kLinkSeparatorGapBefore + 1 +
                        kLinkSeparatorGapAfter + m_buttons.size() * kLinkButton;
    return std::max<qreal>(0, menuWidth - fixed);
}

QStringList EditorLinkMenu::shownTargetLines() const {
    return linkTargetLines(toWellFormedText(m_target), linkTargetStyle().font(), targetWidth(width()));
}

QSize EditorLinkMenu::sizeHint() const {
    const QFont font = linkTargetStyle().font();
    const qreal natural = std::ceil(QFontMetricsF(font).horizontalAdvance(toWellFormedText(m_target))) + 1;
    // Recovers the fixed part from targetWidth, so the sum is written in one place; this holds
    // while the maximum width is at least the fixed part. With three buttons and a natural text
    // width of 100, the menu is 145 + 100 = 245 wide if the maximum allows it.
    const qreal fixed = linkMenuMaxWidth - targetWidth(linkMenuMaxWidth);
    const int width = int(std::min<qreal>(linkMenuMaxWidth, fixed + natural));
    const QStringList lines = linkTargetLines(toWellFormedText(m_target), font, targetWidth(width));
    // An empty target still counts as one line. With a line spacing of 16, two lines need 32,
    // which exceeds the 30 of a button, so the height is 32 + 12 = 44; one line gives 42.
    const qreal text = std::max<qsizetype>(1, lines.size()) * QFontMetricsF(font).lineSpacing();
    const int height = int(std::ceil(std::max<qreal>({text, kLinkButton, kLinkSeparatorHeight}))) + 2 * kLinkMenuPadV;
    return {width, height};
}

// Places the buttons flush with the right padding. At a width of 245 three buttons start at 143,
// 173 and 203 and end at 233. The slide starts at 4 below the resting place and reaches 0 with the
// entrance, matching the offset used in paintEvent.
void EditorLinkMenu::placeButtons() {
    const qreal slide = (1 - Curves::easeOut()(m_entrance->value())) * kLinkEntranceSlide;
    int x = width() - kLinkMenuPadH - int(m_buttons.size()) * kLinkButton;
    for (LinkMenuButton* button : m_buttons) {
        button->move(x, int(std::round((height() - kLinkButton) / 2.0 + slide)));
        x += kLinkButton;
    }
}

void EditorLinkMenu::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Positions depend on the widget's size, and a resize can come when no animation step follows
    // to correct them.
    placeButtons();
}

void EditorLinkMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const qreal entrance = Curves::easeOut()(m_entrance->value());
    p.setPen(Qt::NoPen);
    // The panel is drawn before opacity and translation are set, so the background stands fully in
    // place from the first frame while icon, text and separator fade and slide in.
    p.setBrush(colors.surface);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    p.setOpacity(entrance);
    p.translate(0, (1 - entrance) * kLinkEntranceSlide);

    const QFont font = linkTargetStyle().font();
    const QStringList lines = shownTargetLines();
    const qreal step = QFontMetricsF(font).lineSpacing();
    const qreal centre = height() / 2.0;
    IconPainter::paint(p, QRectF(kLinkMenuPadH, centre - kLinkIcon / 2, kLinkIcon, kLinkIcon), 0xF85A, kLinkIcon,
                       colors.textSecondary);
    const qreal textLeft = kLinkMenuPadH + kLinkIcon + kLinkIconGap;
    // Centres the block of lines: two lines of 15 in a height of 42 start at 21 - 15 = 6.
    qreal y = centre - lines.size() * step / 2;
    p.setFont(font);
    p.setPen(colors.textSecondary);
    for (const QString& line : lines) {
        p.drawText(QRectF(textLeft, y, targetWidth(width()), step), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += step;
    }
    // Must agree with targetWidth. At a width of 245 with three buttons the text ends at 32 + 100
    // = 132, and the separator stands at 245 - 12 - 90 - 2 - 1 = 140, which leaves the gap of 8
    // before it.
    const qreal separatorX = width() - kLinkMenuPadH - m_buttons.size() * kLinkButton - kLinkSeparatorGapAfter - 1;
    p.fillRect(QRectF(separatorX, centre - kLinkSeparatorHeight / 2, 1, kLinkSeparatorHeight), colors.border);
}

// ---- EditorLinkMenuHost ------------------------------------------------------------------------------------

EditorLinkMenuHost::EditorLinkMenuHost(EditorState& state, QWidget* view, Options options)
    : QObject(view)
    , m_state(state)
    , m_view(view)
    , m_options(std::move(options)) {}

EditorLinkMenuHost::~EditorLinkMenuHost() {
    close();
}

bool EditorLinkMenuHost::isOpen() const {
    return m_overlay && m_overlay->isOpen();
}

void EditorLinkMenuHost::open(const BlockPath& path, int runOffset, QPoint windowPosition, const QString& target) {
    // The range is looked up once, here. The actions use it as it stands and do not search for the
    // link again.
    m_range = linkRangeAt(m_state.document(), path, runOffset);
    m_target = target;
    close();
    if (!m_view)
        return;
    // The callbacks belong to the menu, whose lifetime is not tied to the host's, so each one
    // checks that the host still exists.
    QPointer<EditorLinkMenuHost> self = this;
    EditorLinkMenu::Actions actions;
    actions.open = [self] {
        if (self)
            self->openLink();
    };
    actions.edit = [self] {
        if (self)
            self->editLink();
    };
    actions.remove = [self] {
        if (self)
            self->removeLink();
    };
    auto* menu = new EditorLinkMenu(target, m_options.readOnly, std::move(actions));
    m_menu = menu;
    OverlayOptions options = OverlayHost::popupDefaults();
    // The caret and selection stay with the editor while the popup is shown.
    options.takesFocus = false;
    const QPoint topLeft = linkMenuTopLeft(m_view->window()->size(), windowPosition);
    // Returns the corner computed at opening and ignores the second argument, so a new layout can
    // change the popup's size but not its position.
    options.place = [topLeft](QSize preferred, QRect) { return QRect(topLeft, preferred); };
    m_overlay = OverlayHost::of(m_view)->showPopup(menu, topLeft, options);
}

void EditorLinkMenuHost::close() {
    // The members are cleared before the overlay is closed, so a nested call to close() finds
    // nothing left to do.
    Overlay* overlay = m_overlay;
    m_overlay = nullptr;
    m_menu = nullptr;
    if (overlay && overlay->isOpen())
        overlay->close();
}

void EditorLinkMenuHost::openLink() {
    close();
    // A target that cannot be opened is logged here, so the exception does not travel up into Qt's
    // event handling.
    try {
        openLinkTarget(m_target, m_options.launcher);
    } catch (const std::exception& error) {
        logError(QStringLiteral("EditorLinkMenu:"), QStringLiteral("could not open the link"), error);
    }
}

void EditorLinkMenuHost::removeLink() {
    close();
    applyLinkResult(m_state, m_range, QString());
}

void EditorLinkMenuHost::editLink() {
    close();
    // A range without length means there is no link text to edit, so neither selection nor focus
    // is touched.
    if (!m_view || m_range.length <= 0)
        return;
    const LinkRange range = m_range;
    // Selects the whole link: a start of 3 and a length of 5 select offsets 3 to 8.
    m_state.setSelection(EditorSelection{{range.path, range.start}, {range.path, range.start + range.length}});
    m_state.holdFocus();
    QPointer<EditorState> state = &m_state;
    // The range is captured by value, because the dialog can outlast this host and a later open()
    // overwrites m_range.
    Overlay* dialog = showLinkDialog(m_view, m_target, [state, range](LinkDialogResult result) {
        if (state)
            applyLinkResult(*state, range, result);
    });
    // Without a dialog there is no finished signal to end the hold, so it is released at once.
    if (!dialog) {
        m_state.releaseFocus();
        return;
    }
    // Runs however the dialog ends, with or without a result. The state is the connection's
    // context, so Qt drops the connection if the editor is destroyed first.
    QObject::connect(dialog, &Overlay::finished, &m_state, [state] {
        if (state)
            state->releaseFocus();
    });
}

void runToolbarLinkAction(EditorState& state, QWidget* view) {
    // Comes before the checks, so the press is acknowledged even when there is nothing to link.
    selectionFeedback();
    const std::optional<EditorSelection> selection = state.selection();
    // Needs a selection that covers some text; a bare caret does nothing.
    if (!selection || selection->isCollapsed() || !view)
        return;
    state.holdFocus();
    QPointer<EditorState> guard = &state;
    const std::optional<QString> current = currentLinkTarget(state.document(), *selection);
    // The result goes to the selection as it was at the press, whatever the editor's selection is
    // when the dialog answers.
    Overlay* dialog = showLinkDialog(view, current, [guard, selection](LinkDialogResult result) {
        if (guard)
            applyLinkResult(*guard, *selection, result);
    });
    if (!dialog) {
        state.releaseFocus();
        return;
    }
    QObject::connect(dialog, &Overlay::finished, &state, [guard] {
        if (guard)
            guard->releaseFocus();
    });
}

} // namespace korvella
