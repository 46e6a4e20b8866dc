// What a column definition needs from a results server to compute a share.
//
// A results server keeps named sums per grouping level for the record its
// cursor stands on; the definitions read three things from it: a column's
// absolute value, a column sum by field name, and a group total (or member
// sum) by name.  The results server implements this interface; tests use a
// small table of values.
//
// Conventions: GetColumnAbsoluteValue answers NaN when there is no value.  The
// two aggregate readers answer nullopt when no aggregate of that name and
// level exists, and NaN when it exists but has no value for the current
// group.  Names are matched ignoring case.
#pragma once

#include <QString>

#include <optional>

namespace vm {

class TRSLVColumnasItem;

class TRSLVValueSource {
public:
    virtual ~TRSLVValueSource() = default;
    virtual double GetColumnAbsoluteValue(const TRSLVColumnasItem& col, int groupLevel) = 0;
    virtual std::optional<double> GetAggregateValue(const QString& fieldName, int groupLevel) = 0;
    virtual std::optional<double> GetGroupAggregateValue(const QString& group, int groupLevel) = 0;
};

} // namespace vm
