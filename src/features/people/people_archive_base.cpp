/*
 * Puts an ArchivedItemsView in a column without margins and compares row texts to decide whether
 * its rows must be built anew.
 */
#include "features/people/people_archive_base.h"

#include "shared/components/archive/archived_items_view.h"

#include <QVBoxLayout>

namespace korvella {

PeopleArchiveScreenBase::PeopleArchiveScreenBase(ProviderContainer& container, RouteNavigator* navigator,
                                                 const Texts& texts, QWidget* parent)
    : QWidget(parent)
    , m_container(container) {
    setObjectName(texts.objectName);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_view = new ArchivedItemsView(texts.title, texts.emptyText, navigator, this);
    column->addWidget(m_view);
}

void PeopleArchiveScreenBase::showNotLoaded(std::exception_ptr error, std::function<void()> retry) {
    // Forgetting the texts makes the next showRows build its rows even if they match those shown
    // before.
    m_shown.reset();
    if (error)
        m_view->showError(error, std::move(retry));
    else
        m_view->showLoading();
}

void PeopleArchiveScreenBase::showRows(const QStringList& shown, const std::function<QList<QWidget*>()>& makeRows) {
    // Unset differs from an empty list, so a first load without records still reaches setRows.
    if (m_shown && *m_shown == shown)
        return;
    m_shown = shown;
    m_view->setRows(makeRows());
}

} // namespace korvella
