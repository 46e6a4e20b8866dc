#include "resourceurl.h"

#include <QDir>
#include <QUrl>

namespace vm {

namespace {

const QString kScheme = QStringLiteral("res://");

bool IsLiteral(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' ||
           u == '.' || u == '_';
}

int HexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    return -1;
}

// Splits an address into its scheme-and-host head and its path ("/..."),
// keeping a query or fragment with the path.
void SplitAddress(const QString& url, QString& head, QString& path) {
    const qsizetype schemeEnd = url.indexOf(QLatin1String("://"));
    // The first '/' after "://" ends the head; because escaping turns every '/' of the executable
    // path into %2F, that slash is the one before the type.
    const qsizetype slash = schemeEnd < 0 ? -1 : url.indexOf(u'/', schemeEnd + 3);
    head = slash < 0 ? url : url.left(slash);
    path = slash < 0 ? QStringLiteral("/") : url.mid(slash);
}

} // namespace

QString EscapeResourceUrlPart(const QString& text) {
    QString out;
    // Three units per character is the length when every character is escaped with two digits.
    out.reserve(text.size() * 3);
    for (QChar c : text) {
        if (IsLiteral(c))
            out += c;
        else
            out += u'%' + QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0');
    }
    return out;
}

QString UnescapeResourceUrlPart(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Both units after '%' must exist and be hexadecimal; otherwise the '%' is copied as it
        // stands, so "%4" at the end or "%zz" stay literal, while "%41" becomes 'A'.
        if (text[i] == u'%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out += QChar(char16_t(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

QString ResourceUrl(const QString& executablePath, const QString& type, const QString& name) {
    return kScheme + EscapeResourceUrlPart(executablePath) + u'/' + EscapeResourceUrlPart(type) +
           u'/' + EscapeResourceUrlPart(name);
}

namespace {

QString& documentFolder() {
    static QString folder;
    return folder;
}

// The file of `folder` a type and name stand for, matched without regard to
// letter case; names climbing out of the folder never match.
QString documentFile(const QString& folder, const QString& type, const QString& name) {
    // Names with a slash, a backslash or a leading dot get an empty path before the folder is
    // read.
    if (name.contains(u'/') || name.contains(u'\\') || name.startsWith(u'.')) return {};
    // A name with any dot counts as complete: "HOME" with type "HTM" looks for HOME.HTM, while
    // "LOGO.PNG" looks for itself.
    const QString wanted = name.contains(u'.') ? name : name + u'.' + type;
    const QDir dir(folder);
    for (const QString& entry : dir.entryList(QDir::Files))
        if (entry.compare(wanted, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
    // When no entry matches, the lowercase name is still returned, so the caller gets a path that
    // fails when opened rather than an empty one.
    return dir.filePath(wanted.toLower());
}

} // namespace

void SetDocumentFolder(const QString& folder) {
    documentFolder() = folder;
}

QString DocumentFolder() {
    return documentFolder();
}

QString ResourcePathForUrl(const QString& url) {
    if (!url.startsWith(kScheme, Qt::CaseInsensitive)) return {};
    QString head, path;
    SplitAddress(url, head, path);
    path = path.section(u'#', 0, 0).section(u'?', 0, 0);
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    if (parts.size() < 2) return {};
    // Both parts are uppercased, giving type "HTM" and name "HOME.HTM", which documentFile then
    // matches without regard to case.
    const QString type = UnescapeResourceUrlPart(parts[parts.size() - 2]).toUpper();
    const QString name = UnescapeResourceUrlPart(parts.last()).toUpper();
    if (type.isEmpty() || name.isEmpty()) return {};
    const QString folder = DocumentFolder();
    if (!folder.isEmpty()) return documentFile(folder, type, name);
    return QStringLiteral(":/res/") + type + u'/' + name;
}

// Only the path is resolved, through QUrl over a neutral base, so the
// escaped executable path in the host never meets QUrl's host rules.
QString ResolveUrlReference(const QString& base, const QString& reference) {
    // Absolute addresses and about: pages pass through unchanged.
    if (reference.contains(QLatin1String("://")) || reference.startsWith(QLatin1String("about:")))
        return reference;
    QString head, path;
    SplitAddress(base, head, path);
    // A bare fragment replaces only the base's fragment and keeps its query.
    if (reference.startsWith(u'#')) return head + path.section(u'#', 0, 0) + reference;
    // The base's query and fragment are dropped before resolving: the base path /HTM/home.htm with
    // "../css/home.css" resolves to /css/home.css, and the head is put back in front.
    const QUrl neutral(QStringLiteral("file://") + path.section(u'#', 0, 0).section(u'?', 0, 0));
    const QUrl resolved = neutral.resolved(QUrl(reference));
    QString out = head + resolved.path(QUrl::FullyEncoded);
    if (resolved.hasQuery()) out += u'?' + resolved.query(QUrl::FullyEncoded);
    if (resolved.hasFragment()) out += u'#' + resolved.fragment(QUrl::FullyEncoded);
    return out;
}

} // namespace vm
