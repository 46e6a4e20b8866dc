#include "superclientdataset.h"

#include "atlas.h"

#include "cdsxmlparser.h"
#include "core/codepage.h"
#include "core/filemessages.h"
#include "core/filereplace.h"
#include "core/inputfile.h"
#include "data/desktoptable.h"
#include "dataset/dataseterrors.h"
#include "dataset/packets.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <vector>

namespace vm {

namespace {

std::function<void(bool)>& busyIndicator() {
    static std::function<void(bool)> indicator;
    return indicator;
}

// Shows the busy indicator for the lifetime of the object, however the
// operation ends.
struct BusyScope {
    BusyScope() {
        if (busyIndicator()) busyIndicator()(true);
    }
    ~BusyScope() {
        if (busyIndicator()) busyIndicator()(false);
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

// How a table file is named to the user: from the current atlas's folder
// (where it keeps db), or in full when it lies elsewhere.
QString shownFileName(const QString& path) {
    QDir home;
    try {
        home.setPath(TAtlas::Current().Folder());
    } catch (const EAtlasError&) {
        return QDir::cleanPath(path);
    }
    const QString relative = home.relativeFilePath(path);
    return relative.startsWith(QLatin1String("../")) ? QDir::cleanPath(path) : relative;
}

// Passes on the exception being handled with the file's name on a line of its
// own below the message, keeping its class for callers that tell them apart.
// A file that could not be opened is named by its message already.
[[noreturn]] void rethrowNamingFile(const QString& path) {
    const auto named = [&path](const Exception& e) {
        return e.message() + QLatin1Char('\n') + shownFileName(path);
    };
    try {
        throw;
    } catch (const EFOpenError&) {
        throw; // its message names the file already
    } catch (const EReadError& e) {
        throw EReadError(named(e));
    } catch (const EZLibError& e) {
        throw EZLibError(named(e));
    } catch (const EStreamError& e) {
        throw EStreamError(named(e));
    } catch (const EDataPacketError& e) {
        throw EDataPacketError(named(e));
    } catch (const EDatabaseError& e) {
        throw EDatabaseError(named(e));
    } catch (const Exception& e) {
        throw Exception(named(e));
    }
}

EDatabaseError missingField(const QString& name) {
    return EDatabaseError(QStringLiteral("El campo \"%1\" no existe en la tabla").arg(name));
}

EDatabaseError existingField(const QString& name) {
    return EDatabaseError(QStringLiteral("El campo \"%1\" ya existe en la tabla").arg(name));
}

EDatabaseError nestedRename() {
    return EDatabaseError(
        QStringLiteral("Renombrar campos en Datasets anidados no ha sido implementado"));
}

// Non-NULL values per column: a structure edit must not lose any of them.
std::vector<uint32_t> valueCounts(const TRecordStore& store) {
    std::vector<uint32_t> counts(size_t(store.FieldCount()), 0);
    for (uint32_t row : store.Order())
        for (int c = 0; c < store.FieldCount(); ++c)
            if (!store.IsNull(c, row)) ++counts[size_t(c)];
    return counts;
}

// The packet format code of packet bytes: 0 binary, 2 XML declared as UTF-8
// (or behind a UTF-8 byte-order mark), 1 other XML.
int packetFormatOf(const QByteArray& packet) {
    if (packet.startsWith("\x96\x19\xE0\xBD") || packet.startsWith(QByteArray("\xCD\xAB\0\0", 4)))
        return 0;
    if (packet.startsWith("\xEF\xBB\xBF")) return 2;
    const qsizetype end = packet.indexOf("?>");
    const QByteArray declaration = packet.left(end < 0 ? 0 : end).toLower();
    return declaration.contains("encoding") && declaration.contains("utf-8") ? 2 : 1;
}

// The plain packet written for a ".xml" file name: always XML.
int xmlFileFormat(int format) {
    switch (format) {
    case 2:
    case 5:
        return 2;
    default:
        return 1;
    }
}

} // namespace

TSuperClientDataSet::TSuperClientDataSet() = default;

TSuperClientDataSet::TSuperClientDataSet(TSuperClientDataSet* parent) : FParent(parent) {}

TSuperClientDataSet::~TSuperClientDataSet() = default;

void TSuperClientDataSet::SetBusyIndicator(std::function<void(bool)> indicator) {
    busyIndicator() = std::move(indicator);
}

// --- user data and signature ---------------------------------------------------

void TSuperClientDataSet::DoReadUserData(TStream& stream) {
    TBypassFilter typed(&stream, TFilterMode::fmRead, false);
    FCreationDate = typed.ReadDateTime();
    FDescription = FromWindows1252(typed.ReadString());
}

void TSuperClientDataSet::DoWriteUserData(TStream& stream) {
    TBypassFilter typed(&stream, TFilterMode::fmWrite, false);
    typed.WriteDateTime(FCreationDate);
    typed.WriteString(ToWindows1252(FDescription));
}

TSmartFilterSignature TSuperClientDataSet::DoGetUserSignature() {
    TSmartFilterSignature signature = kSignature;
    if (OnGetUserSignature) OnGetUserSignature(*this, signature);
    return signature;
}

TUserDataRWEvent TSuperClientDataSet::ReadHandler() {
    return [this](TSmartFilter&, TStream& stream) {
        DoReadUserData(stream);
        if (OnReadUserData) OnReadUserData(*this, stream);
    };
}

TUserDataRWEvent TSuperClientDataSet::WriteHandler() {
    return [this](TSmartFilter&, TStream& stream) {
        DoWriteUserData(stream);
        if (OnWriteUserData) OnWriteUserData(*this, stream);
    };
}

// --- loading -------------------------------------------------------------------

void TSuperClientDataSet::LoadFromStream(TStream& stream) {
    BusyScope busy;
    // The container's user data is read before its checksum is known: put
    // it back if the load fails, so a failed load changes nothing.
    const TDateTime oldDate = FCreationDate;
    const QString oldDescription = FDescription;
    try {
        const TSmartFilterSignature signature = DoGetUserSignature();
        const bool container = TSmartFilter::CheckSignature(stream, signature);
        bool compressed = false;
        const QByteArray packet =
            container ? ReadContainer(stream, signature, compressed) : ReadDataPacketBytes(stream);
        OpenPacket(packet);
        FLoadedFormat = packetFormatOf(packet) + (container ? 3 : 0);
        FLoadedCompressed = compressed;
    } catch (...) {
        FCreationDate = oldDate;
        FDescription = oldDescription;
        throw;
    }
}

QByteArray TSuperClientDataSet::ReadContainer(TStream& stream,
                                              const TSmartFilterSignature& signature,
                                              bool& compressed) {
    TSmartFilter container(&stream, TFilterMode::fmRead, signature, FPassword, FCompressionLevel,
                           false, ReadHandler(), WriteHandler());
    compressed = container.Header().CompType != cmNone;
    // The payload is the packet behind its 4-byte length (the typed string
    // form).  It is read whole before its form is looked at, so that the
    // container's own check (the CRC of the whole payload) comes first: a
    // sound container of other bytes is then refused for what it holds, as
    // `container info` would see it, and not as a CRC mismatch.
    QByteArray payload;
    std::vector<char> chunk(1 << 16);
    for (int64_t n; (n = container.Read(chunk.data(), int64_t(chunk.size()))) > 0;) {
        if (payload.size() + n > kMaxTableFileSize)
            throw EDataPacketError(
                QStringLiteral("The container holds more than %1 MiB: far more than any table")
                    .arg(kMaxTableFileSize >> 20));
        payload.append(chunk.data(), qsizetype(n));
    }
    container.Close();
    const int32_t length =
        payload.size() >= 4 ? qFromLittleEndian<int32_t>(payload.constData()) : -1;
    if (length < 0 || qsizetype(length) != payload.size() - 4)
        throw EDataPacketError(
            QStringLiteral("The container is sound but holds no table: its %1 bytes are not a "
                           "4-byte length followed by a data packet of that length")
                .arg(payload.size()));
    return payload.remove(0, 4);
}

void TSuperClientDataSet::OpenPacket(const QByteArray& packet) {
    // Parsed before anything is replaced: an unreadable packet loses nothing.
    std::shared_ptr<TRecordStore> records = ReadDataPacket(packet);
    const std::shared_ptr<TRecordStore> previous = Records();
    ForgetNested();
    try {
        OpenOn(std::move(records));
    } catch (...) {
        if (previous) OpenOn(previous);
        throw;
    }
}

void TSuperClientDataSet::LoadFromFile(const QString& fileName) {
    const QString name = fileName.isEmpty() ? FFileName : fileName;
    CheckInputFile(name, kMaxTableFileSize);
    TFileStream stream(name, TFileMode::fmOpenRead);
    try {
        LoadFromStream(stream);
    } catch (const Exception&) {
        rethrowNamingFile(name);
    }
}

// --- saving --------------------------------------------------------------------

void TSuperClientDataSet::PostPending() {
    if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert) Post();
}

QByteArray TSuperClientDataSet::PacketBytes(int packetFormat) {
    TMemoryStream memory;
    TClientDataSet::SaveToStream(memory, TDataPacketFormat(packetFormat));
    return memory.TakeData();
}

void TSuperClientDataSet::WriteContainer(TStream& stream, const QByteArray& packet) {
    TSmartFilter container(&stream, TFilterMode::fmWrite, DoGetUserSignature(), FPassword,
                           FCompressionLevel, false, ReadHandler(), WriteHandler());
    container.WriteString(packet);
    container.Close();
}

void TSuperClientDataSet::SaveToStream(TStream& stream, int fileFormat) {
    if (fileFormat < 0 || fileFormat > kMaxFormat)
        throw EDatabaseError(QStringLiteral("Unknown data packet format %1: use 0 to %2")
                                 .arg(fileFormat)
                                 .arg(kMaxFormat));
    PostPending();
    const TDateTime oldDate = FCreationDate;
    FCreationDate = FClock ? FClock() : DateTimeToDouble(QDateTime::currentDateTime());
    try {
        const QByteArray packet = PacketBytes(fileFormat % 3);
        if (fileFormat < 3)
            stream.WriteBuffer(packet.constData(), packet.size());
        else
            WriteContainer(stream, packet);
    } catch (...) {
        FCreationDate = oldDate;
        throw;
    }
}

void TSuperClientDataSet::SaveToFile(const QString& fileName, int format) {
    if (!Active() || FParent) return;
    const QString name = fileName.isEmpty() ? FFileName : fileName;
    TMemoryStream memory;
    const QString extension = QFileInfo(name).suffix().toLower();
    if (extension == QLatin1String("xls"))
        ExportToExcel(memory);
    else if (extension == QLatin1String("csv"))
        ExportToCSV(memory);
    else if (extension == QLatin1String("xml"))
        SaveToStream(memory, xmlFileFormat(format));
    else
        SaveToStream(memory, format);

    // The old file stays in place until the new one is complete.
    CheckReplaceable(name);
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(memory.Data()) != memory.Data().size() ||
        !file.commit())
        throw EFCreateError(FileCreateMessage(name, file));
}

// --- other formats -----------------------------------------------------------

void TSuperClientDataSet::ImportFromBDE(const QString& fileName, QStringList* notes) {
    BusyScope busy;
    ForgetNested();
    ImportDesktopTable(*this, fileName, notes);
}

void TSuperClientDataSet::ExportToExcel(TStream& stream) {
    vm::ExportToExcel(*this, stream, FDescription);
}

void TSuperClientDataSet::ExportToExcel(TStream& stream,
                                        const TSuperCDSExcelProperties& properties) {
    vm::ExportToExcel(*this, stream, properties);
}

void TSuperClientDataSet::ExportToCSV(TStream& stream) {
    vm::ExportToCSV(*this, stream);
}

// --- fields --------------------------------------------------------------------

TSuperClientDataSet& TSuperClientDataSet::NestedDataSet(TField& field) {
    if (&field.DataSet() != this || !field.Def().IsNested())
        throw EDatabaseError(QStringLiteral("Field \"%1\" is not a nested table of this dataset")
                                 .arg(field.FieldName()));
    std::unique_ptr<TSuperClientDataSet>& nested = FNested[field.FieldName().toLower()];
    if (!nested) nested.reset(new TSuperClientDataSet(this));
    std::shared_ptr<TRecordStore> records = field.NestedRecords();
    if (!records) {
        // No child rows here: an empty table of the nested columns, kept
        // while it stays empty so that its fields stay valid.
        if (nested->Active() && nested->Records()->PhysicalCount() == 0 &&
            nested->FieldDefs().size() == field.Def().children.size())
            return *nested;
        records = std::make_shared<TRecordStore>(field.Def().children);
    }
    if (nested->Records() != records) nested->OpenOn(std::move(records));
    return *nested;
}

TField* TSuperClientDataSet::FindField(const QString& fieldName) {
    TSuperClientDataSet* dataSet = this;
    QString rest = fieldName;
    for (qsizetype slash = rest.indexOf(QLatin1Char('/')); slash >= 0;
         slash = rest.indexOf(QLatin1Char('/'))) {
        TField* field = dataSet->TClientDataSet::FindField(rest.left(slash));
        if (!field || !field->Def().IsNested()) return nullptr;
        dataSet = &dataSet->NestedDataSet(*field);
        rest = rest.mid(slash + 1);
    }
    return dataSet->TClientDataSet::FindField(rest);
}

void TSuperClientDataSet::ApplyXML(const QString& xml, const std::function<void()>& verify) {
    std::shared_ptr<TRecordStore> edited = ReadXmlPacketText(xml);
    const std::shared_ptr<TRecordStore> previous = Records();
    ForgetNested();
    try {
        OpenOn(std::move(edited));
        if (verify) verify();
    } catch (...) {
        ForgetNested();
        OpenOn(previous);
        throw;
    }
}

void TSuperClientDataSet::RenameField(const QString& oldName, const QString& newName) {
    if (oldName == newName) return;
    if (FParent) throw nestedRename();
    TField* field = FindField(oldName);
    if (!field) throw missingField(oldName);
    if (&field->DataSet() != this) throw nestedRename();
    const TField* clash = FindField(newName);
    if (clash && clash != field) throw existingField(newName);

    BusyScope busy;
    // The packet's own spelling: the replacements are case-sensitive.
    const QString old = field->FieldName();
    const bool nested = field->Def().IsNested();
    const int index = field->Index();
    QString xml = XMLData();
    xml.replace(QStringLiteral("<FIELD attrname=\"%1\"").arg(old),
                QStringLiteral("<FIELD attrname=\"%1\"").arg(newName));
    xml.replace(QStringLiteral(" %1=\"").arg(old), QStringLiteral(" %1=\"").arg(newName));
    if (nested) {
        // Child rows sit in elements named after the field: <X><ROWX .../></X>.
        for (const char* form : {"<%1>", "</%1>", "<ROW%1 ", "<ROW%1/", "<ROW%1>", "</ROW%1>"})
            xml.replace(QString::fromLatin1(form).arg(old), QString::fromLatin1(form).arg(newName));
    }
    const std::vector<uint32_t> before = valueCounts(*Records());
    ApplyXML(xml, [&] {
        const TField* renamed = TClientDataSet::FindField(newName);
        if (!renamed || renamed->Index() != index || valueCounts(*Records()) != before)
            throw EDatabaseError(
                QStringLiteral("El campo \"%1\" no se pudo renombrar a \"%2\"").arg(old, newName));
    });
}

void TSuperClientDataSet::DeleteField(const QString& fieldName) {
    TField* field = FindField(fieldName);
    if (!field) throw missingField(fieldName);
    if (&field->DataSet() == this && FieldCount() == 1) {
        Close();
        FieldDefs().clear();
        ForgetNested();
        return;
    }
    BusyScope busy;
    TCDSXMLParser parser(*this);
    const QString path = FieldPath(fieldName);
    parser.DeleteFieldTag(path);
    ApplyXML(parser.Text(), [&] {
        if (FindField(path))
            throw EDatabaseError(
                QStringLiteral("El campo \"%1\" no se pudo borrar").arg(fieldName));
    });
}

void TSuperClientDataSet::InsertField(const QString& fieldName, const QString& fldType, int fldSize,
                                      const QString& afterFld) {
    const std::optional<TFieldType> type = TCDSXMLParser::FieldTypeFromName(fldType);
    if (!type)
        throw EDatabaseError(
            QStringLiteral("El tipo de campo \"%1\" no se puede insertar").arg(fldType));
    InsertField(fieldName, *type, fldSize, afterFld);
}

void TSuperClientDataSet::InsertField(const QString& fieldName, TFieldType fldType, int fldSize,
                                      const QString& afterFld) {
    // After a field of a nested table, the new field joins that table.
    const QString after = FindField(afterFld) ? FieldPath(afterFld) : afterFld;
    const qsizetype slash = after.lastIndexOf(QLatin1Char('/'));
    const QString path = slash < 0 ? fieldName : after.left(slash + 1) + fieldName;
    if (FindField(fieldName) || FindField(path)) throw existingField(fieldName);
    // A type with no packet element would be a field silently not inserted.
    if (!TCDSXMLParser::FieldElement(fieldName, fldType, fldSize))
        throw EDatabaseError(QStringLiteral("El tipo de campo \"%1\" no se puede insertar")
                                 .arg(QLatin1String(FieldTypeName(fldType))));
    BusyScope busy;
    TCDSXMLParser parser(*this);
    parser.InsertFieldTag(fieldName, fldType, fldSize, after);
    ApplyXML(parser.Text(), [&] {
        if (!FindField(path))
            throw EDatabaseError(
                QStringLiteral("El campo \"%1\" no se pudo insertar").arg(fieldName));
    });
}

QString TSuperClientDataSet::FieldPath(const QString& fieldName) {
    // The names as the packet spells them, found without regard to case.
    QStringList parts = fieldName.split(QLatin1Char('/'));
    TSuperClientDataSet* dataSet = this;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        TField* field = dataSet->TClientDataSet::FindField(parts[i]);
        if (!field) return fieldName;
        parts[i] = field->FieldName();
        if (i + 1 < parts.size()) {
            if (!field->Def().IsNested()) return fieldName;
            dataSet = &dataSet->NestedDataSet(*field);
        }
    }
    return parts.join(QLatin1Char('/'));
}

} // namespace vm
