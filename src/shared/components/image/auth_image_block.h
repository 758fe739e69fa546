#pragma once

#include "core/network/http_headers.h"
#include "core/state/async_value.h"
#include "core/state/subscription.h"
#include "shared/components/image/image_resize.h"
#include "shared/utils/network_image.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class ProviderContainer;
class LoadingSpinner;

// A picture loaded over the network (through networkImageProvider, which sends credential headers only to the
// server's origin), placed by its alignment, with two handles that change its width. The new width is reported
// once, when a drag ends.
class AuthImageBlock : public QWidget {
    Q_OBJECT
public:
    struct Input {
        QString url;
        HttpHeaders headers;
        double width = 300;
        std::optional<double> height; // absent: the picture's own proportions
        ImageAlignment alignment = ImageAlignment::left;
        bool editable = false;
        std::function<void(double)> onResize;
    };

    static constexpr int kLoadingHeight = 150;
    static constexpr int kErrorHeight = 100;
    static constexpr double kHandleWidth = 5;
    static constexpr double kHandleInset = 5;
    static constexpr double kGripHeight = 40;

    AuthImageBlock(ProviderContainer& container, Input input, QWidget* parent = nullptr);
    ~AuthImageBlock() override;

    // The width the picture has (its state, changed only by dragging) and the one it is drawn at now.
    double currentWidth() const { return m_width; }
    double shownWidth() const;
    double dragOffset() const { return m_dragOffset; }
    bool hovered() const { return m_hovered; }
    bool isLoading() const { return m_state == State::loading; }
    bool hasFailed() const { return m_state == State::failed; }
    bool hasPicture() const { return m_state == State::loaded; }
    // The picture's box inside the view.
    QRectF pictureRect() const;
    // The handle's strip in view coordinates; empty when the block is not editable or shows no picture.
    QRectF handleRect(ImageResizeHandle handle) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    friend class AuthImageResizeStrip;
    void show(const AsyncValue<LoadedImage>& value);
    void placeChildren();
    double boxHeight(double boxWidth) const;
    double boxWidthIn(double available) const;
    void beginDrag(double globalX);
    void updateDrag(ImageResizeHandle handle, double globalX);
    void endDrag();

    enum class State { loading, loaded, failed };

    ProviderContainer& m_container;
    Input m_input;
    double m_width;
    double m_dragStartX = 0;
    double m_dragOffset = 0;
    bool m_hovered = false;
    State m_state = State::loading;
    QImage m_image;
    QWidget* m_loadingRow = nullptr;
    QWidget* m_strips[2] = {nullptr, nullptr};
    Subscription m_imageWatch;
};

} // namespace korvella
