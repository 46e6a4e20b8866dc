// Cursors: navigation, record numbers, indexes, locate, editing, clones that
// share records, filters and field handlers.

#include "dataset/clientdataset.h"
#include "dataset/dataseterrors.h"

#include <gtest/gtest.h>

using namespace vm;

namespace {

// size matters only for sized types such as strings, where it sets the width.
TFieldDef def(const char* name, TFieldType type, int size = 0) {
    TFieldDef d;
    d.name = QLatin1String(name);
    d.type = type;
    d.size = size;
    return d;
}

// Id, Name, Dto, Votes: (1,"b",2,10) (2,"A",1,NULL) (3,"c",2,30) (4,"a",1,40) (5,"B",3,50)
void makeTable(TClientDataSet& ds) {
    ds.FieldDefs() = {def("Id", TFieldType::ftInteger), def("Name", TFieldType::ftString, 10),
                      def("Dto", TFieldType::ftSmallint), def("Votes", TFieldType::ftInteger)};
    ds.CreateDataSet();
    const struct {
        int id;
        const char* name;
        int dto, votes;
    } rows[] = {
        {1, "b", 2, 10}, {2, "A", 1, -1}, {3, "c", 2, 30}, {4, "a", 1, 40}, {5, "B", 3, 50}};
    for (const auto& r : rows) {
        ds.Append();
        ds.Fields(0).SetAsInteger(r.id);
        ds.Fields(1).SetAsString(QLatin1String(r.name));
        ds.Fields(2).SetAsInteger(r.dto);
        // A negative votes value leaves Votes NULL, as for Id 2.
        if (r.votes >= 0) ds.Fields(3).SetAsInteger(r.votes);
        ds.Post();
    }
    ds.First();
}

// Moves the cursor and leaves it at Eof.
std::vector<int> ids(TClientDataSet& ds) {
    std::vector<int> out;
    for (ds.First(); !ds.Eof(); ds.Next())
        out.push_back(ds.Fields(0).AsInteger());
    return out;
}

TEST(Cursor, NavigationAndRecordNumbers) {
    TClientDataSet ds;
    makeTable(ds);
    EXPECT_EQ(ds.RecordCount(), 5);
    ds.First();
    EXPECT_TRUE(ds.Bof());
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 1);
    // Prior on the first record stays put and only sets Bof.
    ds.Prior();
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ds.RecNo(), 1);
    ds.Last();
    // Last sets Eof even though the cursor is on a record, the fifth.
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 5);
    ds.Next();
    EXPECT_EQ(ds.RecNo(), 5);
    int backwards = 0;
    // Counts records 5 down to 1, since Bof is set only by the Prior that cannot move past the
    // first.
    for (ds.Last(); !ds.Bof(); ds.Prior())
        ++backwards;
    EXPECT_EQ(backwards, 5);
    ds.SetRecNo(3);
    EXPECT_EQ(ds.Fields(0).AsInteger(), 3);
    EXPECT_FALSE(ds.Bof() || ds.Eof());
    ds.SetIndexFieldNames(QStringLiteral("Votes"));
    // Record numbers follow the current order; the cursor stayed on Id 3.
    EXPECT_EQ(ds.Fields(0).AsInteger(), 3);
    // A NULL Votes sorts first: Id 2 (NULL), 1 (10), 3 (30), 4 (40), 5 (50), so Id 3 is third.
    EXPECT_EQ(ds.RecNo(), 3); // NULL, 10, 30, ...
    ds.SetRecNo(1);
    EXPECT_EQ(ds.Fields(0).AsInteger(), 2);
    // From record 1 only four moves are possible, and MoveBy returns the count actually made.
    EXPECT_EQ(ds.MoveBy(10), 4);
    EXPECT_TRUE(ds.Eof());
}

TEST(Cursor, IndexesWithDescendingAndCaseInsensitiveFields) {
    TClientDataSet ds;
    makeTable(ds);
    TIndexDef byDto;
    byDto.Name = QStringLiteral("ByDto");
    byDto.Fields = QStringLiteral("Dto;Name");
    byDto.DescFields = QStringLiteral("Dto");
    byDto.CaseInsFields = QStringLiteral("Name");
    ds.IndexDefs().Add(byDto);
    ds.IndexDefs().Add(QStringLiteral("Names"), QStringLiteral("Name"), ixDescending);
    ds.SetIndexName(QStringLiteral("ByDto"));
    // Dto descending gives 3 (Id 5), then 2 (b Id 1, c Id 3), then 1. "A" and "a" tie when case is
    // ignored and keep their natural order, 2 then 4.
    EXPECT_EQ(ids(ds), (std::vector<int>{5, 1, 3, 2, 4})); // Dto 3, 2 (b, c), 1 (A, a kept stable)
    // The index was added as "Names"; the lower-case lookup still finds it.
    ds.SetIndexName(QStringLiteral("names"));
    // Descending by byte value: 'c' > 'b' > 'a' > 'B' > 'A'.
    EXPECT_EQ(ids(ds), (std::vector<int>{3, 1, 4, 5, 2})); // c b a B A (bytes, descending)
    ds.SetIndexName(QString());
    EXPECT_EQ(ids(ds), (std::vector<int>{1, 2, 3, 4, 5}));
    // A failed index change throws and keeps the natural order, as the following check shows.
    EXPECT_THROW(ds.SetIndexName(QStringLiteral("Nope")), EDatabaseError);
    EXPECT_THROW(ds.SetIndexFieldNames(QStringLiteral("Dto;Nope")), EDatabaseError);
    EXPECT_EQ(ids(ds), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(Cursor, DefaultOrderOfAPacketIsAnIndex) {
    TClientDataSet ds;
    ds.LoadFromFile(QStringLiteral(VELMARIN_FIXTURES "/cds/items.cds"));
    ds.SetIndexFieldNames(QStringLiteral("Qty"));
    // Setting an index name replaces the field-name order just set. The loop requires each
    // (OrderNo, ItemNo) pair to be strictly greater than the one before.
    ds.SetIndexName(QStringLiteral("DEFAULT_ORDER"));
    double order = -1, item = -1;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        const double o = ds.FieldByName(QStringLiteral("OrderNo")).AsFloat();
        const double i = ds.FieldByName(QStringLiteral("ItemNo")).AsFloat();
        ASSERT_TRUE(o > order || (o == order && i > item));
        order = o, item = i;
    }
}

TEST(Cursor, Locate) {
    TClientDataSet ds;
    makeTable(ds);
    EXPECT_TRUE(ds.Locate(QStringLiteral("Id"), 4));
    EXPECT_EQ(ds.Fields(1).AsString(), QStringLiteral("a"));
    EXPECT_FALSE(ds.Locate(QStringLiteral("Id"), 9));
    // A failed Locate leaves the cursor where it was.
    EXPECT_EQ(ds.Fields(0).AsInteger(), 4); // stays put
    EXPECT_TRUE(ds.Locate(QStringLiteral("Name"), QStringLiteral("B")));
    EXPECT_EQ(ds.Fields(0).AsInteger(), 5);
    // Ignoring case, "b" (Id 1) is the first match in natural order. The field name "name" also
    // resolves.
    EXPECT_TRUE(ds.Locate(QStringLiteral("name"), QStringLiteral("B"), loCaseInsensitive));
    EXPECT_EQ(ds.Fields(0).AsInteger(), 1);
    EXPECT_TRUE(ds.Locate(QStringLiteral("Dto;Name"), QVariantList{1, QStringLiteral("a")}));
    EXPECT_EQ(ds.Fields(0).AsInteger(), 4);
    // A null QVariant matches a NULL field.
    EXPECT_TRUE(ds.Locate(QStringLiteral("Votes"), QVariant()));
    EXPECT_EQ(ds.Fields(0).AsInteger(), 2);
    // The string "3" matches the integer Id 3.
    EXPECT_TRUE(ds.Locate(QStringLiteral("Id"), QStringLiteral("3")));
    EXPECT_EQ(ds.RecNo(), 3);
    ds.SetIndexFieldNames(QStringLiteral("Votes"));
    // In Votes order the Dto 2 records are Id 1 (10) then Id 3 (30).
    EXPECT_TRUE(ds.Locate(QStringLiteral("Dto"), 2)); // first in the current order
    EXPECT_EQ(ds.Fields(0).AsInteger(), 1);
    ds.SetFiltered(false);
    TClientDataSet cust;
    cust.LoadFromFile(QStringLiteral(VELMARIN_FIXTURES "/cds/customer.cds"));
    // A case-insensitive partial key matches a value that starts with the given text.
    EXPECT_TRUE(cust.Locate(QStringLiteral("Company"), QStringLiteral("blue jack"),
                            loCaseInsensitive | loPartialKey));
    EXPECT_EQ(cust.FieldByName(QStringLiteral("CustNo")).AsInteger(), 1380);
    // Two key fields with one non-list value is refused.
    EXPECT_THROW(cust.Locate(QStringLiteral("Company;City"), QStringLiteral("x")), EDatabaseError);
}

TEST(Cursor, EditInsertAppendPostCancelDelete) {
    TClientDataSet ds;
    makeTable(ds);
    ds.SetRecNo(2);
    ds.Edit();
    ds.Fields(3).SetAsInteger(20);
    EXPECT_EQ(ds.Fields(3).AsInteger(), 20);
    // Cancel discards the edit, so Votes is NULL again.
    ds.Cancel();
    EXPECT_TRUE(ds.Fields(3).IsNull());
    ds.Edit();
    ds.Fields(3).SetAsInteger(20);
    ds.Post();
    EXPECT_EQ(ds.Fields(3).AsInteger(), 20);
    ds.Insert(); // before the current record (2nd)
    ds.Fields(0).SetAsInteger(9);
    ds.Post();
    EXPECT_EQ(ids(ds), (std::vector<int>{1, 9, 2, 3, 4, 5}));
    ds.SetRecNo(2);
    // Deleting Id 9 moves the cursor to the next record. Deleting the last record moves it back to
    // the new last one.
    ds.Delete();
    EXPECT_EQ(ds.Fields(0).AsInteger(), 2); // the next record
    ds.Last();
    ds.Delete();
    EXPECT_EQ(ds.Fields(0).AsInteger(), 4);
    EXPECT_EQ(ids(ds), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_THROW(ds.Fields(0).SetAsInteger(1), EDatabaseError); // not editing
    // Moving away posts pending changes.
    ds.First();
    ds.Edit();
    ds.Fields(1).SetAsString(QStringLiteral("z"));
    // Next posts the pending edit.
    ds.Next();
    ds.First();
    EXPECT_EQ(ds.Fields(1).AsString(), QStringLiteral("z"));
}

// Appends land at the end of the natural order with the cursor on them,
// also after an insert and a delete, and go where an index or a filter puts
// them when one is set.
TEST(Cursor, AppendsFollowTheOrderInForce) {
    TClientDataSet ds;
    makeTable(ds);
    ds.SetRecNo(2);
    ds.Insert();
    ds.Fields(0).SetAsInteger(9);
    ds.Post();
    ds.SetRecNo(4);
    ds.Delete();
    ds.Append();
    ds.Fields(0).SetAsInteger(7);
    ds.Post();
    EXPECT_EQ(ds.Fields(0).AsInteger(), 7);
    // After inserting 9 and deleting Id 3 (record 4), the table reads 1, 9, 2, 4, 5, and 7 lands
    // sixth.
    EXPECT_EQ(ds.RecNo(), 6);
    EXPECT_EQ(ids(ds), (std::vector<int>{1, 9, 2, 4, 5, 7}));
    ds.SetIndexFieldNames(QStringLiteral("Id"));
    ds.Append();
    ds.Fields(0).SetAsInteger(3);
    ds.Post();
    // Under the Id order the appended 3 goes between 2 and 4, and the cursor follows it.
    EXPECT_EQ(ds.Fields(0).AsInteger(), 3);
    EXPECT_EQ(ids(ds), (std::vector<int>{1, 2, 3, 4, 5, 7, 9}));
    ds.SetIndexFieldNames(QString());
    ds.SetFilter(QStringLiteral("Id > 4"));
    ds.SetFiltered(true);
    ds.Append();
    ds.Fields(0).SetAsInteger(2);
    ds.Post();
    ds.Append();
    ds.Fields(0).SetAsInteger(8);
    ds.Post();
    // Natural order filtered by Id > 4 leaves 9, 5 and 7. The appended 2 fails the filter and is
    // hidden; 8 joins at the end.
    EXPECT_EQ(ids(ds), (std::vector<int>{9, 5, 7, 8}));
}

TEST(Cursor, RequiredAutoIncAndKeyViolations) {
    TClientDataSet ds;
    TFieldDef id = def("Id", TFieldType::ftAutoInc);
    TFieldDef name = def("Name", TFieldType::ftString, 8);
    name.attributes = faRequired;
    ds.FieldDefs() = {id, name};
    ds.CreateDataSet();
    ds.IndexDefs().Add(QStringLiteral("Primary"), QStringLiteral("Name"), ixPrimary);
    ds.SetIndexName(QStringLiteral("Primary"));
    ds.Append();
    // Name is required and still NULL.
    EXPECT_THROW(ds.Post(), EDatabaseError);
    ds.Fields(1).SetAsString(QStringLiteral("x"));
    ds.Post();
    ds.Append();
    ds.Fields(1).SetAsString(QStringLiteral("y"));
    ds.Post();
    // AutoInc numbered the two posted records 1 and 2.
    EXPECT_EQ(ds.Fields(0).AsInteger(), 2);
    ds.Append();
    ds.Fields(1).SetAsString(QStringLiteral("x"));
    // The primary index on Name refuses a second "x" on post, whether appended or made by editing
    // "x" into "y".
    EXPECT_THROW(ds.Post(), EDatabaseError);
    ds.Cancel();
    ds.First();
    ds.Edit();
    ds.Fields(1).SetAsString(QStringLiteral("y"));
    EXPECT_THROW(ds.Post(), EDatabaseError);
    ds.Cancel();
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(ds.Fields(1).AsString(), QStringLiteral("x"));
    // Neither the rejected posts nor the checks of a good edit leave records
    // behind in the store.
    ds.Edit();
    ds.Fields(1).SetAsString(QStringLiteral("w"));
    ds.Post();
    // PhysicalCount shows that neither the rejected posts nor the checks of the good edit left
    // records behind.
    EXPECT_EQ(ds.Records()->PhysicalCount(), 2u);
    EXPECT_EQ(ds.Fields(1).AsString(), QStringLiteral("w"));
}

TEST(Cursor, ClonesShareRecordsButNotPositions) {
    TClientDataSet ds;
    makeTable(ds);
    ds.SetIndexFieldNames(QStringLiteral("Name"));
    ds.SetFilter(QStringLiteral("Dto <> 3"));
    ds.SetFiltered(true);
    ds.SetRecNo(2);
    TClientDataSet kept, reset;
    kept.CloneCursor(ds, false);
    reset.CloneCursor(ds, true);
    EXPECT_EQ(ds.Records(), kept.Records());
    EXPECT_EQ(kept.IndexFieldNames(), QStringLiteral("Name"));
    // kept shares the Name order and the Dto <> 3 filter, which hides Id 5. reset starts with no
    // order and no filter.
    EXPECT_EQ(kept.RecordCount(), 4);
    EXPECT_EQ(kept.Fields(0).AsInteger(),
              ds.Fields(0).AsInteger()); // starts on the source's record
    EXPECT_EQ(reset.RecordCount(), 5);
    EXPECT_TRUE(reset.IndexFieldNames().isEmpty());
    kept.Next();
    EXPECT_NE(kept.RecNo(), ds.RecNo());
    // A change through one cursor is seen by the others.
    reset.Locate(QStringLiteral("Id"), 5);
    reset.Edit();
    reset.Fields(2).SetAsInteger(2);
    reset.Post();
    // Moving Id 5 out of Dto 3 makes it pass the shared filter, so the filtered cursors also see
    // 5.
    EXPECT_EQ(ds.RecordCount(), 5);
    EXPECT_EQ(kept.RecordCount(), 5);
    reset.Append();
    reset.Fields(0).SetAsInteger(6);
    reset.Fields(2).SetAsInteger(1);
    reset.Post();
    EXPECT_EQ(kept.RecordCount(), 6);
    ds.Locate(QStringLiteral("Id"), 6);
    ds.Delete();
    // A deletion through ds is seen by reset.
    EXPECT_EQ(reset.RecordCount(), 5);
    // Display settings belong to each cursor.
    ds.Fields(1).SetDisplayLabel(QStringLiteral("Nombre"));
    EXPECT_EQ(kept.Fields(1).DisplayLabel(), QStringLiteral("Name"));
    // keepSettings: the clone keeps its own order.
    TClientDataSet own;
    own.SetIndexFieldNames(QStringLiteral("Votes"));
    // The third argument keeps the clone's own order and leaves it unfiltered.
    own.CloneCursor(ds, false, true);
    EXPECT_EQ(own.IndexFieldNames(), QStringLiteral("Votes"));
    EXPECT_FALSE(own.Filtered());
}

TEST(Cursor, Filters) {
    TClientDataSet ds;
    makeTable(ds);
    struct Case {
        const char* filter;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"(ID >= 2) AND (id < 4)", {2, 3}},
        {"votes IS NULL", {2}},
        {"NOT (Dto = 1) OR Name = 'a'", {1, 3, 4, 5}},
        {"Name <> 'b' AND Votes > 20", {3, 4, 5}},
    };
    for (const auto& c : cases) {
        ds.SetFilter(QLatin1String(c.filter));
        ds.SetFiltered(true);
        EXPECT_EQ(ids(ds), c.expected) << c.filter;
    }
    EXPECT_THROW(ds.SetFilter(QStringLiteral("Nope = 1")), EExpressionError);
    ds.SetFiltered(false);
    EXPECT_EQ(ds.RecordCount(), 5);
    ds.SetOnFilterRecord(
        [](TClientDataSet& d, bool& accept) { accept = d.Fields(2).AsInteger() == 2; });
    ds.SetFiltered(true);
    ds.SetFilter(QString());
    // With an empty filter text, the handler alone decides: Dto 2 gives Ids 1 and 3.
    EXPECT_EQ(ids(ds), (std::vector<int>{1, 3}));
    // A record that stops matching leaves the filtered cursor.
    ds.First();
    ds.Edit();
    ds.Fields(2).SetAsInteger(1);
    ds.Post();
    EXPECT_EQ(ids(ds), (std::vector<int>{3}));
    // A handler that throws shows no half-filtered table, then or later.
    ds.SetOnFilterRecord([](TClientDataSet& d, bool&) {
        if (d.Fields(0).AsInteger() == 3) throw EDatabaseError(QStringLiteral("handler failed"));
    });
    // Both calls throw, so no partial filter result is kept from the first. Clearing the handler
    // with an empty filter shows all 5.
    EXPECT_THROW(ds.RecordCount(), EDatabaseError);
    EXPECT_THROW(ds.RecordCount(), EDatabaseError);
    ds.SetOnFilterRecord(nullptr);
    EXPECT_EQ(ds.RecordCount(), 5);
}

TEST(Cursor, FieldsTextHandlersAndControls) {
    TClientDataSet ds;
    makeTable(ds);
    // Field lookup ignores case. FindField returns null for an unknown name, where FieldByName
    // throws.
    TField& votes = ds.FieldByName(QStringLiteral("VOTES"));
    EXPECT_EQ(ds.FindField(QStringLiteral("nope")), nullptr);
    EXPECT_THROW(ds.FieldByName(QStringLiteral("nope")), EDatabaseError);
    EXPECT_EQ(votes.DisplayLabel(), QStringLiteral("Votes"));
    votes.OnGetText = [](TField& f, QString& text, bool display) {
        text = display ? QStringLiteral("%1 votos").arg(f.AsInteger()) : f.AsString();
    };
    votes.OnSetText = [](TField& f, const QString& text) {
        f.SetAsInteger(text.split(u' ').first().toInt());
    };
    EXPECT_EQ(votes.DisplayText(), QStringLiteral("10 votos"));
    // DisplayText passes display true and Text passes false, giving the two forms.
    EXPECT_EQ(votes.Text(), QStringLiteral("10"));
    ds.Edit();
    // SetText goes through OnSetText, which keeps the number before the first space.
    votes.SetText(QStringLiteral("77 votos"));
    ds.Post();
    EXPECT_EQ(votes.AsInteger(), 77);
    ds.Next();
    EXPECT_TRUE(votes.IsNull());
    // Id 2's NULL Votes reads as 0 and as an invalid variant.
    EXPECT_EQ(votes.AsInteger(), 0);
    EXPECT_FALSE(votes.AsVariant().isValid());
    ds.DisableControls();
    ds.DisableControls();
    ds.EnableControls();
    // DisableControls nests, so two disables need two enables.
    EXPECT_TRUE(ds.ControlsDisabled());
    ds.EnableControls();
    EXPECT_FALSE(ds.ControlsDisabled());
    TClientDataSet closed;
    // Navigating a dataset that was never created throws.
    EXPECT_THROW(closed.First(), EDatabaseError);
}

} // namespace
