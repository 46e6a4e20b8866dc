// The document browser: res:// addresses, the presentation page, action
// links and the before-navigation handler.

#include "debugcapture.h"
#include "docs/decbrowser.h"
#include "docs/documentform.h"
#include "docs/resourceurl.h"
#include "guimain.h"

#include <QApplication>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace vm;

namespace {

// Clicks the first occurrence of `text` in the browser.
void ClickText(TDecBrowser& browser, const QString& text) {
    // find returns a null cursor when the text is absent. The ASSERT then returns from ClickText
    // only, and the calling test carries on.
    QTextCursor cursor = browser.document()->find(text);
    ASSERT_FALSE(cursor.isNull()) << text.toStdString();
    // Moving one character into the match puts the click inside the word rather than on its left
    // edge, which the preceding character's rectangle may share.
    cursor.setPosition(cursor.selectionStart() + 1);
    const QPoint at = browser.cursorRect(cursor).center();
    QTest::mouseClick(browser.viewport(), Qt::LeftButton, {}, at);
}

} // namespace

// Letters, digits, "-", "_" and "." are kept; everything else, path separators included, is
// escaped. Characters up to 0xFF become two hex digits (í becomes %ED, ñ becomes %F1), while €
// becomes %20AC, four digits.
TEST(ResourceUrl, EscapesEveryCharacterButLettersDigitsAndThreeMarks) {
    struct Case {
        QString path;
        QString url;
    };
    const Case cases[] = {
        {QStringLiteral("/opt/Mi Atlas/velmarín"),
         QStringLiteral("res://%2Fopt%2FMi%20Atlas%2Fvelmar%EDn/HTM/HOME")},
        {QStringLiteral("C:\\a-b_c.d\\x.exe"),
         QStringLiteral("res://C%3A%5Ca-b_c.d%5Cx.exe/HTM/HOME")},
        {QStringLiteral("/€/ñ"), QStringLiteral("res://%2F%20AC%2F%F1/HTM/HOME")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResourceUrl(c.path, QStringLiteral("HTM"), QStringLiteral("HOME")), c.url);
    EXPECT_EQ(EscapeResourceUrlPart(QStringLiteral("a b")), QStringLiteral("a%20b"));
}

TEST(ResourceUrl, RelativeReferencesNameResourcesByTypeFolder) {
    const QString page = ResourceUrl(QStringLiteral("/opt/Mi Atlas/velmarin"),
                                     QStringLiteral("HTM"), QStringLiteral("HOME"));
    const QString css = ResolveUrlReference(page, QStringLiteral("../css/normalize.css"));
    EXPECT_EQ(css, QStringLiteral("res://%2Fopt%2FMi%20Atlas%2Fvelmarin/css/normalize.css"));
    EXPECT_EQ(ResourcePathForUrl(css), QStringLiteral(":/res/CSS/NORMALIZE.CSS"));
    EXPECT_EQ(ResourcePathForUrl(page), QStringLiteral(":/res/HTM/HOME"));
    EXPECT_EQ(ResourcePathForUrl(QStringLiteral("res://x/img/a%20b.png")),
              QStringLiteral(":/res/IMG/A B.PNG"));
    // A fragment is appended to the page URL, and an absolute URL is returned unchanged.
    EXPECT_EQ(ResolveUrlReference(page, QStringLiteral("#fuentes")), page + "#fuentes");
    EXPECT_EQ(ResolveUrlReference(page, QStringLiteral("http://verFicha?a=1")),
              QStringLiteral("http://verFicha?a=1"));
    EXPECT_EQ(ResourcePathForUrl(QStringLiteral("http://x/HTM/HOME")), QString());
    EXPECT_EQ(ResourcePathForUrl(QStringLiteral("res://x")), QString());
}

// The shipped atlas's own pages, read from its docs folder.
TEST(DocumentForm, LoadsThePresentationPageWithItsStyleAndPicture) {
    // Documents now load from the shipped docs folder, so the page maps to home.htm there instead
    // of a :/res path. The folder is reset to empty at the end so the other tests use the
    // defaults.
    SetDocumentFolder(QStringLiteral(VELMARIN_SHIPPED_ATLAS "/docs"));
    TTarvDocumentForm form;
    // The FUENTES field is set before loading, and the test expects its text inside the page.
    form.dbrowDocumento()->SetPageField(QStringLiteral("FUENTES"),
                                        QStringLiteral("<p>Notas de prueba</p>"));
    form.LoadDocument(QStringLiteral("HOME"));
    TDecBrowser& browser = *form.dbrowDocumento();
    EXPECT_TRUE(browser.CurrentUrl().endsWith(QLatin1String("/HTM/HOME")));
    const QString text = browser.toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Cómo usarlo")));
    EXPECT_TRUE(text.contains(QStringLiteral("Notas de prueba")));
    const QVariant seal =
        browser.document()->resource(QTextDocument::ImageResource, QUrl("../img/sello.png"));
    EXPECT_FALSE(seal.isNull());
    // The style sheet reached the page: the headings take its serif italic.
    QTextCursor heading = browser.document()->find(QStringLiteral("Velmarin"));
    ASSERT_FALSE(heading.isNull());
    EXPECT_TRUE(heading.charFormat().fontItalic());
    EXPECT_EQ(ResourcePathForUrl(browser.CurrentUrl()),
              QStringLiteral(VELMARIN_SHIPPED_ATLAS "/docs/home.htm"));
    SetDocumentFolder({});
}

TEST(DocumentForm, AMissingDocumentShowsAnErrorPage) {
    TTarvDocumentForm form;
    form.LoadDocument(QStringLiteral("NO EXISTE"));
    EXPECT_TRUE(form.dbrowDocumento()->toPlainText().contains(
        QStringLiteral("No se encontró el documento")));
    // The space in the document name is escaped as %20 in the URL.
    EXPECT_TRUE(form.dbrowDocumento()->CurrentUrl().endsWith(QLatin1String("/HTM/NO%20EXISTE")));
}

TEST(DecBrowser, ActionLinkRunsTheActionWithItsParametersAndKeepsThePage) {
    TDecBrowser browser;
    QActionGroup actions(nullptr);
    QAction* ficha = actions.addAction(QStringLiteral("Ficha"));
    ficha->setObjectName(QStringLiteral("verFicha"));
    QStringList seen;
    // Parametros is read inside the slot, so the parameters must already be set when the action
    // fires.
    QObject::connect(ficha, &QAction::triggered, [&] { seen = browser.Parametros(); });
    browser.SetAcciones(&actions);
    bool ownerCancel = false;
    // Records the cancel flag as the owner's handler receives it; it is expected to be true
    // because the browser handles the action link itself.
    browser.SetOnBeforeNavigate2([&](TDecBrowser*, const QString&, const QByteArray&,
                                     bool& cancel) { ownerCancel = cancel; });
    // The browser is sized and shown so that the text gets a layout and cursorRect yields a real
    // click position.
    browser.resize(400, 200);
    browser.show();
    browser.CargarNuevoDocumento();
    browser.EscribirHtml(
        QStringLiteral("<p>Ver la <a href=\"http://verFicha?clave=5&amp;nivel=2\">ficha</a></p>"));
    const QString page = browser.toPlainText();

    // The capture starts after the page is built, so it collects only the click's output: the
    // query in quotes, with &amp; already decoded.
    test::TDebugCapture debug;
    ClickText(browser, QStringLiteral("ficha"));
    EXPECT_EQ(seen, (QStringList{"clave=5", "nivel=2"}));
    EXPECT_EQ(browser.Parametros(), (QStringList{"clave=5", "nivel=2"}));
    EXPECT_TRUE(ownerCancel);
    EXPECT_EQ(browser.toPlainText(), page);
    EXPECT_EQ(debug.Lines(), QStringList{"\"clave=5&nivel=2\""});
}

TEST(DecBrowser, PostDataBecomesTheParametersAndTheOwnerMayCancel) {
    TDecBrowser browser;
    browser.EscribirHtml(QStringLiteral("<p>antes</p>"));
    QString seenUrl;
    browser.SetOnBeforeNavigate2(
        [&](TDecBrowser* sender, const QString& url, const QByteArray&, bool& cancel) {
            EXPECT_EQ(sender, &browser);
            EXPECT_FALSE(cancel);
            seenUrl = url;
            cancel = true;
        });
    // The post data is 12 bytes and ends in a NUL byte. It is split on & into the parameters,
    // while the URL's own query a=b is not used.
    browser.Navigate(QStringLiteral("res://x/HTM/HOME?a=b"), QByteArray("uno=1&dos=2\0", 12));
    EXPECT_EQ(browser.Parametros(), (QStringList{"uno=1", "dos=2"}));
    EXPECT_EQ(seenUrl, QStringLiteral("res://x/HTM/HOME?a=b"));
    // The handler set cancel, so the page still shows the text written before.
    EXPECT_EQ(browser.toPlainText(), QStringLiteral("antes"));

    // With no handler, about:blank loads, which empties both the page and the parameters.
    browser.SetOnBeforeNavigate2({});
    browser.Navigate(QStringLiteral("about:blank"));
    EXPECT_TRUE(browser.Parametros().isEmpty());
    EXPECT_EQ(browser.toPlainText(), QString());
}

TEST(DecBrowser, LinksOfTheActionList) {
    TDecBrowser browser;
    EXPECT_TRUE(browser.Enlaces().isEmpty());
    QActionGroup actions(nullptr);
    actions.addAction(QStringLiteral("a"))->setObjectName(QStringLiteral("verFicha"));
    actions.addAction(QStringLiteral("b"))->setObjectName(QStringLiteral("verMapa"));
    browser.SetAcciones(&actions);
    // While an action list is set, SetEnlaces is ignored and the links are built from the actions'
    // object names.
    browser.SetEnlaces({QStringLiteral("ignorado")});
    EXPECT_EQ(browser.Enlaces(), (QStringList{"<a href=\"http://verFicha\">verFicha</a>",
                                              "<a href=\"http://verMapa\">verMapa</a>"}));
    QAction* ficha = actions.actions().first();
    EXPECT_EQ(browser.EnlacePorAccion(ficha, QStringLiteral("la ficha")),
              QStringLiteral("<a href=\"http://verFicha\">la ficha</a>"));
    // %s takes the link, and %% gives a single percent sign.
    EXPECT_EQ(browser.EnlacePorAccion(ficha, QStringLiteral("Vea %s (100%%)"), QStringLiteral("x")),
              QStringLiteral("Vea <a href=\"http://verFicha\">x</a> (100%)"));
}

TEST(DecBrowser, ForgetsADestroyedActionList) {
    TDecBrowser browser;
    {
        QActionGroup actions(nullptr);
        actions.addAction(QStringLiteral("a"))->setObjectName(QStringLiteral("verFicha"));
        browser.SetAcciones(&actions);
        EXPECT_EQ(browser.Enlaces().size(), 1);
    }
    // The browser's reference to the action group becomes null once the group is destroyed at the
    // end of the block.
    EXPECT_EQ(browser.Acciones(), nullptr);
    // With no action list, an action link shows the browser's error page.
    browser.Navigate(QStringLiteral("http://verFicha/"));
    EXPECT_TRUE(browser.toPlainText().contains(QStringLiteral("no puede mostrar")));
}

// Expands to main: the offscreen platform unless QT_QPA_PLATFORM is already set, then every test.
VELMARIN_GUI_TEST_MAIN()
