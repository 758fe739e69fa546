#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace korvella {

class LoadingSpinner;
class ProviderContainer;

// What the two dialogs share: title with icon, body text, the error box and Cancel beside the action, which shows
// a spinner in place of its label while busy. `onClose` closes the overlay the dialog sits in.
class DataPortabilityDialog : public QWidget {
    Q_OBJECT
public:
    bool busy() const { return m_busy; }
    const std::optional<QString>& errorText() const { return m_error; }
    QPushButton* actionButton() const { return m_action; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    DataPortabilityDialog(ProviderContainer& container, char32_t icon, const QString& title, const QString& body,
                          const QString& actionLabel, std::function<void()> onClose, QWidget* parent);
    void setBusy(bool busy);
    void setErrorText(std::optional<QString> text);
    void closeDialog();
    // Where a subclass puts rows between the body and the error box.
    void insertRow(QWidget* row);
    virtual void updateButtons();
    void paintEvent(QPaintEvent* event) override;

    ProviderContainer& m_container;

private:
    QString m_actionLabel;
    bool m_busy = false;
    std::optional<QString> m_error;
    std::function<void()> m_onClose;
    QWidget* m_errorBox = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_action = nullptr;
    LoadingSpinner* m_spinner = nullptr;
};

// Fetches the export and hands it to the save dialog under "korvella-export-<local date>.json".
class ExportDataDialog : public DataPortabilityDialog {
    Q_OBJECT
public:
    ExportDataDialog(ProviderContainer& container, std::function<void()> onClose, QWidget* parent = nullptr);
    void exportData();
};

// Picks a file, checks that it is a JSON object under the server's limit, posts it and reports the counts.
class ImportDataDialog : public DataPortabilityDialog {
    Q_OBJECT
public:
    ImportDataDialog(ProviderContainer& container, std::function<void()> onClose, QWidget* parent = nullptr);
    void pickFile();
    void importData();
    const std::optional<QString>& fileName() const { return m_fileName; }
    const std::optional<QString>& filePath() const { return m_filePath; }
    // Takes a chosen file as the picker would.
    void setChosenFile(const QString& path);
    QPushButton* fileButton() const { return m_fileButton; }

protected:
    void updateButtons() override;

private:
    std::optional<QString> m_fileName;
    std::optional<QString> m_filePath;
    QPushButton* m_fileButton = nullptr;
};

// The settings screen's "Export data" and "Import data" rows open these, over `context`'s window; a click
// outside does not close them.
void openExportDataDialog(QWidget* context, ProviderContainer& container);
void openImportDataDialog(QWidget* context, ProviderContainer& container);

} // namespace korvella
