#include "shared/components/frames/page_scroll_registry.h"

#include "shared/components/animation/deferred_actions.h"

#include <QEvent>

namespace korvella {

namespace {

// Registers its area once its page is first shown and withdraws it after the area is destroyed.
class PageScrollTracker : public QObject {
public:
    PageScrollTracker(PageScrollRegistry* registry, QAbstractScrollArea* area, QWidget* page)
        : QObject(page)
        , m_registry(registry)
        , m_area(area) {
        page->installEventFilter(this);
        QObject::connect(area, &QObject::destroyed, registry, [registry, area] {
            // After the frame, never while the tree is being torn down.
            QTimer::singleShot(0, registry, [registry, area] { registry->remove(area); });
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && !m_shown) {
            m_shown = true;
            watched->removeEventFilter(this);
            afterFrame(this, [this] {
                if (m_registry && m_area)
                    m_registry->add(m_area);
            });
        }
        return false;
    }

private:
    QPointer<PageScrollRegistry> m_registry;
    QPointer<QAbstractScrollArea> m_area;
    bool m_shown = false;
};

} // namespace

void PageScrollRegistry::add(QAbstractScrollArea* area) {
    m_areas.append(area);
    m_current = area;
    emit currentChanged(area);
}

void PageScrollRegistry::remove(QAbstractScrollArea* area) {
    m_areas.removeIf([area](const QPointer<QAbstractScrollArea>& a) { return a.isNull() || a == area; });
    m_current = m_areas.isEmpty() ? nullptr : m_areas.last().data();
    emit currentChanged(m_current);
}

void PageScrollRegistry::track(QAbstractScrollArea* area, QWidget* page) {
    if (area && page)
        new PageScrollTracker(this, area, page);
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<PageScrollRegistry>> activeScrollControllerProvider =
    Provider<std::shared_ptr<PageScrollRegistry>>([](Ref&) { return std::make_shared<PageScrollRegistry>(); });

} // namespace korvella
