// velmarin-cli table dump|convert|export|import|rename-field|insert-field|delete-field

#include "args.h"
#include "commands.h"
#include "outputfile.h"

#include "core/codepage.h"
#include "core/filemessages.h"
#include "data/superclientdataset.h"
#include "dataset/packets.h"
#include "dataset/valuecodec.h"

#include <QDate>
#include <QSaveFile>
#include <QTime>

#include <cmath>
#include <cstring>

namespace vm::cli {
namespace {

void jsonString(QString& out, QStringView text) {
    out += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
}

// Finite values use the shortest round-trip form, so 2.5 is written as "2.5" and 1e300 as
// "1e+300".
void jsonNumber(QString& out, double v) {
    if (!std::isfinite(v))
        out += QLatin1String("null"); // JSON has no NaN or infinity
    else
        out += QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// Milliseconds since midnight are written as hh:mm:ss.zzz; for example, 3723004 becomes
// "01:02:03.004".
QString timeText(int64_t ms) {
    return QTime::fromMSecsSinceStartOfDay(int(ms)).toString(QStringLiteral("hh:mm:ss.zzz"));
}

// Declared ahead because valueJson and rowsJson call each other for nested datasets.
void rowsJson(QString& out, const TRecordStore& store);

void valueJson(QString& out, const TRecordStore& store, int col, uint32_t row) {
    // Null is checked before the type, so a null nested field prints null rather than [].
    if (store.IsNull(col, row)) {
        out += QLatin1String("null");
        return;
    }
    const TFieldDef& d = store.Defs()[size_t(col)];
    if (d.IsNested()) {
        // A nested field that is not null but has no child store is written as an empty array.
        if (const auto& child = store.Nested(col, row))
            rowsJson(out, *child);
        else
            out += QLatin1String("[]");
        return;
    }
    const QByteArrayView raw = store.Raw(col, row);
    switch (d.type) {
    case TFieldType::ftBoolean:
        out += codec::ToBool(d, raw) ? QLatin1String("true") : QLatin1String("false");
        return;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftSingle:
    case TFieldType::ftExtended:
        jsonNumber(out, codec::ToDouble(d, raw));
        return;
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
        // BCD text is written unquoted, as a JSON number.
        out += codec::BcdToText(raw, d.decimals);
        return;
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp: {
        QDate date;
        int64_t ms = 0;
        // Date-typed fields whose stored number cannot be turned into a date are written as null
        // rather than failing the whole dump.
        if (!codec::DateAndTime(d, raw, date, ms)) {
            out += QLatin1String("null"); // a number that is no date
            return;
        }
        // ftDate keeps only the date and ftTime only the time; DateTime and TimeStamp join the two
        // with 'T'.
        if (d.type == TFieldType::ftDate)
            jsonString(out, date.toString(QStringLiteral("yyyy-MM-dd")));
        else if (d.type == TFieldType::ftTime)
            jsonString(out, timeText(ms));
        else
            jsonString(out, date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T') +
                                timeText(ms));
        return;
    }
    default:
        // Remaining numeric types are written as their codec text, unquoted; text types are
        // quoted; anything else, such as binary data, becomes a base64 string.
        if (d.IsNumeric())
            out += codec::ToText(d, raw); // integers
        else if (d.IsText())
            jsonString(out, codec::ToText(d, raw));
        else
            jsonString(out, QString::fromLatin1(raw.toByteArray().toBase64()));
    }
}

void rowsJson(QString& out, const TRecordStore& store) {
    out += QLatin1Char('[');
    bool firstRow = true;
    // Rows follow the store's Order(), not their physical numbers, and each row is an array of
    // values in field order; an empty store gives "[]".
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
        // The declared size is used when it is positive; otherwise the value size is used instead.
        out += QLatin1String(",\"size\":") + QString::number(d.size > 0 ? d.size : d.valueSize);
        out += QLatin1String(",\"subtype\":");
        jsonString(out, d.PacketSubtype());
        // Nested fields carry their own field list, built recursively in the same shape.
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
    // The password is converted to Windows-1252 before the dataset gets it.
    ds.SetPassword(ToWindows1252(a.value(QStringLiteral("password"))));
    ds.LoadFromFile(file);
}

int dump(const Args& a, QTextStream& out) {
    a.expectPositional(2, QStringLiteral("velmarin-cli table dump FILE [--password P]"));
    TSuperClientDataSet ds;
    readTableFile(ds, a, a.positional()[1]);
    const auto& store = ds.Records();
    // The whole {"fields":…,"rows":…} object is built in memory and written in one piece, followed
    // by a newline.
    QString text = QStringLiteral("{\"fields\":");
    fieldsJson(text, store->Defs());
    text += QLatin1String(",\"rows\":");
    rowsJson(text, *store);
    text += QLatin1String("}\n");
    out << text;
    return 0;
}

int convert(const Args& a, QTextStream&) {
    a.expectPositional(
        3, QStringLiteral("velmarin-cli table convert IN OUT --format N [--password P]"));
    // Unlike export and import, convert requires --format; there is no default.
    if (!a.has(QStringLiteral("format")))
        throw UsageError(QStringLiteral("table convert needs --format N (0 to 5)"));
    bool ok = false;
    const int format = a.value(QStringLiteral("format")).toInt(&ok);
    if (!ok || format < 0 || format > 5)
        throw UsageError(QStringLiteral("unknown packet format \"%1\": use 0 to 5")
                             .arg(a.value(QStringLiteral("format"))));
    TSuperClientDataSet ds;
    readTableFile(ds, a, a.positional()[1]);
    OutputFile file(a.positional()[2]);
    // The output goes through OutputFile and appears only after Commit; an exception from
    // SaveToStream skips Commit.
    ds.SaveToStream(file.stream(), format);
    file.Commit();
    return 0;
}

// --format N where the command takes it as an option (export, import).
int optionalFormat(const Args& a) {
    if (!a.has(QStringLiteral("format"))) return 0; // SaveToFile's own default
    bool ok = false;
    const int format = a.value(QStringLiteral("format")).toInt(&ok);
    if (!ok || format < 0 || format > TSuperClientDataSet::kMaxFormat)
        throw UsageError(QStringLiteral("unknown packet format \"%1\": use 0 to 5")
                             .arg(a.value(QStringLiteral("format"))));
    return format;
}

int exportTable(const Args& a, QTextStream&) {
    a.expectPositional(
        3, QStringLiteral("velmarin-cli table export FILE OUT [--format N] [--password P]"));
    TSuperClientDataSet ds;
    readTableFile(ds, a, a.positional()[1]);
    // SaveToFile writes straight to OUT, with no OutputFile in between.
    ds.SaveToFile(a.positional()[2], optionalFormat(a));
    return 0;
}

int importTable(const Args& a, QTextStream& out) {
    a.expectPositional(
        3, QStringLiteral("velmarin-cli table import IN OUT [--format N] [--password P]"));
    TSuperClientDataSet ds;
    ds.SetPassword(ToWindows1252(a.value(QStringLiteral("password"))));
    QStringList notes;
    // ImportFromBDE collects its remarks in notes; they are printed only after the save succeeds,
    // one per line.
    ds.ImportFromBDE(a.positional()[1], &notes);
    ds.SaveToFile(a.positional()[2], optionalFormat(a));
    for (const QString& note : notes)
        out << note << '\n';
    return 0;
}

// Writes an edited table back over its file in the form it was read in.  The
// bytes go to a temporary file beside it, which replaces the original only
// once it is complete: a failure on the way leaves the original as it was.
void writeBack(TSuperClientDataSet& ds, const QString& file) {
    // A container does not record its zlib level; the shipped tables use the default.
    if (ds.LoadedCompressed()) ds.SetCompressionLevel(TCompressionLevel::clDefault);
    // Placing an empty store on the dataset lets SaveToStream write a valid table with no fields.
    if (!ds.Active()) {
        // The last field went: what is left is a table without fields or rows.
        ds.OpenOn(std::make_shared<TRecordStore>(std::vector<TFieldDef>{}));
    }
    TMemoryStream memory;
    // Saving in LoadedFormat keeps the packet in the form it was read in.
    ds.SaveToStream(memory, ds.LoadedFormat());
    QSaveFile target(file);
    // A short write counts as a failure, just like a failed open or commit; in each case the
    // temporary file is never committed, and the error names the file.
    if (!target.open(QIODevice::WriteOnly) || target.write(memory.Data()) != memory.Data().size() ||
        !target.commit())
        throw EFCreateError(FileCreateMessage(file, target));
}

int renameField(const Args& a, QTextStream&) {
    a.expectPositional(
        4, QStringLiteral("velmarin-cli table rename-field FILE OLD NEW [--password P]"));
    const QString file = a.positional()[1];
    TSuperClientDataSet ds;
    readTableFile(ds, a, file);
    // The table is written back only if the rename returns without throwing.
    ds.RenameField(a.positional()[2], a.positional()[3]);
    writeBack(ds, file);
    return 0;
}

int insertField(const Args& a, QTextStream&) {
    a.expectPositional(
        5,
        QStringLiteral(
            "velmarin-cli table insert-field FILE NAME TYPE SIZE [--after FIELD] [--password P]"));
    const QString file = a.positional()[1];
    bool ok = false;
    const int size = a.positional()[4].toInt(&ok);
    // SIZE must parse as a whole number and be 0 or more; "-1" and "ten" are rejected before the
    // file is opened.
    if (!ok || size < 0)
        throw UsageError(
            QStringLiteral("SIZE \"%1\" is not a whole number from 0 up").arg(a.positional()[4]));
    // Type names are the field types' own ("ftString"); the prefix may be left out.
    QString type = a.positional()[3];
    // The check ignores case, so "String" becomes "ftString" while "FTstring" is left as it is.
    if (!type.startsWith(QLatin1String("ft"), Qt::CaseInsensitive))
        type.prepend(QLatin1String("ft"));
    TSuperClientDataSet ds;
    readTableFile(ds, a, file);
    ds.InsertField(a.positional()[2], type, size, a.value(QStringLiteral("after")));
    writeBack(ds, file);
    return 0;
}

int deleteField(const Args& a, QTextStream&) {
    a.expectPositional(3,
                       QStringLiteral("velmarin-cli table delete-field FILE NAME [--password P]"));
    const QString file = a.positional()[1];
    TSuperClientDataSet ds;
    readTableFile(ds, a, file);
    // The dataset may be left inactive after its last field is removed; writeBack handles that
    // case.
    ds.DeleteField(a.positional()[2]);
    writeBack(ds, file);
    return 0;
}

} // namespace

int runTable(const QStringList& words, QTextStream& out) {
    // All three options take a value, and none of the table commands has a bare flag.
    const Args a(words,
                 {QStringLiteral("password"), QStringLiteral("format"), QStringLiteral("after")});
    const QString verb =
        a.positional(0, QStringLiteral("table command (dump, convert, export, import, "
                                       "rename-field, insert-field or delete-field)"));
    if (verb == QLatin1String("dump")) return dump(a, out);
    if (verb == QLatin1String("convert")) return convert(a, out);
    if (verb == QLatin1String("export")) return exportTable(a, out);
    if (verb == QLatin1String("import")) return importTable(a, out);
    if (verb == QLatin1String("rename-field")) return renameField(a, out);
    if (verb == QLatin1String("insert-field")) return insertField(a, out);
    if (verb == QLatin1String("delete-field")) return deleteField(a, out);
    // Any other verb is a usage error that quotes it.
    throw UsageError(QStringLiteral("unknown table command \"%1\"").arg(verb));
}

} // namespace vm::cli
