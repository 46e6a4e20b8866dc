// Comparing two record stores value by value, for packet round trips.
#pragma once

#include "dataset/recordstore.h"

#include <QString>

#include <functional>

namespace vm::test {

// Empty when equal, else a description of the first difference.  nameEqual
// decides whether two column names match (for twins that spell them apart);
// rawEqual whether two non-NULL values of a column match (default: bytes).
QString CompareStores(
    const TRecordStore& a, const TRecordStore& b,
    const std::function<bool(const QString&, const QString&)>& nameEqual = {},
    const std::function<bool(const TFieldDef&, QByteArrayView, QByteArrayView)>& rawEqual = {});

QByteArray ReadFile(const QString& path);

} // namespace vm::test
