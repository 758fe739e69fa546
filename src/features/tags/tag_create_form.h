#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace korvella {

class PressableControl;

// The two looks of the create form: the sheets' card, and the selector popover's smaller one.
enum class TagFormLook { sheet, popover };

struct TagCreateFormOptions {
    TagFormLook look = TagFormLook::sheet;
    // Longest name the field takes; 0: no limit.
    int maxNameLength = 0;
};

// The form that names a new tag and gives it one of six colours (or none). "Create" and Enter in the name field
// ask the owner to create; "Cancel" asks it to close the form. What a create does is the owner's business.
class TagCreateForm : public QWidget {
    Q_OBJECT
public:
    TagCreateForm(TagCreateFormOptions options, std::function<void()> onCreate, std::function<void()> onCancel,
                  QWidget* parent = nullptr);

    QString name() const;
    void setName(const QString& name);
    QLineEdit* nameInput() const { return m_name; }
    // The chosen colour; none for the no-colour swatch.
    std::optional<QString> color() const;
    // 0 is the no-colour swatch, 1 to 6 the palette in order.
    int chosenSwatch() const { return m_swatch; }
    void chooseSwatch(int index);
    // An empty name and no colour.
    void reset();
    // While a create runs: both buttons off and a spinner in place of "Create".
    void setBusy(bool busy);
    bool busy() const { return m_busy; }
    void focusName();

    // As the pointer would.
    void pressCreate();
    void pressCancel();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TagCreateFormOptions m_options;
    std::function<void()> m_onCreate;
    std::function<void()> m_onCancel;
    QLineEdit* m_name = nullptr;
    QList<QWidget*> m_swatches;
    PressableControl* m_cancel = nullptr;
    PressableControl* m_create = nullptr;
    QWidget* m_spinner = nullptr;
    int m_swatch = 0;
    bool m_busy = false;
};

} // namespace korvella
