#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QScrollArea;
class QTextDocument;

namespace korvella {

class Overlay;

// Release notes (Markdown) in the compact reading style, in a box at most `maxHeight` high that scrolls beyond it;
// shorter notes give a box exactly as tall as their text. The text cannot be selected and links are only styled.
class ReleaseNotesView : public QWidget {
    Q_OBJECT
public:
    ReleaseNotesView(const QString& notes, int maxHeight, QWidget* parent = nullptr);
    ~ReleaseNotesView() override;

    int maxHeight() const { return m_maxHeight; }
    // The styled document (for inspection); laid out at the width the view gives it.
    const QTextDocument& document() const { return *m_document; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The height of the rendered text at a view width.
    int contentHeightFor(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyStyle();

    std::unique_ptr<QTextDocument> m_document;
    std::unique_ptr<QTextDocument> m_measure;
    QScrollArea* m_scroll;
    QWidget* m_body;
    int m_maxHeight;
};

// The content of the "What's new" sheet: the heading (the title, else "What's new in " and the version, else
// "What's new") above the notes, at most 55 % of the window high.
class WhatsNewSheet : public QWidget {
    Q_OBJECT
public:
    WhatsNewSheet(const QString& notes, std::optional<QString> version, std::optional<QString> title, int windowHeight,
                  QWidget* parent = nullptr);
    static QString headingFor(const std::optional<QString>& version, const std::optional<QString>& title);
    QString heading() const { return m_heading; }
    ReleaseNotesView* notesView() const { return m_notes; }

private:
    QString m_heading;
    ReleaseNotesView* m_notes;
};

// Opens the notes in the app's modal bottom sheet over `context`'s window; the overlay finishes when it closes.
Overlay* showWhatsNewSheet(QWidget* context, const QString& notes, std::optional<QString> title = std::nullopt,
                           std::optional<QString> version = std::nullopt);

} // namespace korvella
