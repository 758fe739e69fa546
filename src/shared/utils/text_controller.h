#pragma once

#include <QObject>
#include <QString>

namespace korvella {

// Holds a text field's text and selection apart from the field, so the owner of the text can outlive views.
class TextController : public QObject {
    Q_OBJECT
public:
    explicit TextController(QString text = {}, QObject* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text); // the selection collapses to the end
    int selectionStart() const { return m_selectionStart; }
    int selectionEnd() const { return m_selectionEnd; }
    void setSelection(int start, int end);
    void clear() { setText(QString()); }

signals:
    void changed();

private:
    QString m_text;
    int m_selectionStart = 0;
    int m_selectionEnd = 0;
};

} // namespace korvella
