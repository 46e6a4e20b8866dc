// A list of column definitions: member sums of common candidacies, links
// between members, lookups, images, and comma texts.

#include "fakeserver.h"
#include "results/columnasitemgroup.h"
#include "results/columnaslist.h"
#include "results/commatext.h"
#include "results/resultserrors.h"

#include <gtest/gtest.h>

#include <QObject>

#include <cmath>
#include <memory>

using namespace vm;
using namespace vm::test;

namespace {

// Three parties, a coalition and two common candidacies, one of which names a
// party that is not defined.
class SmallList : public ::testing::Test {
protected:
    void SetUp() override {
        TRSLVColumnas& cols = list.RSLVColumnas();
        for (const char* party : {"PAN", "PRI", "NA"}) {
            TRSLVColumnasItem& item = cols.AddRSLVColumn(party, tcPartido, {});
            item.SetGrouping("VotTot,VotVal");
        }
        TRSLVColumnasItem& coalition = cols.AddRSLVColumn("PRI-PVEM", "CPRI", tcPartido, {});
        coalition.SetAcronimo("PRI-PVEM");
        cc = &AddCandidacy("CC_PAN_NA", "CC.PAN, NA", "PAN,NA", RGBRef(149, 168, 210), 51);
        AddCandidacy("CC_PRI_XX", "CC.PRI, XX", "PRI,XX", RGBRef(1, 2, 3), -1);
        before = list.ColumnCount();
        list.CreateCandComSumItems();
    }

    TRSLVColumnasItem& AddCandidacy(const char* name, const char* acronym, const char* members,
                                    TColorRef colour, int image) {
        TRSLVColumnasItem& item = list.RSLVColumnas().Add();
        TRSLVColumnasList::TLoadingScope loading(list);
        item.SetAcronimo(acronym);
        item.SetColor(colour);
        item.SetEncabezado(QStringLiteral("Candidatura común ") + members);
        item.SetFieldName(name);
        item.SetGrouping("VotTot,VotVal");
        item.SetImageIndex(image);
        item.SetMiembros(members);
        item.SetNombre(name);
        item.SetTipo(tcCandidaturaComun);
        return item;
    }

    TRSLVColumnasItem& Col(const char* name) { return *list.RSLVColumnas().GetItemByName(name); }

    TRSLVColumnasList list;
    TRSLVColumnasItem* cc = nullptr;
    int before = 0;
};

} // namespace

TEST_F(SmallList, MemberSumsFollowTheirCandidacies) {
    ASSERT_EQ(list.ColumnCount(), before + 2);
    auto& sum = dynamic_cast<TRSLVColumnasItemGroup&>(list.GetRSLVColumnasByIndex(before));
    EXPECT_EQ(sum.Nombre(), "SUMA_CC_PAN_NA");
    EXPECT_EQ(sum.FieldName(), "SUMA_CC_PAN_NA");
    EXPECT_EQ(sum.Acronimo(), "CC.PAN, NA");
    EXPECT_EQ(sum.Encabezado(), "Candidatura común PAN,NA");
    EXPECT_EQ(sum.Color(), RGBRef(149, 168, 210));
    EXPECT_EQ(sum.ImageIndex(), 51);
    EXPECT_EQ(sum.Tipo(), tcSumatoriaMiembros);
    EXPECT_EQ(sum.Grouping(), "");
    EXPECT_EQ(sum.MainGroup(), "");
    EXPECT_EQ(sum.Miembros(), "CC_PAN_NA,PAN,NA");
    EXPECT_EQ(sum.GroupSource(), cc);
    EXPECT_EQ(sum.ColumnKey(), "CC_PAN_NA");
    EXPECT_TRUE(sum.EsGrupo() && sum.EsMapeable() && sum.EsGraficable() && sum.CanGraph());
    EXPECT_FALSE(sum.EsSumatoria());
    const TRSLVColumnList expected{cc, &Col("PAN"), &Col("NA")};
    EXPECT_EQ(*sum.MemberItems(), expected);

    // A member name that names no definition is left out.
    const auto& other = list.GetRSLVColumnasByIndex(before + 1);
    EXPECT_EQ(other.MemberItems()->size(), 2u);
    EXPECT_EQ(other.MemberItems()->at(1), &Col("PRI"));
}

TEST_F(SmallList, LinkMembersAndContains) {
    auto& sum = list.GetRSLVColumnasByIndex(before);
    EXPECT_EQ(Col("PAN").ItemGroup(), nullptr);
    sum.LinkMembers();
    for (const char* name : {"CC_PAN_NA", "PAN", "NA"}) {
        EXPECT_EQ(Col(name).ItemGroup(), &sum) << name;
        EXPECT_TRUE(sum.Contains(&Col(name))) << name;
    }
    EXPECT_EQ(Col("PRI").ItemGroup(), nullptr);
    EXPECT_FALSE(sum.Contains(&Col("PRI")));
    EXPECT_FALSE(Col("PAN").Contains(&Col("PAN")));
}

TEST_F(SmallList, MembersAreResolvedAgainWhenRewritten) {
    auto& sum = list.GetRSLVColumnasByIndex(before);
    sum.SetMiembros("\"PRI\", NA ,,Nadie");
    const TRSLVColumnList expected{&Col("PRI"), &Col("NA")};
    EXPECT_EQ(*sum.MemberItems(), expected);
    sum.SetMiembros("");
    EXPECT_TRUE(sum.MemberItems()->empty());
}

TEST_F(SmallList, LookupsByNameFieldNameAndPosition) {
    // The list ignores letter case; the collection's own lookup does not.
    EXPECT_EQ(list.GetRSLVColumnasByName("pri-pvem"), &Col("PRI-PVEM"));
    EXPECT_EQ(list.GetRSLVColumnasByName("pri-pvem")->FieldName(), "CPRI");
    EXPECT_EQ(list.RSLVColumnas().GetItemByName("pri-pvem"), nullptr);
    EXPECT_EQ(list.GetRSLVColumnasByFieldName("suma_cc_pan_na"),
              &list.GetRSLVColumnasByIndex(before));
    EXPECT_EQ(list.GetRSLVColumnasByFieldName("cpri"), &Col("PRI-PVEM"));
    EXPECT_EQ(list.GetRSLVColumnasByName("Nadie"), nullptr);
    EXPECT_EQ(list.GetRSLVColumnasByFieldName("Nadie"), nullptr);
    EXPECT_THROW(list.GetRSLVColumnasByIndex(list.ColumnCount()), EListError);
    EXPECT_THROW(list.GetRSLVColumnasByIndex(-1), EListError);
}

TEST_F(SmallList, MemberSumIsAShareOfValidVotes) {
    auto& sum = list.GetRSLVColumnasByIndex(before);
    FakeServer server;
    server.Group("SUMA_CC_PAN_NA", 0, 150);
    server.Group("VotVal", 0, 600);
    server.Group("VotTot", 0, 1000);
    EXPECT_DOUBLE_EQ(sum.DoGetRelativeValue(server, 0), 0.25);

    server.Group("SUMA_CC_PAN_NA", 1, 150);
    server.Group("VotVal", 1, 0);
    EXPECT_EQ(sum.DoGetRelativeValue(server, 1), kInf);
    server.Group("SUMA_CC_PAN_NA", 2, 150); // no valid-votes total
    EXPECT_EQ(sum.DoGetRelativeValue(server, 2), kInf);
    server.Group("VotVal", 3, 600); // no value of the member sum
    EXPECT_TRUE(std::isnan(sum.DoGetRelativeValue(server, 3)));
}

TEST(ColumnasList, ImagesAreForgottenWhenDestroyed) {
    TRSLVColumnasList list;
    EXPECT_EQ(list.Images(), nullptr);
    auto first = std::make_unique<QObject>();
    QObject second;
    list.SetImages(first.get());
    EXPECT_EQ(list.Images(), first.get());
    list.SetImages(&second);
    first.reset();
    EXPECT_EQ(list.Images(), &second);
    list.SetImages(first.get());
    EXPECT_EQ(list.Images(), nullptr);
    auto third = std::make_unique<QObject>();
    list.SetImages(third.get());
    third.reset();
    EXPECT_EQ(list.Images(), nullptr);
}

TEST(CommaText, SplitsQuotedAndBlankItems) {
    struct Case {
        QString text;
        QStringList items;
    };
    const Case cases[] = {
        {"CC_PAN_NA,PAN,NA", {"CC_PAN_NA", "PAN", "NA"}},
        {" PAN , NA ", {"PAN", "NA"}},
        {"\"a,b\",c", {"a,b", "c"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"", {}},
        {",,", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommaText(c.text), c.items) << c.text.toStdString();
}
