#include "decbrowser.h"

#include "core/debugoutput.h"
#include "resourceurl.h"

#include <QFile>
#include <QTextDocument>

namespace vm {

namespace {

const QString kAboutBlank = QStringLiteral("about:blank");
const QString kActionUrl = QStringLiteral("http://%S/");
const QString kActionLink = QStringLiteral("<a href=\"http://%S\">%S</a>");

// The platform's Format for the few "%S" and "%s" patterns the browser
// uses: each one takes the next argument in turn, "%%" is a percent sign.
QString FormatS(const QString& pattern, const QStringList& args) {
    QString out;
    qsizetype next = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'%' && i + 1 < pattern.size()) {
            const QChar c = pattern[i + 1];
            if (c == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            if (c == u's' || c == u'S') {
                // An argument list that runs short yields empty text, so FormatS("%S-%S", {"a"})
                // gives "a-"; a lone "%" at the very end is copied as it is.
                out += next < args.size() ? args[next++] : QString();
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

// A web browser writes a bare host with a final "/": "http://verFicha?a=1"
// is navigated as "http://verFicha/?a=1".
QString WithHostSlash(const QString& url) {
    const qsizetype start = url.indexOf(QLatin1String("://"));
    if (start < 0 || !url.startsWith(QLatin1String("http"), Qt::CaseInsensitive)) return url;
    qsizetype end = start + 3;
    while (end < url.size() && url[end] != u'/' && url[end] != u'?' && url[end] != u'#')
        ++end;
    if (end < url.size() && url[end] == u'/') return url;
    return url.left(end) + u'/' + url.mid(end);
}

QString ErrorPage(const QString& title, const QString& url) {
    return QStringLiteral("<html><body><h3>%1</h3><p>%2</p></body></html>")
        .arg(title.toHtmlEscaped(), url.toHtmlEscaped());
}

} // namespace

TDecBrowser::TDecBrowser(QWidget* parent) : QTextBrowser(parent) {
    // QTextBrowser opens no link by itself, so every click goes through FollowLink and the same
    // handling as Navigate.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &TDecBrowser::FollowLink);
}

QStringList TDecBrowser::Enlaces() {
    // Without an action group, the list last built is returned unchanged.
    if (!FAcciones) return FEnlaces;
    FEnlaces.clear();
    for (const QAction* action : FAcciones->actions())
        FEnlaces << FormatS(kActionLink, {action->objectName(), action->objectName()});
    return FEnlaces;
}

QString TDecBrowser::EnlacePorAccion(const QAction* accion, const QString& enlace) const {
    return FormatS(kActionLink, {accion->objectName(), enlace});
}

QString TDecBrowser::EnlacePorAccion(const QAction* accion, const QString& cadena,
                                     const QString& enlace) const {
    return FormatS(cadena, {EnlacePorAccion(accion, enlace)});
}

void TDecBrowser::CargarNuevoDocumento() {
    Navigate(kAboutBlank);
}

void TDecBrowser::EscribirHtml(const QString& html) {
    setHtml(html);
}

void TDecBrowser::FollowLink(const QUrl& link) {
    Navigate(ResolveUrlReference(currentUrl_, link.toString()));
}

void TDecBrowser::Navigate(const QString& url, const QByteArray& postData) {
    const QString target = WithHostSlash(ResolveUrlReference(currentUrl_, url));
    bool cancel = false;
    BeforeNavigate(target, postData, cancel);
    if (!cancel) Show(target);
}

void TDecBrowser::BeforeNavigate(const QString& url, const QByteArray& postData, bool& cancel) {
    cancel = false;
    QString address = url;
    QString parameters;
    if (!postData.isEmpty()) {
        // Post data, less its final byte, takes the place of any query string; in that case the
        // address keeps its query.
        parameters = QString::fromLatin1(postData.left(postData.size() - 1));
    } else if (const qsizetype q = address.indexOf(u'?'); q >= 0) {
        parameters = address.mid(q + 1);
        address.truncate(q);
    }
    // An empty parameter string gives an empty list rather than a list holding one empty string.
    FParametros = parameters.isEmpty() ? QStringList() : parameters.split(u'&');
    OutputDebugLine(u'"' + parameters + u'"');
    if (FAcciones) {
        // The list may change while an action runs; walk a copy.
        const QList<QAction*> actions = FAcciones->actions();
        for (QAction* action : actions) {
            // The comparison ignores case, and every matching action is triggered, not just the
            // first.
            if (address.compare(FormatS(kActionUrl, {action->objectName()}), Qt::CaseInsensitive) ==
                0) {
                cancel = true;
                action->trigger();
            }
        }
    }
    // The owner's handler sees cancel as set by the actions and may change it either way.
    if (FOnBeforeNavigate2) FOnBeforeNavigate2(this, url, postData, cancel);
}

void TDecBrowser::Show(const QString& url) {
    const QString previous = currentUrl_;
    const QString page = url.section(u'#', 0, 0);
    const QString fragment = url.section(u'#', 1);
    // currentUrl_ is set before setHtml so that loadResource resolves the page's resources against
    // the new address.
    currentUrl_ = url;
    if (page != previous.section(u'#', 0, 0) || fragment.isEmpty()) {
        document()->clear();
        setHtml(PageText(page));
    }
    if (!fragment.isEmpty()) scrollToAnchor(fragment);
}

void TDecBrowser::ShowText(const QString& url, const QString& html) {
    currentUrl_ = url;
    document()->clear();
    setHtml(WithFields(html));
}

QString TDecBrowser::WithFields(QString text) const {
    for (auto it = fields_.cbegin(); it != fields_.cend(); ++it)
        text.replace(QStringLiteral("<!--#") + it.key() + QStringLiteral("-->"), it.value());
    return text;
}

QString TDecBrowser::PageText(const QString& url) const {
    // about:blank shows an empty document.
    if (url.compare(kAboutBlank, Qt::CaseInsensitive) == 0) return {};
    const QString path = ResourcePathForUrl(url);
    if (path.isEmpty())
        return ErrorPage(QStringLiteral("El atlas no puede mostrar esta dirección"), url);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ErrorPage(QStringLiteral("No se encontró el documento"), url);
    return WithFields(QString::fromUtf8(file.readAll()));
}

// Style sheets and pictures named by the page, relative to its address.
QVariant TDecBrowser::loadResource(int type, const QUrl& name) {
    const QString url = ResolveUrlReference(currentUrl_, name.toString());
    const QString path = ResourcePathForUrl(url);
    if (path.isEmpty()) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    // Images are returned as raw bytes and other resources as UTF-8 text; an empty QVariant leaves
    // the resource out of the page.
    if (type == QTextDocument::ImageResource) return bytes;
    return QString::fromUtf8(bytes);
}

} // namespace vm
