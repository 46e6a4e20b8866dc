// velmarin-cli check-data: an integrity report of the data the atlas ships,
// the catalogue config.xml, the election tables in db/ and the map.
//
// For every election it counts booths whose votes exceed their registered
// voters (special booths, which have no list of their own, apart), booths
// without registered voters, duplicated keys, and the sections,
// municipalities and districts of the table that the map lacks, and those of
// the map the table lacks (an extraordinary election only for the
// municipalities it covers).  The map is read from shape containers
// (<set>.cdes) or, failing those, from the shapefiles' dBase tables.
// Findings are printed; the exit code is 0 when there are none, else 1.

#include "args.h"
#include "catalogueopen.h"
#include "commands.h"

#include "carto/cdsesrishape.h"
#include "data/atlas.h"
#include "data/clientdatasetfactory.h"
#include "results/columnaslist.h"
#include "results/definitionsloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace vm::cli {
namespace {

const char* const kUsage = "velmarin-cli check-data [--dir D] [--shapes DIR]";
constexpr int kExamples = 3;

// The places the map knows: section -> municipality, municipalities, districts.
struct TMapKeys {
    std::map<int, int> sectionMunicipality;
    std::set<int> municipalities;
    std::set<int> districts;
};

// One shape set's records, from its container or its dBase table.
std::unique_ptr<TSuperClientDataSet> openShapeSet(const QDir& dir, const QString& name) {
    const QString container = dir.filePath(name + QStringLiteral(".cdes"));
    if (QFileInfo::exists(container)) {
        auto shapes = std::make_unique<TCDSESRIShape>();
        shapes->LoadFromFile(container);
        return shapes;
    }
    const QString dbase = dir.filePath(name + QStringLiteral(".dbf"));
    if (QFileInfo::exists(dbase)) {
        auto table = std::make_unique<TSuperClientDataSet>();
        table->ImportFromBDE(dbase);
        return table;
    }
    throw Exception(
        QStringLiteral("The map folder %1 has neither %2.cdes nor %2.dbf").arg(dir.path(), name));
}

int keyOf(TSuperClientDataSet& set, const QString& name, const QString& field) {
    TField* f = set.FindField(field);
    if (!f) throw Exception(QStringLiteral("The map set %1 has no field %2").arg(name, field));
    return f->IsNull() ? -1 : int(std::lround(f->AsFloat()));
}

TMapKeys readMap(const QDir& dir) {
    TMapKeys keys;
    auto sections = openShapeSet(dir, QStringLiteral("Secciones"));
    for (sections->First(); !sections->Eof(); sections->Next())
        keys.sectionMunicipality[keyOf(*sections, QStringLiteral("Secciones"),
                                       QStringLiteral("SECCION"))] =
            keyOf(*sections, QStringLiteral("Secciones"), QStringLiteral("MUNICIPIO"));
    auto municipalities = openShapeSet(dir, QStringLiteral("Municipios"));
    for (municipalities->First(); !municipalities->Eof(); municipalities->Next())
        keys.municipalities.insert(
            keyOf(*municipalities, QStringLiteral("Municipios"), QStringLiteral("MUNICIPIO")));
    auto districts = openShapeSet(dir, QStringLiteral("DtosLoc"));
    for (districts->First(); !districts->Eof(); districts->Next())
        keys.districts.insert(
            keyOf(*districts, QStringLiteral("DtosLoc"), QStringLiteral("DISTRITO")));
    return keys;
}

// Whether an election's map shows the local districts of 2001: its Plano,
// or by default a local election from 2001 on (as the shape cache decides).
bool showsLocalDistricts(const QString& plano, const QString& tipo, int year) {
    if (!plano.isEmpty())
        return plano.split(u',').contains(QStringLiteral("DL01"), Qt::CaseInsensitive);
    return tipo.startsWith(u'L') && year >= 2001;
}

// A finding kind with its count and the first few places it was met.
struct TFinding {
    explicit TFinding(const QString& kind) : what(kind) {}
    QString what;
    int count = 0;
    QStringList examples;
    void add(const QString& place) {
        if (count++ < kExamples) examples << place;
    }
};

class TElectionCheck {
public:
    // Without a map (its shapes could not be read) the table is checked on
    // its own.
    TElectionCheck(TSuperClientDataSet& table, const TRSLVColumnasList& columns,
                   const TMapKeys* map)
        : table_(table), map_(map) {
        for (const char* key : {"Distrito", "Municipio", "Seccion", "CveCasilla"})
            keys_.push_back(table.FindField(QLatin1String(key)));
        registered_ = table.FindField(QStringLiteral("ListaNominal"));
        if (!registered_) registered_ = table.FindField(QStringLiteral("Padron"));
        for (int i = 0; i < table.FieldCount(); ++i) {
            const TRSLVColumnasItem* c =
                columns.GetRSLVColumnasByFieldName(table.Fields(i).FieldName());
            if (c && (c->Tipo() == tcPartido || c->Tipo() == tcCandidaturaComun ||
                      c->Tipo() == tcNumerico))
                votes_.push_back(&table.Fields(i));
        }
    }

    void run(bool partial, bool districts) {
        std::set<std::array<int, 4>> seen;
        for (table_.First(); !table_.Eof(); table_.Next()) {
            std::array<int, 4> key{-1, -1, -1, -1};
            for (size_t k = 0; k < 4; ++k)
                if (keys_[k] && !keys_[k]->IsNull()) key[k] = keys_[k]->AsInteger();
            const QString place = placeText(key);
            if (!seen.insert(key).second) duplicated_.add(place);
            booth(key, place);
            if (key[1] >= 0) municipalities_.insert(key[1]);
            if (key[0] >= 0) districts_.insert(key[0]);
            if (key[2] >= 0) sections_[key[2]] = key[1];
        }
        if (map_) compareWithMap(*map_, partial, districts);
    }

    int records() const { return int(table_.RecordCount()); }
    int specials() const { return specials_; }
    int specialsOver() const { return specialsOver_.count; }
    std::vector<const TFinding*> findings() const {
        std::vector<const TFinding*> list;
        for (const TFinding* f :
             {&over_, &unregistered_, &duplicated_, &notOnMap_, &notInTable_, &wrongMunicipality_})
            if (f->count) list.push_back(f);
        return list;
    }

private:
    QString placeText(const std::array<int, 4>& key) const {
        static const char* const names[] = {"Distrito", "Municipio", "Seccion", "CveCasilla"};
        QStringList parts;
        for (size_t k = 0; k < 4; ++k)
            if (keys_[k]) parts << QStringLiteral("%1 %2").arg(QLatin1String(names[k])).arg(key[k]);
        return parts.join(QStringLiteral(", "));
    }

    void booth(const std::array<int, 4>& key, const QString& place) {
        int64_t cast = 0;
        for (TField* f : votes_)
            if (!f->IsNull()) cast += f->AsInteger();
        const int64_t registered =
            registered_ && !registered_->IsNull() ? registered_->AsInteger() : 0;
        // Special booths serve voters away from home: they have no list.
        if (keys_[3] && (key[3] >> 8) == 1) {
            ++specials_;
            if (cast > registered) specialsOver_.add(place);
            return;
        }
        if (registered <= 0)
            unregistered_.add(place);
        else if (cast > registered)
            over_.add(QStringLiteral("%1 (%2 votes, %3 registered)")
                          .arg(place)
                          .arg(cast)
                          .arg(registered));
    }

    void compareWithMap(const TMapKeys& map, bool partial, bool districts) {
        for (const auto& [section, municipality] : sections_) {
            const auto it = map.sectionMunicipality.find(section);
            if (it == map.sectionMunicipality.end())
                notOnMap_.add(QStringLiteral("Seccion %1").arg(section));
            else if (it->second != municipality)
                wrongMunicipality_.add(
                    QStringLiteral("Seccion %1 (Municipio %2 in the table, %3 on the map)")
                        .arg(section)
                        .arg(municipality)
                        .arg(it->second));
        }
        for (int m : municipalities_)
            if (!map.municipalities.count(m)) notOnMap_.add(QStringLiteral("Municipio %1").arg(m));
        if (districts)
            for (int d : districts_)
                if (!map.districts.count(d)) notOnMap_.add(QStringLiteral("Distrito %1").arg(d));
        // An extraordinary election covers only some municipalities.
        if (keys_[2])
            for (const auto& [section, municipality] : map.sectionMunicipality)
                if (!sections_.count(section) && (!partial || municipalities_.count(municipality)))
                    notInTable_.add(QStringLiteral("Seccion %1").arg(section));
        if (!partial)
            for (int m : map.municipalities)
                if (!municipalities_.count(m))
                    notInTable_.add(QStringLiteral("Municipio %1").arg(m));
        if (districts && !partial)
            for (int d : map.districts)
                if (!districts_.count(d)) notInTable_.add(QStringLiteral("Distrito %1").arg(d));
    }

    TSuperClientDataSet& table_;
    const TMapKeys* map_;
    std::vector<TField*> keys_;
    TField* registered_ = nullptr;
    std::vector<TField*> votes_;
    std::set<int> municipalities_, districts_;
    std::map<int, int> sections_;
    int specials_ = 0;
    TFinding over_{QStringLiteral("votes above the registered voters")};
    TFinding unregistered_{QStringLiteral("booths without registered voters")};
    TFinding duplicated_{QStringLiteral("duplicated keys")};
    TFinding notOnMap_{QStringLiteral("places missing from the map")};
    TFinding notInTable_{QStringLiteral("places of the map missing from the table")};
    TFinding wrongMunicipality_{QStringLiteral("sections in another municipality than on the map")};
    TFinding specialsOver_{QStringLiteral("special booths above their list")};
};

QString folderOption(const Args& a, const QString& option, const QString& fallback) {
    return QDir::cleanPath(a.value(option, fallback));
}

} // namespace

int runCheckData(const QStringList& args, QTextStream& out) {
    const Args a(args, {QStringLiteral("dir"), QStringLiteral("shapes")});
    a.expectPositional(0, QLatin1String(kUsage));
    const QString dir = folderOption(a, QStringLiteral("dir"), TAtlas::Current().Folder());
    const QString shapes =
        folderOption(a, QStringLiteral("shapes"), TAtlas::Current().ShapesFolder());

    TElectionCatalogue catalogue;
    openCatalogue(catalogue, QDir(dir).filePath(QLatin1String(TElectionCatalogue::kFileName)));
    int elections = 0, findings = 0;
    // A map that cannot be read is one finding; the tables are still checked.
    std::optional<TMapKeys> map;
    out << "map " << shapes << ": ";
    try {
        map = readMap(QDir(shapes));
        out << map->sectionMunicipality.size() << " sections, " << map->municipalities.size()
            << " municipalities, " << map->districts.size() << " districts\n";
    } catch (const Exception& e) {
        out << "cannot be read: " << e.message() << '\n';
        ++findings;
    }

    const std::unique_ptr<TRSLVColumnasList> columns = CreateGlobalColumnDefinitions();
    TClientDatasetFactory tables;
    tables.SetFolder(QDir(dir).filePath(QStringLiteral("db")));
    TClientDataSet& index = catalogue.cdsTablesIndex();
    index.SetIndexName(QLatin1String(TElectionCatalogue::kForwardIndex));
    for (index.First(); !index.Eof(); index.Next(), ++elections) {
        const QString tipo = catalogue.GetTipo(-1), name = catalogue.GetNombreTabla(-1);
        const int year = catalogue.GetAnioAsInt(-1);
        out << year << ' ' << tipo << ' ' << name << ": ";
        try {
            TElectionCheck check(tables.GetClientDataSet(name), *columns, map ? &*map : nullptr);
            check.run(tipo.size() > 1 && tipo[1] != u'O',
                      showsLocalDistricts(catalogue.GetPlano(-1), tipo, year));
            out << check.records() << " records";
            if (check.specials())
                out << ", " << check.specials() << " special booths (" << check.specialsOver()
                    << " above their list)";
            const auto list = check.findings();
            out << (list.empty() ? ", consistent\n" : "\n");
            for (const TFinding* f : list) {
                out << "  " << f->what << ": " << f->count << " ("
                    << f->examples.join(QStringLiteral("; "))
                    << (f->count > kExamples ? QStringLiteral("; ...") : QString()) << ")\n";
                findings += f->count;
            }
        } catch (const Exception& e) {
            out << "cannot be read: " << e.message() << '\n';
            ++findings;
        }
    }
    out << elections << " elections, " << findings
        << (findings == 1 ? " finding\n" : " findings\n");
    return findings == 0 ? 0 : 1;
}

} // namespace vm::cli
