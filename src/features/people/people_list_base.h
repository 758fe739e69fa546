#pragma once

#include "core/state/async_value.h"
#include "core/state/provider_container.h"
#include "core/state/subscription.h"
#include "shared/components/page_states/body_state_stack.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <vector>

namespace korvella {

class FocusNode;
class PullToRefresh;
class RouteNavigator;
class SearchField;
class TextController;
class VirtualListView;

// What the people and the organizations pages share: one virtualised list, centred at no more than the content
// width, in a body that shows its loading placeholder, its error or the list; pulled down for the global refresh;
// rows built again in the next turn of the event loop after a change of what the page watches; the search's text
// and focus.
class PeopleListScreenBase : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxContentWidth = 720;
    static constexpr int bottomSpace = 80;
    using BodyState = PageBodyState;

    BodyState bodyState() const { return m_stack->state(); }
    QWidget* bodyWidget() const;
    VirtualListView* list() const { return m_list; }
    bool searchShown() const { return m_searchShown; }
    const QString& query() const { return m_query; }

    // Builds the rows now instead of in the next turn of the event loop.
    void rebuildNow();

protected:
    PeopleListScreenBase(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent);

    // Once the list has its model: its name, the body's data view, the page scroll and the pull to refresh, whose
    // failures are logged under `tag`.
    void finishList(const QString& accessibleName, const QString& tag);
    template <class P> void rebuildOn(const P& provider) {
        QPointer<PeopleListScreenBase> self(this);
        m_watches.push_back(m_container.listen(provider, [self](const auto&) {
            if (self)
                self->scheduleRebuild();
        }));
    }
    void scheduleRebuild();
    virtual void rebuild() = 0;
    // The body for a list that is not ready for rows: a list never loaded shows its error, a reload keeps the
    // rows it found until its answer comes, anything else loading shows the placeholder. False in those cases.
    template <class T> bool readyForRows(const AsyncValue<T>& state) {
        m_rebuildPending = false;
        // A list loaded once stays on screen when a later read fails; a list never loaded shows the error.
        if (state.hasError() && !state.hasValue() && !state.isLoading()) {
            showError(state.error());
            return false;
        }
        if (state.isLoading() && state.hasValue() && m_stack->state() == BodyState::data)
            return false;
        if (!state.hasValue() || state.isLoading()) {
            showLoading();
            return false;
        }
        return true;
    }
    virtual void showLoading() = 0;
    virtual void showError(std::exception_ptr error) = 0;
    // The search field's text and the query become `query`; true when the query changed.
    bool takeQuery(const QString& query);
    // The rows are set: the list shows.
    void showRows();
    // A blank row that lets clicks through.
    static QWidget* makeSpacer(QWidget* parent);

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    BodyStateStack* m_stack;
    VirtualListView* m_list;
    PullToRefresh* m_pull = nullptr;
    TextController* m_searchText;
    FocusNode* m_searchFocus;
    QPointer<SearchField> m_searchField;
    bool m_rebuildPending = false;
    bool m_searchShown = false;
    QString m_query;
    std::vector<Subscription> m_watches; // last: end before the children go
};

} // namespace korvella
