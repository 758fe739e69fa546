#include "shared/components/hooks/entity_sheets_hooks.h"

#include "core/state/provider_container.h"
#include "shared/components/frames/sheet_frame.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/text_painting.h"

#include <QCoroSignal>
#include <QPainter>
#include <QPointer>

namespace korvella {

namespace {

// The title line of a sheet whose content is not built yet.
class SheetTitleOnly : public QWidget {
public:
    explicit SheetTitleOnly(QString title, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_title(std::move(title)) {
        setObjectName(QStringLiteral("entitySheetTitle"));
        setMinimumSize(320, 160);
    }
    QString title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        TextBlock block{Theme::of(this).text.titleMedium, m_title};
        block.paint(p, QRectF(rect()), AppColors::of(this).textPrimary);
    }

private:
    QString m_title;
};

QCoro::Task<> awaitTitleSheet(QPointer<QWidget> context, QString title) {
    if (!context)
        co_return;
    Overlay* sheet = showAppBottomSheet(context, new SheetFrame(new SheetTitleOnly(std::move(title))));
    if (!sheet)
        co_return;
    co_await qCoro(sheet, &Overlay::finished);
}

QCoro::Task<bool> titleOnlyVersionHistory(QPointer<QWidget> context) {
    co_await awaitTitleSheet(context, QStringLiteral("Version history"));
    co_return false;
}

QCoro::Task<bool> noVersionRestored() {
    co_return false;
}

QCoro::Task<> closedAtOnce() {
    co_return;
}

} // namespace

EntitySheetsHooks entitySheetsStandIns() {
    EntitySheetsHooks hooks;
    hooks.showVersionHistorySheet = [](ProviderContainer&, QWidget* context, QString, QString) {
        return titleOnlyVersionHistory(context);
    };
    hooks.showAttachmentsSheet = [](ProviderContainer&, QWidget* context, QString, QString) {
        return awaitTitleSheet(context, QStringLiteral("Attachments"));
    };
    return hooks;
}

QCoro::Task<bool> showVersionHistorySheet(ProviderContainer& container, QWidget* context, QString kind, QString id) {
    const auto hooks = container.read(entitySheetsHooksProvider);
    if (!hooks || !hooks->showVersionHistorySheet)
        return noVersionRestored();
    return hooks->showVersionHistorySheet(container, context, std::move(kind), std::move(id));
}

QCoro::Task<> showAttachmentsSheet(ProviderContainer& container, QWidget* context, QString kind, QString id) {
    const auto hooks = container.read(entitySheetsHooksProvider);
    if (!hooks || !hooks->showAttachmentsSheet)
        return closedAtOnce();
    return hooks->showAttachmentsSheet(container, context, std::move(kind), std::move(id));
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<EntitySheetsHooks>> entitySheetsHooksProvider =
    Provider<std::shared_ptr<EntitySheetsHooks>>(
        [](Ref&) { return std::make_shared<EntitySheetsHooks>(entitySheetsStandIns()); },
        {.name = "entitySheetsHooksProvider"});

} // namespace korvella
