/*
 * Decides whether a newer copy of a record may replace a form's texts, by comparing it with the
 * last saved texts and not with the typed ones.
 */
#include "features/people/detail_text_form.h"

namespace korvella {

DetailTextForm::DetailTextForm(qsizetype fieldCount)
    : m_texts(fieldCount)
    , m_saved(fieldCount) {}

void DetailTextForm::fill(const QStringList& texts, qint64 version) {
    m_texts = texts;
    m_saved = texts;
    m_version = version;
}

void DetailTextForm::setText(qsizetype field, const QString& text) {
    if (field < 0 || field >= m_texts.size())
        return;
    m_texts[field] = text;
}

bool DetailTextForm::holdsSaved(const QStringList& record) const {
    if (record.size() != m_saved.size())
        return false;
    for (qsizetype i = 0; i < record.size(); ++i)
        if (record[i] != m_saved[i] && record[i] != m_saved[i].trimmed())
            return false;
    return true;
}

bool DetailTextForm::offer(const QStringList& record, qint64 version) {
    // An equal version passes: with 5 held, 4 is ignored and 5 is still compared.
    if (version < m_version)
        return false;
    if (holdsSaved(record)) {
        m_version = version;
        return false;
    }
    // The old version stays too, so the next save still names the one the typed texts were built
    // on.
    if (isDirty())
        return false;
    fill(record, version);
    return true;
}

void DetailTextForm::markSaved(const QStringList& sent, qint64 version) {
    m_saved = sent;
    // offer() may have taken a newer version meanwhile: an answer of 6 after 7 leaves 7.
    m_version = std::max(m_version, version);
}

void DetailTextForm::rebase(const QStringList& server, qint64 version) {
    m_saved = server;
    m_version = version;
}

QStringList DetailTextForm::trimmed(const QStringList& texts) {
    QStringList out;
    out.reserve(texts.size());
    for (const QString& text : texts)
        out << text.trimmed();
    return out;
}

} // namespace korvella
