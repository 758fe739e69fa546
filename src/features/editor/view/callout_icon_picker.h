#pragma once
// The callout's icon picker: eight emoji tiles in a dialog of the window's overlay host. A tile's click closes it
// with that icon; Escape or a click beside it dismisses it.

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <functional>

namespace korvella {

class Overlay;

// One emoji tile, 44 x 44; the chosen one is tinted.
class CalloutIconTile : public QAbstractButton {
    Q_OBJECT
public:
    CalloutIconTile(QString icon, bool chosen, QWidget* parent = nullptr);
    const QString& icon() const { return m_icon; }
    bool isChosen() const { return m_chosen; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    bool m_chosen;
};

class CalloutIconPicker : public QWidget {
    Q_OBJECT
public:
    explicit CalloutIconPicker(const QString& current, QWidget* parent = nullptr);

signals:
    void picked(const QString& icon);
};

// Opens the picker over `context`'s window; `onPick` gets the picked icon, only while `receiver` lives, and never
// when the picker was dismissed.
Overlay* showCalloutIconPicker(QWidget* context, const QString& current, QObject* receiver,
                               std::function<void(const QString&)> onPick);

} // namespace korvella
