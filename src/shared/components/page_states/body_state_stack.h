#pragma once

#include <QStackedWidget>
#include <QString>

#include <exception>
#include <functional>

namespace korvella {

// What a list page's body shows: its loading placeholder, its error with a retry, or its data.
enum class PageBodyState { loading, error, data };

// The body of a list page: the data view, with the loading placeholder and the error view made when they are
// first needed and dropped once another state shows, so a later loading or error state starts fresh.
class BodyStateStack : public QStackedWidget {
public:
    explicit BodyStateStack(QWidget* parent = nullptr)
        : QStackedWidget(parent) {}

    // The view of the data state; the stack takes it.
    void setDataWidget(QWidget* data);
    PageBodyState state() const { return m_state; }

    // `makePlaceholder` builds the placeholder the first time; while loading shows, it is kept.
    void showLoading(const std::function<QWidget*()>& makePlaceholder);
    // The error view, made with `objectName` the first time, else given the new error and retry.
    void showError(std::exception_ptr error, std::function<void()> retry, const QString& objectName = {});
    void showData();

private:
    void setState(PageBodyState state);

    QWidget* m_data = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_error = nullptr;
    PageBodyState m_state = PageBodyState::loading;
};

} // namespace korvella
