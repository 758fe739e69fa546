#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace korvella {

// A handle on a field's keyboard focus that a parent can hold and hand to the field it builds.
class FocusNode : public QObject {
    Q_OBJECT
public:
    explicit FocusNode(QObject* parent = nullptr)
        : QObject(parent) {}

    // The field whose focus this node stands for; one at a time.
    void attach(QWidget* widget);
    void detach(QWidget* widget);
    QWidget* widget() const { return m_widget; }

    bool hasFocus() const { return m_widget && m_widget->hasFocus(); }
    void requestFocus(Qt::FocusReason reason = Qt::OtherFocusReason);

signals:
    void focusChanged(bool hasFocus);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_widget;
};

} // namespace korvella
