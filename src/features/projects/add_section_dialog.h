#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;
class QPushButton;

namespace korvella {

class ProviderContainer;

// "Add section": one name field, Cancel and Add. A name of only spaces keeps the dialog open; any other is sent
// as a new section at the end of the project, and the dialog closes.
class AddSectionDialog : public QWidget {
    Q_OBJECT
public:
    AddSectionDialog(ProviderContainer& container, QString projectId, std::function<void()> close,
                     QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* cancelButton() const { return m_cancel; }
    // Add, as the button and Enter do.
    void submit();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ProviderContainer& m_container;
    QString m_projectId;
    std::function<void()> m_close;
    QLineEdit* m_field;
    QPushButton* m_cancel;
    QPushButton* m_add;
};

// Opens the dialog over `context`'s window.
void showAddSectionDialog(ProviderContainer& container, QWidget* context, const QString& projectId);

} // namespace korvella
