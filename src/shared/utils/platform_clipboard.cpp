#include "shared/utils/platform_clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

namespace korvella {

namespace {

QClipboard* systemClipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

QByteArray encodePng(const QImage& image) {
    if (image.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return {};
    return png;
}

} // namespace

std::optional<QString> SystemClipboard::text() const {
    QClipboard* clipboard = systemClipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
    if (!mime || !mime->hasText())
        return std::nullopt;
    return mime->text();
}

bool SystemClipboard::hasFormat(const QString& mimeType) const {
    QClipboard* clipboard = systemClipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
    return mime && mime->hasFormat(mimeType);
}

QByteArray SystemClipboard::data(const QString& mimeType) const {
    QClipboard* clipboard = systemClipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
    return mime ? mime->data(mimeType) : QByteArray();
}

QByteArray SystemClipboard::pngImage() const {
    QClipboard* clipboard = systemClipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
    if (!mime || !mime->hasImage())
        return {};
    return encodePng(clipboard->image());
}

void SystemClipboard::setText(const QString& text) {
    if (QClipboard* clipboard = systemClipboard())
        clipboard->setText(text);
}

void SystemClipboard::setContent(const QString& plainText, const QList<QPair<QString, QByteArray>>& formats) {
    QClipboard* clipboard = systemClipboard();
    if (!clipboard)
        return;
    auto* mime = new QMimeData;
    mime->setText(plainText);
    for (const auto& [type, bytes] : formats)
        mime->setData(type, bytes);
    clipboard->setMimeData(mime); // the clipboard owns it from here
}

bool InMemoryClipboard::hasFormat(const QString& mimeType) const {
    if (mimeType == QLatin1String("text/plain"))
        return m_text.has_value();
    if (mimeType == QLatin1String("image/png"))
        return !m_png.isEmpty();
    return std::any_of(m_formats.cbegin(), m_formats.cend(), [&](const auto& f) { return f.first == mimeType; });
}

QByteArray InMemoryClipboard::data(const QString& mimeType) const {
    if (mimeType == QLatin1String("text/plain"))
        return m_text ? m_text->toUtf8() : QByteArray();
    if (mimeType == QLatin1String("image/png"))
        return m_png;
    for (const auto& [type, bytes] : m_formats) {
        if (type == mimeType)
            return bytes;
    }
    return {};
}

void InMemoryClipboard::setText(const QString& text) {
    setContent(text, {});
}

void InMemoryClipboard::setContent(const QString& plainText, const QList<QPair<QString, QByteArray>>& formats) {
    m_text = plainText;
    m_formats = formats;
    m_png.clear();
}

void InMemoryClipboard::setPngImage(QByteArray png) {
    m_text.reset();
    m_formats.clear();
    m_png = std::move(png);
}

QByteArray pngFromImageBytes(const QByteArray& bytes) {
    return encodePng(QImage::fromData(bytes));
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<PlatformClipboard>> platformClipboardProvider =
    Provider<std::shared_ptr<PlatformClipboard>>([](Ref&) { return std::make_shared<SystemClipboard>(); },
                                                 {.name = "platformClipboardProvider"});

} // namespace korvella
