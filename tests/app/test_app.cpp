// The application shell: splash, side menu, page tabs, settings, About and
// skins, driven headless.

#include "../docs/debugcapture.h"
#include "../docs/guimain.h"
#include "smallcatalogue.h"

#include "app/aboutbox.h"
#include "app/electionbutton.h"
#include "app/formsplash.h"
#include "app/framebar.h"
#include "app/mainform.h"
#include "app/skin.h"
#include "data/catalogue.h"
#include "docs/decbrowser.h"

#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <cmath>

using namespace vm;
using vm::test::TCatalogueRow;

namespace {

// A temporary folder with a catalogue and room for kertalis.ini.
class TShellFiles {
public:
    // Each fixture writes its own catalogue into a fresh temporary folder, so tests share no
    // settings file. A failed write is reported, but the test goes on.
    explicit TShellFiles(const std::vector<TCatalogueRow>& rows) {
        EXPECT_TRUE(test::WriteCatalogue(Config(), rows));
    }
    QString Config() const { return dir_.filePath(QStringLiteral("config.xml")); }
    QString Ini() const { return dir_.filePath(QStringLiteral("kertalis.ini")); }
    // Skins are read from a skins subfolder that only the skin test creates; the shapes path is
    // empty and shapes are off.
    TMainFormPaths Paths() const {
        // The shipped shapes are resources of the executable only.
        return {Config(), Ini(), dir_.filePath(QStringLiteral("skins")), {}, false};
    }
    QString Path(const QString& name) const { return dir_.filePath(name); }

private:
    // Removed with the fixture, together with the catalogue and the settings file.
    QTemporaryDir dir_;
};

// Two rows share 2011, so one section holds two buttons. Keys 10 and 11 tell those buttons apart.
// The rows are out of year and precedence order.
const std::vector<TCatalogueRow> kFourElections = {
    {1, 1977, "LOD", 1, "Diputados Locales", "Computos distritales de 1977"},
    {11, 2011, "LOA", 2, "Ayuntamientos"},
    {7, 2012, "FOP", 1, "Presidente", "Computos federales"},
    {10, 2011, "LOG", 1, "Gobernador"},
};

// Section captions, top to bottom.
QStringList Captions(const TFrameBar& bar) {
    QStringList captions;
    for (int i = 0; i < bar.Count(); ++i)
        captions << bar.Item(i)->Caption();
    return captions;
}

// The tests compare positions in this list, so they rely on the buttons being created in display
// order.
QList<TElectionButton*> Buttons(const QWidget* frame) {
    return frame->findChildren<TElectionButton*>();
}

} // namespace

// ---------------------------------------------------------------- splash

TEST(Splash, AlphaClimbsIn85FramesWithoutOvershooting) {
    // Only the ends are pinned: steps of 8 that shrink to 7, ending exactly at 255.
    const std::vector<int> sequence = SplashAlphaSequence();
    ASSERT_EQ(sequence.size(), 85u);
    EXPECT_EQ(std::vector<int>(sequence.begin(), sequence.begin() + 6),
              (std::vector<int>{8, 16, 24, 32, 39, 46}));
    EXPECT_EQ(std::vector<int>(sequence.end() - 3, sequence.end()),
              (std::vector<int>{253, 254, 255}));
}

TEST(Splash, PremultipliesTransparentHalfAndOpaquePixels) {
    // One pixel each for clear, half and opaque: a clear pixel loses its colour, and an opaque one
    // keeps it.
    QImage image(3, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(200, 100, 50, 0));
    image.setPixel(1, 0, qRgba(255, 101, 3, 128));
    image.setPixel(2, 0, qRgba(12, 34, 56, 255));
    PremultiplySplashAlpha(image);
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(image.pixel(0, 0), qRgba(0, 0, 0, 0));
    // 128 * 101 / 255 = 50.7 and 128 * 3 / 255 = 1.5 truncate.
    EXPECT_EQ(reinterpret_cast<const QRgb*>(image.constScanLine(0))[1], qRgba(128, 50, 1, 128));
    EXPECT_EQ(reinterpret_cast<const QRgb*>(image.constScanLine(0))[2], qRgba(12, 34, 56, 255));
}

// The fade waits for each change of the tick count; the first frame does not
// wait at all.
TEST(Splash, FadeIsPacedByTheTickCountAndArmsTheTimer) {
    // Closing the splash deletes it, so it is made on the heap. The QPointer turns null once that
    // happens, which the end of the test checks.
    auto* splash = new TFormSplash;
    QPointer<TFormSplash> alive = splash;
    uint64_t tick = 1000;
    int sleeps = 0;
    std::vector<int> frames;
    std::vector<int> sleepsAtFrame;
    // Each fake sleep must ask for 10 ms and moves the tick on by 16, so every wait ends after one
    // sleep. 85 frames with the first one unwaited give 84 sleeps.
    splash->SetClock([&] { return tick; },
                     [&](int ms) {
                         EXPECT_EQ(ms, 10);
                         ++sleeps;
                         tick += 16;
                     });
    splash->SetOnFrame([&](TFormSplash*, int alpha) {
        frames.push_back(alpha);
        sleepsAtFrame.push_back(sleeps);
    });
    splash->SetGround(QPixmap()); // the clear ground of a composited desktop
    splash->Execute();
    EXPECT_EQ(frames, SplashAlphaSequence());
    EXPECT_EQ(sleepsAtFrame.front(), 0);
    EXPECT_EQ(sleeps, 84);
    // Size, format, title and flags are checked after the fade, when the 2000 ms close timer is
    // already running.
    EXPECT_EQ(splash->size(), QSize(584, 204));
    EXPECT_EQ(splash->Bitmap().format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(splash->windowTitle(), QStringLiteral("Splash!"));
    EXPECT_TRUE(splash->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(splash->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(splash->TimerSplash().isActive());
    EXPECT_EQ(splash->TimerSplash().interval(), 2000);

    // A corner of the picture is clear, its middle opaque.
    const QImage shown = splash->grab().toImage();
    EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(shown.pixel(292, 102)), 255);
    // Over the desktop it covers, the corner shows that desktop, not black.
    QPixmap desktop(splash->size());
    desktop.fill(QColor(30, 120, 200));
    splash->SetGround(desktop);
    const QImage grounded = splash->grab().toImage();
    EXPECT_EQ(QColor(grounded.pixel(0, 0)), QColor(30, 120, 200));

    // Dragging from any point moves the window.
    const QPoint before = splash->pos();
    QTest::mousePress(splash, Qt::LeftButton, {}, QPoint(40, 150));
    // The move is built by hand because it needs the left button held and global coordinates. The
    // press at (40, 150) and the move to (70, 170) are 30, 20 apart, and the window must travel
    // that far.
    QMouseEvent move(QEvent::MouseMove, QPointF(70, 170), splash->mapToGlobal(QPointF(70, 170)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(splash, &move);
    QTest::mouseRelease(splash, Qt::LeftButton, {}, QPoint(70, 170));
    EXPECT_EQ(splash->pos(), before + QPoint(30, 20));

    // A key press closes the splash. Its deletion is deferred, so posted delete events are flushed
    // before the pointer is checked.
    QTest::keyClick(splash, Qt::Key_Space);
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

TEST(Splash, ClosesItselfWhenItsTimerFires) {
    auto* splash = new TFormSplash;
    QPointer<TFormSplash> alive = splash;
    uint64_t tick = 1;
    splash->SetClock([&] { return tick; }, [&](int) { ++tick; });
    splash->Execute();
    // The fake clock lets Execute return quickly. The close timer is restarted at 1 ms so the
    // close comes well within the 2 second wait.
    splash->TimerSplash().setInterval(1);
    splash->TimerSplash().start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 2000));
}

// ------------------------------------------------------------- side menu

TEST(SideMenu, OneSectionPerYearNewestFirstWithItsButtonsByPrecedence) {
    TShellFiles files(kFourElections);
    TTarveloMainForm form(files.Paths());
    TFrameBar& bar = *form.sFrBarMainMenu();
    bar.SetAnimation(false);
    // Four rows give three sections, because the two 2011 rows share one. Sections run newest
    // first whatever the row order.
    EXPECT_EQ(Captions(bar),
              (QStringList{"Resultados electorales 2012", "Resultados electorales 2011",
                           "Resultados electorales 1977"}));
    EXPECT_EQ(bar.Item(0)->ImageIndex(), 1);
    EXPECT_EQ(bar.Item(1)->ImageIndex(), 0);
    // A section's Tag is the key of its first election by precedence. In 2011 that is 10,
    // Gobernador at precedence 1, ahead of key 11.
    EXPECT_EQ(bar.Item(0)->Tag, 7);
    EXPECT_EQ(bar.Item(1)->Tag, 10);
    EXPECT_EQ(bar.Item(2)->Tag, 1);
    // A section's frame is built only when the section is first opened.
    EXPECT_EQ(bar.Item(1)->Frame(), nullptr);

    bar.OpenItem(bar.Item(1), true);
    QWidget* frame = bar.Item(1)->Frame();
    ASSERT_NE(frame, nullptr);
    // A frame is 10 pixels plus 32 per button, so two buttons give 74, the height the animated
    // test waits for.
    EXPECT_EQ(frame->height(), 10 + 2 * 32);
    const QList<TElectionButton*> buttons = Buttons(frame);
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Gobernador"));
    EXPECT_EQ(buttons[1]->text(), QStringLiteral("Ayuntamientos"));
    EXPECT_EQ(buttons[0]->Tag, 10);
    EXPECT_EQ(buttons[1]->Tag, 11);
    // The hint is rich text with a line break, and a tool-tip event shows it unchanged.
    EXPECT_EQ(
        buttons[0]->toolTip(),
        QStringLiteral("Haga click para consultar los resultados de<br>Gobernador para el año "
                       "de 2011"));
    EXPECT_TRUE(Qt::mightBeRichText(buttons[0]->toolTip()));
    QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), buttons[0]->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(buttons[0], &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), buttons[0]->toolTip());
    QToolTip::hideText();
    const TImageList& glyphs = TAppImages::Instance().ilTipoElec;
    // Glyphs come from the shared election-type image list: index 4 for the Gobernador row and 0
    // for Ayuntamientos.
    EXPECT_EQ(buttons[0]->Glyph().toImage(), glyphs.Pixmap(4).toImage());
    EXPECT_EQ(buttons[1]->Glyph().toImage(), glyphs.Pixmap(0).toImage());

    // Opening another section closes this one; its frame is kept, not rebuilt.
    test::TDebugCapture debug;
    // The close writes one debug line. Reopening section 1 afterwards returns the same frame
    // pointer with both buttons.
    bar.OpenItem(bar.Item(0), true);
    EXPECT_FALSE(bar.Item(1)->IsOpen());
    EXPECT_EQ(debug.Lines(), QStringList{"Borrando frame..."});
    EXPECT_EQ(Buttons(bar.Item(0)->Frame()).size(), 1);
    bar.OpenItem(bar.Item(1), true);
    EXPECT_EQ(bar.Item(1)->Frame(), frame);
    EXPECT_EQ(Buttons(frame).size(), 2);
}

TEST(SideMenu, ExtraordinaryFirstElectionAndUnusualTypes) {
    // An LEA row at precedence 1 heads 2011. The 1990 row has type code X and markup in its
    // description.
    TShellFiles files({{9, 2011, "LEA", 1, "Ayuntamiento extraordinario"},
                       {10, 2011, "LOG", 2, "Gobernador"},
                       {3, 1990, "X", 1, "Consulta <b>popular</b>"}});
    TTarveloMainForm form(files.Paths());
    TFrameBar& bar = *form.sFrBarMainMenu();
    bar.SetAnimation(false);
    EXPECT_EQ(Captions(bar), (QStringList{"Resultados de la Elección Extraordinaria 2011",
                                          "Resultados de la Elección Extraordinaria 1990"}));
    EXPECT_EQ(bar.Item(0)->ImageIndex(), 0);
    EXPECT_EQ(bar.Item(1)->ImageIndex(), 1);
    bar.OpenItem(bar.Item(1), true);
    const QList<TElectionButton*> buttons = Buttons(bar.Item(1)->Frame());
    ASSERT_EQ(buttons.size(), 1);
    // A type code with no known glyph gets a null one.
    EXPECT_TRUE(buttons[0]->Glyph().isNull());
    // A description is text in the hint, never markup.
    EXPECT_TRUE(
        buttons[0]->toolTip().contains(QStringLiteral("Consulta &lt;b&gt;popular&lt;/b&gt;")));
}

// At the menu's width a long section caption keeps its year, a long
// description wraps and is cut with a mark, and the hint holds it whole.
TEST(SideMenu, LongCaptionsKeepTheirYearAndShowWholeInTheHint) {
    // A description long enough to need wrapping at the menu's width.
    const char* const longName = "Presidente de la República por mayoría relativa y "
                                 "representación proporcional";
    TShellFiles files(
        {{9, 2008, "LEA", 1, "Ayuntamiento extraordinario"}, {10, 2008, "LOG", 2, longName}});
    TTarveloMainForm form(files.Paths());
    // The form is shown and events are processed, so title and buttons have their real sizes
    // before their captions are fitted.
    form.show();
    TFrameBar& bar = *form.sFrBarMainMenu();
    bar.SetAnimation(false);
    bar.OpenItem(bar.Item(0), true);
    QApplication::processEvents();
    auto* title = static_cast<TSectionTitle*>(bar.Item(0)->Title());
    const TFittedCaption caption = title->Fitted();
    ASSERT_FALSE(caption.lines.isEmpty());
    // The year must end the last line, and every line must fit the title's width and, together,
    // its height.
    EXPECT_TRUE(caption.lines.last().endsWith(QStringLiteral(" 2008")))
        << caption.lines.join('|').toStdString();
    EXPECT_LE(caption.lines.size() * title->fontMetrics().lineSpacing(), title->height());
    for (const QString& line : caption.lines)
        EXPECT_LE(title->fontMetrics().horizontalAdvance(line), title->width())
            << line.toStdString();

    const QList<TElectionButton*> buttons = Buttons(bar.Item(0)->Frame());
    ASSERT_EQ(buttons.size(), 2);
    const TFittedCaption cut = buttons[1]->Fitted();
    EXPECT_TRUE(cut.elided);
    EXPECT_TRUE(cut.lines.last().endsWith(QStringLiteral("…")))
        << cut.lines.join('|').toStdString();
    EXPECT_TRUE(buttons[1]->toolTip().contains(QString::fromUtf8(longName)));
    // A short one is shown whole.
    EXPECT_FALSE(buttons[0]->Fitted().elided);
    EXPECT_EQ(buttons[0]->Fitted().lines.join(' '), QStringLiteral("Ayuntamiento extraordinario"));
}

TEST(SideMenu, FittingCaptions) {
    // A fixed font at a fixed pixel size keeps the widths steady. word + 2 is just wide enough for
    // Resultados on a line by itself.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    const int word = metrics.horizontalAdvance(QStringLiteral("Resultados"));
    struct Case {
        QString caption;
        int width, lines;
        bool keepLast;
        QStringList want;
    };
    const QList<Case> cases = {
        {"Resultados 2011", 1000, 1, true, {"Resultados 2011"}},
        {"Resultados electorales 2011", word + 2, 3, true, {"Resultados", "electorales", "2011"}},
        // Two lines for three words: the year stays, the rest is cut.
        {"Resultados electorales 2011", word + 2, 2, true, {"Resultados", "electo… 2011"}},
    };
    for (const Case& c : cases) {
        // keepLast keeps the final word, here the year, whole on the last line.
        const TFittedCaption fitted = FitCaption(metrics, c.caption, c.width, c.lines, c.keepLast);
        // For a cut case only the line count, the first line and the ending are compared, since
        // where the cut falls depends on glyph widths.
        if (c.want.last().contains(QStringLiteral("…"))) {
            ASSERT_EQ(fitted.lines.size(), c.want.size()) << c.caption.toStdString();
            EXPECT_EQ(fitted.lines.first(), c.want.first());
            EXPECT_TRUE(fitted.lines.last().endsWith(QStringLiteral("… 2011")))
                << fitted.lines.last().toStdString();
            EXPECT_TRUE(fitted.elided);
        } else {
            EXPECT_EQ(fitted.lines, c.want) << c.caption.toStdString();
            EXPECT_FALSE(fitted.elided);
        }
        // Every case, cut or not, must keep each line within the width.
        for (const QString& line : fitted.lines)
            EXPECT_LE(metrics.horizontalAdvance(line), c.width) << line.toStdString();
    }
}

TEST(SideMenu, ASectionWhoseKeyIsGoneOpensEmpty) {
    TShellFiles files(kFourElections);
    TTarveloMainForm form(files.Paths());
    TFrameBar& bar = *form.sFrBarMainMenu();
    bar.SetAnimation(false);
    // A Tag that names no catalogue key builds a frame with no buttons, leaving only its 10-pixel
    // base.
    bar.Item(2)->Tag = 999;
    bar.OpenItem(bar.Item(2), true);
    ASSERT_NE(bar.Item(2)->Frame(), nullptr);
    EXPECT_EQ(bar.Item(2)->Frame()->height(), 10);
    EXPECT_TRUE(Buttons(bar.Item(2)->Frame()).isEmpty());
}

TEST(SideMenu, AnimatedOpeningEndsAtTheFrameHeight) {
    TShellFiles files(kFourElections);
    TTarveloMainForm form(files.Paths());
    form.show();
    TFrameBar& bar = *form.sFrBarMainMenu();
    ASSERT_TRUE(bar.Animation());
    bar.OpenItem(bar.Item(1), true);
    // With animation on, the frame sits in a holder whose maximum height grows until it reaches
    // 74, the two-button frame height.
    QWidget* holder = bar.Item(1)->Frame()->parentWidget();
    EXPECT_TRUE(QTest::qWaitFor([&] { return holder->maximumHeight() == 74; }, 2000));
}

// ----------------------------------------------------------------- pages

// Inactive tabs sit on dark leather: their captions are drawn in the skin's
// light caption colour, not in black.
TEST(Pages, InactiveTabCaptionsTakeTheSkinsColour) {
    TShellFiles files(kFourElections);
    TTarveloMainForm form(files.Paths());
    form.show();
    // A local button links the new page, which becomes current at index 1, after the presentation
    // page.
    TElectionButton first;
    form.CreateDocumentPage(QStringLiteral("HOME"), QStringLiteral("Gobernador, 2011"), &first);
    TPageTabBar& bar = *form.sPageCtlContainer()->PageTabBar();
    ASSERT_EQ(bar.currentIndex(), 1);
    QApplication::processEvents();
    const QImage image = bar.grab().toImage();
    // The area leaves out the tab's left 26 pixels and a 4-pixel border on the other sides.
    const QRect caption = bar.tabRect(0).adjusted(26, 4, -4, -4);
    int light = 0, black = 0;
    for (int y = caption.top(); y <= caption.bottom(); ++y)
        for (int x = caption.left(); x <= caption.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Luminance with 0.3, 0.59 and 0.11 weights: above 180 counts as light ink and below
            // 25 as black. The test needs more than 10 light pixels and no black one.
            const double luminance = 0.3 * c.red() + 0.59 * c.green() + 0.11 * c.blue();
            light += luminance > 180;
            black += luminance < 25;
        }
    EXPECT_GT(light, 10);
    EXPECT_EQ(black, 0);
    // The caption keeps clear of the close mark: no caption ink between the
    // tab's left edge and the mark's right side, above the mark.
    const QRect mark = bar.CloseArea(0);
    int inkBesideMark = 0;
    // Scans from 2 pixels inside the tab's top-left corner to one pixel past the mark's right
    // edge, above the mark's top.
    for (int y = bar.tabRect(0).top() + 2; y < mark.top(); ++y)
        for (int x = bar.tabRect(0).left() + 2; x <= mark.right() + 1; ++x) {
            const QColor c = image.pixelColor(x, y);
            inkBesideMark += 0.3 * c.red() + 0.59 * c.green() + 0.11 * c.blue() > 180;
        }
    EXPECT_EQ(inkBesideMark, 0);
}

TEST(Pages, OnlyTheCloseMarkOfALinkedActiveTabClosesIt) {
    TShellFiles files(kFourElections);
    TTarveloMainForm form(files.Paths());
    // The capture starts before show so it catches the presentation page's line, which is logged
    // with link 0.
    test::TDebugCapture debug;
    form.show();
    TPageContainer& pages = *form.sPageCtlContainer();
    ASSERT_EQ(pages.count(), 1);
    EXPECT_EQ(pages.tabText(0), QStringLiteral("Presentación"));
    EXPECT_EQ(form.GetLinkedMenuItem(0), nullptr);
    EXPECT_TRUE(debug.Lines().contains(QStringLiteral("[Presentación -> 0]")));

    TElectionButton first, second;
    form.CreateDocumentPage(QStringLiteral("HOME"), QStringLiteral("Uno"), &first);
    form.CreateDocumentPage(QStringLiteral("HOME"), QStringLiteral("Dos"), &second);
    // A linked page is logged with its button's address as an integer.
    EXPECT_TRUE(debug.Lines().contains(
        QStringLiteral("[Dos -> %1]").arg(quintptr(static_cast<QAbstractButton*>(&second)))));
    // ActivateLinkedPage brings forward the page opened for a button; a button with no page gives
    // false.
    EXPECT_TRUE(form.ActivateLinkedPage(&first, true));
    EXPECT_EQ(pages.currentIndex(), 1);
    TElectionButton stranger;
    EXPECT_FALSE(form.ActivateLinkedPage(&stranger, true));

    TPageTabBar& bar = *pages.PageTabBar();
    QApplication::processEvents();
    const QRect mark = bar.CloseArea(1);
    const QRect tab = bar.tabRect(1);
    EXPECT_EQ(mark.left(), tab.left() + 5);
    EXPECT_EQ(mark.bottom(), tab.y() + tab.height() - 5);
    // The boxed cross is drawn where it closes: its red centre.
    const QColor centre = bar.grab().toImage().pixelColor(mark.center());
    EXPECT_GT(centre.red(), 110);
    EXPECT_LT(centre.green(), 90);
    // Elsewhere on the tab, or just outside the mark: nothing.
    for (const QPoint& miss : {QPoint(tab.right() - 4, tab.center().y()),
                               mark.topLeft() - QPoint(1, 0), mark.bottomRight() + QPoint(0, 1)})
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, miss);
    // Releases at the tab's right end, one pixel left of the mark and one pixel below it leave all
    // three pages open.
    ASSERT_EQ(pages.count(), 3);
    // The mark's far corner closes it; the next page comes to the front.
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, mark.bottomRight());
    ASSERT_EQ(pages.count(), 2);
    EXPECT_EQ(pages.tabText(pages.currentIndex()), QStringLiteral("Dos"));
    // The presentation page stays.
    pages.setCurrentIndex(0);
    // A release on the presentation page's mark area does not close it.
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, bar.CloseArea(0).topLeft());
    ASSERT_EQ(pages.count(), 2);
    EXPECT_EQ(pages.currentIndex(), 0);
    // Closing the last results page leaves the presentation page active.
    pages.setCurrentIndex(1);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, bar.CloseArea(1).topLeft());
    ASSERT_EQ(pages.count(), 1);
    EXPECT_EQ(pages.tabText(pages.currentIndex()), QStringLiteral("Presentación"));
}

TEST(Pages, ThePresentationPageListsTheCatalogueNotes) {
    // Two rows with the same note share one line, joined in row order. The note's markup stays as
    // text in the plain-text view.
    TShellFiles files({{1, 1977, "LOD", 1, "Diputados Locales", "Actas de 1977 <i>"},
                       {2, 1979, "FOD", 1, "Diputados Federales", "Actas de 1977 <i>"},
                       {7, 2012, "FOP", 1, "Presidente", "Computos federales"}});
    TTarveloMainForm form(files.Paths());
    form.show();
    const auto* browser = form.sPageCtlContainer()->widget(0)->findChild<TDecBrowser*>();
    ASSERT_NE(browser, nullptr);
    const QString text = browser->toPlainText();
    EXPECT_TRUE(text.contains(
        QStringLiteral("Diputados Locales, 1977; Diputados Federales, 1979: Actas de 1977 <i>")));
    EXPECT_TRUE(text.contains(QStringLiteral("Presidente, 2012: Computos federales")));
}

TEST(ConfigMenu, EntriesInOrderAndTheTitleButtonPopsItUp) {
    TShellFiles files(kFourElections);
    TTarveloMainForm form(files.Paths());
    form.show();
    QStringList entries;
    // Separators are recorded as -, so the list pins both the order and where the separators fall.
    for (const QAction* action : form.pmConfig()->actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(entries, (QStringList{"&Mostrar ubicación emergente", "A&nimar menú lateral", "&Piel",
                                    "&Importar elección…", "-", "Abrir &atlas…", "Atlas &recientes",
                                    "-", "&Acerca de..."}));
    EXPECT_FALSE(form.Mostrarubicacin1()->isEnabled());
    EXPECT_FALSE(form.Acercade1()->icon().isNull());
    // The title button pops the menu up; the menu is hidden again so later tests start without a
    // popup.
    QTest::mouseClick(form.TitleButton(), Qt::LeftButton);
    EXPECT_TRUE(form.pmConfig()->isVisible());
    form.pmConfig()->hide();
}

// -------------------------------------------------------------- settings

TEST(Settings, WrittenAndReadBack) {
    TShellFiles files(kFourElections);
    {
        // The inner scope destroys the form, and the file is read back only after that, once the
        // settings are written.
        TTarveloMainForm form(files.Paths());
        EXPECT_EQ(form.SideMenuWidth(), 190);
        EXPECT_TRUE(form.Animarmenulateral1()->isChecked());
        EXPECT_TRUE(form.Mostrarubicacin1()->isChecked());
        EXPECT_FALSE(form.Mostrarubicacin1()->isVisible());
        form.setGeometry(30, 40, 900, 600);
        form.SetSideMenuWidth(250);
        form.Animarmenulateral1()->trigger();
        EXPECT_FALSE(form.sFrBarMainMenu()->Animation());
    }
    QSettings ini(files.Ini(), QSettings::IniFormat);
    EXPECT_EQ(ini.value("MainForm/sFrBarMainMenu.Width").toInt(), 250);
    // Booleans are stored as the words TRUE and FALSE.
    EXPECT_EQ(ini.value("MainForm/sFrBarMainMenu.Animation").toString(), QStringLiteral("FALSE"));
    EXPECT_EQ(ini.value("MainForm/Mostrarubicacin1.Checked").toString(), QStringLiteral("TRUE"));
    // A second form on the same files must read back width, animation and geometry.
    TTarveloMainForm again(files.Paths());
    EXPECT_EQ(again.SideMenuWidth(), 250);
    EXPECT_FALSE(again.sFrBarMainMenu()->Animation());
    EXPECT_FALSE(again.Animarmenulateral1()->isChecked());
    EXPECT_EQ(again.geometry(), QRect(30, 40, 900, 600));
}

// Without a stored placement the window takes nine tenths of the screen.
TEST(Settings, TheFirstStartTakesMostOfTheScreen) {
    TShellFiles files(kFourElections);
    TTarveloMainForm form(files.Paths());
    const QSize screen = form.screen()->availableGeometry().size();
    // Integer tenths: on a screen 1920 wide, the window must be at least 1728 wide.
    EXPECT_GE(form.width(), screen.width() * 9 / 10);
    EXPECT_GE(form.height(), screen.height() * 9 / 10);
}

TEST(Settings, NarrowMenuAndBooleanTexts) {
    TShellFiles files(kFourElections);
    struct Case {
        const char* width;
        const char* animation;
        int wantWidth;
        bool wantAnimation;
    };
    // Widths below 5, zero and negatives included, read as 200; 5 and up are kept; a non-number
    // gives the default 190. For animation, no, n and False read as off, Y and YES as on, and
    // maybe keeps the default, on.
    const Case cases[] = {
        {"4", "no", 200, false},   {"-20", "Y", 200, true},   {"5", "n", 5, false},
        {"300", "YES", 300, true}, {"x", "maybe", 190, true}, {"0", "False", 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        {
            // The settings object closes at the end of its scope, so the values reach the file
            // before the form reads it.
            QSettings ini(files.Ini(), QSettings::IniFormat);
            ini.setValue("MainForm/sFrBarMainMenu.Width", c.width);
            ini.setValue("MainForm/sFrBarMainMenu.Animation", c.animation);
        }
        TTarveloMainForm form(files.Paths());
        EXPECT_EQ(form.SideMenuWidth(), c.wantWidth);
        EXPECT_EQ(form.sFrBarMainMenu()->Animation(), c.wantAnimation);
        EXPECT_EQ(form.Animarmenulateral1()->isChecked(), c.wantAnimation);
    }
}

// ------------------------------------------------- start-up and the rest

TEST(StartUp, AMissingOrBrokenCatalogueStopsWithItsMessage) {
    TShellFiles files(kFourElections);
    // Two bad catalogues: a name that does not exist, and the ini path overwritten with a
    // truncated packet.
    for (const QString& config : {files.Path("nada.xml"), files.Ini()}) {
        if (config == files.Ini()) {
            QFile broken(config);
            ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
            broken.write("<DATAPACKET><ROWDATA>");
        }
        try {
            TTarveloMainForm form({config, files.Ini(), {}, {}, false});
            ADD_FAILURE() << "no error";
        } catch (const ECatalogueError& e) {
            EXPECT_EQ(e.message(), TElectionCatalogue::OpenFailureMessage());
        }
    }
    // Neither failure leaves a main form among the top-level widgets.
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty() ||
                std::none_of(QApplication::topLevelWidgets().begin(),
                             QApplication::topLevelWidgets().end(),
                             [](QWidget* w) { return qobject_cast<TTarveloMainForm*>(w); }));
}

TEST(StartUp, ShapesThatCannotBeReadStopIt) {
    TShellFiles files(kFourElections);
    TMainFormPaths paths = files.Paths();
    // Asking for shapes from a folder that does not exist makes construction throw.
    paths.withShapes = true;
    paths.shapes = files.Path("sin-mapas");
    EXPECT_THROW(TTarveloMainForm form(paths), vm::Exception);
}

TEST(About, VersionAndLook) {
    // A three-part version gets build 0, and a fourth part becomes the build. An empty or
    // non-numeric version gives a single dot.
    EXPECT_EQ(TAboutBox::VersionText("1.2.3"), QStringLiteral(" Ver 1.2.3 build 0"));
    EXPECT_EQ(TAboutBox::VersionText("1.2.3.45"), QStringLiteral(" Ver 1.2.3 build 45"));
    EXPECT_EQ(TAboutBox::VersionText(""), QStringLiteral("."));
    EXPECT_EQ(TAboutBox::VersionText("1.x.3"), QStringLiteral("."));
    TAboutBox box;
    EXPECT_EQ(box.size(), QSize(550, 104));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Acerca de..."));
    EXPECT_EQ(box.Version()->text(), TAboutBox::VersionText(VELMARIN_VERSION));
    const QImage picture = box.grab().toImage();
    // One pixel of the box's picture pins its background colour.
    EXPECT_EQ(picture.pixelColor(100, 95), QColor(210, 183, 125));
}

TEST(About, OpensModallyFromTheMenuAndCloses) {
    TShellFiles files(kFourElections);
    TTarveloMainForm form(files.Paths());
    form.show();
    QString seen;
    // trigger blocks while the modal box runs, so the check and the click on its close button are
    // queued to run inside that box's event loop.
    QTimer::singleShot(0, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            seen = modal->windowTitle();
            modal->findChild<QPushButton*>(QStringLiteral("btnCerrar"))->click();
        }
    });
    form.Acercade1()->trigger();
    EXPECT_EQ(seen, QStringLiteral("Acerca de..."));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(Skins, ExternalSkinsAreReadAsStyleText) {
    TShellFiles files(kFourElections);
    QDir().mkpath(files.Path("skins"));
    // An ASSERT in this helper only leaves the lambda, not the test.
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(files.Path(QStringLiteral("skins/") + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write("azul.qss", "QWidget { background: #203050; }");
    // rota.qss is listed yet fails to load, and so does a name with no file.
    write("rota.qss", "QWidget { color: \xff\xfe; }");
    write("nota.txt", "no");
    TSkinManager skins;
    skins.SetSkinDirectory(files.Path("skins"));
    // Only the .qss files are listed; nota.txt is left out.
    EXPECT_EQ(skins.ExternalSkins(), (QStringList{"azul.qss", "rota.qss"}));
    skins.SetSkinName("azul.qss");
    EXPECT_EQ(qApp->styleSheet(), QStringLiteral("QWidget { background: #203050; }"));
    for (const char* bad : {"rota.qss", "falta.qss"}) {
        try {
            skins.SetSkinName(bad);
            ADD_FAILURE() << bad;
        } catch (const ESkinError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("No se pudo leer la piel \"%1\"").arg(bad));
        }
    }
    // A failed load keeps the skin that was active before.
    EXPECT_EQ(skins.SkinName(), QStringLiteral("azul.qss"));
    skins.SetSkinName(TSkinManager::BuiltInSkinName());
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("Notes Leather")));
}

// An error box under the built-in skin: its text keeps a contrast of at
// least 4.5 to 1 with the box's background (WCAG 2.1 AA).
TEST(Skins, DialogTextKeepsAReadableContrast) {
    // Relative luminance: each channel is linearised, then weighted.
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) {
            v /= 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    TSkinManager skins;
    skins.SetSkinName(TSkinManager::BuiltInSkinName());
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"),
                    QStringLiteral("No se pudo abrir el archivo."));
    // Box and label are polished so the skin's style sheet has set their palettes before the
    // colours are read.
    box.ensurePolished();
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    label->ensurePolished();
    const double text = luminance(label->palette().color(QPalette::WindowText));
    const double back = luminance(box.palette().color(QPalette::Window));
    // The ratio is (lighter + 0.05) / (darker + 0.05): black on white gives 1.05 / 0.05 = 21.
    EXPECT_GE((std::max(text, back) + 0.05) / (std::min(text, back) + 0.05), 4.5);
    // The style sheet is cleared so later tests do not inherit the skin.
    qApp->setStyleSheet({});
}

VELMARIN_GUI_TEST_MAIN()
