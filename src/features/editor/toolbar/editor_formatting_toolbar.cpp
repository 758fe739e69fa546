/*
 * Builds the formatting bar and keeps its buttons in step with the editor state. Each button is
 * registered with an action and an optional test of the state; a click runs the action, and
 * refresh() reruns the tests to light the buttons. refresh() also runs on the state's own change
 * signals, so edits made elsewhere show up as well. The buttons sit in groups on one row inside a
 * scroll area, whose hidden horizontal bar is moved by an event filter on the wheel. The widgets
 * here refuse keyboard focus, so a click does not take it from the text.
 */
#include "features/editor/toolbar/editor_formatting_toolbar.h"

#include "features/editor/engine/editor_formatting.h"
#include "features/editor/toolbar/formatting_style_menus.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/shadow/shadow_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kToolbarDropDownGlyph = 0xE098;

// A group of buttons, in a faint box unless it is the last group.
class FormattingToolbarGroup final : public QWidget {
public:
    FormattingToolbarGroup(bool boxed, QWidget* parent)
        : QWidget(parent)
        , m_boxed(boxed) {
        auto* row = new QHBoxLayout(this);
        // The padding leaves a rim of the box visible around the buttons; the unboxed group needs
        // none.
        const int pad = boxed ? 2 : 0;
        row->setContentsMargins(pad, pad, pad, pad);
        row->setSpacing(0);
    }
    // The cast holds because the constructor installs a QHBoxLayout. Adding to it also makes this
    // group the child's parent.
    void add(QWidget* child) { static_cast<QHBoxLayout*>(layout())->addWidget(child); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_boxed)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(AppColors::of(this).textPrimary, 0.03));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }

private:
    bool m_boxed;
};

bool toolbarStartIs(const EditorState& state, const char* type) {
    return formatting::startBlockIs(state, type);
}

} // namespace

// ---- buttons ----------------------------------------------------------------------------------------------

FormattingToolbarButton::FormattingToolbarButton(char32_t glyph, const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent)
    , m_glyph(glyph) {
    setFixedSize(32, 32);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void FormattingToolbarButton::setActive(bool active) {
    // refresh() calls this for every button at each state change, so an unchanged value must not
    // cause a repaint.
    if (m_active == active)
        return;
    m_active = active;
    // Read by assistive tools as a pressed toggle.
    setCheckable(true);
    // Qt ignores setChecked() on a button that is not checkable, hence the order. Buttons that
    // never become active never turn checkable.
    setChecked(active);
    update();
}

void FormattingToolbarButton::setMirrored(bool mirrored) {
    if (m_mirrored == mirrored)
        return;
    m_mirrored = mirrored;
    update();
}

void FormattingToolbarButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF box(rect());
    p.setPen(Qt::NoPen);
    // Active wins over hover, so an active button shows no hover tint. The stronger press tint
    // appears only while the pointer is still over the button.
    if (m_active) {
        p.setBrush(withOpacity(accentColor, 0.12));
        p.drawRoundedRect(box, 6, 6);
    } else if (underMouse()) {
        p.setBrush(withOpacity(colors.textPrimary, isDown() ? 0.08 : 0.04));
        p.drawRoundedRect(box, 6, 6);
    }
    IconPainter::paint(p, box, m_glyph, 18, m_active ? accentColor : withOpacity(colors.textPrimary, 0.6), m_mirrored);
}

FormattingTextStyleButton::FormattingTextStyleButton(QWidget* parent)
    : QAbstractButton(parent) {
    setText(QStringLiteral("Aa"));
    setToolTip(QStringLiteral("Text style"));
    setAccessibleName(QStringLiteral("Text style"));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(32);
}

void FormattingTextStyleButton::setState(const QString& label, bool active) {
    // Called at each refresh; leaving early spares a relayout and a repaint when neither label nor
    // highlight changed.
    if (label == text() && active == m_active)
        return;
    setText(label);
    m_active = active;
    updateGeometry();
    update();
}

// The width is measured from "H3" whatever the current label is, so the row does not shift as the
// caret moves between headings and text. A label of 15.2 gives 8 + 15.2 + 4 + 18 + 4 = 49.2,
// rounded up to 50.
QSize FormattingTextStyleButton::sizeHint() const {
    QFont font = TextStyle::make(12, 600).font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    const qreal label = QFontMetricsF(font).horizontalAdvance(QStringLiteral("H3"));
    return {int(std::ceil(8 + label + 4 + 18 + 4)), 32};
}

void FormattingTextStyleButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF box(rect());
    p.setPen(Qt::NoPen);
    if (m_active) {
        p.setBrush(withOpacity(accentColor, 0.15));
        p.drawRoundedRect(box, 8, 8);
    } else if (underMouse()) {
        p.setBrush(withOpacity(colors.textPrimary, 0.04));
        p.drawRoundedRect(box, 8, 8);
    }
    const QColor color = m_active ? accentColor : colors.textPrimary;
    QFont font = TextStyle::make(12, 600).font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    p.setFont(font);
    p.setPen(color);
    // Laid out from the right with the same insets as sizeHint(). At a width of 50 the icon starts
    // at 28 and the label gets 28 - 4 - 8 = 16, from 8 to 24.
    const QRectF icon(box.right() - 4 - 18, (box.height() - 18) / 2, 18, 18);
    p.drawText(QRectF(8, 0, icon.left() - 4 - 8, box.height()), Qt::AlignVCenter | Qt::AlignHCenter, text());
    IconPainter::paint(p, icon, kToolbarDropDownGlyph, 18, color);
}

// ---- EditorFormattingToolbar ------------------------------------------------------------------------------

EditorFormattingToolbar::EditorFormattingToolbar(EditorState& state, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_state(&state)
    , m_actions(std::move(actions))
    , m_scroll(new QScrollArea(this))
    , m_row(new QWidget)
    , m_textStyle(new FormattingTextStyleButton) {
    setObjectName(QStringLiteral("editorFormattingToolbar"));
    setAccessibleName(QStringLiteral("Formatting"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* outer = new QHBoxLayout(this);
    // The outer part of the margin is room for the shadow, the inner 4 is the panel's own padding;
    // sizeHint() and paintEvent() rely on the same split.
    outer->setContentsMargins(kShadowMargin + 4, kShadowMargin + 4, kShadowMargin + 4, kShadowMargin + 4);
    outer->addWidget(m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row keeps its own size instead of being squeezed to the viewport, which is what makes it
    // scroll in a narrow window.
    m_scroll->setWidgetResizable(false);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_row->setAutoFillBackground(false);

    auto* row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    std::vector<FormattingToolbarGroup*> groups;
    for (int i = 0; i < 6; ++i) {
        // Five boxed groups and a last one without a box, filled by index below.
        groups.push_back(new FormattingToolbarGroup(i < 5, m_row));
        row->addWidget(groups.back());
    }

    // These helpers return the closures handed to addButton(). They keep the bare key pointer, so
    // the key has to outlive the toolbar, as a string literal does. The state is checked at each
    // click, not when the closure is made.
    auto inlineToggle = [this](const char* key) {
        return [this, key] {
            if (m_state)
                formatting::toggleInlineStyle(*m_state, key);
            refresh();
        };
    };
    auto inlineActive = [](const char* key) {
        return [key](const EditorState& s) { return formatting::isInlineStyleActive(s, key); };
    };
    auto blockToggle = [this](const char* type) {
        return [this, type] {
            if (m_state)
                formatting::toggleBlockType(*m_state, type);
        };
    };
    auto startIs = [](const char* type) { return [type](const EditorState& s) { return toolbarStartIs(s, type); }; };
    auto insertAtCaret = [this](const char* type) {
        return [this, type] {
            if (m_state)
                formatting::insertBlockAtCaret(*m_state, type);
        };
    };

    addButton(groups[0], 0xF789, QStringLiteral("Bold (Ctrl+B)"), inlineToggle("bold"), inlineActive("bold"));
    addButton(groups[0], 0xF790, QStringLiteral("Italic (Ctrl+I)"), inlineToggle("italic"), inlineActive("italic"));
    addButton(groups[0], 0xF79C, QStringLiteral("Underline (Ctrl+U)"), inlineToggle("underline"),
              inlineActive("underline"));
    addButton(groups[0], 0xF799, QStringLiteral("Strikethrough"), inlineToggle("strikethrough"),
              inlineActive("strikethrough"));
    addButton(groups[0], 0xF653, QStringLiteral("Inline code"), inlineToggle("code"), inlineActive("code"));

    // The text style button was created without a parent and gets its owner here. It does not go
    // through addButton(), so refresh() updates it separately.
    groups[1]->add(m_textStyle);
    connect(m_textStyle, &QAbstractButton::clicked, this, [this] {
        if (m_state)
            showTextStyleMenu(m_textStyle, *m_state);
    });
    addButton(groups[1], 0xF796, QStringLiteral("Quote"), blockToggle(BlockType::quote), startIs(BlockType::quote));
    addButton(groups[1], 0xF02FF, QStringLiteral("Code block"), insertAtCaret(BlockType::code),
              startIs(BlockType::code));
    addButton(groups[1], 0xF854, QStringLiteral("Callout"), insertAtCaret(BlockType::callout),
              startIs(BlockType::callout));

    addButton(groups[2], 0xF792, QStringLiteral("Bullet list"), blockToggle(BlockType::bulletedList),
              startIs(BlockType::bulletedList));
    addButton(groups[2], 0xF793, QStringLiteral("Numbered list"), blockToggle(BlockType::numberedList),
              startIs(BlockType::numberedList));
    addButton(groups[2], 0xEF46, QStringLiteral("Checklist"), blockToggle(BlockType::todoList),
              startIs(BlockType::todoList));

    addButton(
        groups[3], 0xF85A, QStringLiteral("Add link"),
        [this] {
            // The callback is optional; without it the click only refreshes the buttons.
            if (m_actions.onAddLink)
                m_actions.onAddLink();
        },
        inlineActive("href"));
    addButton(groups[3], 0xF7F8, QStringLiteral("Insert divider"),
              [this] {
                  if (m_state)
                      formatting::insertDivider(*m_state);
              },
              {});

    // The action is empty because the menu call needs the button itself, which exists only once
    // addButton() has returned. The second connection below opens the menu, and since Qt calls
    // slots in the order they were connected, the refresh from addButton() comes first.
    FormattingToolbarButton* textColor = addButton(
        groups[4], 0xF78D, QStringLiteral("Text color"), [] {},
        [](const EditorState& s) { return formatting::isColorActive(s, formatting::fontColorKey); });
    FormattingToolbarButton* highlight = addButton(
        groups[4], 0xF78B, QStringLiteral("Highlight"), [] {},
        [](const EditorState& s) { return formatting::isColorActive(s, formatting::backgroundColorKey); });
    connect(textColor, &QAbstractButton::clicked, this, [this, textColor] {
        if (m_state)
            showColorMenu(textColor, *m_state, ColorMenuKind::text);
    });
    connect(highlight, &QAbstractButton::clicked, this, [this, highlight] {
        if (m_state)
            showColorMenu(highlight, *m_state, ColorMenuKind::highlight);
    });

    addButton(groups[5], 0xF78A, QStringLiteral("Clear formatting"),
              [this] {
                  if (m_state)
                      formatting::clearFormatting(*m_state);
              },
              {});

    // With widgetResizable off the scroll area does not size the row to its viewport, so it is
    // given its full size here, after the last button is in. setWidget() then takes ownership of
    // it.
    m_row->adjustSize();
    m_scroll->setWidget(m_row);
    // The scroll area fills the widget it takes; the panel shows through here.
    m_row->setAutoFillBackground(false);
    // Uses the finished row's height, so it too must follow the buttons.
    m_scroll->setFixedHeight(m_row->sizeHint().height());
    // Wheel events over the row arrive at the viewport, not at the scroll area, so that is where
    // the filter has to sit.
    m_scroll->viewport()->installEventFilter(this);

    connect(&state, &EditorState::selectionChanged, this, [this] { refresh(); });
    connect(&state, &EditorState::changed, this, [this] { refresh(); });
    connect(&state, &EditorState::documentReplaced, this, [this] { refresh(); });
    // The signals report only later changes; this sets the look for the state as it is now.
    refresh();
}

// Creates a button, puts it in its group and registers it for refresh(). The group must be a
// FormattingToolbarGroup, since it is cast without a check. The action must not be empty because
// it is called untested, whereas an empty active test is allowed and means the button is never
// lit.
FormattingToolbarButton* EditorFormattingToolbar::addButton(QWidget* group, char32_t glyph, const QString& tooltip,
                                                            std::function<void()> action,
                                                            std::function<bool(const EditorState&)> active) {
    auto* button = new FormattingToolbarButton(glyph, tooltip, group);
    static_cast<FormattingToolbarGroup*>(group)->add(button);
    connect(button, &QAbstractButton::clicked, this, [this, action = std::move(action)] {
        action();
        // Covers actions that change what the buttons should show without a signal from the state.
        refresh();
    });
    m_buttons.push_back(button);
    m_entries.push_back({button, std::move(active)});
    return button;
}

// Looks a button up by its exact tooltip, so tooltips have to stay unique. Returns null when none
// matches.
QAbstractButton* EditorFormattingToolbar::button(const QString& tooltip) const {
    if (m_textStyle->toolTip() == tooltip)
        return m_textStyle;
    for (auto* b : m_buttons) {
        if (b->toolTip() == tooltip)
            return b;
    }
    return nullptr;
}

// Brings every button in line with the state: the active tests first, then the text style label,
// then the direction of the bullet icon.
void EditorFormattingToolbar::refresh() {
    if (!m_state)
        return;
    const EditorState& state = *m_state;
    for (const auto& entry : m_entries)
        entry.button->setActive(entry.active && entry.active(state));
    const auto level = formatting::startHeadingLevel(state);
    // Only levels 1 to 3 have a label. A level 4 heading shows "Aa" but is still lit, because the
    // highlight depends on having a level at all.
    const QString label =
        level && *level >= 1 && *level <= 3 ? QStringLiteral("H%1").arg(*level) : QStringLiteral("Aa");
    m_textStyle->setState(label, level.has_value());
    const BlockNode* start = formatting::startBlock(state);
    // Either the block's own direction or the layout of the whole interface is enough to mirror.
    // There may be no start block, in which case only the layout counts.
    const bool rightToLeft =
        (start && start->attribute("textDirection") == "rtl") || layoutDirection() == Qt::RightToLeft;
    // Found by tooltip, so changing that text in the constructor alone would silently stop the
    // mirroring. The cast holds because only the text style button has another type, and its
    // tooltip differs.
    if (auto* bullets = static_cast<FormattingToolbarButton*>(button(QStringLiteral("Bullet list"))))
        bullets->setMirrored(rightToLeft);
}

bool EditorFormattingToolbar::eventFilter(QObject* watched, QEvent* event) {
    // The row scrolls sideways with the wheel when it does not fit.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        QScrollBar* bar = m_scroll->horizontalScrollBar();
        // One notch of 120 moves the row by 30 pixels, and turning the wheel down moves it right.
        // A sideways delta takes precedence over a vertical one, and the bar keeps the value
        // within its range.
        bar->setValue(bar->value() - (delta.x() != 0 ? delta.x() : delta.y()) / 4);
        // Consumed even when the row already fits or is at its end, so the scroll area does not
        // handle the same wheel step again.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The scroll area's own hint would not ask for the whole row, so the size comes from the row plus
// the constructor's margins on both sides.
QSize EditorFormattingToolbar::sizeHint() const {
    const QSize row = m_row->sizeHint();
    return {row.width() + 2 * (kShadowMargin + 4), row.height() + 2 * (kShadowMargin + 4)};
}

void EditorFormattingToolbar::paintEvent(QPaintEvent*) {
    const AppColors& colors = AppColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
    // The shadow goes first and spreads into the margin left around the panel; the panel then
    // covers its middle.
    ShadowPainter::paint(p, panel, 10, colors.cardShadow);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.surfaceRaised);
    p.drawRoundedRect(panel, 10, 10);
}

} // namespace korvella
