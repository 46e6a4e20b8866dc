// Aggregates at every grouping level, checked against a plain loop over the
// records of each group.

#include "dataset/clientdataset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <random>

using namespace vm;

namespace {

// Only name and type are set; size and the other members keep their defaults.
TFieldDef def(const char* name, TFieldType type) {
    TFieldDef d;
    d.name = QLatin1String(name);
    d.type = type;
    return d;
}

// keys hold Dto, Mun, Sec and Cas in that order, as load writes them to fields 0 to 3. An empty a
// or b becomes a NULL field.
struct Row {
    int keys[4];
    std::optional<int> a;
    std::optional<double> b;
};

// Keys with few values so that groups repeat; a and b NULL now and then,
// and one district where a is always NULL.
std::vector<Row> makeRows(int n) {
    // The fixed seed makes the same rows, and so the same failures, on every run.
    std::mt19937 rng(7);
    std::vector<Row> rows;
    for (int i = 0; i < n; ++i) {
        // The elements of a braced list are evaluated left to right, so the draws are consumed in
        // a fixed order. Dto is 1 to 3, Mun 0 to 3, Sec 0 to 4 and Cas 0 to 2. That allows at most
        // 180 distinct keys, so 400 rows repeat groups.
        Row r{{int(rng() % 3) + 1, int(rng() % 4), int(rng() % 5), int(rng() % 3)}, {}, {}};
        // The first draw is always made; the value draw happens only when a is kept. Because Dto 3
        // never gets an a, every group inside district 3 expects Sum(A), Avg(A) and Max(A) to be
        // NULL and Count(A) to be 0.
        if (rng() % 5 && r.keys[0] != 3) r.a = int(rng() % 100) - 20;
        // Values are multiples of 1/8 up to 124.875. These are exact in a double.
        if (rng() % 4) r.b = double(rng() % 1000) / 8.0;
        rows.push_back(r);
    }
    return rows;
}

void load(TClientDataSet& ds, const std::vector<Row>& rows) {
    ds.FieldDefs() = {def("Dto", TFieldType::ftInteger), def("Mun", TFieldType::ftSmallint),
                      def("Sec", TFieldType::ftInteger), def("Cas", TFieldType::ftInteger),
                      def("A", TFieldType::ftInteger),   def("B", TFieldType::ftFloat)};
    ds.CreateDataSet();
    for (const Row& r : rows) {
        ds.Append();
        for (int k = 0; k < 4; ++k)
            ds.Fields(k).SetAsInteger(r.keys[k]);
        // Skipping the setter leaves the field NULL for this record.
        if (r.a) ds.Fields(4).SetAsInteger(*r.a);
        if (r.b) ds.Fields(5).SetAsFloat(*r.b);
        ds.Post();
    }
}

// The expected value of a formula over a group, computed directly.
struct Expected {
    const char* formula;
    // Returns nullopt exactly where the aggregate is expected to read NULL.
    std::function<std::optional<double>(const std::vector<const Row*>&)> compute;
};

// Yields nullopt when no row of the group gives a value, otherwise the sum of the values given.
// For example, NULL, 3, NULL, 4 sums to 7.
std::optional<double> sumOf(const std::vector<const Row*>& g,
                            std::function<std::optional<double>(const Row&)> v) {
    std::optional<double> s;
    for (const Row* r : g)
        if (auto x = v(*r)) s = s.value_or(0) + *x;
    return s;
}

// The Count(*)-Count(*) terms add zero but mix a count into the formula. Their expectations make a
// whole formula NULL as soon as any Sum in it is NULL.
const Expected kFormulas[] = {
    {"Sum(A)",
     [](auto& g) {
         return sumOf(
             g, [](const Row& r) { return r.a ? std::optional<double>(*r.a) : std::nullopt; });
     }},
    {"Sum(A+B)",
     [](auto& g) {
         return sumOf(g, [](const Row& r) {
             return r.a && r.b ? std::optional<double>(*r.a + *r.b) : std::nullopt;
         });
     }},
    {"Count(*)-Count(*)+Sum(A) + Sum(B)",
     [](auto& g) -> std::optional<double> {
         auto a = sumOf(
             g, [](const Row& r) { return r.a ? std::optional<double>(*r.a) : std::nullopt; });
         auto b = sumOf(g, [](const Row& r) { return r.b; });
         if (!a || !b) return std::nullopt;
         return *a + *b;
     }},
    {"Count(A)",
     [](auto& g) {
         // Never NULL: a group with no A counts 0.
         return std::optional<double>(
             double(std::count_if(g.begin(), g.end(), [](auto* r) { return r->a.has_value(); })));
     }},
    {"Max(B) - Min(B)",
     [](auto& g) -> std::optional<double> {
         // Without any B in the group there is no range, and the result is NULL.
         std::optional<double> lo, hi;
         for (auto* r : g)
             if (r->b)
                 lo = std::min(lo.value_or(*r->b), *r->b), hi = std::max(hi.value_or(*r->b), *r->b);
         if (!lo) return std::nullopt;
         return *hi - *lo;
     }},
    {"Count(*)-Count(*)+Sum(A)+Sum(A+B)-Count(A)",
     [](auto& g) -> std::optional<double> {
         auto a = sumOf(
             g, [](const Row& r) { return r.a ? std::optional<double>(*r.a) : std::nullopt; });
         auto ab = sumOf(g, [](const Row& r) {
             return r.a && r.b ? std::optional<double>(*r.a + *r.b) : std::nullopt;
         });
         if (!a || !ab) return std::nullopt;
         // For example, A values 2 and 5 with B only on the first (1.5) give 7 + 3.5 - 2 = 8.5.
         return *a + *ab -
                double(std::count_if(g.begin(), g.end(), [](auto* r) { return r->a.has_value(); }));
     }},
    {"Min(B) + Max(A)",
     [](auto& g) -> std::optional<double> {
         std::optional<double> lo, hi;
         for (auto* r : g) {
             if (r->b) lo = std::min(lo.value_or(*r->b), *r->b);
             // Both a Min and a Max are needed, so a group lacking either B or A reads NULL.
             if (r->a) hi = std::max(hi.value_or(*r->a), double(*r->a));
         }
         if (!lo || !hi) return std::nullopt;
         return *lo + *hi;
     }},
    {"Max(A+B) - Min(A+B)",
     [](auto& g) -> std::optional<double> {
         std::optional<double> lo, hi;
         for (auto* r : g)
             if (r->a && r->b) {
                 const double v = *r->a + *r->b;
                 lo = std::min(lo.value_or(v), v), hi = std::max(hi.value_or(v), v);
             }
         if (!lo) return std::nullopt;
         return *hi - *lo;
     }},
    {"Avg(A) * 2",
     [](auto& g) -> std::optional<double> {
         double s = 0;
         int n = 0;
         for (auto* r : g)
             if (r->a) s += *r->a, ++n;
         // Avg over no values is NULL rather than a division by zero.
         if (!n) return std::nullopt;
         return s / n * 2;
     }},
};

// Every formula at every level against a plain loop, through both ways of
// reading a value.  With unique booth keys the finest level holds one record
// per group, which is read from the record itself rather than from sums.
static void checkEveryLevel(const std::vector<Row>& rows) {
    TClientDataSet ds;
    load(ds, rows);
    TIndexDef main;
    main.Name = QStringLiteral("MainIndex");
    // Mun is descending in the index. The expected groups are matched by key prefix, so the order
    // does not change them.
    main.Fields = QStringLiteral("Dto;Mun;Sec;Cas;");
    main.DescFields = QStringLiteral("Mun");
    main.GroupingLevel = 4;
    ds.IndexDefs().Add(main);
    ds.SetIndexName(QStringLiteral("MainIndex"));
    // Registers each formula at levels 0 to 4 under names such as "Sum(A)_2". With nine formulas
    // that makes 45 aggregates.
    for (const auto& f : kFormulas)
        for (int level = 0; level <= 4; ++level)
            ds.Aggregates().Add(QStringLiteral("%1_%2").arg(QLatin1String(f.formula)).arg(level),
                                QLatin1String(f.formula), level, QStringLiteral("MainIndex"));
    int checked = 0;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        int key[4];
        for (int k = 0; k < 4; ++k)
            key[k] = ds.Fields(k).AsInteger();
        for (int level = 0; level <= 4; ++level) {
            std::vector<const Row*> group;
            for (const Row& r : rows)
                if (std::equal(r.keys, r.keys + level, key)) group.push_back(&r);
            for (const auto& f : kFormulas) {
                const auto expected = f.compute(group);
                const TAggregate* a = ds.Aggregates().Find(
                    QStringLiteral("%1_%2").arg(QLatin1String(f.formula)).arg(level));
                const TExprValue v = a->Value();
                double number = 0;
                // The text value and the numeric read must agree on NULL and on the number.
                const bool hasNumber = a->NumberValue(number);
                ASSERT_EQ(v.isNull(), !expected.has_value()) << f.formula << " level " << level;
                ASSERT_EQ(hasNumber, expected.has_value()) << f.formula << " level " << level;
                if (expected) {
                    // The tolerance is relative to the size of the expected value, since the
                    // aggregate may add the values in another order than the loop.
                    ASSERT_NEAR(v.number, *expected, 1e-9 * (1 + std::fabs(*expected)))
                        << f.formula << level;
                    ASSERT_EQ(number, v.number) << f.formula << level;
                }
                ++checked;
            }
        }
    }
    // One check per record, level and formula. A failed ASSERT returns before this line.
    EXPECT_EQ(checked, int(rows.size()) * 5 * int(std::size(kFormulas)));
}

TEST(Aggregates, EveryLevelMatchesAPlainLoop) {
    checkEveryLevel(makeRows(400));
    std::vector<Row> unique = makeRows(300);
    // Making Cas the row index gives every row a distinct full key. Level 4 groups then hold
    // exactly one record.
    for (size_t i = 0; i < unique.size(); ++i)
        unique[i].keys[3] = int(i);
    checkEveryLevel(unique);
}

TEST(Aggregates, FollowIndexFilterAndEdits) {
    const std::vector<Row> rows = makeRows(60);
    TClientDataSet ds;
    load(ds, rows);
    ds.IndexDefs().Add(QStringLiteral("ByDto"), QStringLiteral("Dto"), 0, 1);
    TAggregate& total = ds.Aggregates().Add(QStringLiteral("Total"), QStringLiteral("Sum(A)"), 0,
                                            QStringLiteral("ByDto"));
    TAggregate& perDto = ds.Aggregates().Add(QStringLiteral("PerDto"), QStringLiteral("Count(*)"),
                                             1, QStringLiteral("ByDto"));
    // An aggregate tied to ByDto reads NULL and is not in use until ByDto becomes the current
    // index.
    EXPECT_TRUE(total.Value().isNull()); // its index is not the current one
    EXPECT_FALSE(total.InUse());
    ds.SetIndexName(QStringLiteral("ByDto"));
    double sum = 0;
    for (const Row& r : rows)
        sum += r.a.value_or(0);
    EXPECT_EQ(total.Value().number, sum);
    // Filtered records do not count.
    ds.SetFilter(QStringLiteral("Dto = 1"));
    ds.SetFiltered(true);
    ds.First();
    const auto dto1 =
        std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r.keys[0] == 1; });
    // After First the cursor is on a Dto 1 record, and perDto counts the records of that group.
    EXPECT_EQ(perDto.Value().number, double(dto1));
    EXPECT_EQ(ds.RecordCount(), int(dto1));
    // An edit is seen at the next read.
    ds.Edit();
    const int before = ds.Fields(4).AsInteger();
    ds.Fields(4).SetAsInteger(before + 1000);
    ds.Post();
    double filteredSum = 0;
    for (const Row& r : rows)
        if (r.keys[0] == 1) filteredSum += r.a.value_or(0);
    // total now sums only the visible Dto 1 records, plus the 1000 added by the edit. If the
    // edited A was NULL, AsInteger gave 0, so the added 1000 still holds.
    EXPECT_EQ(total.Value().number, filteredSum + 1000);
    total.SetActive(false);
    EXPECT_TRUE(total.Value().isNull());
    // An unknown field in a formula is rejected when the aggregate is added.
    EXPECT_THROW(ds.Aggregates().Add(QStringLiteral("Bad"), QStringLiteral("Sum(Nope)"), 0, {}),
                 EExpressionError);
}

// Aggregates of one text share one parse: each keeps its own level, and a
// cursor reopened on records whose fields stand in another order parses
// again (a parsed formula names its fields by position).
TEST(Aggregates, OneFormulaAtSeveralLevelsAndAfterReopening) {
    const std::vector<Row> rows = makeRows(40);
    TClientDataSet ds;
    load(ds, rows);
    ds.IndexDefs().Add(QStringLiteral("ByDto"), QStringLiteral("Dto"), 0, 1);
    TAggregate& all = ds.Aggregates().Add(QStringLiteral("All"), QStringLiteral("Sum(A)"), 0,
                                          QStringLiteral("ByDto"));
    TAggregate& perDto = ds.Aggregates().Add(QStringLiteral("PerDto"), QStringLiteral("Sum(A)"), 1,
                                             QStringLiteral("ByDto"));
    ds.SetIndexName(QStringLiteral("ByDto"));
    std::map<int, double> byDto;
    double sum = 0;
    for (const Row& r : rows) {
        byDto[r.keys[0]] += r.a.value_or(0);
        sum += r.a.value_or(0);
    }
    for (ds.First(); !ds.Eof(); ds.Next()) {
        EXPECT_EQ(all.Value().number, sum);
        const double dto = byDto[ds.Fields(0).AsInteger()];
        // A zero sum may come from a district whose A values are all NULL, where Sum(A) is NULL
        // rather than 0, so those groups are skipped.
        if (dto != 0) {
            EXPECT_EQ(perDto.Value().number, dto);
        }
    }

    TClientDataSet other;
    // The fields stand in the reverse order of ds, so A and Dto have swapped positions.
    other.FieldDefs() = {def("A", TFieldType::ftInteger), def("Dto", TFieldType::ftInteger)};
    other.CreateDataSet();
    for (int i = 0; i < 6; ++i) {
        other.Append();
        other.Fields(0).SetAsInteger(i + 1);
        other.Fields(1).SetAsInteger(i % 2);
        other.Post();
    }
    ds.OpenOn(other.Records());
    ds.First();
    // A is 1 to 6, which totals 21. The first record under ByDto is in group Dto 0, made of A = 1,
    // 3 and 5.
    EXPECT_EQ(all.Value().number, 21);
    EXPECT_EQ(perDto.Value().number, 9); // Dto 0: 1 + 3 + 5
}

} // namespace
