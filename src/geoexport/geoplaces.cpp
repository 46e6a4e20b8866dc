/*
 * Builds the rows a geographic export writes for each place of one election level. The TLater
 * constructor picks the server (a whole-municipality one at municipal level), lays out the fields
 * once in MakeFields, and finds each place's first record in FindPlaces, keeping runs_ sorted by
 * key. Read then visits those records in order, builds each row in ReadPlace, appends it under
 * mutex_ and wakes Wait, so one thread can read while another takes rows. Values in a row follow
 * fields_ position by position, so MakeFields and ReadPlace must add them in the same order.
 */
#include "geoplaces.h"

#include "results/placevalues.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace vm {
namespace {

const QString kVotVal = QStringLiteral("VotVal");

// Rounds to the nearest whole count, with halves going away from zero (12.5 gives 13); NaN or
// infinity, as from a missing aggregate, becomes a NULL value.
QVariant count(double value) {
    return std::isfinite(value) ? QVariant(qint64(std::llround(value))) : QVariant();
}

// Passes finite reals through and turns NaN or infinity into NULL.
QVariant real(double value) {
    return std::isfinite(value) ? QVariant(value) : QVariant();
}

// An empty name or acronym is written as NULL rather than as an empty string.
QVariant text(const QString& value) {
    return value.isEmpty() ? QVariant() : QVariant(value);
}

// Restores a server's current record however a walk over it ends.
class TServerRecordKeeper {
public:
    // Remembers the record that is current at construction; the destructor puts it back only when
    // that number was above zero.
    explicit TServerRecordKeeper(TRSLVResultadosServer& server)
        : server_(server), recNo_(server.RecNo()) {}
    ~TServerRecordKeeper() {
        if (recNo_ > 0) server_.SetRecNo(recNo_);
    }
    TServerRecordKeeper(const TServerRecordKeeper&) = delete;
    TServerRecordKeeper& operator=(const TServerRecordKeeper&) = delete;

private:
    TRSLVResultadosServer& server_;
    int recNo_;
};

} // namespace

// Reads every value before returning. Because the delegated constructor has already finished, a
// throw from Read still runs the destructor.
TGeoPlaces::TGeoPlaces(TRSLVResultadosServer& election, TSourceLevel level)
    : TGeoPlaces(election, level, TLater{}) {
    Read();
}

// Order matters here: wholeServer_ must exist before Server() is asked for, and municipio_ and
// level_ must be set before MakeFields, whose field list depends on them. Only a section level
// gets the extra municipality field.
TGeoPlaces::TGeoPlaces(TRSLVResultadosServer& election, TSourceLevel level, TLater)
    : election_(election), level_(level) {
    if (level == slMunicipal) wholeServer_ = MakeWholeMunicipalServer(election);
    TRSLVResultadosServer& server = Server();
    grouping_ = server.SourceLevelToInteger(level);
    keyField_ = server.FieldBySourceLevel(level);
    if (level == slSeccional) municipio_ = server.FieldBySourceLevel(slMunicipal);
    // A level the table does not group by gives a grouping below 1 or no key field; the message
    // names that level in lower case.
    if (grouping_ < 1 || !keyField_)
        throw Exception(QStringLiteral("La tabla no tiene el nivel %1")
                            .arg(TRSLVResultadosServer::LevelName(level).toLower()));
    MakeFields(server);
    FindPlaces();
}

// Returns the whole-municipality server when one was made (municipal level only), and otherwise
// the election's own server.
TRSLVResultadosServer& TGeoPlaces::Server() const {
    return wholeServer_ ? *wholeServer_ : election_;
}

void TGeoPlaces::FindPlaces() {
    // Guards the election's server, the one callers hold, even when the walk runs on the
    // whole-municipality server.
    TServerRecordKeeper keep(election_);
    TRSLVResultadosServer& server = Server();
    // Records come ordered by the keys, so a place's records are one run;
    // a key met again (a place split under a coarser key) keeps its first
    // run, as the map does.
    QSet<int> seen;
    int previous = 0;
    bool first = true;
    // Worked example: keys 3, 3, 1, 1, 3 on records 1 to 5 give the runs (3, 1) and (1, 3). The
    // final 3 is a repeat and is dropped. Sorting then yields (1, 3), (3, 1).
    for (server.First(); !server.Eof(); server.Next()) {
        const int key = keyField_->AsInteger();
        if (!first && key == previous) continue;
        first = false;
        previous = key;
        if (seen.contains(key)) continue;
        seen.insert(key);
        runs_.push_back({key, server.RecNo()});
    }
    std::sort(runs_.begin(), runs_.end(),
              [](const TRun& a, const TRun& b) { return a.Key < b.Key; });
    // Reserving every slot up front keeps places_ from reallocating in Read, so pointers handed
    // out by Wait and the reference passed to `each` stay valid while later places are appended.
    places_.reserve(runs_.size());
}

void TGeoPlaces::Read(const std::function<void(const TGeoPlace&)>& each) {
    TServerRecordKeeper keep(election_);
    TRSLVResultadosServer& server = Server();
    try {
        // Starts after the places already read, so a call made once everything is read does
        // nothing.
        for (size_t i = places_.size(); i < runs_.size(); ++i) {
            // Each place is read with the server positioned on its run's first record, and its
            // values are taken for grouping_ there.
            server.SetRecNo(runs_[i].RecNo);
            TGeoPlace place = ReadPlace(server, runs_[i].Key);
            {
                // Only the append is locked: Wait reads the size under this mutex, and the
                // building above stays outside the lock.
                const std::lock_guard lock(mutex_);
                places_.push_back(std::move(place));
            }
            read_.notify_all();
            // Later appends do not move places_[i], because FindPlaces reserved room for every
            // run.
            if (each) each(places_[i]);
        }
    } catch (...) {
        {
            const std::lock_guard lock(mutex_);
            // Marks the failure so that every waiter wakes and gets null for any place not yet
            // read; the server's error then goes on to Read's caller.
            failed_ = true;
        }
        read_.notify_all();
        throw;
    }
}

const TGeoPlace* TGeoPlaces::Wait(size_t index) const {
    std::unique_lock lock(mutex_);
    // Wakes when place `index` is read or when reading failed. For an index past the last run it
    // returns at once, and the result is null.
    read_.wait(lock, [&] { return places_.size() > index || failed_ || index >= runs_.size(); });
    return index < places_.size() ? &places_[index] : nullptr;
}

TGeoPlaces::~TGeoPlaces() = default;

// Linear search in field order; returns the first match, or -1 when no field has that name.
int TGeoPlaces::FieldIndex(const QString& name) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].Name == name) return int(i);
    return -1;
}

// Sorts the active columns into votes with a share, counts without one, registered voters, and
// total votes. It then adds the fields in exactly the order in which ReadPlace appends values.
void TGeoPlaces::MakeFields(TRSLVResultadosServer& server) {
    for (int i = 0; i < server.ActiveColumnsCount(); ++i) {
        TRSLVColumnasItem& column = server.GetActiveColumns(i);
        switch (column.Tipo()) {
        case tcPartido:
        case tcCandidaturaComun:
        case tcSumatoriaMiembros:
            votes_.push_back(&column);
            break;
        case tcNumerico:
            counts_.push_back(&column);
            break;
        case tcPadron:
            registered_.push_back(&column);
            break;
        case tcSumatoria:
            // Only the first summation column counts as total votes; any later ones are ignored.
            if (!votTot_) votTot_ = &column;
            break;
        default:
            break;
        }
    }
    auto add = [this](const QString& name, const QString& shortName, const QString& meaning,
                      TGeoFieldType type, int width = 0) {
        fields_.push_back({name, shortName, meaning, type, width});
    };
    using T = TGeoFieldType;
    // A level other than section or municipality is described as a district.
    const char* const keyMeaning = level_ == slSeccional   ? "Número de la sección"
                                   : level_ == slMunicipal ? "Número del municipio"
                                                           : "Número del distrito";
    add(QStringLiteral("Clave"), QStringLiteral("CLAVE"), QString::fromUtf8(keyMeaning),
        T::gfInteger);
    add(QStringLiteral("Nombre"), QStringLiteral("NOMBRE"), QStringLiteral("Nombre del lugar"),
        T::gfString, 80);
    if (municipio_)
        add(QStringLiteral("Municipio"), QStringLiteral("MUNICIPIO"),
            QStringLiteral("Número del municipio de la sección"), T::gfInteger);
    auto votesMeaning = [](const TRSLVColumnasItem* c) {
        if (c->Tipo() == tcSumatoriaMiembros)
            return QStringLiteral("Votos de %1 sumados con los de sus partidos (%2)")
                .arg(c->Acronimo(), c->Miembros());
        if (c->Tipo() == tcCandidaturaComun)
            return QStringLiteral("Votos marcados para la candidatura común %1 como tal")
                .arg(c->Acronimo());
        return QStringLiteral("Votos de %1").arg(c->Acronimo());
    };
    for (const TRSLVColumnasItem* c : votes_)
        add(c->FieldName(), GeoShortVotesName(c->FieldName()), votesMeaning(c), T::gfInteger);
    // A counting column named Nulos, in any letter case, is described as void votes; every other
    // counting column is described as votes for non-registered candidates.
    for (const TRSLVColumnasItem* c : counts_)
        add(c->FieldName(), GeoShortVotesName(c->FieldName()),
            c->FieldName().compare(QLatin1String("Nulos"), Qt::CaseInsensitive) == 0
                ? QStringLiteral("Votos nulos")
                : QStringLiteral("Votos por candidatos no registrados"),
            T::gfInteger);
    add(QStringLiteral("VotosValidos"), QStringLiteral("VOT_VAL"),
        QStringLiteral("Votos válidos: los de partidos, coaliciones, candidaturas comunes y "
                       "candidatos no registrados"),
        T::gfInteger);
    add(QStringLiteral("VotosTotales"), QStringLiteral("VOT_TOT"),
        QStringLiteral("Votos totales: los válidos más los nulos"), T::gfInteger);
    // When there is more than one registered-voters column, only those flagged by EsDenomPE get
    // the plain description; the others are marked as not used for participation.
    for (const TRSLVColumnasItem* c : registered_)
        add(c->FieldName(), GeoShortVotesName(c->FieldName()),
            c->EsDenomPE() || registered_.size() == 1
                ? QStringLiteral("Electores registrados (%1)").arg(c->Nombre())
                : QStringLiteral("Electores registrados (%1), no usado para la participación")
                      .arg(c->Nombre()),
            T::gfInteger);
    add(QStringLiteral("Participacion"), QStringLiteral("PARTICIP"),
        QStringLiteral("Participación: votos totales entre electores registrados, en por ciento "
                       "(las casillas especiales reciben votos de electores de otras secciones)"),
        T::gfReal);
    for (const TRSLVColumnasItem* c : votes_)
        add(GeoShareName(c->FieldName()), GeoShortShareName(c->FieldName()),
            QStringLiteral("Votos de %1 entre votos válidos, en por ciento. Una suma de "
                           "candidatura común incluye los votos de sus partidos, así que los "
                           "porcentajes de un lugar suman más de 100")
                .arg(c->Acronimo()),
            T::gfReal);
    const QString place = QStringLiteral("Siglas de la opción en %1 lugar por votos (una suma "
                                         "de candidatura común compite en lugar de sus partidos)");
    add(QStringLiteral("Primero"), QStringLiteral("PRIMERO"), place.arg(QStringLiteral("primer")),
        T::gfString, 40);
    add(QStringLiteral("Segundo"), QStringLiteral("SEGUNDO"), place.arg(QStringLiteral("segundo")),
        T::gfString, 40);
    add(QStringLiteral("Tercero"), QStringLiteral("TERCERO"), place.arg(QStringLiteral("tercer")),
        T::gfString, 40);
    // Width 7 fits the #RRGGBB text that GeoColourText writes for the Color value.
    add(QStringLiteral("Color"), QStringLiteral("COLOR"),
        QStringLiteral("Color del primer lugar en el atlas, #RRGGBB"), T::gfString, 7);
}

// Appends one value per field, in MakeFields' order. Any change to one list needs the same change
// to the other, or values land under the wrong fields.
TGeoPlace TGeoPlaces::ReadPlace(TRSLVResultadosServer& server, int key) {
    TGeoPlace place;
    place.Key = key;
    QVariantList& v = place.Values;
    v.reserve(qsizetype(fields_.size()));
    v << key;
    v << text(keyField_->DisplayText());
    if (municipio_) v << municipio_->AsInteger();
    // One buffer per thread, cleared for each place, keeps the votes for the shares below without
    // a fresh allocation each time.
    thread_local std::vector<double> votes;
    votes.clear();
    for (TRSLVColumnasItem* c : votes_) {
        votes.push_back(server.GetColumnAbsoluteValue(*c, grouping_));
        v << count(votes.back());
    }
    for (TRSLVColumnasItem* c : counts_)
        v << count(server.GetColumnAbsoluteValue(*c, grouping_));
    // Valid votes come from the group's VotVal aggregate; when it is absent the value becomes NaN
    // and is written as NULL.
    const std::optional<double> valid = server.GetGroupAggregateValue(kVotVal, grouping_);
    v << count(valid.value_or(NAN));
    v << (votTot_ ? count(server.GetColumnAbsoluteValue(*votTot_, grouping_)) : QVariant());
    for (TRSLVColumnasItem* c : registered_)
        v << count(server.GetColumnAbsoluteValue(*c, grouping_));
    // Participation is 100 times the total column's relative value, so 0.5634 is written as 56.34;
    // with no total column it is NULL.
    v << (votTot_ ? real(100.0 * server.GetColumnRelativeValue(*votTot_, grouping_)) : QVariant());
    // Shares need valid votes above zero: 250 votes out of 1000 valid give 25.0. With none, every
    // share is NULL.
    const bool hasValid = valid && *valid > 0;
    for (double votesOf : votes)
        v << (hasValid ? real(100.0 * votesOf / *valid) : QVariant());
    // The ranking is asked for only when there are valid votes; otherwise an empty ranking stands
    // in for it.
    const TLugares lugares = hasValid ? RankLugares(server, level_) : TLugares{};
    for (const TRSLVColumnasItem* c : lugares)
        v << (c ? text(c->Acronimo()) : QVariant());
    // A first place gives the row its colour and acronym, which the layer styles group by. Without
    // one, FillColor stays unset and the place counts as having no votes.
    if (lugares[0]) {
        place.FillColor = lugares[0]->Color();
        place.Primero = lugares[0]->Acronimo();
        v << GeoColourText(*place.FillColor);
    } else {
        v << QVariant();
    }
    return place;
}

} // namespace vm
