// The results table as a widget: rows made by expanding through the view,
// check boxes clicked, the header's emblems painted, the order of columns
// the view shows after FieldOrder, the column width limits a dragged or
// double-clicked border keeps, hidden columns and the hints over the
// header, the scroll bar's handle, and the level column's first fit and its
// staying in place while the values scroll.

#include "guiapp.h"
#include "results/definitionsloader.h"
#include "results/resultsserver.h"
#include "table/frozenlevelview.h"
#include "table/picturelist.h"
#include "table/resultsheaderview.h"
#include "table/resultsvirtualdrawtree.h"
#include "tabletables.h"

#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace vm;
using namespace vm::test;

namespace {

struct ShownTree {
    ShownTree()
        : defs(CreateGlobalColumnDefinitions()),
          table(MakeElectionTable(kFourKeyFields, kFourKeyRows)) {
        GuiApp();
        server.SetColumnasList(defs.get());
        server.SetSourceDataSet(table.get());
        server.SetActive(true);
        defs->SetImages(&EmblemImages());
        // As the window does: boxes down to the municipalities, all ticked.
        tree.Model().OnInitNode = [](TResultsNode& node) {
            node.hasCheckBox = node.depth <= 2;
            node.checkState = Qt::Checked;
        };
        tree.SetResultadosDataSource(&server);
        tree.SetActive(true);
        tree.setFont(QFont(QStringLiteral("Tahoma"), 8));
        tree.setAnimated(false); // rows are where they end up at once
        tree.resize(900, 400);
        tree.show();
        QApplication::processEvents();
    }
    ~ShownTree() { tree.SetResultadosDataSource(nullptr); }
    QModelIndex Index(const TResultsNode* node) const { return tree.Model().IndexOf(node); }
    int Column(const QString& field) const {
        for (int c = 0; c < tree.Model().ColumnCount(); ++c)
            if (tree.Model().Column(c).tag && tree.Model().Column(c).tag->FieldName() == field)
                return c;
        return -1;
    }

    std::unique_ptr<TRSLVColumnasList> defs;
    std::unique_ptr<TClientDataSet> table;
    TRSLVResultadosServer server;
    TRSLVResultadosVirtualDrawTree tree;
};

} // namespace

TEST(TreeView, ExpandingThroughTheViewMakesTheRows) {
    ShownTree t;
    TResultsNode* root = t.tree.StateRootNode();
    ASSERT_EQ(root->children.size(), 2u); // two districts
    TResultsNode* district = root->children[0].get();
    EXPECT_TRUE(district->children.empty());
    t.tree.expand(t.Index(root));
    t.tree.expand(t.Index(district));
    QApplication::processEvents();
    EXPECT_EQ(district->children.size(), 2u); // its two municipalities
    EXPECT_EQ(t.tree.model()->rowCount(t.Index(district)), 2);
    EXPECT_TRUE(t.tree.Expanded(district));
}

TEST(TreeView, ClickingACheckBoxChangesTheRow) {
    ShownTree t;
    TResultsNode* root = t.tree.StateRootNode();
    t.tree.expand(t.Index(root));
    QApplication::processEvents();
    TResultsNode* district = root->children[1].get();
    ASSERT_EQ(district->checkState, Qt::Checked);
    // The box is drawn at the start of the row's first cell.
    QStyleOptionViewItem option;
    option.initFrom(&t.tree);
    option.rect = t.tree.visualRect(t.Index(district));
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box =
        t.tree.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &t.tree);
    QTest::mouseClick(t.tree.viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_EQ(district->checkState, Qt::Unchecked);
    EXPECT_EQ(root->checkState, Qt::PartiallyChecked);
}

TEST(TreeView, HeaderPaintsTheEmblems) {
    ShownTree t;
    const int pan = t.Column(QStringLiteral("PAN"));
    ASSERT_GE(pan, 0);
    TResultsHeaderView& header = t.tree.Header();
    const QImage image = header.grab().toImage();
    const QRect section(header.sectionViewportPosition(pan), 0, header.sectionSize(pan),
                        header.height());
    // An emblem is coloured; the plain header is grey or white.
    int coloured = 0;
    for (int y = section.top(); y <= section.bottom(); ++y)
        for (int x = section.left(); x <= section.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            coloured += std::max({c.red(), c.green(), c.blue()}) -
                            std::min({c.red(), c.green(), c.blue()}) >
                        60;
        }
    EXPECT_GT(coloured, 50);
}

TEST(TreeView, ViewShowsTheFieldOrder) {
    ShownTree t;
    t.tree.SetFieldOrder(QStringLiteral("PRI,PRD"));
    QApplication::processEvents();
    QStringList shown;
    const QHeaderView& header = t.tree.Header();
    for (int visual = 0; visual < header.count(); ++visual) {
        const int logical = header.logicalIndex(visual);
        if (header.isSectionHidden(logical)) continue;
        const TRSLVColumnasItem* tag = t.tree.Model().Column(logical).tag;
        shown << (tag ? tag->FieldName() : QStringLiteral("<nivel>"));
    }
    ASSERT_GE(shown.size(), 4);
    EXPECT_EQ(shown.mid(0, 4), (QStringList{"<nivel>", "PRI", "PRD", "ListaNominal"}))
        << shown.join(',').toStdString();
}

// Data columns keep between 64 and 80 pixels, the level column at least 240,
// however the border is dragged; a double click fits a column to its texts.
TEST(TreeView, ColumnWidthsKeepTheirLimits) {
    ShownTree t;
    TResultsHeaderView& header = t.tree.Header();
    const int pan = t.Column(QStringLiteral("PAN"));
    struct Case {
        int column, asked, want;
    };
    for (const Case& c : {Case{pan, 20, 64}, Case{pan, 300, 80}, Case{pan, 70, 70},
                          Case{0, 100, 240}, Case{0, 400, 400}}) {
        header.resizeSection(c.column, c.asked);
        EXPECT_EQ(header.sectionSize(c.column), c.want) << c.column << " " << c.asked;
        EXPECT_EQ(t.tree.Model().Column(c.column).width, c.want);
    }
    // Double click on the border: the widest text of the shown rows, within
    // the limits (small numbers take the least width).
    header.resizeSection(pan, 78);
    const int border = header.sectionViewportPosition(pan) + header.sectionSize(pan) - 1;
    QTest::mouseDClick(header.viewport(), Qt::LeftButton, {}, QPoint(border, header.height() / 2));
    EXPECT_EQ(header.sectionSize(pan), 64);
}

// A hidden column (the booths' "Instalada") takes no room: the shown
// sections follow one another without a gap, the cells under each are its
// own, and the hint over each section is its own column's.
TEST(TreeView, HiddenColumnsTakeNoRoomAndEachHintIsItsOwn) {
    ShownTree t;
    t.tree.SetFieldOrder(QStringLiteral("PRI,PAN,PRD"));
    QApplication::processEvents();
    const QHeaderView& header = t.tree.Header();
    const int installed = t.Column(QStringLiteral("Instalada"));
    ASSERT_TRUE(header.isSectionHidden(installed));
    int end = 0, shownWidth = 0;
    for (int visual = 0; visual < header.count(); ++visual) {
        const int logical = header.logicalIndex(visual);
        if (header.isSectionHidden(logical)) continue;
        const int left = header.sectionViewportPosition(logical);
        EXPECT_EQ(left, end) << "a gap before column " << logical;
        end = left + header.sectionSize(logical);
        shownWidth += header.sectionSize(logical);
        const QPoint middle(left + header.sectionSize(logical) / 2, header.height() / 2);
        EXPECT_EQ(t.tree.columnAt(middle.x()), logical);
        QHelpEvent help(QEvent::ToolTip, middle, header.viewport()->mapToGlobal(middle));
        QApplication::sendEvent(header.viewport(), &help);
        const QString hint = t.tree.Model().Column(logical).hint;
        if (!hint.trimmed().isEmpty()) {
            EXPECT_EQ(QToolTip::text(), hint) << logical;
        }
        QToolTip::hideText();
    }
    EXPECT_EQ(header.length(), shownWidth);
}

// The scroll bar's handle is the dark part, at the end of the groove the
// view shows and as long as the part of the table in view.
TEST(TreeView, ScrollBarHandleShowsWhereTheViewIs) {
    ShownTree t;
    t.tree.resize(500, 300);
    QApplication::processEvents();
    QScrollBar& bar = *t.tree.horizontalScrollBar();
    ASSERT_GT(bar.maximum(), 0);
    const double inView = double(bar.pageStep()) / (bar.maximum() + bar.pageStep());
    for (bool atEnd : {false, true}) {
        bar.setValue(atEnd ? bar.maximum() : 0);
        QApplication::processEvents();
        const QImage image = bar.grab().toImage();
        const int y = image.height() / 2;
        auto meanGrey = [&](int from, int to) {
            double sum = 0;
            for (int x = from; x < to; ++x)
                sum += qGray(image.pixel(x, y));
            return sum / std::max(1, to - from);
        };
        const int w = image.width(), handle = int(inView * w);
        // Inner parts of where the handle and the groove should be.
        const double near = atEnd ? meanGrey(w - handle + 6, w - 6) : meanGrey(6, handle - 6);
        const double far = atEnd ? meanGrey(6, w - handle - 6) : meanGrey(handle + 6, w - 6);
        EXPECT_LT(near + 60, far) << (atEnd ? "at the end" : "at the start");
    }
}

// The level column's first fit: as wide as the longest name that fits in a
// third of the window, never wider; a name cut there shows whole in its hint.
TEST(TreeView, LevelColumnFitsItsNamesWithinAThirdOfTheWindow) {
    ShownTree t;
    t.tree.resize(1500, 400);
    const QString name = QStringLiteral("Distrito 15. Santa Catarina Yexon de las Tres Lomas");
    const QPoint root = t.tree.visualRect(t.Index(t.tree.StateRootNode())).center();
    t.tree.SetRootDisplayLabel(name);
    t.tree.FitLevelColumn();
    EXPECT_GT(t.tree.columnWidth(0), 240) << "wider than its least width for the long name";
    EXPECT_LE(t.tree.columnWidth(0), 500);
    EXPECT_TRUE(t.tree.CellHintAt(root).isEmpty()) << "the name fits";

    const QString longer = name + QStringLiteral(", ") + name + QStringLiteral(", ") + name;
    t.tree.SetRootDisplayLabel(longer);
    t.tree.FitLevelColumn();
    EXPECT_LE(t.tree.columnWidth(0), 500);
    EXPECT_EQ(t.tree.CellHintAt(root), longer);
}

// Scrolled right, the level column stays at the left edge over the values,
// as wide as the table's and row for row with it; scrolled back, it goes.
TEST(TreeView, LevelColumnStaysInPlaceWhileTheValuesScroll) {
    ShownTree t;
    t.tree.resize(500, 300);
    t.tree.expand(t.Index(t.tree.StateRootNode()));
    QApplication::processEvents();
    TFrozenLevelView& frozen = t.tree.FrozenLevel();
    QScrollBar& bar = *t.tree.horizontalScrollBar();
    EXPECT_FALSE(frozen.isVisible());
    bar.setValue(bar.maximum());
    QApplication::processEvents();
    ASSERT_TRUE(frozen.isVisible());
    EXPECT_EQ(frozen.geometry().left(), t.tree.viewport()->geometry().left());
    EXPECT_EQ(frozen.columnWidth(0), t.tree.columnWidth(0));
    EXPECT_LT(t.tree.columnViewportPosition(0), 0) << "the table's own column is scrolled away";
    for (const auto& district : t.tree.StateRootNode()->children) {
        const QModelIndex index = t.Index(district.get());
        EXPECT_EQ(frozen.visualRect(index).top(), t.tree.visualRect(index).top());
        EXPECT_EQ(frozen.indexAt(frozen.visualRect(index).center()), index.siblingAtColumn(0));
    }
    bar.setValue(0);
    QApplication::processEvents();
    EXPECT_FALSE(frozen.isVisible());
}
