/*
 * Turns guide JSON into plain structs and prepares parts of them for display. Each object is read
 * through a table of keys and callbacks, and a read error gains a key or list index at each level
 * on its way up, so it ends up naming the full path. The catalogue loader reads an index of file
 * names and then each file in turn, dropping those that fail. The application's own list is loaded
 * that way once, and becomes empty if the index itself cannot be read.
 */
#include "features/help/help_guides.h"

#include "core/json/json_reader.h"
#include "core/log/log.h"
#include "core/network/deployment_addresses.h"

#include <QFile>

#include <functional>

namespace korvella {

namespace {

// Reads the members of one object: each reader is called once for its key; an unknown key or a missing required
// one fails with the key's name.
class GuideObjectReader {
public:
    using Read = std::function<void(const JsonValue&)>;
    // Returns the reader itself so that registrations chain. The callbacks capture the caller's
    // locals by reference, so run() must be called while those are in scope, as the single chained
    // expressions below do.
    GuideObjectReader& required(std::string_view key, Read read) {
        m_members.push_back({key, std::move(read), true, false});
        return *this;
    }
    GuideObjectReader& optional(std::string_view key, Read read) {
        m_members.push_back({key, std::move(read), false, false});
        return *this;
    }
    void run(const JsonValue& value) {
        const JsonObject object = value.asObject();
        object.forEachMember([this](std::string_view key, const JsonValue& member) {
            Member* found = nullptr;
            for (Member& m : m_members) {
                if (m.key == key)
                    found = &m;
            }
            if (!found) {
                ArgumentError error("unknown member");
                error.prependKey(key);
                throw error;
            }
            try {
                found->seen = true;
                found->read(member);
            } catch (ReadError& error) {
                // For a bad icon the item reader adds "icon", the list adds index 0, the section
                // reader adds "items", the next list adds index 2 and the guide reader adds
                // "sections", giving "sections[2].items[0].icon".
                error.prependKey(key);
                // A bare throw passes on the original object with its derived type; throwing the
                // caught reference would copy it down to ReadError.
                throw;
            }
        });
        // Checked only after the present members were read, so a broken member is reported ahead
        // of a missing one. Of several missing members the first registered is named.
        for (const Member& m : m_members) {
            if (m.required && !m.seen) {
                TypeError error("missing required member");
                error.prependKey(m.key);
                throw error;
            }
        }
    }

private:
    struct Member {
        // Only a view of the key is kept, so its text must outlive the reader; the callers below
        // pass string literals.
        std::string_view key;
        Read read;
        bool required;
        bool seen;
    };
    std::vector<Member> m_members;
};

QString guideText(const JsonValue& value) {
    return value.asString();
}

// "0xE15A": a code point of the icon font.
char32_t guideIcon(const JsonValue& value) {
    const QString text = value.asString();
    bool ok = false;
    // A text without "0x" leaves ok false and so fails like one with bad digits. "0xE15A" is cut
    // to "E15A" and read as 57690. Zero is refused too, being the value an unset icon has in the
    // structs, and 0x10FFFF is the last Unicode code point.
    const uint code = text.startsWith(QLatin1String("0x")) ? text.mid(2).toUInt(&ok, 16) : 0;
    if (!ok || code == 0 || code > 0x10FFFF)
        throw FormatError("expected an icon code point such as 0xE15A", text.toStdString());
    return char32_t(code);
}

// "0xFF3E5766": 32 bits of alpha, red, green and blue.
QColor guideColor(const JsonValue& value) {
    const QString text = value.asString();
    bool ok = false;
    // The length must be exactly 10, so "0x3E5766" without its alpha digits is an error instead of
    // a fully transparent colour. "0xFF3E5766" gives alpha 255, red 62, green 87 and blue 102;
    // QColor takes the alpha last.
    const uint argb = text.startsWith(QLatin1String("0x")) && text.size() == 10 ? text.mid(2).toUInt(&ok, 16) : 0;
    if (!ok)
        throw FormatError("expected a colour such as 0xFF3E5766", text.toStdString());
    return QColor(int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF), int(argb >> 24));
}

// The match is exact and case-sensitive: "Tip" throws.
GuideCalloutKind guideCalloutKind(const JsonValue& value) {
    const QString text = value.asString();
    if (text == QLatin1String("tip"))
        return GuideCalloutKind::tip;
    if (text == QLatin1String("info"))
        return GuideCalloutKind::info;
    if (text == QLatin1String("note"))
        return GuideCalloutKind::note;
    throw ArgumentError("expected tip, info or note");
}

// T appears only in the return type and cannot be deduced, so each caller names it. The first
// element that fails ends the whole list.
template <class T, class F> QList<T> guideList(const JsonValue& value, F readOne) {
    QList<T> out;
    value.asArray().forEachElement([&](std::size_t index, const JsonValue& element) {
        try {
            out << readOne(element);
        } catch (ReadError& error) {
            error.prependIndex(index);
            throw;
        }
    });
    return out;
}

GuideCodeBlock readGuideCodeBlock(const JsonValue& value) {
    GuideCodeBlock block;
    GuideObjectReader()
        .required("label", [&](const JsonValue& v) { block.label = guideText(v); })
        .required("code", [&](const JsonValue& v) { block.code = guideText(v); })
        .run(value);
    return block;
}

GuideItem readGuideItem(const JsonValue& value) {
    GuideItem item;
    GuideObjectReader()
        .required("title", [&](const JsonValue& v) { item.title = guideText(v); })
        .required("description", [&](const JsonValue& v) { item.description = guideText(v); })
        .required("icon", [&](const JsonValue& v) { item.icon = guideIcon(v); })
        .optional("iconMirrored", [&](const JsonValue& v) { item.iconMirrored = v.asBool(); })
        .optional("color", [&](const JsonValue& v) { item.color = guideColor(v); })
        .optional("example", [&](const JsonValue& v) { item.example = guideText(v); })
        .run(value);
    return item;
}

// Members that are absent leave the struct's defaults in place. Each is read on its own, so a
// calloutKind without a callout is accepted.
GuideSection readGuideSection(const JsonValue& value) {
    GuideSection section;
    GuideObjectReader()
        .required("title", [&](const JsonValue& v) { section.title = guideText(v); })
        .optional("intro", [&](const JsonValue& v) { section.intro = guideText(v); })
        .optional("codeBlocks",
                  [&](const JsonValue& v) { section.codeBlocks = guideList<GuideCodeBlock>(v, readGuideCodeBlock); })
        .optional("callout", [&](const JsonValue& v) { section.callout = guideText(v); })
        .optional("calloutKind", [&](const JsonValue& v) { section.calloutKind = guideCalloutKind(v); })
        .optional("items", [&](const JsonValue& v) { section.items = guideList<GuideItem>(v, readGuideItem); })
        .run(value);
    return section;
}

// Throws a plain runtime_error without a JSON path, so the callers that log failures catch
// std::exception and not just ReadError.
QByteArray readGuideFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open " + path.toStdString());
    return file.readAll();
}

} // namespace

Guide readGuide(const JsonValue& root) {
    Guide guide;
    GuideObjectReader()
        .required("slug", [&](const JsonValue& v) { guide.slug = guideText(v); })
        .required("icon", [&](const JsonValue& v) { guide.icon = guideIcon(v); })
        .optional("iconMirrored", [&](const JsonValue& v) { guide.iconMirrored = v.asBool(); })
        .required("title", [&](const JsonValue& v) { guide.title = guideText(v); })
        .required("subtitle", [&](const JsonValue& v) { guide.subtitle = guideText(v); })
        .required("sections",
                  [&](const JsonValue& v) {
                      guide.sections = guideList<GuideSection>(v, readGuideSection);
                      // The reader only checks that the key is present, so emptiness is tested
                      // here; thrown inside the callback, the error still gets "sections" put in
                      // front.
                      if (guide.sections.isEmpty())
                          throw ArgumentError("a guide needs at least one section");
                  })
        .run(root);
    return guide;
}

Guide readGuideText(std::string_view json) {
    const JsonDocument document = JsonDocument::parse(json);
    return readGuide(document.root());
}

QList<Guide> readGuideCatalogue(const QString& folder) {
    const QByteArray index = readGuideFile(folder + QStringLiteral("/guides.json"));
    // The view points into the byte array without copying it, so the array stays a named local for
    // as long as the document is in use.
    const JsonDocument document = JsonDocument::parse(std::string_view(index.constData(), size_t(index.size())));
    const QStringList files = guideList<QString>(document.root(), guideText);
    QList<Guide> guides;
    for (const QString& name : files) {
        try {
            const QByteArray text = readGuideFile(folder + QLatin1Char('/') + name);
            guides << readGuideText(std::string_view(text.constData(), size_t(text.size())));
        } catch (const std::exception& error) {
            logError(QStringLiteral("[HelpGuides]"), QStringLiteral("Failed to read ") + name, error);
        }
    }
    return guides;
}

const QList<Guide>& helpGuides() {
    // Constant content built into the application: read on first use and kept.
    static const QList<Guide> guides = [] {
        // The failure is caught inside the initialiser so that the empty list is stored and kept.
        // An exception leaving it would leave the static uninitialised, and the next call would
        // try again.
        try {
            return readGuideCatalogue(QStringLiteral(":/korvella/help"));
        } catch (const std::exception& error) {
            logError(QStringLiteral("[HelpGuides]"), QStringLiteral("Failed to read the guide list"), error);
            return QList<Guide>();
        }
    }();
    return guides;
}

// The result points into the given list, so it holds only while that list lives and is not
// changed.
const Guide* findGuide(const QList<Guide>& guides, const QString& slug) {
    for (const Guide& guide : guides) {
        if (guide.slug == slug)
            return &guide;
    }
    return nullptr;
}

QList<MarkupPiece> splitGuideMarkup(const QString& text) {
    QList<MarkupPiece> out;
    const QStringList pieces = text.split(QStringLiteral("**"));
    for (int i = 0; i < pieces.size(); ++i) {
        // Empty pieces are skipped here and not by split(), since they keep the parity right:
        // "**b** c" splits into "", "b" and " c", which puts "b" at index 1 and makes it bold.
        if (!pieces[i].isEmpty())
            out.push_back({pieces[i], i % 2 == 1});
    }
    return out;
}

QString guideSectionCountLabel(int count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" section") : QStringLiteral(" sections"));
}

GuideCalloutLook guideCalloutLook(GuideCalloutKind kind) {
    switch (kind) {
    case GuideCalloutKind::info:
        return {QColor(0x3E, 0x57, 0x66), 0xE33D, QStringLiteral("Info")};
    case GuideCalloutKind::note:
        return {QColor(0x7A, 0x85, 0x60), 0xE0F4, QStringLiteral("Note")};
    case GuideCalloutKind::tip:
        // Leaves the switch for the return below, which thus also covers a value outside the enum.
        break;
    }
    return {QColor(0xE2, 0x72, 0x5B), 0xE37C, QStringLiteral("Tip")};
}

QString guideCodeText(const GuideCodeBlock& block) {
    // replace() edits in place, so it works on a copy and the stored block keeps its placeholder.
    QString code = block.code;
    return code.replace(QStringLiteral("{mcpServerUrl}"), mcpEndpointUrl());
}

} // namespace korvella
