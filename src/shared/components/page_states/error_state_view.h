#pragma once

#include "core/network/app_failure.h"

#include <QString>
#include <QWidget>

#include <exception>
#include <functional>

namespace korvella {

// Shown instead of a screen's data when loading failed: a full centred form or a compact inline box. Any error
// is shown as its AppFailure: the glyph by its kind, its message and "Try again" when it is retryable.
class ErrorStateView : public QWidget {
    Q_OBJECT
public:
    ErrorStateView(AppFailure error, std::function<void()> onRetry = {}, bool compact = false,
                   QWidget* parent = nullptr);
    // Any error; one that is not an AppFailure goes through AppFailure::from.
    ErrorStateView(const std::exception_ptr& error, std::function<void()> onRetry = {}, bool compact = false,
                   QWidget* parent = nullptr);

    void setError(AppFailure error);
    void setError(const std::exception_ptr& error) { setError(AppFailure::from(error)); }
    void setOnRetry(std::function<void()> onRetry);
    const AppFailure& error() const { return m_error; }
    bool compact() const { return m_compact; }
    // The retry control is offered only for a retryable failure with an action to run.
    bool showsRetry() const;
    char32_t glyph() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void relayout();
    struct Geometry;
    Geometry geometryFor(double width) const;

    AppFailure m_error;
    std::function<void()> m_onRetry;
    bool m_compact;
    QWidget* m_retry; // the filled "Try again" or the compact icon button
};

} // namespace korvella
