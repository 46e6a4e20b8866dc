/*
 * Holds each aggregate's settings and leaves all evaluation to the owning TClientDataSet. Setters
 * store their value and call AggregatesChanged so that the dataset recomputes, while Value,
 * NumberValue and InUse ask the dataset. parsed_ holds a parse only while the aggregate is active
 * and the dataset is open. TAggregates owns its items through unique_ptr, so a reference from Add
 * stays valid until Delete or Clear. Its case-folded name hash is built on the first Find and
 * emptied by every add, delete, clear or rename.
 */
#include "aggregates.h"

#include "clientdataset.h"

namespace vm {

void TAggregate::Parse() {
    // Reset first, so a closed dataset leaves no parse of older text behind.
    parsed_.reset();
    if (!dataSet_.Active()) return; // parsed when the dataset opens
    parsed_ = dataSet_.ParseAggregate(expression_);
}

void TAggregate::SetAggregateName(const QString& name) {
    name_ = name;
    // A rename touches only the name index, so the dataset is not told to recompute.
    dataSet_.Aggregates().NamesChanged();
}

void TAggregate::SetExpression(const QString& expression) {
    expression_ = expression;
    // The old parse no longer matches the text; an inactive aggregate parses later, in SetActive.
    parsed_.reset();
    if (active_) Parse();
    dataSet_.AggregatesChanged();
}

void TAggregate::SetGroupingLevel(int level) {
    // Negative levels clamp to 0, which covers all records.
    level_ = level < 0 ? 0 : level;
    dataSet_.AggregatesChanged();
}

void TAggregate::SetIndexName(const QString& name) {
    indexName_ = name;
    dataSet_.AggregatesChanged();
}

void TAggregate::SetActive(bool active) {
    // If parsing throws, active_ keeps its old value.
    if (active && !parsed_) Parse();
    if (!active) parsed_.reset();
    active_ = active;
    dataSet_.AggregatesChanged();
}

TExprValue TAggregate::Value() const {
    return dataSet_.AggregateValue(*this);
}
bool TAggregate::NumberValue(double& value) const {
    return dataSet_.AggregateNumber(*this, value);
}
bool TAggregate::InUse() const {
    return dataSet_.AggregateInUse(*this);
}

TAggregate& TAggregates::Add() {
    items_.push_back(std::make_unique<TAggregate>(dataSet_));
    byName_.clear();
    dataSet_.AggregatesChanged();
    return *items_.back();
}

TAggregate& TAggregates::Add(const QString& name, const QString& expression, int groupingLevel,
                             const QString& indexName, bool active) {
    // The expression is set before SetActive, so activation parses the final text. Each setter
    // signals a change, so one call notifies the dataset several times.
    TAggregate& a = Add();
    a.SetAggregateName(name);
    a.SetExpression(expression);
    a.SetGroupingLevel(groupingLevel);
    a.SetIndexName(indexName);
    a.SetActive(active);
    return a;
}

TAggregate* TAggregates::Find(const QString& name) const {
    if (byName_.isEmpty())
        for (const auto& a : items_) {
            const QString key = a->AggregateName().toCaseFolded();
            // The contains check keeps the first of equal names: for "Total" and "TOTAL", both
            // fold to one key and the earlier-added aggregate wins.
            if (!byName_.contains(key)) byName_.insert(key, a.get());
        }
    // Still empty after the rebuild means the collection has no items.
    if (byName_.isEmpty()) return nullptr;
    return byName_.value(name.toCaseFolded(), nullptr);
}

void TAggregates::Delete(int i) {
    // Erasing frees the aggregate, and any reference to it becomes invalid.
    items_.erase(items_.begin() + i);
    byName_.clear();
    dataSet_.AggregatesChanged();
}

void TAggregates::Clear() {
    items_.clear();
    byName_.clear();
    dataSet_.AggregatesChanged();
}

} // namespace vm
