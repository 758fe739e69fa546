#include "shared/components/image/auth_image_block.h"

#include "core/log/log.h"
#include "core/network/network_image_cache.h"
#include "core/state/watch.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace korvella {

double imageDragOffset(ImageResizeHandle handle, ImageAlignment alignment, double startX, double pointerX) {
    double travel = pointerX - startX;
    if (alignment == ImageAlignment::center)
        travel *= 2;
    return handle == ImageResizeHandle::left ? travel : -travel;
}

double imageWidthWithOffset(double width, double offset) {
    return std::max(kMinImageWidth, width - offset);
}

namespace {

TextStyle authImageTextStyle() {
    return TextStyle::make(13, 500, 0, 1.4);
}

// "Loading" beside a small spinner, in the secondary text colour.
class AuthImageLoadingRow : public QWidget {
public:
    explicit AuthImageLoadingRow(QWidget* parent)
        : QWidget(parent)
        , m_spinner(new LoadingSpinner(16, 2, std::nullopt, this)) {
        setAccessibleName(QStringLiteral("Loading"));
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(authImageTextStyle().font());
        return {int(std::ceil(16 + 8 + metrics.horizontalAdvance(QStringLiteral("Loading")))), 20};
    }
    void resizeEvent(QResizeEvent*) override { m_spinner->move(0, (height() - 16) / 2); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        const TextStyle style = authImageTextStyle();
        p.setFont(style.font());
        p.setPen(AppColors::of(this).textSecondary);
        p.drawText(QRectF(24, 0, width() - 24, height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Loading"));
    }

private:
    LoadingSpinner* m_spinner;
};

} // namespace

// One resize strip over the picture's edge; drags report to the block.
class AuthImageResizeStrip : public QWidget {
public:
    AuthImageResizeStrip(AuthImageBlock* block, ImageResizeHandle handle)
        : QWidget(block)
        , m_block(block)
        , m_handle(handle) {
        setCursor(Qt::SizeHorCursor);
        setAccessibleName(handle == ImageResizeHandle::left ? QStringLiteral("Resize from the left edge")
                                                            : QStringLiteral("Resize from the right edge"));
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        m_dragging = true;
        m_block->beginDrag(event->globalPosition().x());
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (m_dragging)
            m_block->updateDrag(m_handle, event->globalPosition().x());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!m_dragging || event->button() != Qt::LeftButton)
            return;
        m_dragging = false;
        m_block->updateDrag(m_handle, event->globalPosition().x());
        m_block->endDrag();
    }
    void paintEvent(QPaintEvent*) override {
        if (!m_block->hovered())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double grip = std::min<double>(AuthImageBlock::kGripHeight, height());
        const QRectF bar(0.5, (height() - grip) / 2 + 0.5, width() - 1.0, grip - 1.0);
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(QColor(0, 0, 0, 128));
        p.drawRoundedRect(bar, 5, 5);
    }

private:
    AuthImageBlock* m_block;
    ImageResizeHandle m_handle;
    bool m_dragging = false;
};

AuthImageBlock::AuthImageBlock(ProviderContainer& container, Input input, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_input(std::move(input))
    , m_width(m_input.width) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(QStringLiteral("Image"));
    m_loadingRow = new AuthImageLoadingRow(this);
    m_strips[0] = new AuthImageResizeStrip(this, ImageResizeHandle::left);
    m_strips[1] = new AuthImageResizeStrip(this, ImageResizeHandle::right);
    m_imageWatch = watch(m_container, networkImageProvider(NetworkImageRequest{m_input.url, m_input.headers}), this,
                         [this](const AsyncValue<LoadedImage>& value) { show(value); });
}

AuthImageBlock::~AuthImageBlock() = default;

void AuthImageBlock::show(const AsyncValue<LoadedImage>& value) {
    const State before = m_state;
    if (const LoadedImage* loaded = value.valuePtr(); loaded && !loaded->image.isNull()) {
        m_state = State::loaded;
        m_image = loaded->image;
    } else if (value.hasError()) {
        m_state = State::failed;
        m_image = QImage();
        if (before != State::failed)
            logLine(QStringLiteral("AuthImageBlock: failed to load ") + imageUrlForLog(m_input.url) +
                    QStringLiteral(": ") + value.errorMessage());
    } else {
        m_state = State::loading;
    }
    placeChildren();
    updateGeometry();
    update();
}

double AuthImageBlock::boxWidthIn(double available) const {
    const double wanted = imageWidthWithOffset(m_width, m_dragOffset);
    return available > 0 ? std::min(wanted, available) : wanted;
}

double AuthImageBlock::shownWidth() const {
    return boxWidthIn(width());
}

double AuthImageBlock::boxHeight(double boxWidth) const {
    switch (m_state) {
    case State::loading:
        return kLoadingHeight;
    case State::failed:
        return kErrorHeight;
    case State::loaded:
        break;
    }
    if (m_input.height)
        return std::max(1.0, *m_input.height);
    if (m_image.width() <= 0)
        return kLoadingHeight;
    return std::max(1.0, boxWidth * double(m_image.height()) / double(m_image.width()));
}

QRectF AuthImageBlock::pictureRect() const {
    const double w = shownWidth();
    const double h = boxHeight(w);
    double x = 0;
    if (m_input.alignment == ImageAlignment::center)
        x = (width() - w) / 2;
    else if (m_input.alignment == ImageAlignment::right)
        x = width() - w;
    return {std::max(0.0, x), 0, w, h};
}

QRectF AuthImageBlock::handleRect(ImageResizeHandle handle) const {
    if (!m_input.editable || m_state != State::loaded)
        return {};
    const QRectF box = pictureRect();
    const double x =
        handle == ImageResizeHandle::left ? box.left() + kHandleInset : box.right() - kHandleInset - kHandleWidth;
    return {x, box.top(), kHandleWidth, box.height()};
}

int AuthImageBlock::heightForWidth(int w) const {
    return int(std::ceil(boxHeight(boxWidthIn(w))));
}

QSize AuthImageBlock::sizeHint() const {
    const int w = int(std::ceil(imageWidthWithOffset(m_width, m_dragOffset)));
    return {w, int(std::ceil(boxHeight(w)))};
}

QSize AuthImageBlock::minimumSizeHint() const {
    return {int(kMinImageWidth), heightForWidth(width() > 0 ? width() : int(m_width))};
}

void AuthImageBlock::placeChildren() {
    m_loadingRow->setVisible(m_state == State::loading);
    if (m_state == State::loading) {
        const QSize row = m_loadingRow->sizeHint();
        const QRectF box = pictureRect();
        double x = box.left();
        if (m_input.alignment == ImageAlignment::center)
            x = box.center().x() - row.width() / 2.0;
        else if (m_input.alignment == ImageAlignment::right)
            x = box.right() - row.width();
        m_loadingRow->setGeometry(int(std::round(x)), int(std::round((kLoadingHeight - row.height()) / 2.0)),
                                  row.width(), row.height());
    }
    for (int i = 0; i < 2; ++i) {
        const QRectF strip = handleRect(i == 0 ? ImageResizeHandle::left : ImageResizeHandle::right);
        m_strips[i]->setVisible(!strip.isEmpty());
        if (!strip.isEmpty())
            m_strips[i]->setGeometry(strip.toAlignedRect());
    }
}

void AuthImageBlock::resizeEvent(QResizeEvent*) {
    placeChildren();
}

void AuthImageBlock::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    m_hovered = true;
    m_strips[0]->update();
    m_strips[1]->update();
}

void AuthImageBlock::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    m_hovered = false;
    m_strips[0]->update();
    m_strips[1]->update();
}

void AuthImageBlock::beginDrag(double globalX) {
    m_dragStartX = globalX;
    m_dragOffset = 0;
}

void AuthImageBlock::updateDrag(ImageResizeHandle handle, double globalX) {
    m_dragOffset = imageDragOffset(handle, m_input.alignment, m_dragStartX, globalX);
    placeChildren();
    updateGeometry();
    update();
}

void AuthImageBlock::endDrag() {
    m_width = imageWidthWithOffset(m_width, m_dragOffset);
    m_dragStartX = 0;
    m_dragOffset = 0;
    placeChildren();
    updateGeometry();
    update();
    if (m_input.onResize)
        m_input.onResize(m_width);
}

void AuthImageBlock::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = pictureRect();
    if (m_state == State::loaded) {
        p.drawImage(box, m_image);
        return;
    }
    if (m_state == State::failed) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(authImageTextStyle().font());
        p.setPen(AppColors::of(this).textSecondary);
        p.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("Could not load the image"));
    }
}

} // namespace korvella
