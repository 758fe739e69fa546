#pragma once

#include "core/state/provider.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <deque>
#include <memory>
#include <optional>

class QWidget;

namespace korvella {

// What a picker offers: any file (an attachment) or one picture.
enum class FilePickKind { anyFile, image };

// The name filter of the picture picker.
inline constexpr const char* kImagePickFilter = "Images (*.png *.jpg *.jpeg *.gif *.webp)";

// After a window-modal system dialog over `window` closed: gives the window its activation back when the toolkit
// counts no window as active. The window manager returns the keyboard to the window while the toolkit may still
// count it as blocked by the dialog and drop that focus change; the window then keeps the system's focus, counts
// as inactive, and none of its shortcuts works until it is activated again.
void reactivateWindowAfterDialog(QPointer<QWidget> window);

// The system's dialog for opening one existing file. It never blocks: the answer comes when the dialog closes.
class FilePicker {
public:
    virtual ~FilePicker() = default;
    // The chosen file's path, or none when the user cancelled (or `parent` went away meanwhile).
    virtual QCoro::Task<std::optional<QString>> pickFile(QWidget* parent, FilePickKind kind);
};

// A picker that answers from a script, in order, without showing anything (tests, the gallery); nothing left in
// the script answers as a cancel.
class ScriptedFilePicker final : public FilePicker {
public:
    void answer(std::optional<QString> path) { m_answers.push_back(std::move(path)); }
    QCoro::Task<std::optional<QString>> pickFile(QWidget* parent, FilePickKind kind) override;
    int asked() const { return m_asked; }
    std::optional<FilePickKind> lastKind() const { return m_lastKind; }

private:
    std::deque<std::optional<QString>> m_answers;
    int m_asked = 0;
    std::optional<FilePickKind> m_lastKind;
};

// This container's picker; the system dialog unless overridden.
extern const Provider<std::shared_ptr<FilePicker>> filePickerProvider;

} // namespace korvella
