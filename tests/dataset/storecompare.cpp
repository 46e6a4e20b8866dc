// Comparing two record stores field by field and value by value, for the
// packet round-trip tests.

#include "storecompare.h"

#include <QFile>

namespace vm::test {

QString CompareStores(
    const TRecordStore& a, const TRecordStore& b,
    const std::function<bool(const QString&, const QString&)>& nameEqual,
    const std::function<bool(const TFieldDef&, QByteArrayView, QByteArrayView)>& rawEqual) {
    // Fields are compared by position, so the same columns in another order count as a difference.
    // The first mismatch in name, type, size, decimals or attributes ends the comparison, before
    // any record is read.
    if (a.FieldCount() != b.FieldCount())
        return QStringLiteral("field count %1 vs %2").arg(a.FieldCount()).arg(b.FieldCount());
    for (int c = 0; c < a.FieldCount(); ++c) {
        const TFieldDef& x = a.Defs()[size_t(c)];
        const TFieldDef& y = b.Defs()[size_t(c)];
        // Without nameEqual, names must match exactly, case included.
        const bool sameName = nameEqual ? nameEqual(x.name, y.name) : x.name == y.name;
        if (!sameName || x.type != y.type || x.size != y.size || x.decimals != y.decimals ||
            x.attributes != y.attributes)
            return QStringLiteral("field %1: %2 %3/%4/%5/%6 vs %7 %8/%9/%10/%11")
                .arg(c)
                .arg(x.name, FieldTypeName(x.type))
                .arg(x.size)
                .arg(x.decimals)
                .arg(x.attributes)
                .arg(y.name, FieldTypeName(y.type))
                .arg(y.size)
                .arg(y.decimals)
                .arg(y.attributes);
    }
    // Only records listed in Order are counted and compared.
    if (a.Order().size() != b.Order().size())
        return QStringLiteral("record count %1 vs %2").arg(a.Order().size()).arg(b.Order().size());
    // Record r of one store is paired with record r of the other by position in each store's own
    // Order. Messages number records from one, so the first record is "record 1".
    for (size_t r = 0; r < a.Order().size(); ++r) {
        const uint32_t ra = a.Order()[r], rb = b.Order()[r];
        for (int c = 0; c < a.FieldCount(); ++c) {
            const TFieldDef& def = a.Defs()[size_t(c)];
            // Two NULLs count as equal and the value is skipped. A NULL on one side only is a
            // difference, shown as "NULL true vs false".
            const bool na = a.IsNull(c, ra), nb = b.IsNull(c, rb);
            QString diff;
            if (na != nb)
                diff = QStringLiteral("NULL %1 vs %2").arg(na).arg(nb);
            else if (na)
                continue;
            else if (def.IsNested()) {
                const auto& ca = a.Nested(c, ra);
                const auto& cb = b.Nested(c, rb);
                // Nested stores are compared recursively with the same callbacks, and an inner
                // difference is reported under this record and field. Two absent stores are equal;
                // one absent store is a "nested presence" difference.
                diff = (ca && cb) ? CompareStores(*ca, *cb, nameEqual, rawEqual)
                                  : (ca == cb ? QString() : QStringLiteral("nested presence"));
            } else {
                const QByteArrayView x = a.Raw(c, ra), y = b.Raw(c, rb);
                // Without rawEqual, values must match byte for byte. A difference is shown as the
                // hex of both raw values.
                const bool same = rawEqual ? rawEqual(def, x, y) : x == y;
                if (!same)
                    diff = QStringLiteral("%1 vs %2")
                               .arg(QString::fromLatin1(x.toByteArray().toHex()),
                                    QString::fromLatin1(y.toByteArray().toHex()));
            }
            if (!diff.isEmpty())
                return QStringLiteral("record %1 field %2: %3").arg(r + 1).arg(def.name, diff);
        }
    }
    return {};
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    // A file that cannot be opened yields the same empty array as an empty file.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

} // namespace vm::test
