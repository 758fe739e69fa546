#pragma once

#include <QString>
#include <QWidget>

#include <exception>
#include <functional>

namespace korvella {


// What the error states show of a failure: its kind (for the glyph), its user-facing text and whether
// retrying makes sense.
struct ErrorDisplay {
    enum class Kind { Network, Auth, NotFound, Server, Other };
    Kind kind = Kind::Other;
    QString message = QStringLiteral("An unexpected error occurred. Please try again.");
    bool retryable = true;

    // Anything that is not a user-facing failure shows the generic text with "Try again".
    static ErrorDisplay unexpected() { return {}; }
};

// Shown instead of a screen's data when loading failed: a full centred form or a compact inline box.
class ErrorStateView : public QWidget {
    Q_OBJECT
public:
    ErrorStateView(ErrorDisplay error, std::function<void()> onRetry = {}, bool compact = false,
                   QWidget* parent = nullptr);

    void setError(ErrorDisplay error);
    void setOnRetry(std::function<void()> onRetry);
    const ErrorDisplay& error() const { return m_error; }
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

    ErrorDisplay m_error;
    std::function<void()> m_onRetry;
    bool m_compact;
    QWidget* m_retry;  // the filled "Try again" or the compact icon button
};

}  // namespace korvella
