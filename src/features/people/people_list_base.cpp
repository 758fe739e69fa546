/*
 * Keeps a page's list in step with the providers it watches. A change ends in scheduleRebuild,
 * which queues one zero-delay timer, so several changes in one turn cost a single rebuild. The
 * pending flag is cleared in readyForRows, so a subclass's rebuild has to pass through it, or
 * clear the flag itself, before another can be queued.
 */
#include "features/people/people_list_base.h"

#include "core/async/detached.h"
#include "data/sync/sync_providers.h"
#include "shared/components/frames/page_scroll_registry.h"
#include "shared/components/list/pull_to_refresh.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/utils/focus_node.h"
#include "shared/utils/text_controller.h"

#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace korvella {

namespace {

// Centres its one child at no more than the pages' content width.
class PeopleListCentredColumn : public QWidget {
public:
    explicit PeopleListCentredColumn(QWidget* child, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_child(child) {
        child->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        // At 1000 wide the child gets 720 starting at x = 140; at 500 it fills the width from x =
        // 0.
        const int w = std::min(width(), PeopleListScreenBase::maxContentWidth);
        m_child->setGeometry((width() - w) / 2, 0, w, height());
    }

private:
    QWidget* m_child;
};

} // namespace

PeopleListScreenBase::PeopleListScreenBase(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_stack(new BodyStateStack)
    , m_list(new VirtualListView)
    , m_searchText(new TextController(QString(), this))
    , m_searchFocus(new FocusNode(this)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new PeopleListCentredColumn(m_stack));
}

void PeopleListScreenBase::finishList(const QString& accessibleName, const QString& tag) {
    m_list->setAccessibleName(accessibleName);
    m_stack->setDataWidget(m_list);
    m_container.read(activeScrollControllerProvider)->track(m_list, this);
    m_pull = new PullToRefresh(
        m_list, [this, tag] { detach(m_container.read(globalRefreshProvider)(), tag); }, this);
}

QWidget* PeopleListScreenBase::bodyWidget() const {
    return m_stack->currentWidget();
}

void PeopleListScreenBase::scheduleRebuild() {
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    // The page is the timer's context, so a page destroyed before the timer fires gets no call.
    QTimer::singleShot(0, this, [this] {
        // A rebuildNow in between clears the flag through readyForRows, and this turn then has
        // nothing to do.
        if (m_rebuildPending)
            rebuild();
    });
}

void PeopleListScreenBase::rebuildNow() {
    rebuild();
}

bool PeopleListScreenBase::takeQuery(const QString& query) {
    if (m_searchText->text() != query)
        m_searchText->setText(query);
    // The field and m_query are compared separately: a field already holding the new text is left
    // alone, yet the query still counts as changed.
    if (query == m_query)
        return false;
    m_query = query;
    return true;
}

void PeopleListScreenBase::showRows() {
    if (m_stack->state() != BodyState::data)
        m_stack->showData();
}

QWidget* PeopleListScreenBase::makeSpacer(QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    return w;
}

} // namespace korvella
