// velmarin-cli table dump|convert

#include "args.h"
#include "commands.h"
#include "outputfile.h"

#include "core/codepage.h"
#include "data/superclientdataset.h"
#include "dataset/packets.h"
#include "dataset/valuecodec.h"

#include <QDate>
#include <QTime>

#include <cmath>
#include <cstring>

namespace vm::cli {
namespace {

void jsonString(QString& out, QStringView text) {
    out += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20) out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else out += c;
        }
    }
    out += QLatin1Char('"');
}

void jsonNumber(QString& out, double v) {
    if (!std::isfinite(v)) out += QLatin1String("null"); // JSON has no NaN or infinity
    else out += QString::number(v, 'g', QLocale::FloatingPointShortest);
}

QString timeText(int64_t ms) {
    return QTime::fromMSecsSinceStartOfDay(int(ms)).toString(QStringLiteral("hh:mm:ss.zzz"));
}

void rowsJson(QString& out, const TRecordStore& store);

void valueJson(QString& out, const TRecordStore& store, int col, uint32_t row) {
    if (store.IsNull(col, row)) {
        out += QLatin1String("null");
        return;
    }
    const TFieldDef& d = store.Defs()[size_t(col)];
    if (d.IsNested()) {
        if (const auto& child = store.Nested(col, row)) rowsJson(out, *child);
        else out += QLatin1String("[]");
        return;
    }
    const QByteArrayView raw = store.Raw(col, row);
    switch (d.type) {
    case TFieldType::ftBoolean: out += codec::ToBool(d, raw) ? QLatin1String("true") : QLatin1String("false"); return;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftSingle:
    case TFieldType::ftExtended: jsonNumber(out, codec::ToDouble(d, raw)); return;
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd: out += codec::BcdToText(raw, d.decimals); return;
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp: {
        QDate date;
        int64_t ms = 0;
        if (!codec::DateAndTime(d, raw, date, ms)) {
            out += QLatin1String("null"); // a number that is no date
            return;
        }
        if (d.type == TFieldType::ftDate) jsonString(out, date.toString(QStringLiteral("yyyy-MM-dd")));
        else if (d.type == TFieldType::ftTime) jsonString(out, timeText(ms));
        else jsonString(out, date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T') + timeText(ms));
        return;
    }
    default:
        if (d.IsNumeric()) out += codec::ToText(d, raw); // integers
        else if (d.IsText()) jsonString(out, codec::ToText(d, raw));
        else jsonString(out, QString::fromLatin1(raw.toByteArray().toBase64()));
    }
}

void rowsJson(QString& out, const TRecordStore& store) {
    out += QLatin1Char('[');
    bool firstRow = true;
    for (uint32_t row : store.Order()) {
        if (!firstRow) out += QLatin1Char(',');
        firstRow = false;
        out += QLatin1Char('[');
        for (int c = 0; c < store.FieldCount(); ++c) {
            if (c) out += QLatin1Char(',');
            valueJson(out, store, c, row);
        }
        out += QLatin1Char(']');
    }
    out += QLatin1Char(']');
}

void fieldsJson(QString& out, const std::vector<TFieldDef>& defs) {
    out += QLatin1Char('[');
    for (size_t i = 0; i < defs.size(); ++i) {
        const TFieldDef& d = defs[i];
        if (i) out += QLatin1Char(',');
        out += QLatin1String("{\"name\":");
        jsonString(out, d.name);
        out += QLatin1String(",\"type\":");
        jsonString(out, d.XmlTypeName());
        out += QLatin1String(",\"size\":") + QString::number(d.size > 0 ? d.size : d.valueSize);
        out += QLatin1String(",\"subtype\":");
        jsonString(out, d.PacketSubtype());
        if (d.IsNested()) {
            out += QLatin1String(",\"fields\":");
            fieldsJson(out, d.children);
        }
        out += QLatin1Char('}');
    }
    out += QLatin1Char(']');
}

// A plain packet or a table container; the password opens an encoded one
// and is kept for saving.
void readTableFile(TSuperClientDataSet& ds, const Args& a, const QString& file) {
    ds.SetPassword(ToWindows1252(a.value(QStringLiteral("password"))));
    ds.LoadFromFile(file);
}

int dump(const Args& a, QTextStream& out) {
    a.expectPositional(2, QStringLiteral("velmarin-cli table dump FILE [--password P]"));
    TSuperClientDataSet ds;
    readTableFile(ds, a, a.positional()[1]);
    const auto& store = ds.Records();
    QString text = QStringLiteral("{\"fields\":");
    fieldsJson(text, store->Defs());
    text += QLatin1String(",\"rows\":");
    rowsJson(text, *store);
    text += QLatin1String("}\n");
    out << text;
    return 0;
}

int convert(const Args& a, QTextStream&) {
    a.expectPositional(3, QStringLiteral("velmarin-cli table convert IN OUT --format N [--password P]"));
    if (!a.has(QStringLiteral("format"))) throw UsageError(QStringLiteral("table convert needs --format N (0 to 5)"));
    bool ok = false;
    const int format = a.value(QStringLiteral("format")).toInt(&ok);
    if (!ok || format < 0 || format > 5)
        throw UsageError(QStringLiteral("unknown packet format \"%1\": use 0 to 5").arg(a.value(QStringLiteral("format"))));
    TSuperClientDataSet ds;
    readTableFile(ds, a, a.positional()[1]);
    OutputFile file(a.positional()[2]);
    ds.SaveToStream(file.stream(), format);
    file.Commit();
    return 0;
}

} // namespace

int runTable(const QStringList& words, QTextStream& out) {
    const Args a(words, {QStringLiteral("password"), QStringLiteral("format")});
    const QString verb = a.positional(0, QStringLiteral("table command (dump or convert)"));
    if (verb == QLatin1String("dump")) return dump(a, out);
    if (verb == QLatin1String("convert")) return convert(a, out);
    throw UsageError(QStringLiteral("unknown table command \"%1\"").arg(verb));
}

} // namespace vm::cli
