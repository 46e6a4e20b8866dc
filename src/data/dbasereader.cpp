#include "dbasereader.h"

#include "core/codepage.h"
#include "core/datetime.h"
#include "desktoptablebuilder.h"

#include <QDate>
#include <QtEndian>

#include <shapefil.h>

#include <cmath>
#include <cstring>
#include <map>

namespace vm {
namespace {

// --- shapelib reading from memory ---------------------------------------------
//
// shapelib's file hooks carry no context, so the bytes being read and the last
// error message are handed over through these for the duration of one open.

struct MemFile {
    const QByteArray* data;
    SAOffset pos;
};

thread_local const QByteArray* tBytes = nullptr;
thread_local QString tLastError;

SAFile memOpen(const char* name, const char* access) {
    const size_t n = std::strlen(name);
    // Only the table itself; shapelib's look for a .cpg is answered by us.
    if (!tBytes || std::strchr(access, 'w') || std::strchr(access, '+') || n < 4 ||
        std::strcmp(name + n - 4, ".dbf") != 0)
        return nullptr;
    return reinterpret_cast<SAFile>(new MemFile{tBytes, 0});
}

SAOffset memRead(void* p, SAOffset size, SAOffset count, SAFile file) {
    auto* f = reinterpret_cast<MemFile*>(file);
    const SAOffset total = SAOffset(f->data->size());
    if (size == 0 || f->pos >= total) return 0;
    const SAOffset items = std::min<SAOffset>(count, (total - f->pos) / size);
    std::memcpy(p, f->data->constData() + f->pos, items * size);
    f->pos += items * size;
    return items;
}

SAOffset memWrite(void*, SAOffset, SAOffset, SAFile) {
    return 0;
}

SAOffset memSeek(SAFile file, SAOffset offset, int whence) {
    auto* f = reinterpret_cast<MemFile*>(file);
    const SAOffset base = whence == SEEK_CUR   ? f->pos
                          : whence == SEEK_END ? SAOffset(f->data->size())
                                               : 0;
    f->pos = base + offset;
    return 0;
}

SAOffset memTell(SAFile file) {
    return reinterpret_cast<MemFile*>(file)->pos;
}
int memFlush(SAFile) {
    return 0;
}
int memClose(SAFile file) {
    delete reinterpret_cast<MemFile*>(file);
    return 0;
}
int memRemove(const char*) {
    return -1;
}
void memError(const char* message) {
    tLastError = QString::fromLocal8Bit(message);
}
double memAtof(const char* text) {
    return QByteArray(text).trimmed().toDouble();
}

SAHooks memoryHooks() {
    SAHooks hooks{};
    hooks.FOpen = memOpen;
    hooks.FRead = memRead;
    hooks.FWrite = memWrite;
    hooks.FSeek = memSeek;
    hooks.FTell = memTell;
    hooks.FFlush = memFlush;
    hooks.FClose = memClose;
    hooks.Remove = memRemove;
    hooks.Error = memError;
    hooks.Atof = memAtof;
    return hooks;
}

// Opens the table held in bytes; closes it when the handle goes.
class TDbfHandle {
public:
    explicit TDbfHandle(const QByteArray& bytes) {
        SAHooks hooks = memoryHooks();
        tBytes = &bytes;
        tLastError.clear();
        handle_ = DBFOpenLL("table.dbf", "rb", &hooks);
        tBytes = nullptr;
    }
    ~TDbfHandle() {
        if (handle_) DBFClose(handle_);
    }
    TDbfHandle(const TDbfHandle&) = delete;
    TDbfHandle& operator=(const TDbfHandle&) = delete;
    DBFHandle get() const { return handle_; }

private:
    DBFHandle handle_ = nullptr;
};

// --- header --------------------------------------------------------------------

constexpr int kHeaderSize = 32;
constexpr int kDescriptorSize = 32;

struct THeader {
    uint32_t records = 0;
    int headerLength = 0;
    int recordLength = 0;
    int descriptors = 0; // field descriptors before the 0x0D terminator
    uint8_t languageDriver = 0;
};

THeader checkHeader(const QByteArray& bytes, const TDesktopTableBuilder& builder) {
    if (bytes.size() < kHeaderSize)
        builder.Fail(QStringLiteral("the file is shorter than a table header"));
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    if ((b[0] & 0x07) != 0x03)
        builder.Fail(QStringLiteral("version byte 0x%1 is not a dBase III, IV or 5 table")
                         .arg(b[0], 2, 16, QLatin1Char('0')));
    THeader h;
    h.records = qFromLittleEndian<uint32_t>(b + 4);
    h.headerLength = qFromLittleEndian<uint16_t>(b + 8);
    h.recordLength = qFromLittleEndian<uint16_t>(b + 10);
    h.languageDriver = b[29];
    if (h.headerLength < kHeaderSize + kDescriptorSize + 1 || h.headerLength > bytes.size())
        builder.Fail(QStringLiteral("header length %1 does not fit the file").arg(h.headerLength));
    if (h.recordLength < 2)
        builder.Fail(QStringLiteral("record length %1 is too small").arg(h.recordLength));
    const int64_t room = (bytes.size() - h.headerLength) / h.recordLength;
    if (int64_t(h.records) > room)
        builder.Fail(QStringLiteral("the header counts %1 records, the file holds %2")
                         .arg(h.records)
                         .arg(room));
    for (int pos = kHeaderSize; pos < h.headerLength && b[pos] != 0x0D; pos += kDescriptorSize) {
        if (pos + kDescriptorSize > h.headerLength)
            builder.Fail(QStringLiteral("a field descriptor is cut short"));
        ++h.descriptors;
    }
    if (h.descriptors == 0) builder.Fail(QStringLiteral("the table has no fields"));
    return h;
}

// --- fields and values ------------------------------------------------------------

struct TColumn {
    char type = 0;
    int offset = 0;
    int width = 0;
    bool unread = false; // contents kept in another file
};

TFieldDef fieldFor(char type, int width, int decimals, const QString& name) {
    TFieldDef def;
    def.name = name;
    switch (type) {
    case 'C':
        def.type = TFieldType::ftString, def.size = width;
        break;
    case 'N':
        if (decimals == 0 && width < 5)
            def.type = TFieldType::ftSmallint;
        else if (decimals == 0 && width < 10)
            def.type = TFieldType::ftInteger;
        else
            def.type = TFieldType::ftFloat;
        break;
    case 'F':
        def.type = TFieldType::ftFloat;
        break;
    case 'D':
        def.type = TFieldType::ftDate;
        break;
    case 'L':
        def.type = TFieldType::ftBoolean;
        break;
    case 'M':
        def.type = TFieldType::ftMemo;
        break;
    case 'B':
        def.type = TFieldType::ftBlob;
        break;
    case 'G':
        def.type = TFieldType::ftDBaseOle;
        break;
    default:
        def.type = TFieldType::ftUnknown;
        break;
    }
    return def;
}

QByteArray trimmedRight(const char* p, int width) {
    while (width > 0 && (p[width - 1] == ' ' || p[width - 1] == '\0'))
        --width;
    return QByteArray(p, width);
}

// An integer column rounds the value and refuses one out of its range when
// the records are built.
QVariant numberValue(const char* p, int width) {
    const QByteArray text = QByteArray(p, width).trimmed();
    bool ok = false;
    const double v = text.toDouble(&ok);
    // Blanks, and the asterisks written for a value too wide, are no value.
    if (!ok || !std::isfinite(v)) return {};
    return v;
}

QVariant dateValue(const char* p, int width) {
    if (width != 8) return {};
    const QDate date = QDate::fromString(QString::fromLatin1(p, 8), QStringLiteral("yyyyMMdd"));
    if (!date.isValid()) return {};
    return DateTimeToDouble(QDateTime(date, QTime(0, 0)));
}

QVariant logicalValue(char c) {
    if (std::strchr("TtYy", c) && c) return true;
    if (std::strchr("FfNn", c) && c) return false;
    return {};
}

QVariant valueOf(const TColumn& column, const char* record, int codePage) {
    const char* p = record + column.offset;
    switch (column.type) {
    case 'C': {
        const QByteArray raw = trimmedRight(p, column.width);
        if (raw.isEmpty()) return {};
        return FromCodePage(codePage, raw);
    }
    case 'N':
    case 'F':
        return numberValue(p, column.width);
    case 'D':
        return dateValue(p, column.width);
    case 'L':
        return logicalValue(p[0]);
    default:
        return {};
    }
}

// UTF-8 named by a .cpg is only believed when the text really is UTF-8.
bool textIsUtf8(DBFHandle h, const std::vector<TColumn>& columns, int records) {
    for (int r = 0; r < records; ++r) {
        const char* record = DBFReadTuple(h, r);
        if (!record) return true; // reported by the reading pass
        for (const TColumn& c : columns)
            if (c.type == 'C' && !QByteArrayView(record + c.offset, c.width).isValidUtf8())
                return false;
    }
    return true;
}

} // namespace

int DBaseDriverCodePage(uint8_t ldid) {
    static const std::map<uint8_t, int> table = {
        {0x01, 437},  {0x02, 850},  {0x03, 1252}, {0x08, 865},  {0x09, 437},  {0x0A, 850},
        {0x0B, 437},  {0x0D, 437},  {0x0E, 850},  {0x0F, 437},  {0x10, 850},  {0x11, 437},
        {0x12, 850},  {0x13, 932},  {0x14, 850},  {0x15, 437},  {0x16, 850},  {0x17, 865},
        {0x18, 437},  {0x19, 437},  {0x1A, 850},  {0x1B, 437},  {0x1C, 863},  {0x1D, 850},
        {0x1F, 852},  {0x22, 852},  {0x23, 852},  {0x24, 860},  {0x25, 850},  {0x26, 866},
        {0x37, 850},  {0x40, 852},  {0x4D, 936},  {0x4E, 949},  {0x4F, 950},  {0x50, 874},
        {0x57, 1252}, {0x58, 1252}, {0x59, 1252}, {0x64, 852},  {0x65, 866},  {0x66, 865},
        {0x67, 861},  {0x6A, 737},  {0x6B, 857},  {0x78, 950},  {0x79, 949},  {0x7A, 936},
        {0x7B, 932},  {0x7C, 874},  {0x7D, 1255}, {0x7E, 1256}, {0xC8, 1250}, {0xC9, 1251},
        {0xCA, 1254}, {0xCB, 1253}, {0xCC, 1257}};
    const auto it = table.find(ldid);
    return it == table.end() ? 0 : it->second;
}

int CpgCodePage(const QByteArray& cpg) {
    QByteArray text = cpg.trimmed().toUpper();
    if (text == "UTF-8" || text == "UTF8" || text == "65001") return 65001;
    if (text == "ISO-8859-1" || text == "ISO88591" || text == "88591" || text == "LATIN1")
        return 1252;
    for (const char* prefix : {"ANSI ", "OEM ", "CP", "WINDOWS-", "IBM"})
        if (text.startsWith(prefix)) text = text.mid(qsizetype(std::strlen(prefix))).trimmed();
    bool ok = false;
    const int page = text.toInt(&ok);
    return ok && page > 0 ? page : 0;
}

int TDBaseReader::ChooseCodePage(uint8_t languageDriver, const QByteArray& cpg) {
    const int fromDriver = DBaseDriverCodePage(languageDriver);
    const int fromCpg = CpgCodePage(cpg);
    if (languageDriver == 0x57) {
        const bool windowsPage = (fromCpg >= 1250 && fromCpg <= 1258) || fromCpg == 65001;
        return windowsPage ? fromCpg : 1252;
    }
    if (fromDriver) return fromDriver;
    return fromCpg ? fromCpg : 1252;
}

TDBaseReader::TDBaseReader(QByteArray bytes, QByteArray cpg, QString fileName)
    : bytes_(std::move(bytes)), cpg_(std::move(cpg)), fileName_(std::move(fileName)) {}

std::shared_ptr<TRecordStore> TDBaseReader::Read(QStringList* notes) {
    TDesktopTableBuilder builder(QStringLiteral("dBase"), fileName_);
    const THeader header = checkHeader(bytes_, builder);
    const TDbfHandle dbf(bytes_);
    DBFHandle h = dbf.get();
    if (!h)
        builder.Fail(tLastError.isEmpty()
                         ? QStringLiteral("the header and the field descriptors are inconsistent")
                         : tLastError);
    if (DBFGetFieldCount(h) < header.descriptors || DBFGetRecordCount(h) != int(header.records))
        builder.Fail(QStringLiteral("the field descriptors do not match the header"));

    int codePage = ChooseCodePage(header.languageDriver, cpg_);
    if (!IsSupportedCodePage(codePage)) {
        if (notes)
            notes->append(
                QStringLiteral("Code page %1 is not available; text is read as Windows-1252")
                    .arg(codePage));
        codePage = 1252;
    }

    std::vector<TColumn> columns;
    for (int i = 0; i < header.descriptors; ++i) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        int width = 0, decimals = 0;
        DBFGetFieldInfo(h, i, name, &width, &decimals);
        TColumn column{DBFGetNativeFieldType(h, i), h->panFieldOffset[i], width, false};
        const QString fieldName = FromCodePage(codePage, name, qsizetype(std::strlen(name)));
        if (width < 1 || column.offset < 1 || column.offset + width > header.recordLength)
            builder.Fail(QStringLiteral("field \"%1\" does not fit the record").arg(fieldName));
        TFieldDef def = fieldFor(column.type, width, decimals, fieldName);
        if (def.type == TFieldType::ftUnknown)
            builder.Fail(QStringLiteral("field \"%1\" has the unsupported type '%2'")
                             .arg(fieldName, QChar::fromLatin1(column.type)));
        column.unread = builder.AddColumnField(std::move(def), QStringLiteral("memo file"), notes);
        columns.push_back(column);
    }
    if (codePage == 65001 && !textIsUtf8(h, columns, int(header.records))) {
        if (notes)
            notes->append(QStringLiteral(
                "The text is not UTF-8 as the .cpg file says; it is read as Windows-1252"));
        codePage = 1252;
    }

    for (int r = 0; r < int(header.records); ++r) {
        const char* record = DBFReadTuple(h, r);
        if (!record) builder.Fail(QStringLiteral("record %1 cannot be read").arg(r + 1));
        if (record[0] == '*') continue; // deleted
        std::vector<QVariant> values(columns.size());
        for (size_t c = 0; c < columns.size(); ++c) {
            if (!columns[c].unread) values[c] = valueOf(columns[c], record, codePage);
        }
        builder.AddRow(std::move(values));
    }
    return builder.Build();
}

} // namespace vm
