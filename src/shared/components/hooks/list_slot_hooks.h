#pragma once

#include "core/state/provider.h"
#include "core/time/date.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

namespace korvella {

class ListRowGroup;
class ProviderContainer;
class RouteNavigator;

// The views other features put into the task lists. Each member builds one slot. Each container has one set:
// the composition function puts the calendar, assistant, notes and habits features' views in, tests put fakes
// in. An empty member builds nothing and the list keeps no room for it; a built slot with nothing to show
// hides itself and takes no height either.
struct ListSlotHooks {
    // The day's calendar events above a list (Today, Tomorrow); `emptyText` while connected but free.
    std::function<QWidget*(ProviderContainer&, Date day, const QString& emptyText, QWidget* parent)> dayAgenda;
    // The events under one day heading (Next 7 Days); hidden while the day has none.
    std::function<QWidget*(ProviderContainer&, Date day, QWidget* parent)> dayEvents;
    // The header's weather chip of a day (Today, Tomorrow).
    std::function<QWidget*(ProviderContainer&, Date day, QWidget* parent)> weatherChip;
    // The small weather chip under a day heading (Next 7 Days).
    std::function<QWidget*(ProviderContainer&, Date day, QWidget* parent)> dayWeatherChip;
    // Today's memory (Today only).
    std::function<QWidget*(ProviderContainer&, QWidget* parent)> lookingBackBar;
    // The daily-note card, in its compact form on compact windows.
    std::function<QWidget*(ProviderContainer&, bool compact, QWidget* parent)> dailyNoteCard;
    // The habits due today; the list keeps the collapsed flag and flips it on `onToggle`.
    std::function<QWidget*(ProviderContainer&, bool collapsed, std::function<void()> onToggle, QWidget* parent)> habits;
    // The Inbox's Notes group: rows of its own in the Inbox's list (a long group stays virtualised), made once
    // per screen and owned by `host`; `navigator` opens a tapped note while the detail panel is not docked.
    std::function<ListRowGroup*(ProviderContainer&, RouteNavigator* navigator, QWidget* host)> inboxNotes;
};

extern const Provider<std::shared_ptr<ListSlotHooks>> listSlotHooksProvider;

// The slot `hook` builds from `args`, or nullptr when the hook is empty.
template <class Hook, class... Args> QWidget* buildListSlot(const Hook& hook, Args&&... args) {
    return hook ? hook(std::forward<Args>(args)...) : nullptr;
}

// A list's column marks whether it spans its page's whole width (a page narrower than the column's most, as beside a
// docked panel or on a compact window): a card slot then keeps the page's margin on both sides
// (listSlotCardMargin), and none while the column has room beside it.
void setListColumnSpansPage(QWidget* column, bool spans);
bool listSlotSpansPage(const QWidget* slot);
constexpr int kListSlotPageMargin = 16;
int listSlotCardMargin(const QWidget* slot);

// Whether a built slot needs room in the list.
inline bool listSlotTakesSpace(const QWidget* slot) {
    return slot && !slot->isHidden();
}

} // namespace korvella
