// A results server reduced to a table of values per name and grouping level.
#pragma once

#include "results/columnasitem.h"
#include "results/valuesource.h"

#include <QHash>
#include <QPair>

#include <limits>

namespace vm::test {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

class FakeServer : public TRSLVValueSource {
public:
    using Key = QPair<QString, int>;
    // Column sums by field name, group totals and member sums by name; a
    // stored NaN is an aggregate that exists without a value.
    QHash<Key, double> sums;
    QHash<Key, double> groups;

    void Sum(const QString& name, int level, double value) {
        sums[{name.toUpper(), level}] = value;
    }
    void Group(const QString& name, int level, double value) {
        groups[{name.toUpper(), level}] = value;
    }

    double GetColumnAbsoluteValue(const TRSLVColumnasItem& col, int level) override {
        const bool total = col.EsSumatoria() || col.Tipo() == tcSumatoriaMiembros;
        const auto value = total ? GetGroupAggregateValue(col.FieldName(), level)
                                 : GetAggregateValue(col.FieldName(), level);
        return value ? *value : kNaN;
    }
    std::optional<double> GetAggregateValue(const QString& name, int level) override {
        return Find(sums, name, level);
    }
    std::optional<double> GetGroupAggregateValue(const QString& name, int level) override {
        return Find(groups, name, level);
    }

private:
    static std::optional<double> Find(const QHash<Key, double>& table, const QString& name,
                                      int level) {
        const auto it = table.find({name.toUpper(), level});
        if (it == table.end()) return std::nullopt;
        return *it;
    }
};

} // namespace vm::test
