#include "shared/utils/file_picker.h"

#include <QFileDialog>
#include <QPointer>
#include <qcoro/qcorosignal.h>

namespace korvella {

QCoro::Task<std::optional<QString>> FilePicker::pickFile(QWidget* parent, FilePickKind kind) {
    QPointer<QFileDialog> dialog = new QFileDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (kind == FilePickKind::image)
        dialog->setNameFilter(QString::fromLatin1(kImagePickFilter));
    // A window-modal sheet over the editor, answered through its signal: no nested event loop.
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    if (!dialog)
        co_return std::nullopt;
    const QStringList chosen = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen.first();
}

QCoro::Task<std::optional<QString>> ScriptedFilePicker::pickFile(QWidget*, FilePickKind kind) {
    ++m_asked;
    m_lastKind = kind;
    if (m_answers.empty())
        co_return std::nullopt;
    std::optional<QString> answer = std::move(m_answers.front());
    m_answers.pop_front();
    co_return answer;
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<FilePicker>> filePickerProvider = Provider<std::shared_ptr<FilePicker>>(
    [](Ref&) { return std::make_shared<FilePicker>(); }, {.name = "filePickerProvider"});

} // namespace korvella
