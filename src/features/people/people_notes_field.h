#pragma once

#include "shared/components/theme/text_style.h"

#include <QString>
#include <QWidget>

#include <functional>

class QPlainTextEdit;

namespace korvella {

class MentionTextField;
class ProviderContainer;
class TextController;

// The notes of a person or an organization: a mention field ("@" only) on a faint fill with a border of corner
// radius 8 that strengthens while it has the focus, at least `minLines` high and growing with its text. The text
// is kept as typed; `onEdited` runs for the user's edits only, not for `setText`.
class PeopleNotesField : public QWidget {
    Q_OBJECT
public:
    PeopleNotesField(ProviderContainer& container, const QString& hint, int minLines, QWidget* parent = nullptr);

    QString text() const;
    // Replaces the text without an edit.
    void setText(const QString& text);
    QPlainTextEdit* input() const;
    MentionTextField* mentionField() const { return m_field; }

    std::function<void(const QString&)> onEdited;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TextController* m_text;
    MentionTextField* m_field;
    QString m_shown;
};

} // namespace korvella
