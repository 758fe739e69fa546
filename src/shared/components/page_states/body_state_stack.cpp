#include "shared/components/page_states/body_state_stack.h"

#include "shared/components/page_states/error_state_view.h"

namespace korvella {

void BodyStateStack::setDataWidget(QWidget* data) {
    m_data = data;
    addWidget(data);
}

void BodyStateStack::showLoading(const std::function<QWidget*()>& makePlaceholder) {
    if (m_state == PageBodyState::loading && m_loading)
        return;
    if (!m_loading) {
        m_loading = makePlaceholder();
        addWidget(m_loading);
    }
    setState(PageBodyState::loading);
}

void BodyStateStack::showError(std::exception_ptr error, std::function<void()> retry, const QString& objectName) {
    if (!m_error) {
        m_error = new ErrorStateView(error, std::move(retry));
        if (!objectName.isEmpty())
            m_error->setObjectName(objectName);
        addWidget(m_error);
    } else {
        auto* view = static_cast<ErrorStateView*>(m_error);
        view->setError(error);
        view->setOnRetry(std::move(retry));
    }
    setState(PageBodyState::error);
}

void BodyStateStack::showData() {
    setState(PageBodyState::data);
}

void BodyStateStack::setState(PageBodyState state) {
    m_state = state;
    QWidget* want = state == PageBodyState::loading ? m_loading : state == PageBodyState::error ? m_error : m_data;
    if (want)
        setCurrentWidget(want);
    if (state != PageBodyState::loading && m_loading) {
        removeWidget(m_loading);
        m_loading->deleteLater();
        m_loading = nullptr;
    }
    if (state != PageBodyState::error && m_error) {
        removeWidget(m_error);
        m_error->deleteLater();
        m_error = nullptr;
    }
}

} // namespace korvella
