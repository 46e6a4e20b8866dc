// Dataset files (plain packets and containers) and field editing.

#include "../common/clirun.h"
#include "../dataset/storecompare.h"

#include "core/codepage.h"
#include "data/superclientdataset.h"
#include "dataset/dataseterrors.h"
#include "dataset/packets.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace vm;

namespace {

// The fixture folder is fixed at build time through VELMARIN_FIXTURES, and every fixture name is
// joined to it with a slash.
const QString kCds = QStringLiteral(VELMARIN_FIXTURES "/cds");
constexpr TDateTime kSaveTime = 41456.5; // 2013-07-01 12:00
// The description contains non-ASCII letters, so the conversion to Windows-1252 that containers
// use for it is exercised.
const QString kDescription = QStringLiteral("Gobernador 1977, sección única ñ");

// Runs fn and answers the message it threw, or an empty text.
template <typename Fn> QString errorOf(Fn fn) {
    // Only exceptions derived from Exception are caught. Anything else propagates and fails the
    // test, and success yields an empty text.
    try {
        fn();
    } catch (const Exception& e) {
        return e.message();
    }
    return {};
}

void openFixture(TSuperClientDataSet& ds, const char* name) {
    ds.LoadFromFile(kCds + QLatin1Char('/') + QLatin1String(name));
}

QByteArray saved(TSuperClientDataSet& ds, int format) {
    TMemoryStream s;
    // The format code is passed through unchanged, and the stream's whole contents are returned.
    ds.SaveToStream(s, format);
    return s.Data();
}

void load(TSuperClientDataSet& ds, const QByteArray& bytes) {
    TMemoryStream s(bytes);
    ds.LoadFromStream(s);
}

QString sameRows(TSuperClientDataSet& a, TSuperClientDataSet& b) {
    // CompareStores gives an empty text when both record stores match and a description of the
    // difference otherwise. Tests compare the result with QString() so that the difference is
    // printed.
    return test::CompareStores(*a.Records(), *b.Records());
}

TEST(DataSetFiles, EveryFormatCodeLoadsBackWithAndWithoutPasswordAndCompression) {
    // Four combinations of password (empty or not) and compression level, including two different
    // non-empty passwords.
    const struct {
        QByteArray password;
        TCompressionLevel level;
    } options[] = {{{}, TCompressionLevel::clNone},
                   {"Quenvaro", TCompressionLevel::clNone},
                   {{}, TCompressionLevel::clMax},
                   {"x", TCompressionLevel::clDefault}};
    TSuperClientDataSet source;
    openFixture(source, "employee.cds");
    source.SetDescription(kDescription);
    // The clock makes every save stamp kSaveTime, so the creation date can be compared exactly.
    source.SetClock([] { return kSaveTime; });
    // Codes 0 to 2 write a plain packet, binary for 0 and XML for 1 and 2. Codes 3 to 5 write an
    // SCDS container wrapping the packet of the code minus 3.
    for (int format = 0; format <= 5; ++format) {
        for (const auto& o : options) {
            SCOPED_TRACE(testing::Message() << "format " << format << " password "
                                            << o.password.constData() << " level " << int(o.level));
            source.SetPassword(o.password);
            source.SetCompressionLevel(o.level);
            const QByteArray bytes = saved(source, format);
            // Saving stamps the source's own creation date, whatever the format code.
            EXPECT_EQ(source.CreationDate(), kSaveTime);

            TSuperClientDataSet copy;
            copy.SetPassword(o.password);
            load(copy, bytes);
            EXPECT_EQ(sameRows(source, copy), QString());
            // The copy was given the same password and still loads a plain packet, because the
            // check here depends only on the bytes and the rows.
            if (format < 3) {
                EXPECT_EQ(copy.Description(), QString()); // a plain packet carries neither
                EXPECT_EQ(copy.CreationDate(), 0.0);
                EXPECT_EQ(bytes.left(1), format == 0 ? QByteArray("\x96") : QByteArray("<"));
                continue;
            }
            EXPECT_EQ(copy.Description(), kDescription);
            EXPECT_EQ(copy.CreationDate(), kSaveTime);
            // A container opens with the SCDS signature. Its header records the encoding (none or
            // simple, from the password) and the compression (none or zlib, from the level).
            const THeaderRecord h = THeaderRecord::FromBytes(bytes.constData());
            EXPECT_EQ(bytes.left(4), QByteArray("SCDS"));
            EXPECT_EQ(h.EncoType, o.password.isEmpty() ? enNone : enSimple);
            EXPECT_EQ(h.CompType, o.level == TCompressionLevel::clNone ? cmNone : cmZLib);
            const QByteArray description = ToWindows1252(kDescription);
            // The user block holds 8 bytes of creation date, a 4-byte length and the description
            // in Windows-1252. The 32 letters of kDescription give 44.
            EXPECT_EQ(h.UserSize, 8 + 4 + description.size());
            // Only a container that is neither encoded nor compressed exposes its payload for a
            // byte-level comparison.
            if (h.EncoType == enNone && h.CompType == cmNone) {
                // Payload: the packet length, then the packet of code - 3.
                const QByteArray payload = bytes.mid(THeaderRecord::kSize + h.UserSize);
                // The payload's first 4 bytes are a little-endian count of the bytes that follow.
                EXPECT_EQ(qFromLittleEndian<int32_t>(payload.constData()), payload.size() - 4);
                EXPECT_EQ(payload.mid(4), saved(source, format - 3));
                // The description starts 12 bytes into the user block, after the date and the
                // length.
                EXPECT_EQ(bytes.mid(THeaderRecord::kSize + 12, description.size()), description);
            }
        }
    }
}

TEST(DataSetFiles, PlainFixturesLoadAndKeepDescriptionAndDate) {
    // Every .cds and .xml fixture is loaded; at least 20 must be present.
    const QStringList files =
        QDir(kCds).entryList({QStringLiteral("*.cds"), QStringLiteral("*.xml")}, QDir::Files);
    ASSERT_GE(files.size(), 20);
    for (const QString& file : files) {
        TSuperClientDataSet ds;
        ds.SetDescription(QStringLiteral("antes"));
        ds.LoadFromFile(kCds + QLatin1Char('/') + file);
        EXPECT_TRUE(ds.Active()) << file.toStdString();
        EXPECT_GT(ds.FieldCount(), 0) << file.toStdString();
        // A plain file carries no description or date, so the description set beforehand survives
        // and the creation date stays 0.
        EXPECT_EQ(ds.Description(), QStringLiteral("antes"));
        EXPECT_EQ(ds.CreationDate(), 0.0);
    }
    // The file-name property serves when no name is given.
    TSuperClientDataSet ds;
    // LoadFromFile without an argument falls back to the file-name property.
    ds.SetFileName(kCds + QStringLiteral("/country.cds"));
    ds.LoadFromFile();
    EXPECT_EQ(ds.RecordCount(), 18);
}

TEST(DataSetFiles, OwnersChangeTheSignatureAndAppendUserData) {
    TSuperClientDataSet source;
    openFixture(source, "country.cds");
    source.SetDescription(QStringLiteral("países"));
    // The owner's signature replaces SCDS: "QV" padded with two zero bytes to the four signature
    // bytes.
    auto signature = [](TSuperClientDataSet&, TSmartFilterSignature& s) {
        s = TSmartFilter::MakeSignature("QV");
    };
    source.OnGetUserSignature = signature;
    // The owner's user data follows the standard block, written with TBypassFilter's typed
    // helpers.
    source.OnWriteUserData = [](TSuperClientDataSet&, TStream& s) {
        TBypassFilter typed(&s, TFilterMode::fmWrite, false);
        typed.WriteInteger(1977);
        typed.WriteString("distritos");
    };
    const QByteArray bytes = saved(source, 3);
    EXPECT_EQ(bytes.left(4), QByteArray("QV\0\0", 4));
    // UserSize is 8 (date) + 4 (length) + 6 ("países" in Windows-1252) + 4 (the integer) + 4 + 9
    // (the "distritos" string) = 35.
    EXPECT_EQ(THeaderRecord::FromBytes(bytes.constData()).UserSize, 8 + 4 + 6 + 4 + 4 + 9);

    // Without the owner's signature the file is no container of ours, and no
    // packet either: the load fails and the dataset keeps what it had.
    TSuperClientDataSet plain;
    openFixture(plain, "employee.cds");
    EXPECT_TRUE(
        errorOf([&] { load(plain, bytes); }).startsWith(QLatin1String("Not a data packet")));
    // The employee fixture's 42 rows remain after the rejected load.
    EXPECT_EQ(plain.RecordCount(), 42);

    TSuperClientDataSet owner;
    owner.OnGetUserSignature = signature;
    int year = 0;
    QByteArray text;
    // The reader must take the values in the order the writer put them: the integer, then the
    // string.
    owner.OnReadUserData = [&](TSuperClientDataSet&, TStream& s) {
        TBypassFilter typed(&s, TFilterMode::fmRead, false);
        year = typed.ReadInteger();
        text = typed.ReadString();
    };
    // The container's checksum re-serialises the block through the writer.
    owner.OnWriteUserData = source.OnWriteUserData;
    load(owner, bytes);
    EXPECT_EQ(year, 1977);
    EXPECT_EQ(text, QByteArray("distritos"));
    EXPECT_EQ(owner.Description(), QStringLiteral("países"));
    EXPECT_EQ(sameRows(source, owner), QString());
}

TEST(DataSetFiles, FailedLoadsReportAndKeepTheDataSet) {
    TSuperClientDataSet source;
    openFixture(source, "country.cds");
    source.SetDescription(QStringLiteral("nuevo"));
    // The sources are a plain container, an encoded one (code 4 with the password) and a
    // compressed one with the same password. All three come from the same country rows.
    const QByteArray plain = saved(source, 3);
    source.SetPassword("secreto");
    const QByteArray encoded = saved(source, 4);
    source.SetCompressionLevel(TCompressionLevel::clMax);
    const QByteArray packed = saved(source, 3);
    QByteArray flipped = plain;
    // XOR with 0x20 flips one bit ten bytes before the end, inside the payload, so only the
    // checksum can catch it.
    flipped[flipped.size() - 10] = char(flipped[flipped.size() - 10] ^ 0x20);

    const struct {
        const char* what;
        QByteArray bytes;
        QByteArray password;
        const char* message; // start of the message
    } cases[] = {
        {"empty file", {}, {}, "Not a data packet"},
        {"text", "hola", {}, "Not a data packet"},
        {"payload byte changed", flipped, {}, "¡Error! ¡El CRC del archivo no coincide!"},
        {"appended byte", plain + 'x', {}, "¡Error! ¡El stream no terminó de leerse!"},
        // The payload is read whole first: the container's own check speaks,
        // as `container info` says it.
        {"cut short", plain.left(plain.size() - 3), {}, "¡Error! ¡El stream no terminó de leerse!"},
        {"encoded, no password", encoded, {}, "The container is encoded"},
        {"encoded, wrong password", encoded, "secretx", "¡Error! ¡El CRC del archivo no coincide!"},
        {"packed, wrong password", packed, "SECRETO", ""},
    };
    int busy = 0, shown = 0; // the busy indicator goes off however a load ends
    // The indicator is set on the class, not on one dataset, so it sees every load in the loop.
    TSuperClientDataSet::SetBusyIndicator([&](bool on) {
        busy += on ? 1 : -1;
        shown += on;
    });
    for (const auto& c : cases) {
        TSuperClientDataSet ds;
        openFixture(ds, "employee.cds");
        ds.SetDescription(QStringLiteral("viejo"));
        ds.SetPassword(c.password);
        // Each case starts from a freshly loaded employee dataset whose state must survive the
        // failed load.
        const QString message = errorOf([&] { load(ds, c.bytes); });
        EXPECT_FALSE(message.isEmpty()) << c.what;
        EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.message)))
            << c.what << ": " << message.toStdString();
        // No message may reveal the password, in any letter case.
        EXPECT_FALSE(message.contains(QLatin1String("secret"), Qt::CaseInsensitive)) << c.what;
        EXPECT_TRUE(ds.Active()) << c.what;
        EXPECT_EQ(ds.RecordCount(), 42) << c.what;
        EXPECT_EQ(ds.Description(), QStringLiteral("viejo")) << c.what;
        EXPECT_EQ(ds.CreationDate(), 0.0) << c.what;
    }
    // The indicator is cleared so that later loads do not call this lambda after its captured
    // counters are gone.
    TSuperClientDataSet::SetBusyIndicator(nullptr);
    EXPECT_EQ(busy, 0);
    // Each load, though it fails, switches the indicator on twice and off as often.
    EXPECT_EQ(shown, 2 * int(std::size(cases)));
    // Format code 6 lies outside 0 to 5, and saving with it must throw.
    EXPECT_FALSE(
        errorOf([&] { source.SaveToStream(*std::make_unique<TMemoryStream>(), 6); }).isEmpty());
}

TEST(DataSetFiles, SaveToFileWritesByExtensionAndNeverLeavesAHalfFile) {
    QTemporaryDir dir;
    TSuperClientDataSet ds;
    openFixture(ds, "country.cds");
    const struct {
        const char* name;
        int format;
        QByteArray start;
    } cases[] = {{"a.xml", 3, "<?xml version=\"1.0\" standalone"},
                 {"b.XML", 0, "<?xml version=\"1.0\" standalone"},
                 {"c.xml", 5, "<?xml version=\"1.0\" encoding=\"UTF-8\""},
                 {"d.cds", 3, "SCDS"},
                 {"e.cds", 0, "\x96\x19\xE0\xBD"},
                 {"f", 2, "<?xml version=\"1.0\" encoding=\"UTF-8\""}};
    for (const auto& c : cases) {
        const QString path = dir.filePath(QLatin1String(c.name));
        ds.SaveToFile(path, c.format);
        EXPECT_TRUE(test::ReadFile(path).startsWith(c.start)) << c.name;
        TSuperClientDataSet back;
        back.LoadFromFile(path);
        EXPECT_EQ(sameRows(ds, back), QString()) << c.name;
    }

    ds.SetDescription(QStringLiteral("Países"));
    // An .XLS name gives a spreadsheet workbook whose title is the description. A .csv name gives
    // CSV, both despite code 3.
    ds.SaveToFile(dir.filePath(QStringLiteral("g.XLS")), 3);
    const QByteArray workbook = test::ReadFile(dir.filePath(QStringLiteral("g.XLS")));
    EXPECT_TRUE(workbook.contains("Workbook") && workbook.contains("Países") &&
                workbook.contains("Ottawa"));
    ds.SaveToFile(dir.filePath(QStringLiteral("h.csv")), 3);
    const QByteArray csv = test::ReadFile(dir.filePath(QStringLiteral("h.csv")));
    EXPECT_TRUE(csv.contains("Name") && csv.contains("Ottawa") && !csv.startsWith("SCDS"));

    // A save that fails on the way leaves the good file as it was.
    const QString good = dir.filePath(QStringLiteral("d.cds"));
    const QByteArray before = test::ReadFile(good);
    // The user data writer throws midway through the save. The message reaches the caller
    // unchanged.
    ds.OnWriteUserData = [](TSuperClientDataSet&, TStream&) {
        throw EWriteError(QStringLiteral("disco lleno"));
    };
    EXPECT_EQ(errorOf([&] { ds.SaveToFile(good, 3); }), QStringLiteral("disco lleno"));
    // The earlier d.cds is unchanged byte for byte.
    EXPECT_EQ(test::ReadFile(good), before);
    // No file is left behind: only the six case files plus g.XLS and h.csv remain.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), int(std::size(cases)) + 2);
    ds.OnWriteUserData = nullptr;
    // A missing folder gives a message naming the path with native separators.
    const QString nowhere = dir.filePath(QStringLiteral("no/such/dir.cds"));
    EXPECT_EQ(errorOf([&] { ds.SaveToFile(nowhere, 3); }),
              QStringLiteral("No se pudo crear el archivo \"%1\": la carpeta no existe.")
                  .arg(QDir::toNativeSeparators(nowhere)));

    // A closed dataset has nothing to write.
    TSuperClientDataSet closed;
    // SaveToFile on a closed dataset writes nothing and throws nothing.
    closed.SaveToFile(dir.filePath(QStringLiteral("closed.cds")), 3);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("closed.cds"))));
}

// --- field editing ---------------------------------------------------------------

// A table whose names repeat at two levels, with a nested table.
const QString kNested = QStringLiteral(
    "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
    "<FIELD attrname=\"Clave\" fieldtype=\"i4\"/><FIELD attrname=\"MiClave\" fieldtype=\"i4\"/>"
    "<FIELD attrname=\"Casillas\" fieldtype=\"nested\"><FIELDS><FIELD attrname=\"Tipo\" "
    "fieldtype=\"i4\"/>"
    "<FIELD attrname=\"Votos\" fieldtype=\"i4\"/></FIELDS><PARAMS/></FIELD>"
    "<FIELD attrname=\"Votos\" fieldtype=\"r8\"/></FIELDS><PARAMS/></METADATA><ROWDATA>"
    "<ROW Clave=\"1\" MiClave=\"11\" Votos=\"30.5\"><Casillas><ROWCasillas Tipo=\"1\" "
    "Votos=\"10\"/>"
    "<ROWCasillas Tipo=\"2\" Votos=\"20\"/></Casillas></ROW>"
    "<ROW Clave=\"2\" MiClave=\"12\" Votos=\"7\"/></ROWDATA></DATAPACKET>");

QStringList fieldNames(TSuperClientDataSet& ds) {
    QStringList names;
    for (int i = 0; i < ds.FieldCount(); ++i)
        names << ds.Fields(i).FieldName();
    return names;
}

TEST(FieldEditing, FindFieldFollowsPathsIntoNestedTables) {
    TSuperClientDataSet ds;
    ds.SetXMLData(kNested);
    // Names match regardless of case, and a plain name looks only at the top level, so "votos" is
    // the r8 field.
    EXPECT_EQ(ds.FindField(QStringLiteral("votos"))->DataType(), TFieldType::ftFloat);
    // A slash path enters the nested table. The field then reads the current parent's first child
    // row (Tipo 1, Votos 10), and its dataset holds that parent's two rows.
    TField* inner = ds.FindField(QStringLiteral("Casillas/Votos"));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->DataType(), TFieldType::ftInteger);
    EXPECT_EQ(inner->AsInteger(), 10);
    EXPECT_EQ(inner->DataSet().RecordCount(), 2);
    // A repeated lookup returns the same pointer, so callers may hold it.
    EXPECT_EQ(ds.FindField(QStringLiteral("Casillas/Votos")), inner); // stays valid
    // A path through a field that is not nested, or with an unknown part on either side, gives
    // nullptr rather than throwing.
    EXPECT_EQ(ds.FindField(QStringLiteral("Clave/Votos")), nullptr);
    EXPECT_EQ(ds.FindField(QStringLiteral("Casillas/Nada")), nullptr);
    EXPECT_EQ(ds.FindField(QStringLiteral("Nada/Votos")), nullptr);
    // On a record without child rows the nested table is empty.
    ds.Next();
    // The second parent row has no child rows, so the nested table is empty there but the field is
    // still found.
    EXPECT_EQ(ds.FindField(QStringLiteral("Casillas/Tipo"))->DataSet().RecordCount(), 0);
}

TEST(FieldEditing, RenameKeepsRowsAndTouchesOnlyTheField) {
    TSuperClientDataSet ds;
    ds.SetXMLData(kNested);
    ds.RenameField(QStringLiteral("clave"),
                   QStringLiteral("Llave")); // found without regard to case
    // Field order and values stay. MiClave, which merely contains "Clave", is left alone.
    EXPECT_EQ(fieldNames(ds), QStringList({"Llave", "MiClave", "Casillas", "Votos"}));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Llave")).AsInteger(), 1);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("MiClave")).AsInteger(), 11);

    // Renaming the nested field keeps its child rows, which are now reached through the new name.
    ds.RenameField(QStringLiteral("Casillas"), QStringLiteral("Mesas"));
    EXPECT_EQ(ds.FindField(QStringLiteral("Mesas/Votos"))->AsInteger(), 10);
    EXPECT_EQ(ds.FindField(QStringLiteral("Mesas/Tipo"))->DataSet().RecordCount(), 2);
    ds.Last();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Votos")).AsFloat(), 7.0);

    // Renaming a field to its own name changes nothing and throws nothing.
    ds.RenameField(QStringLiteral("Votos"), QStringLiteral("Votos")); // equal names: nothing
    EXPECT_EQ(ds.RecordCount(), 2);
}

TEST(FieldEditing, RenameRefusalsAndRollback) {
    TSuperClientDataSet ds;
    ds.SetXMLData(kNested);
    // Renaming from inside the nested dataset and renaming through a path are both refused with
    // the same message.
    TSuperClientDataSet& nested = ds.NestedDataSet(*ds.FindField(QStringLiteral("Casillas")));
    const QString refusal =
        QStringLiteral("Renombrar campos en Datasets anidados no ha sido implementado");
    EXPECT_EQ(errorOf([&] { nested.RenameField(QStringLiteral("Tipo"), QStringLiteral("Clase")); }),
              refusal);
    EXPECT_EQ(
        errorOf([&] { ds.RenameField(QStringLiteral("Casillas/Tipo"), QStringLiteral("Clase")); }),
        refusal);
    // An unknown source name and a target name already in the table each give their own message.
    EXPECT_EQ(errorOf([&] { ds.RenameField(QStringLiteral("Nada"), QStringLiteral("Algo")); }),
              QStringLiteral("El campo \"Nada\" no existe en la tabla"));
    EXPECT_EQ(errorOf([&] { ds.RenameField(QStringLiteral("Clave"), QStringLiteral("MiClave")); }),
              QStringLiteral("El campo \"MiClave\" ya existe en la tabla"));

    // The new packet cannot be opened under the active filter: the old one
    // comes back, and so does the filter.
    ds.SetFilter(QStringLiteral("Clave = 2"));
    ds.SetFiltered(true);
    EXPECT_FALSE(errorOf([&] {
                     ds.RenameField(QStringLiteral("Clave"), QStringLiteral("Llave"));
                 }).isEmpty());
    // The restored packet comes back active under the filter, showing only row 2 (MiClave 12).
    EXPECT_TRUE(ds.Active());
    EXPECT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("MiClave")).AsInteger(), 12);
}

TEST(FieldEditing, DeleteAndInsertOnARealTable) {
    TSuperClientDataSet ds;
    openFixture(ds, "country.cds");
    // Canada is made current before the deletion and has to be found again afterwards, which shows
    // that the current record is not promised to survive.
    ds.Locate(QStringLiteral("Name"), QStringLiteral("Canada"));
    ds.DeleteField(QStringLiteral("continent"));
    EXPECT_EQ(fieldNames(ds), QStringList({"Name", "Capital", "Area", "Population"}));
    EXPECT_EQ(ds.RecordCount(), 18);
    ASSERT_TRUE(ds.Locate(QStringLiteral("Name"), QStringLiteral("Canada")));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Capital")).AsString(), QStringLiteral("Ottawa"));

    // Types can be given by name or by enum value. With no anchor the field goes first. With an
    // anchor (matched regardless of case, as "capital" shows) it goes directly after it.
    ds.InsertField(QStringLiteral("Region"), QStringLiteral("ftString"), 20);
    ds.InsertField(QStringLiteral("Votos"), TFieldType::ftInteger, 0, QStringLiteral("capital"));
    ds.InsertField(QStringLiteral("Alta"), QStringLiteral("ftDateTime"), 0,
                   QStringLiteral("Population"));
    EXPECT_EQ(fieldNames(ds),
              QStringList({"Region", "Name", "Capital", "Votos", "Area", "Population", "Alta"}));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Region")).Size(), 20);
    ASSERT_TRUE(ds.Locate(QStringLiteral("Name"), QStringLiteral("Canada")));
    // New fields are null in existing rows, and existing values such as Canada's area are kept.
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("Votos")).IsNull());
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Area")).AsFloat(), 9976147.0);

    // Each failed edit must leave the seven fields and 18 rows as they were.
    const struct {
        std::function<void()> run;
        const char* message;
    } errors[] = {
        {[&] { ds.DeleteField(QStringLiteral("Nada")); },
         "El campo \"Nada\" no existe en la tabla"},
        {[&] { ds.InsertField(QStringLiteral("name"), QStringLiteral("ftInteger"), 0); },
         "El campo \"name\" ya existe en la tabla"},
        {[&] {
             ds.InsertField(QStringLiteral("X"), QStringLiteral("ftInteger"), 0,
                            QStringLiteral("Nada"));
         },
         "¡Field not found!"},
        {[&] { ds.InsertField(QStringLiteral("X"), QStringLiteral("ftWideString"), 0); },
         "El tipo de campo \"ftWideString\" no se puede insertar"},
    };
    for (const auto& e : errors) {
        EXPECT_EQ(errorOf(e.run), QString::fromUtf8(e.message));
        EXPECT_EQ(ds.FieldCount(), 7);
        EXPECT_EQ(ds.RecordCount(), 18);
    }
}

TEST(FieldEditing, NestedFieldsAndTheLastField) {
    TSuperClientDataSet ds;
    ds.SetXMLData(kNested);
    // An anchor path puts the new field into the nested table, after Tipo.
    ds.InsertField(QStringLiteral("Nulos"), QStringLiteral("ftInteger"), 0,
                   QStringLiteral("Casillas/Tipo"));
    EXPECT_NE(ds.FindField(QStringLiteral("Casillas/Nulos")), nullptr);
    // A lowercase path deletes the nested field. The child rows and the top-level Votos survive.
    ds.DeleteField(QStringLiteral("casillas/votos"));
    EXPECT_EQ(ds.FindField(QStringLiteral("Casillas/Votos")), nullptr);
    EXPECT_EQ(ds.FindField(QStringLiteral("Casillas/Tipo"))->DataSet().RecordCount(), 2);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Votos")).AsFloat(), 30.5);
    // Inserting an ftDataSet field creates a nested table that holds one placeholder field named
    // Dummy.
    ds.InsertField(QStringLiteral("Coaliciones"), TFieldType::ftDataSet, 0,
                   QStringLiteral("Votos"));
    EXPECT_NE(ds.FindField(QStringLiteral("Coaliciones/Dummy")), nullptr);

    TSuperClientDataSet one;
    one.SetXMLData(
        QStringLiteral("<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"A\" "
                       "fieldtype=\"i4\"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW A=\"1\"/>"
                       "</ROWDATA></DATAPACKET>"));
    // Deleting the only field closes the dataset and clears both fields and definitions.
    one.DeleteField(QStringLiteral("A"));
    EXPECT_FALSE(one.Active());
    EXPECT_EQ(one.FieldCount(), 0);
    EXPECT_TRUE(one.FieldDefs().empty());
}

// --- velmarin-cli table on containers --------------------------------------------

using vm::test::cli;
using vm::test::CliRun;

TEST(TableCliContainers, DumpAndConvertReadContainersAndWriteEveryFormat) {
    QTemporaryDir dir;
    const QString container = dir.filePath(QStringLiteral("paises.cds"));
    // The password contains ñ. The dataset gets it in Windows-1252, while the CLI receives it as
    // text and must reach the same bytes.
    const QString password = QStringLiteral("clave año");
    TSuperClientDataSet source;
    openFixture(source, "country.cds");
    source.SetPassword(ToWindows1252(password));
    source.SetCompressionLevel(TCompressionLevel::clDefault);
    source.SetDescription(QStringLiteral("Países"));
    source.SaveToFile(container, 3);

    // dump prints JSON whose "rows" array holds one array per record. Country names come first, so
    // Argentina leads.
    CliRun r = cli({QStringLiteral("table"), QStringLiteral("dump"), container,
                    QStringLiteral("--password"), password});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonArray rows =
        QJsonDocument::fromJson(r.bytes).object()[QStringLiteral("rows")].toArray();
    ASSERT_EQ(rows.size(), 18);
    EXPECT_EQ(rows[0].toArray()[0].toString(), QStringLiteral("Argentina"));
    // With no password, and with "ano" in place of "año", dump exits with 1 and an error. Neither
    // output may contain the password's text.
    for (const QString& wrong : {QString(), QStringLiteral("clave ano")}) {
        QStringList args{QStringLiteral("table"), QStringLiteral("dump"), container};
        if (!wrong.isEmpty()) args << QStringLiteral("--password") << wrong;
        r = cli(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_FALSE(r.err.isEmpty());
        EXPECT_FALSE(r.err.contains(QLatin1String("clave")) ||
                     r.bytes.contains("clave")); // never shown
    }

    for (int format = 0; format <= 5; ++format) {
        const QString out = dir.filePath(QStringLiteral("out%1").arg(format));
        // The container is converted to every format code with the right password.
        r = cli({QStringLiteral("table"), QStringLiteral("convert"), container, out,
                 QStringLiteral("--format"), QString::number(format), QStringLiteral("--password"),
                 password});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        TSuperClientDataSet back;
        back.SetPassword(ToWindows1252(password));
        back.LoadFromFile(out);
        EXPECT_EQ(sameRows(source, back), QString()) << format;
        // Codes 3 to 5 write a container that keeps the description, while lower codes write a
        // plain packet without it.
        EXPECT_EQ(test::ReadFile(out).startsWith("SCDS"), format >= 3) << format;
        EXPECT_EQ(back.Description(), format >= 3 ? QStringLiteral("Países") : QString()) << format;
    }
}

} // namespace
