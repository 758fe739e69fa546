#pragma once

#include "core/state/provider.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>

namespace korvella {

// The system clipboard as the application uses it: plain text, any formats by MIME type (the editor's own block
// form beside text/plain) and an image read as PNG. Replaced in tests by InMemoryClipboard.
class PlatformClipboard {
public:
    virtual ~PlatformClipboard() = default;
    // The plain text, none when the clipboard holds no text.
    virtual std::optional<QString> text() const = 0;
    // Whether the clipboard offers `mimeType`, and its bytes (empty when it does not).
    virtual bool hasFormat(const QString& mimeType) const = 0;
    virtual QByteArray data(const QString& mimeType) const = 0;
    // The image on the clipboard encoded as PNG; empty when it holds none or it cannot be encoded.
    virtual QByteArray pngImage() const = 0;

    virtual void setText(const QString& text) = 0;
    // Replaces the whole clipboard: text/plain and each further format with its bytes.
    virtual void setContent(const QString& plainText, const QList<QPair<QString, QByteArray>>& formats) = 0;
};

// QGuiApplication's clipboard. On Wayland it reads only while a window of the application has the focus.
class SystemClipboard final : public PlatformClipboard {
public:
    std::optional<QString> text() const override;
    bool hasFormat(const QString& mimeType) const override;
    QByteArray data(const QString& mimeType) const override;
    QByteArray pngImage() const override;
    void setText(const QString& text) override;
    void setContent(const QString& plainText, const QList<QPair<QString, QByteArray>>& formats) override;
};

// A clipboard of this process only: tests, the gallery.
class InMemoryClipboard final : public PlatformClipboard {
public:
    std::optional<QString> text() const override { return m_text; }
    bool hasFormat(const QString& mimeType) const override;
    QByteArray data(const QString& mimeType) const override;
    QByteArray pngImage() const override { return m_png; }
    void setText(const QString& text) override;
    void setContent(const QString& plainText, const QList<QPair<QString, QByteArray>>& formats) override;
    // Puts an image (already PNG bytes) on it, replacing everything else.
    void setPngImage(QByteArray png);

private:
    std::optional<QString> m_text;
    QList<QPair<QString, QByteArray>> m_formats;
    QByteArray m_png;
};

// Encodes `image` bytes of any format Qt reads as PNG; empty when they are no picture.
QByteArray pngFromImageBytes(const QByteArray& bytes);

// This container's clipboard: the system's unless overridden.
extern const Provider<std::shared_ptr<PlatformClipboard>> platformClipboardProvider;

} // namespace korvella
