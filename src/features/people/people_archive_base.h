#pragma once

#include "core/state/async_value.h"
#include "core/state/provider_container.h"
#include "core/state/subscription.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace korvella {

class ArchivedItemsView;
class RouteNavigator;

// What the archived people and the archived organizations pages share: an `ArchivedItemsView` that follows the
// kind's list; until the list first loads it shows loading (or the failed load with its retry), then a row a
// record, made again only when what the rows show changed, so a question a row asks is not lost to an unrelated
// change of the list.
class PeopleArchiveScreenBase : public QWidget {
    Q_OBJECT
public:
    ArchivedItemsView* view() const { return m_view; }

protected:
    struct Texts {
        QString objectName;
        QString title;
        QString emptyText;
    };

    PeopleArchiveScreenBase(ProviderContainer& container, RouteNavigator* navigator, const Texts& texts,
                            QWidget* parent);

    // Each change of `provider` builds the rows again.
    template <class P> void rebuildOn(const P& provider) {
        QPointer<PeopleArchiveScreenBase> self(this);
        m_watches.push_back(m_container.listen(provider, [self](const auto&) {
            if (self)
                self->rebuild();
        }));
    }
    virtual void rebuild() = 0;

    // Loading, or the failed first load with `retry`, while the list has no value; false then.
    template <class T> bool showLoaded(const AsyncValue<T>& list, std::function<void()> retry) {
        if (list.hasValue())
            return true;
        showNotLoaded(list.hasError() ? list.error() : nullptr, std::move(retry));
        return false;
    }
    // The rows `makeRows` makes, unless `shown` (a text a row, saying what it shows) is what the rows show already.
    void showRows(const QStringList& shown, const std::function<QList<QWidget*>()>& makeRows);

    ProviderContainer& m_container;
    ArchivedItemsView* m_view;

private:
    void showNotLoaded(std::exception_ptr error, std::function<void()> retry);

    std::optional<QStringList> m_shown;
    std::vector<Subscription> m_watches; // last: end before the children go
};

} // namespace korvella
