// The results table's rows and columns without a window: rows made on
// demand per level, column set-up from the definitions, FieldOrder, and the
// header captions of both display kinds.

#include "guiapp.h"
#include "results/definitionsloader.h"
#include "results/resultsserver.h"
#include "table/resultsmodel.h"
#include "tabletables.h"

#include <gtest/gtest.h>

using namespace vm;
using namespace vm::test;

namespace {

// Binds a table made from fields and rows, through the global column definitions and a results
// server, to a tree model. The server gets its columns and source before it is activated, and the
// model gets the server before it is activated. defs and table are declared first, so they are
// destroyed last, after the server and model that point to them.
struct Bound {
    Bound(const QStringList& fields, const std::vector<std::vector<int>>& rows)
        : defs(CreateGlobalColumnDefinitions()), table(MakeElectionTable(fields, rows)) {
        server.SetColumnasList(defs.get());
        server.SetSourceDataSet(table.get());
        server.SetActive(true);
        model.SetResultadosDataSource(&server);
        model.SetActive(true);
    }
    // A column without a tag is the level column and is listed as "<level>".
    QStringList ColumnFields() const {
        QStringList names;
        for (int c = 0; c < model.ColumnCount(); ++c)
            names.append(model.Column(c).tag ? model.Column(c).tag->FieldName() : "<level>");
        return names;
    }
    // Counts a node and every loaded descendant, growing perDepth as deeper levels appear. Rows
    // that have not been made yet are not counted.
    int CountRows(const TResultsNode& node, std::vector<int>& perDepth) const {
        if (perDepth.size() <= size_t(node.depth)) perDepth.resize(size_t(node.depth) + 1);
        ++perDepth[size_t(node.depth)];
        int n = 1;
        for (const auto& child : node.children)
            n += CountRows(*child, perDepth);
        return n;
    }

    std::unique_ptr<TRSLVColumnasList> defs;
    std::unique_ptr<TClientDataSet> table;
    TRSLVResultadosServer server;
    TResultsTreeModel model;
};

// Follows first children down to a leaf among the rows made so far.
const TResultsNode* FirstLeaf(const TResultsNode* node) {
    while (!node->children.empty())
        node = node->children.front().get();
    return node;
}

} // namespace

TEST(ResultsModel, FourKeyTableMakesRowsPerLevelOnDemand) {
    Bound b(kFourKeyFields, kFourKeyRows);
    TResultsNode* root = b.model.StateRootNode();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->depth, 0);
    EXPECT_EQ(root->data, 1);
    // Before LoadAllChildren, a district has no children, yet hasChildren is still true for it.
    EXPECT_EQ(root->children.size(), 2u); // activation makes the districts only
    EXPECT_TRUE(root->children[0]->children.empty());
    EXPECT_EQ(b.model.rowCount(), 1);
    EXPECT_TRUE(b.model.hasChildren(b.model.IndexOf(root->children[0].get())));

    b.model.LoadAllChildren(root);
    std::vector<int> perDepth;
    // The counts come from kFourKeyRows: root 1, districts 1 and 2, municipalities 1 to 3,
    // sections 100, 101, 200 and 300, and seven booths, so 1+2+3+4+7 = 17.
    EXPECT_EQ(b.CountRows(*root, perDepth), 17);
    EXPECT_EQ(perDepth, (std::vector<int>{1, 2, 3, 4, 7}));
    // Rows carry the record number of their group's first record.
    EXPECT_EQ(root->children[1]->data, 6);
    // Record numbers count from 1. District 2 starts at the sixth row, giving 6, and municipality
    // 2 starts at the fourth row, giving 4.
    EXPECT_EQ(root->children[0]->children[1]->data, 4);

    TResultsNode* booth = const_cast<TResultsNode*>(FirstLeaf(root));
    EXPECT_EQ(booth->depth, 4);
    // A booth has no further level, so InitDataNode reports false and makes nothing. A null node
    // also gives false.
    EXPECT_FALSE(b.model.InitDataNode(booth));
    EXPECT_TRUE(booth->children.empty());
    EXPECT_FALSE(b.model.hasChildren(b.model.IndexOf(booth)));
    EXPECT_FALSE(b.model.InitDataNode(nullptr));

    EXPECT_EQ(b.model.GetNodeSourceLevel(root), slEstatal);
    EXPECT_EQ(b.model.GetNodeSourceLevel(root->children[0].get()), slDistrital);
    EXPECT_EQ(b.model.GetNodeSourceLevel(booth), slCasilla);
    // The first booth's parent is section 100. Its second booth has CveCasilla 1, shown as
    // "Contígua 1".
    EXPECT_EQ(b.model.NodeText(*booth->parent), "Sección 100");
    EXPECT_EQ(b.model.NodeText(*booth->parent->children[1]), "Contígua 1");

    // A row that has its children keeps them.
    const TResultsNode* firstDistrict = root->children[0].get();
    const TResultsNode* firstMunicipality = firstDistrict->children[0].get();
    // The pointer check shows that InitDataNode on a loaded district returns true without remaking
    // its rows.
    EXPECT_TRUE(b.model.InitDataNode(root->children[0].get()));
    EXPECT_EQ(root->children[0]->children[0].get(), firstMunicipality);
}

// Without Distrito, municipalities sit directly under the root: 1 root, municipalities 1 and 2,
// sections 10, 11 and 20, and 4 booths.
TEST(ResultsModel, CouncilTableWithoutDistrictsStartsAtMunicipalities) {
    Bound b(kCouncilFields, kCouncilRows);
    TResultsNode* root = b.model.StateRootNode();
    b.model.LoadAllChildren(root);
    std::vector<int> perDepth;
    b.CountRows(*root, perDepth);
    EXPECT_EQ(perDepth, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(b.model.GetNodeSourceLevel(root->children[0].get()), slMunicipal);
    EXPECT_EQ(b.model.GetNodeSourceLevel(FirstLeaf(root)), slCasilla);
    EXPECT_FALSE(b.model.InitDataNode(const_cast<TResultsNode*>(FirstLeaf(root))));
}

TEST(ResultsModel, ColumnsAreSetUpFromTheDefinitions) {
    // The columns follow the definitions' order, not the table's: NA comes before CC_PAN_NA.
    // VotTot and SUMA_CC_PAN_NA appear though the table lacks them. FieldOrder lists every column
    // except the level column.
    Bound b(kFourKeyFields + QStringList{"CC_PAN_NA", "NA"}, kFourKeyRows);
    EXPECT_EQ(b.ColumnFields(),
              (QStringList{"<level>", "Instalada", "ListaNominal", "PAN", "PRI", "PRD", "NA",
                           "CC_PAN_NA", "NoReg", "Nulos", "VotTot", "SUMA_CC_PAN_NA"}));
    EXPECT_EQ(b.model.FieldOrder(),
              "Instalada,ListaNominal,PAN,PRI,PRD,NA,CC_PAN_NA,NoReg,Nulos,VotTot,SUMA_CC_PAN_NA");

    // The level column has a fixed caption and width and can't be clicked or dragged.
    const TResultsColumn& level = b.model.Column(0);
    EXPECT_EQ(level.caption, "Niveles de agregación");
    EXPECT_EQ(level.width, 240);
    EXPECT_EQ(level.margin, 10);
    EXPECT_FALSE(level.options.testFlag(coAllowClick));
    EXPECT_FALSE(level.options.testFlag(coDraggable));

    EXPECT_FALSE(b.model.Column(1).options.testFlag(coVisible)); // Instalada is hidden
    const TResultsColumn& roll = b.model.Column(2);
    EXPECT_EQ(roll.caption, "Lista Nominal");
    EXPECT_EQ(roll.imageIndex, -1);
    // A party column has no caption; it shows image 2 with the party's name as its hint.
    const TResultsColumn& pan = b.model.Column(3);
    EXPECT_EQ(pan.caption, "");
    EXPECT_EQ(pan.imageIndex, 2);
    EXPECT_EQ(pan.hint, " Partido Acción Nacional ");
    EXPECT_EQ(pan.alignment, Qt::AlignRight);
    EXPECT_EQ(pan.imagePosition, TImagePosition::Right);
    EXPECT_EQ(pan.width, 80);
    EXPECT_EQ(pan.minWidth, 64);
    EXPECT_EQ(pan.maxWidth, 80);
    const TResultsColumn& total = b.model.Column(10);
    EXPECT_EQ(total.caption, "Votos totales");
    EXPECT_EQ(total.imagePosition, TImagePosition::Left);
    const TResultsColumn& sum = b.model.Column(11);
    EXPECT_EQ(sum.caption, "Suma");
    EXPECT_EQ(sum.alignment, Qt::AlignHCenter);
    EXPECT_EQ(sum.imagePosition, TImagePosition::Below);
    EXPECT_EQ(sum.imageIndex, 51);

    // Only VotTot changes caption with the display kind; party columns stay without one.
    b.model.SetDisplayKind(dkGraphic);
    EXPECT_EQ(b.model.Column(10).caption, "Particip. electoral");
    EXPECT_EQ(b.model.Column(3).caption, "");
    b.model.SetDisplayKind(dkNumeric);
    EXPECT_EQ(b.model.Column(10).caption, "Votos totales");
}

// Named columns move to the front in the given order, and the rest keep theirs. Names match
// regardless of case and surrounding spaces. A defined name absent from the table is skipped. An
// unknown name throws and leaves the default order, even when valid names come before it.
// FieldOrder returns the string as given in every case.
TEST(ResultsModel, FieldOrderMovesNamedColumnsFirst) {
    const QStringList fields{"Municipio", "PAN", "PRI", "PRD"};
    const std::vector<std::vector<int>> rows{{1, 1, 2, 3}};
    struct Case {
        QString order;
        QStringList expected;
        QString error;
    };
    const std::vector<Case> cases{
        {"PRI,PAN", {"<level>", "PRI", "PAN", "PRD", "VotTot"}, {}},
        {"pri, PT ,PAN", {"<level>", "PRI", "PAN", "PRD", "VotTot"}, {}}, // PT is defined, not here
        {"VotTot", {"<level>", "VotTot", "PAN", "PRI", "PRD"}, {}},
        {"PRI,XYZ",
         {"<level>", "PAN", "PRI", "PRD", "VotTot"},
         "La columna del descriptor \"XYZ\" especificada dentro del FieldOrder no existe"},
        {"PRD,XYZ,PRI",
         {"<level>", "PRI", "PAN", "PRD", "VotTot"},
         "La columna del descriptor \"XYZ\" especificada dentro del FieldOrder no existe"},
    };
    for (const Case& c : cases) {
        // A fresh binding per case keeps one order from carrying into the next.
        Bound b(fields, rows);
        try {
            b.model.SetFieldOrder(c.order);
            // Reached only when SetFieldOrder did not throw.
            EXPECT_TRUE(c.error.isEmpty()) << c.order.toStdString();
        } catch (const EResultsTableError& e) {
            EXPECT_EQ(e.message(), c.error);
        }
        EXPECT_EQ(b.ColumnFields(), c.expected) << c.order.toStdString();
        EXPECT_EQ(b.model.FieldOrder(), c.order);
    }
}

// With no key fields the root exists but can't be expanded, and the first column is PAN.
// Deactivating drops the root, so there are no rows.
TEST(ResultsModel, InactiveOrKeylessServerHasNoRows) {
    Bound b({"PAN", "PRI"}, {{1, 2}});
    ASSERT_NE(b.model.StateRootNode(), nullptr);
    EXPECT_FALSE(b.model.InitDataNode(b.model.StateRootNode())); // no grouping key
    EXPECT_EQ(b.model.Column(0).tag->FieldName(), "PAN");        // and no level column

    b.model.SetActive(false);
    EXPECT_FALSE(b.model.Active());
    EXPECT_EQ(b.model.StateRootNode(), nullptr);
    EXPECT_EQ(b.model.rowCount(), 0);
}

TEST(ResultsModel, CheckingARowChecksItsRowsAndMarksItsParents) {
    Bound b(kCouncilFields, kCouncilRows);
    // The hook gives boxes to the root, the municipalities and the sections (depths 0 to 2), all
    // checked. SetActive(true) is called again after the hook is set so that the rows inspected
    // are made through it.
    b.model.OnInitNode = [](TResultsNode& n) {
        n.hasCheckBox = n.depth < 3;
        n.checkState = Qt::Checked;
    };
    b.model.SetActive(true);
    TResultsNode* root = b.model.StateRootNode();
    b.model.LoadAllChildren(root);
    TResultsNode* first = root->children[0].get();
    int checkedCalls = 0;
    b.model.OnChecked = [&](TResultsNode&) { ++checkedCalls; };
    // Unchecking municipality 1 calls OnChecked once, unchecks its sections and leaves the root
    // partly checked. Unchecking municipality 2 as well makes the root unchecked.
    ASSERT_TRUE(b.model.setData(b.model.IndexOf(first), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(checkedCalls, 1);
    EXPECT_EQ(first->checkState, Qt::Unchecked);
    EXPECT_EQ(first->children[1]->checkState, Qt::Unchecked);
    EXPECT_EQ(root->checkState, Qt::PartiallyChecked);
    b.model.SetCheckState(*root->children[1], Qt::Unchecked);
    EXPECT_EQ(root->checkState, Qt::Unchecked);
    EXPECT_FALSE(b.model.flags(b.model.IndexOf(first->children[0]->children[0].get()))
                     .testFlag(Qt::ItemIsUserCheckable)); // booths have no box
}

// Hidden boxes are neither shown nor clicked, and keep their marks.
TEST(ResultsModel, HiddenCheckBoxesKeepTheirMarks) {
    Bound b(kCouncilFields, kCouncilRows);
    b.model.OnInitNode = [](TResultsNode& n) {
        n.hasCheckBox = true;
        n.checkState = Qt::Checked;
    };
    b.model.SetActive(true);
    TResultsNode* first = b.model.StateRootNode()->children[0].get();
    const QModelIndex index = b.model.IndexOf(first);
    ASSERT_TRUE(b.model.setData(index, Qt::Unchecked, Qt::CheckStateRole));
    // While the boxes are hidden, data gives no check state, the row is not checkable and setData
    // is refused, yet the stored Unchecked mark survives and returns once the boxes are shown
    // again.
    b.model.SetCheckBoxesShown(false);
    EXPECT_FALSE(b.model.data(index, Qt::CheckStateRole).isValid());
    EXPECT_FALSE(b.model.flags(index).testFlag(Qt::ItemIsUserCheckable));
    EXPECT_FALSE(b.model.setData(index, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(first->checkState, Qt::Unchecked);
    b.model.SetCheckBoxesShown(true);
    EXPECT_EQ(b.model.data(index, Qt::CheckStateRole).toInt(), Qt::Unchecked);
}
