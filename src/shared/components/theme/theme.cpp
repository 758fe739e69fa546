#include "shared/components/theme/theme.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QWidget>

namespace korvella {

namespace {

class ThemeHolder;

// The widgets that hold a theme: every paint looks its colours up through its parents, and a scan of each
// parent's children (a list's rows, a board's columns) would cost more than the painting.
QHash<const QObject*, ThemeHolder*>& themeHolders() {
    static QHash<const QObject*, ThemeHolder*> holders;
    return holders;
}

// Holds a theme as a plain QObject child of the widget it is installed on, so it dies with the widget.
class ThemeHolder final : public QObject {
public:
    ThemeHolder(Theme t, QObject* parent)
        : QObject(parent)
        , theme(std::move(t))
        , m_owner(parent) {
        setObjectName(QStringLiteral("korvella.theme"));
        themeHolders().insert(m_owner, this);
    }
    ~ThemeHolder() override {
        const auto it = themeHolders().constFind(m_owner);
        if (it != themeHolders().cend() && *it == this)
            themeHolders().erase(it);
    }
    Theme theme;

private:
    const QObject* m_owner;
};

ThemeHolder* holderOf(const QWidget* w) {
    return themeHolders().value(w, nullptr);
}

void notifySubtree(QWidget* root) {
    QList<QPointer<QWidget>> targets{root};
    for (QWidget* w : root->findChildren<QWidget*>())
        targets.append(w);
    for (const auto& w : targets) {
        if (!w)
            continue;
        ThemeChangeEvent ev;
        QCoreApplication::sendEvent(w, &ev);
        w->update();
    }
}

} // namespace

Theme Theme::light() {
    Theme t;
    t.brightness = Brightness::light;
    t.colors = AppColors::light();
    t.textColor = t.colors.textPrimary;
    t.text = TypeScale::standard(t.textColor);
    return t;
}

Theme Theme::dark() {
    Theme t;
    t.brightness = Brightness::dark;
    t.colors = AppColors::dark();
    t.textColor = t.colors.textPrimary;
    t.text = TypeScale::standard(t.textColor);
    return t;
}

const Theme* Theme::find(const QWidget* context) {
    if (themeHolders().isEmpty())
        return nullptr;
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (const ThemeHolder* h = holderOf(w))
            return &h->theme;
    }
    return nullptr;
}

const Theme& Theme::of(const QWidget* context) {
    if (const Theme* t = find(context))
        return *t;
    static const Theme fallback = Theme::light();
    return fallback;
}

void Theme::install(QWidget* root, Theme theme) {
    if (!root)
        return;
    if (ThemeHolder* h = holderOf(root))
        h->theme = std::move(theme);
    else
        new ThemeHolder(std::move(theme), root);
    notifySubtree(root);
}

void Theme::uninstall(QWidget* root) {
    if (!root)
        return;
    if (ThemeHolder* h = holderOf(root)) {
        delete h;
        notifySubtree(root);
    }
}

void Theme::adopt(QWidget* root, const Theme& builtWith) {
    if (root && Theme::of(root) != builtWith)
        notifySubtree(root);
}

QEvent::Type ThemeChangeEvent::type() {
    static const auto t = QEvent::Type(QEvent::registerEventType());
    return t;
}

} // namespace korvella
