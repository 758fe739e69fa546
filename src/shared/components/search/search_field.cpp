#include "shared/components/search/search_field.h"

#include "shared/components/icon/icon_view.h"
#include "shared/components/painters/rounded_box_cache.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/focus_node.h"
#include "shared/utils/text_controller.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

namespace korvella {

namespace {
constexpr char32_t kSearchGlyph = 58727;
constexpr char32_t kCloseGlyph = 57706;
} // namespace

SearchField::SearchField(TextController* controller, FocusNode* focusNode,
                         std::function<void(const QString&)> onChanged, Options options, QWidget* parent)
    : QWidget(parent)
    , m_onChanged(std::move(onChanged))
    , m_options(options)
    , m_input(new QLineEdit(this)) {
    const bool filled = m_options.variant == SearchFieldVariant::filled;
    m_input->setFrame(false);
    m_input->setPlaceholderText(m_options.hintText);
    m_input->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_input->setAccessibleName(m_options.hintText);
    m_input->setInputMethodHints(Qt::ImhNoAutoUppercase);

    if (m_options.leadingIcon) {
        m_leading = m_options.leadingIcon;
    } else {
        auto* glyph = new IconView(kSearchGlyph, 18);
        m_leading = glyph;
    }
    m_clear = new IconButton(kCloseGlyph, 16, QSize(32, 32), tr("Clear"), [this] { clear(); });

    auto* row = new QHBoxLayout(this);
    row->setSpacing(0);
    if (filled) {
        row->setContentsMargins(0, 0, 4, 0);
        auto* lead = new QWidget;
        lead->setMinimumWidth(40);
        auto* leadLayout = new QHBoxLayout(lead);
        leadLayout->setContentsMargins(0, 0, 0, 0);
        leadLayout->addWidget(m_leading, 0, Qt::AlignCenter);
        row->addWidget(lead);
        row->addWidget(m_input, 1);
        auto* end = new QWidget;
        end->setMinimumWidth(36);
        auto* endLayout = new QHBoxLayout(end);
        endLayout->setContentsMargins(0, 0, 0, 0);
        endLayout->addWidget(m_clear, 0, Qt::AlignCenter);
        if (m_options.trailing)
            endLayout->addWidget(m_options.trailing, 0, Qt::AlignCenter);
        row->addWidget(end);
        setMinimumHeight(40);
    } else {
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(m_leading);
        row->addSpacing(8);
        row->addWidget(m_input, 1);
        row->addWidget(m_clear);
        if (m_options.trailing)
            row->addWidget(m_options.trailing);
    }
    setFocusProxy(m_input);
    applyLook();

    connect(m_input, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_controller)
            m_controller->setText(text);
        if (m_onChanged)
            m_onChanged(text);
    });
    setController(controller);
    setFocusNode(focusNode);
    refreshEnd();
}

SearchField::~SearchField() {
    // The controller stays the caller's; only the subscription ends.
    disconnect(m_controllerConnection);
    if (m_focusNode) {
        m_focusNode->detach(m_input);
        if (m_ownsFocusNode)
            delete m_focusNode;
    }
}

void SearchField::setController(TextController* controller) {
    if (controller == m_controller)
        return;
    disconnect(m_controllerConnection);
    m_controller = controller;
    if (m_controller)
        m_controllerConnection =
            connect(m_controller, &TextController::changed, this, [this] { syncFromController(); });
    syncFromController();
}

void SearchField::setFocusNode(FocusNode* focusNode) {
    if (m_focusNode && focusNode == m_focusNode)
        return;
    if (m_focusNode) {
        m_focusNode->detach(m_input);
        if (m_ownsFocusNode)
            delete m_focusNode;
    }
    m_ownsFocusNode = focusNode == nullptr;
    m_focusNode = focusNode ? focusNode : new FocusNode();
    m_focusNode->attach(m_input);
}

void SearchField::syncFromController() {
    const QString text = m_controller ? m_controller->text() : QString();
    if (m_input->text() != text)
        m_input->setText(text);
    refreshEnd();
}

bool SearchField::clearButtonShown() const {
    return !m_clear->isHidden();
}

bool SearchField::trailingShown() const {
    return m_options.trailing && !m_options.trailing->isHidden();
}

void SearchField::refreshEnd() {
    const bool clearShown = m_options.showClear && !m_input->text().isEmpty();
    m_clear->setVisible(clearShown);
    // The filled look has one end slot: the clear button takes it from the trailing view.
    if (m_options.trailing)
        m_options.trailing->setVisible(m_options.variant == SearchFieldVariant::inline_ || !clearShown);
}

void SearchField::clear() {
    if (m_controller)
        m_controller->clear();
    else
        m_input->clear();
    refreshEnd();
    if (m_onChanged)
        m_onChanged(QString());
    if (m_focusNode)
        m_focusNode->requestFocus(Qt::OtherFocusReason);
    else
        m_input->setFocus();
}

void SearchField::applyLook() {
    const AppColors& colors = AppColors::of(this);
    TextStyle style;
    style.size = m_options.variant == SearchFieldVariant::filled ? 14 : 16;
    m_input->setFont(style.font());
    QPalette palette = m_input->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, colors.textPrimary);
    palette.setColor(QPalette::PlaceholderText, withOpacity(colors.textSecondary, 0.5));
    m_input->setPalette(palette);
    m_input->setAutoFillBackground(false);
    if (auto* glyph = qobject_cast<IconView*>(m_leading); glyph && !m_options.leadingIcon)
        glyph->setColor(colors.textSecondary);
    m_clear->setColor(colors.textSecondary);
    update();
}

bool SearchField::event(QEvent* event) {
    if (event->type() == ThemeChangeEvent::type())
        applyLook();
    return QWidget::event(event);
}

void SearchField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applyLook();
    if (m_options.autofocus && !m_autofocused) {
        m_autofocused = true;
        QTimer::singleShot(0, m_input, [input = m_input] { input->setFocus(Qt::OtherFocusReason); });
    }
}

void SearchField::paintEvent(QPaintEvent*) {
    if (m_options.variant != SearchFieldVariant::filled)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Blitted: a list searched as the user types paints the field with every keystroke.
    RoundedBoxCache::paint(p, QRectF(rect()),
                           RoundedBoxLook{.radius = 10, .fill = withOpacity(AppColors::of(this).textPrimary, 0.04)});
}

} // namespace korvella
