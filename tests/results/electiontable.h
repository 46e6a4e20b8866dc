// Small election tables built in test code: integer fields named as the
// column definitions name them, one row per booth, kNull for a missing value.
#pragma once

#include "dataset/clientdataset.h"

#include <QStringList>

#include <climits>
#include <memory>
#include <vector>

namespace vm::test {

inline constexpr int kNull = INT_MIN;

inline std::unique_ptr<TClientDataSet>
MakeElectionTable(const QStringList& fields, const std::vector<std::vector<int>>& rows) {
    auto table = std::make_unique<TClientDataSet>();
    for (const QString& name : fields) {
        TFieldDef def;
        def.name = name;
        def.type = TFieldType::ftInteger;
        table->FieldDefs().push_back(def);
    }
    table->CreateDataSet();
    for (const std::vector<int>& row : rows) {
        table->Append();
        for (size_t f = 0; f < row.size() && f < size_t(fields.size()); ++f)
            if (row[f] != kNull) table->Fields(int(f)).SetAsInteger(row[f]);
        table->Post();
    }
    table->First();
    return table;
}

} // namespace vm::test
