#pragma once

#include <QString>
#include <QStringList>

namespace korvella {

// The texts a detail page edits in place, against the record they were filled from: what the fields hold, the
// texts last saved (or filled) and that record's version, which a save sends as its expected version so that an
// edit made elsewhere meanwhile is refused (409) instead of overwritten.
//
// A newer copy of the record never replaces what the user typed: while the form is clean its texts show it;
// while dirty only its version is taken, and only when its texts are still the saved ones (a change of some
// other member, or the answer of the page's own write), so the next save cannot overwrite anything it did not see.
class DetailTextForm {
public:
    explicit DetailTextForm(qsizetype fieldCount = 0);

    // Fills the fields and the saved texts from a record; the form is clean.
    void fill(const QStringList& texts, qint64 version);

    const QStringList& texts() const { return m_texts; }
    const QStringList& savedTexts() const { return m_saved; }
    QString text(qsizetype field) const { return m_texts.value(field); }
    qint64 version() const { return m_version; }
    // Some field's text differs from its saved text; typing the saved text back makes the form clean again.
    bool isDirty() const { return m_texts != m_saved; }

    // The user's edit of one field.
    void setText(qsizetype field, const QString& text);

    // A newer copy of the record (its texts as the fields would show them). An older version is ignored. Whether
    // the fields must show the form's texts again (the form took the copy's texts).
    bool offer(const QStringList& record, qint64 version);

    // A save of `sent` (the fields' texts when it was sent, untrimmed) answered with `version`: they are the saved
    // texts now, so the form is clean unless the user typed on meanwhile.
    void markSaved(const QStringList& sent, qint64 version);

    // A save refused because the record changed elsewhere: the server's copy becomes what the form is compared
    // with and builds on, the typed texts stay. The user has been told; the next save sends theirs over it.
    void rebase(const QStringList& server, qint64 version);

    // Each text trimmed, as a save sends it.
    static QStringList trimmed(const QStringList& texts);

private:
    // The record holds what was saved: the saved texts as they are, or as the save sent them (trimmed).
    bool holdsSaved(const QStringList& record) const;

    QStringList m_texts;
    QStringList m_saved;
    qint64 m_version = 0;
};

} // namespace korvella
