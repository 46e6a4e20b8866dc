// TSuperClientDataSet: the program's table, stored in its own container.
//
// It is a TClientDataSet that saves itself either as a plain data packet
// (format codes 0 binary, 1 XML, 2 UTF-8 XML) or inside a container (codes 3,
// 4 and 5: the packet of code - 3, behind a signature, "SCDS" by default,
// with the creation date and the description in the container's user-data
// block, optionally compressed and XOR-encoded with Password).  Loading
// accepts both: a stream that starts with the signature is read as a
// container, anything else as a plain packet.  Owners append their own data
// to the user-data block through OnWriteUserData / OnReadUserData (which must
// be exact inverses: the container's checksum re-serialises the block), and
// may change the signature through OnGetUserSignature; descendants override
// the Do... hooks instead.
//
// Fields can be renamed, deleted and inserted while the rows are kept: the
// dataset edits its own XML packet and loads it back.  FindField accepts a
// path "Nested/Field" through nested tables; the nested tables it walks
// through are datasets owned by this one.
//
// Failure: every load, save and structure change either completes or throws
// and leaves the dataset (and, for SaveToFile, the file on disk) as it was.
// The password is kept as given and never appears in a message.
#pragma once

#include "data/smartfilter.h"
#include "data/spreadsheetexport.h"
#include "dataset/clientdataset.h"

#include <functional>
#include <map>
#include <memory>

namespace vm {

class TSuperClientDataSet;

using TDataSetUserDataEvent = std::function<void(TSuperClientDataSet& sender, TStream& stream)>;
using TUserGetSignature =
    std::function<void(TSuperClientDataSet& sender, TSmartFilterSignature& signature)>;

class TSuperClientDataSet : public TClientDataSet {
public:
    static constexpr TSmartFilterSignature kSignature{'S', 'C', 'D', 'S'};
    // Format codes: 0 to 2 plain packets, 3 to 5 the same packets in a container.
    static constexpr int kMaxFormat = 5;

    TSuperClientDataSet();
    ~TSuperClientDataSet() override;

    // --- properties
    TCompressionLevel CompressionLevel() const { return FCompressionLevel; }
    void SetCompressionLevel(TCompressionLevel level) { FCompressionLevel = level; }
    const QByteArray& Password() const { return FPassword; }
    void SetPassword(const QByteArray& password) { FPassword = password; }
    const QString& Description() const { return FDescription; }
    void SetDescription(const QString& description) { FDescription = description; }
    // Time of the last save, or what the last container read held.
    TDateTime CreationDate() const { return FCreationDate; }
    // The file LoadFromFile and SaveToFile use when given an empty name.
    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& fileName) { FFileName = fileName; }
    // The clock that stamps CreationDate on saving; the current local time
    // unless set (a generator of reproducible files fixes it).
    void SetClock(std::function<TDateTime()> clock) { FClock = std::move(clock); }
    // The form the last successful load found, so that an edited table can
    // be written back as it was: its format code (0 to 5) and, for a
    // container, whether its payload was compressed.
    int LoadedFormat() const { return FLoadedFormat; }
    bool LoadedCompressed() const { return FLoadedCompressed; }

    TDataSetUserDataEvent OnWriteUserData;
    TDataSetUserDataEvent OnReadUserData;
    TUserGetSignature OnGetUserSignature;

    // --- files
    virtual void LoadFromStream(TStream& stream);
    // Refuses what is not a regular file or is larger than any table before
    // reading it; every error names the file (on a line below the message,
    // from the executable's folder), keeping its class.
    void LoadFromFile(const QString& fileName = {});
    virtual void SaveToStream(TStream& stream, int fileFormat);
    void SaveToStream(TStream& stream, TDataPacketFormat format) {
        SaveToStream(stream, int(format));
    }
    // By extension: ".xls" a spreadsheet, ".csv" CSV, ".xml" always a plain
    // XML packet; anything else SaveToStream.  Does nothing for a closed dataset or a nested one.
    void SaveToFile(const QString& fileName = {}, int format = 0);

    // --- other formats
    // Replaces fields and rows with those of a dBase (.dbf) or Paradox (.db)
    // table; the dataset keeps what it had when the table cannot be read.
    // notes (when given) receives a line per field whose values stay NULL
    // because they are kept outside the table file.
    void ImportFromBDE(const QString& fileName, QStringList* notes = nullptr);
    // A spreadsheet workbook titled with the description, and CSV.
    virtual void ExportToExcel(TStream& stream);
    virtual void ExportToExcel(TStream& stream, const TSuperCDSExcelProperties& properties);
    virtual void ExportToCSV(TStream& stream);

    // --- fields
    TField* FindField(const QString& fieldName);
    void RenameField(const QString& oldName, const QString& newName);
    void DeleteField(const QString& fieldName);
    void InsertField(const QString& fieldName, const QString& fldType, int fldSize,
                     const QString& afterFld = {});
    void InsertField(const QString& fieldName, TFieldType fldType, int fldSize,
                     const QString& afterFld = {});

    // The records of a nested table field at the parent's current record, as
    // a dataset owned by this one (kept until this dataset loads again).
    TSuperClientDataSet& NestedDataSet(TField& field);
    // The dataset this one is a nested table of, or null.
    TSuperClientDataSet* DataSetParent() const { return FParent; }

    // Lets a user interface show that a long operation is running (the
    // hourglass cursor): called with true before and false after it.
    static void SetBusyIndicator(std::function<void(bool busy)> indicator);

protected:
    virtual void DoReadUserData(TStream& stream);
    virtual void DoWriteUserData(TStream& stream);
    virtual TSmartFilterSignature DoGetUserSignature();

private:
    explicit TSuperClientDataSet(TSuperClientDataSet* parent);

    QByteArray ReadContainer(TStream& stream, const TSmartFilterSignature& signature,
                             bool& compressed);
    void WriteContainer(TStream& stream, const QByteArray& packet);
    TUserDataRWEvent ReadHandler();
    TUserDataRWEvent WriteHandler();
    QByteArray PacketBytes(int packetFormat);
    void OpenPacket(const QByteArray& packet);
    // Loads an edited XML packet and runs verify on the result; when either
    // fails, the previous records are put back and the failure passed on.
    void ApplyXML(const QString& xml, const std::function<void()>& verify);
    // A field name or path spelled as the packet spells it.
    QString FieldPath(const QString& fieldName);
    void PostPending();
    void ForgetNested() { FNested.clear(); }

    TCompressionLevel FCompressionLevel = TCompressionLevel::clNone;
    QByteArray FPassword;
    QString FDescription;
    TDateTime FCreationDate = 0;
    QString FFileName;
    std::function<TDateTime()> FClock;
    TSuperClientDataSet* FParent = nullptr;
    int FLoadedFormat = 0;
    bool FLoadedCompressed = false;
    std::map<QString, std::unique_ptr<TSuperClientDataSet>> FNested; // by lower-case field name
};

} // namespace vm
