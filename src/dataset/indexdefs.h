// Index definitions of a cursor.
//
// An index orders a cursor by a list of fields given as "A;B;C"; fields also
// named in DescFields sort descending, those in CaseInsFields ignore letter
// case.  GroupingLevel says how many leading fields form groups for
// aggregates.  The list counts its changes so that the owning dataset knows
// when to rebuild an active order.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace vm {

enum TIndexOption : unsigned {
    ixPrimary = 1,
    ixUnique = 2,
    ixDescending = 4,
    ixCaseInsensitive = 8,
};

struct TIndexDef {
    QString Name;
    QString Fields;
    QString DescFields;
    QString CaseInsFields;
    unsigned Options = 0;
    int GroupingLevel = 0;
};

class TIndexDefs {
public:
    void Add(const TIndexDef& def);
    void Add(const QString& name, const QString& fields, unsigned options = 0,
             int groupingLevel = 0);
    void Update(int i, const TIndexDef& def);
    void Delete(int i);
    void Clear();
    int Count() const { return int(items_.size()); }
    const TIndexDef& operator[](int i) const { return items_[size_t(i)]; }
    // By name, ignoring letter case; -1 when absent.
    int IndexOf(const QString& name) const;
    const TIndexDef* Find(const QString& name) const;
    uint64_t Version() const { return version_; }

private:
    std::vector<TIndexDef> items_;
    uint64_t version_ = 0;
};

// Splits "A;B; C" into field names (trimmed, empty parts dropped).
QStringList SplitFieldNames(const QString& names);

} // namespace vm
