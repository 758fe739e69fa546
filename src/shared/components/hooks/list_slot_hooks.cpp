#include "shared/components/hooks/list_slot_hooks.h"

#include <QVariant>

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<ListSlotHooks>> listSlotHooksProvider = Provider<std::shared_ptr<ListSlotHooks>>(
    [](Ref&) { return std::make_shared<ListSlotHooks>(); }, {.name = "listSlotHooksProvider"});

namespace {
constexpr char kSpansPage[] = "korvellaListColumnSpansPage";
} // namespace

void setListColumnSpansPage(QWidget* column, bool spans) {
    column->setProperty(kSpansPage, spans);
}

bool listSlotSpansPage(const QWidget* slot) {
    for (const QWidget* w = slot; w; w = w->parentWidget()) {
        const QVariant spans = w->property(kSpansPage);
        if (spans.isValid())
            return spans.toBool();
    }
    return false;
}

int listSlotCardMargin(const QWidget* slot) {
    return listSlotSpansPage(slot) ? kListSlotPageMargin : 0;
}

} // namespace korvella
