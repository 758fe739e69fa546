#include "shared/components/overlay/popover_frame.h"

#include "shared/components/list/thin_scroll_bar.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace korvella {

namespace {

// The least of the body a cut card still shows.
constexpr int minimumBodyHeight = 48;

// A scroll area that asks for its whole content's height, so the card is as tall as its body wants until the
// overlay cuts it.
class PopoverBodyScroll : public QScrollArea {
public:
    explicit PopoverBodyScroll(QWidget* parent)
        : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBar(new ThinScrollBar(Qt::Vertical, this));
        setWidgetResizable(true);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    }
    QSize sizeHint() const override {
        QWidget* body = widget();
        if (!body)
            return {0, 0};
        const QSize hint = body->sizeHint().expandedTo(body->minimumSizeHint());
        return {hint.width(), heightForWidth(hint.width())};
    }
    // The frame's layout asks its items, not the frame, for their height at a width: the body's.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        QWidget* body = widget();
        if (!body)
            return 0;
        const int h = body->hasHeightForWidth() ? body->heightForWidth(width) : body->sizeHint().height();
        return std::max({h, body->minimumSizeHint().height(), 0});
    }
    QSize minimumSizeHint() const override {
        return {widget() ? widget()->minimumSizeHint().width() : 0, std::min(sizeHint().height(), minimumBodyHeight)};
    }
};

} // namespace

PopoverFrame::PopoverFrame(QWidget* parent)
    : QWidget(parent)
    , m_scroll(new PopoverBodyScroll(this)) {
    setObjectName(QStringLiteral("popoverFrame"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_scroll, 1);
    m_scroll->hide();
}

void PopoverFrame::replace(QWidget*& slot, QWidget* part, int index) {
    auto* column = static_cast<QVBoxLayout*>(layout());
    if (slot) {
        column->removeWidget(slot);
        slot->deleteLater();
    }
    slot = part;
    if (part) {
        part->setParent(this);
        column->insertWidget(index, part, 0);
        part->show();
    }
    updateGeometry();
}

void PopoverFrame::setHeader(QWidget* header) {
    replace(m_header, header, 0);
}

void PopoverFrame::setFooter(QWidget* footer) {
    replace(m_footer, footer, layout()->count());
}

void PopoverFrame::setBody(QWidget* body) {
    if (m_body) {
        m_body->removeEventFilter(this);
        m_scroll->takeWidget();
        m_body->deleteLater();
    }
    m_body = body;
    if (body) {
        m_scroll->setWidget(body);
        // The card paints the surface; the scroll area would fill the body with the window's colour.
        body->setAutoFillBackground(false);
        body->installEventFilter(this);
    }
    m_scroll->setVisible(body != nullptr);
    m_scroll->updateGeometry();
    updateGeometry();
}

int PopoverFrame::partHeight(const QWidget* part, int width) const {
    if (!part || part->isHidden())
        return 0;
    const int h = part->hasHeightForWidth() ? part->heightForWidth(width) : part->sizeHint().height();
    return std::max({h, part->minimumSizeHint().height(), part->minimumHeight()});
}

int PopoverFrame::bodyHeight(int width) const {
    if (!m_body)
        return 0;
    return std::max(partHeight(m_body, width), 0);
}

int PopoverFrame::heightForWidth(int width) const {
    return partHeight(m_header, width) + bodyHeight(width) + partHeight(m_footer, width);
}

QSize PopoverFrame::sizeHint() const {
    int w = 0;
    for (const QWidget* part : {m_header, m_body, m_footer}) {
        if (part && !part->isHidden())
            w = std::max(w, part->sizeHint().expandedTo(part->minimumSizeHint()).width());
    }
    w = std::clamp(w, minimumWidth(), maximumWidth());
    return {w, heightForWidth(w)};
}

QSize PopoverFrame::minimumSizeHint() const {
    const int w = sizeHint().width();
    return {w, partHeight(m_header, w) + std::min(bodyHeight(w), minimumBodyHeight) + partHeight(m_footer, w)};
}

bool PopoverFrame::eventFilter(QObject* watched, QEvent* event) {
    // The body grew or shrank (a section appeared): the card asks to be placed again.
    if (watched == m_body && event->type() == QEvent::LayoutRequest) {
        m_scroll->updateGeometry();
        updateGeometry();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace korvella
