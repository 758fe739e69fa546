#include "shared/utils/file_picker.h"

#include "core/async/wait_list.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QTimer>

namespace korvella {

namespace {

// Ends when the dialog answers, or when it goes away unanswered (its parent was closed while it was open): a
// dialog destroyed open never emits finished, and a wait on that signal alone would never end.
struct FilePickerWait {
    WaitList done;
    int result = QDialog::Rejected;
    QStringList chosen;
    QObject context;
};

} // namespace

void reactivateWindowAfterDialog(QPointer<QWidget> window) {
    if (!window)
        return;
    QTimer::singleShot(0, window, [window] {
        if (!window || !window->isVisible() || QApplication::activeWindow())
            return;
        window->activateWindow();
        // The system's focus may already be on the window, and asking for it again then changes nothing.
        QTimer::singleShot(0, window, [window] {
            if (window && window->isVisible() && !QApplication::activeWindow()) {
                // Deprecated from Qt 6.5 with no public replacement that updates Qt's own record of the window.
                QT_WARNING_PUSH
                QT_WARNING_DISABLE_DEPRECATED
                QApplication::setActiveWindow(window);
                QT_WARNING_POP
            }
        });
    });
}

QCoro::Task<std::optional<QString>> FilePicker::pickFile(QWidget* parent, FilePickKind kind) {
    QPointer<QFileDialog> dialog = new QFileDialog(parent);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (kind == FilePickKind::image)
        dialog->setNameFilter(QString::fromLatin1(kImagePickFilter));
    auto wait = std::make_shared<FilePickerWait>();
    QFileDialog* raw = dialog.data();
    QObject::connect(raw, &QDialog::finished, &wait->context, [wait, raw](int result) {
        wait->result = result;
        wait->chosen = raw->selectedFiles();
        wait->done.open();
    });
    QObject::connect(raw, &QObject::destroyed, &wait->context, [wait] { wait->done.open(); });
    // A window-modal sheet over the editor, answered through its signal: no nested event loop.
    QPointer<QWidget> window = parent ? parent->window() : nullptr;
    dialog->open();
    co_await wait->done.wait();
    reactivateWindowAfterDialog(window);
    if (dialog)
        dialog->deleteLater();
    if (wait->result != QDialog::Accepted || wait->chosen.isEmpty())
        co_return std::nullopt;
    co_return wait->chosen.first();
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
