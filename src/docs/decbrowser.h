// TDecBrowser: the document browser of the atlas, a QTextBrowser that shows
// HTML pages carried inside the executable and can turn links into program
// actions.
//
// Every navigation (a document loaded by the program or a link followed by
// the user) first passes through the before-navigation handler: the query
// string or post data becomes `Parametros`, one name=value per line; a
// target of the form "http://<action name>/" triggers every action of that
// name in `Acciones` and cancels the navigation, so the page stays; then the
// owner's `OnBeforeNavigate2` may cancel it too.  Pages are fetched from
// res:// addresses (resourceurl.h), relative references resolved against the
// page's own address.  The browser owns its two string lists; the action
// list is only referenced and forgotten when it is destroyed.
//
// Failure: an address that names no resource, or one the atlas cannot show
// (the web), displays a short error page; nothing reaches the caller.
// Missing pictures or style sheets are simply left out of the page.
#pragma once

#include <QActionGroup>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTextBrowser>

#include <functional>

namespace vm {

class TDecBrowser : public QTextBrowser {
    Q_OBJECT
public:
    // Sender, the address as navigated, the post data, and the cancel flag
    // as set by the browser's own handling.
    using TBeforeNavigateEvent = std::function<void(TDecBrowser* sender, const QString& url,
                                                    const QByteArray& postData, bool& cancel)>;

    explicit TDecBrowser(QWidget* parent = nullptr);

    // One link per action of `Acciones`, rebuilt on every read; without an
    // action list, the list as it was.  Writing has no effect.
    QStringList Enlaces();
    void SetEnlaces(const QStringList&) {}
    QActionGroup* Acciones() const { return FAcciones; }
    void SetAcciones(QActionGroup* acciones) { FAcciones = acciones; }
    const TBeforeNavigateEvent& OnBeforeNavigate2() const { return FOnBeforeNavigate2; }
    void SetOnBeforeNavigate2(TBeforeNavigateEvent handler) {
        FOnBeforeNavigate2 = std::move(handler);
    }
    // The parameters of the last navigation, one name=value per line.
    const QStringList& Parametros() const { return FParametros; }

    // Navigates to `url` (absolute, or relative to the current page).
    void Navigate(const QString& url, const QByteArray& postData = {});
    // Navigates to "about:blank".
    void CargarNuevoDocumento();
    // Replaces the current document's content with `html`.
    void EscribirHtml(const QString& html);
    QString EnlacePorAccion(const QAction* accion, const QString& enlace) const;
    // `cadena` with its "%s" replaced by the link above.
    QString EnlacePorAccion(const QAction* accion, const QString& cadena,
                            const QString& enlace) const;
    // The address of the page shown.
    const QString& CurrentUrl() const { return currentUrl_; }

    // Text put in place of "<!--#name-->" in every page loaded afterwards;
    // the caller escapes what must not be read as markup.
    void SetPageField(const QString& name, const QString& html) { fields_.insert(name, html); }
    // Shows a page made by the program (not read from a file) as the page
    // at `url`; its fields are filled as a loaded page's.
    void ShowText(const QString& url, const QString& html);

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    void BeforeNavigate(const QString& url, const QByteArray& postData, bool& cancel);
    void Show(const QString& url);
    QString PageText(const QString& url) const;
    QString WithFields(QString text) const;
    void FollowLink(const QUrl& link);

    QStringList FEnlaces;
    QPointer<QActionGroup> FAcciones;
    TBeforeNavigateEvent FOnBeforeNavigate2;
    QStringList FParametros;
    QString currentUrl_;
    QHash<QString, QString> fields_;
};

} // namespace vm
