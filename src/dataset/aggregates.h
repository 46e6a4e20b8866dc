// Named aggregates of a cursor.
//
// An aggregate has a name, an expression ("Sum(PRI)", "Count(*)-Count(*)+
// Sum(A) + Sum(B)"), a grouping level and the index it groups by.  While it
// is active and its index is the cursor's current index, Value() answers the
// expression over the records that share the current record's first
// GroupingLevel index values (all records at level 0); otherwise it has no
// value (NULL).  Making an aggregate active parses its expression and throws
// EExpressionError for a malformed one (aggregates of the same text share one
// parse while the dataset's fields stay); the per-group values are computed by
// the owning dataset on the first read after any change, then each read is a
// lookup.
#pragma once

#include "expression.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

namespace vm {

class TClientDataSet;

class TAggregate {
public:
    explicit TAggregate(TClientDataSet& dataSet) : dataSet_(dataSet) {}

    const QString& AggregateName() const { return name_; }
    void SetAggregateName(const QString& name);
    const QString& Expression() const { return expression_; }
    void SetExpression(const QString& expression);
    int GroupingLevel() const { return level_; }
    void SetGroupingLevel(int level);
    const QString& IndexName() const { return indexName_; }
    void SetIndexName(const QString& name);
    bool Active() const { return active_; }
    void SetActive(bool active);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }

    // The value for the dataset's current record.
    TExprValue Value() const;
    // The value as a number; false where Value is NULL or not a number.
    bool NumberValue(double& value) const;
    // Active, parsed, and grouping by the dataset's current index.
    bool InUse() const;

private:
    friend class TClientDataSet;
    void Parse();

    TClientDataSet& dataSet_;
    QString name_;
    QString expression_;
    QString indexName_;
    int level_ = 0;
    bool active_ = false;
    bool visible_ = true;
    // Shared with the dataset's other aggregates of the same text: a parsed
    // formula never changes once made.
    std::shared_ptr<const TAggregateExpression> parsed_;
    int slot_ = -1; // index among the values the dataset computed
};

class TAggregates {
public:
    explicit TAggregates(TClientDataSet& dataSet) : dataSet_(dataSet) {}
    TAggregate& Add();
    TAggregate& Add(const QString& name, const QString& expression, int groupingLevel,
                    const QString& indexName, bool active = true);
    int Count() const { return int(items_.size()); }
    TAggregate& operator[](int i) { return *items_[size_t(i)]; }
    const TAggregate& operator[](int i) const { return *items_[size_t(i)]; }
    // By name, ignoring letter case (the first of equal names); null when
    // absent.  A hash lookup: callers ask by name for every value they show.
    TAggregate* Find(const QString& name) const;
    void Delete(int i);
    void Clear();
    void NamesChanged() { byName_.clear(); }

private:
    TClientDataSet& dataSet_;
    std::vector<std::unique_ptr<TAggregate>> items_;
    mutable QHash<QString, TAggregate*> byName_; // case-folded name; rebuilt when empty
};

} // namespace vm
