#include "definitionsloader.h"

#include "data/atlas.h"

#include "columnaslist.h"
#include "commatext.h"
#include "districtnames.h"
#include "keytexts.h"
#include "placenames.h"
#include "resultserrors.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <optional>
#include <vector>

namespace vm {

namespace {

const char* const kTipoNames[] = {
    "tcIndefinido", "tcLlave",  "tcPadron",           "tcPartido",          "tcNumerico",
    "tcSumatoria",  "tcLogico", "tcCandidaturaComun", "tcSumatoriaMiembros"};
const char* const kOpcionNames[] = {"opAgrupar", "opCasilla", "opDenomParticip", "opDontGraph"};
const char* const kColumnOptionNames[] = {
    "coAllowClick", "coDraggable",    "coEnabled", "coParentBidiMode", "coParentColor",
    "coResizable",  "coShowDropMark", "coVisible", "coAutoSpring",     "coFixed"};

// One definition as read from the resource, before it enters the list.
struct TStoredColumn {
    QString fieldName, acronimo, nombre, encabezado, pctEncabezado, grouping, miembros;
    TTipoCampo tipo = tcIndefinido;
    TColorRef color = 0;
    int imageIndex = -1;
    int width = 80;
    TOpciones opciones;
    TColumnOption treeOpts = DefaultTreeOpts;
    std::optional<QStringList> lookupList;
    TRSLVOnFieldGetTextEvent onGetText;
    TRSLVOnFieldSetTextEvent onSetText;
    TRSLVOnGetGraphValue onGetRelativeValue;
};

// Reads the properties of one row, failing with the row and property named.
class TRowReader {
public:
    TRowReader(const QJsonObject& object, int row, const QString& source, const TPlaceNames& places,
               const TColumnHandlers& handlers)
        : object_(object), row_(row), source_(source), places_(places), handlers_(handlers) {}

    TStoredColumn Read() const;

private:
    [[noreturn]] void Fail(const QString& property, const QString& what) const;
    QJsonValue Required(const char* key) const;
    QString Text(const char* key) const;
    int Integer(const char* key, int min, int max) const;
    TColorRef Colour() const;
    template <typename Set> Set Flags(const char* key, const char* const* names, int count) const;
    std::optional<QStringList> LookupList() const;
    template <typename Event>
    Event Handler(const char* key, const QHash<QString, Event>& table) const;
    void CheckKeys() const;

    const QJsonObject& object_;
    int row_;
    const QString& source_;
    const TPlaceNames& places_;
    const TColumnHandlers& handlers_;
};

[[noreturn]] void failResource(const QString& source, const QString& what) {
    throw EColumnDefinitionsError(
        QStringLiteral("Malformed column definitions (%1): %2").arg(source, what));
}

void TRowReader::Fail(const QString& property, const QString& what) const {
    const QString field = object_.value(u"fieldName").toString();
    failResource(source_, QStringLiteral("row %1%2, %3: %4")
                              .arg(row_)
                              .arg(field.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(field),
                                   property, what));
}

QJsonValue TRowReader::Required(const char* key) const {
    const QJsonValue value = object_.value(QLatin1String(key));
    if (value.isUndefined()) Fail(QLatin1String(key), QStringLiteral("missing"));
    return value;
}

QString TRowReader::Text(const char* key) const {
    const QJsonValue value = Required(key);
    if (!value.isString()) Fail(QLatin1String(key), QStringLiteral("not a text"));
    return value.toString();
}

int TRowReader::Integer(const char* key, int min, int max) const {
    const QJsonValue value = Required(key);
    const double number = value.toDouble();
    if (!value.isDouble() || number != int(number) || number < min || number > max)
        Fail(QLatin1String(key), QStringLiteral("not an integer from %1 to %2").arg(min).arg(max));
    return int(number);
}

TColorRef TRowReader::Colour() const {
    const QJsonArray parts = Required("color").toArray();
    if (parts.size() != 3)
        Fail(QStringLiteral("color"), QStringLiteral("needs red, green and blue"));
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
        const double part = parts[i].toDouble(-1);
        if (!parts[i].isDouble() || part != int(part) || part < 0 || part > 255)
            Fail(QStringLiteral("color"),
                 QStringLiteral("components must be integers from 0 to 255"));
        rgb[i] = int(part);
    }
    return RGBRef(uint8_t(rgb[0]), uint8_t(rgb[1]), uint8_t(rgb[2]));
}

template <typename Set>
Set TRowReader::Flags(const char* key, const char* const* names, int count) const {
    const QJsonValue value = Required(key);
    if (!value.isArray()) Fail(QLatin1String(key), QStringLiteral("not a list"));
    Set set;
    for (const QJsonValue& element : value.toArray()) {
        int bit = 0;
        while (bit < count && element.toString() != QLatin1String(names[bit]))
            ++bit;
        if (bit == count)
            Fail(QLatin1String(key),
                 QStringLiteral("unknown option \"%1\"").arg(element.toString()));
        set |= typename Set::enum_type(1 << bit);
    }
    return set;
}

std::optional<QStringList> TRowReader::LookupList() const {
    const QJsonValue value = object_.value(u"lookupList");
    if (value.isUndefined()) return std::nullopt;
    if (value.isArray()) {
        QStringList list;
        for (const QJsonValue& entry : value.toArray()) {
            if (!entry.isString())
                Fail(QStringLiteral("lookupList"), QStringLiteral("entries must be texts"));
            list.append(entry.toString());
        }
        return list;
    }
    const QJsonObject built = value.toObject();
    const QString from = built.value(u"places").toString();
    if (from == u"municipalities") return MunicipalityLookupList(places_);
    if (from == u"districts") {
        // An atlas without place names (a new one made by an import) knows
        // its districts by number, whatever districting its columns name.
        if (places_.Districtings().isEmpty()) return std::nullopt;
        const QString name = built.value(u"districting").toString();
        const TDistricting* districting = places_.Districting(name);
        if (!districting)
            Fail(QStringLiteral("lookupList"), QStringLiteral("no districting \"%1\"").arg(name));
        return DistrictNames(*districting, places_, false);
    }
    Fail(QStringLiteral("lookupList"),
         QStringLiteral("must be a list of texts, or places \"municipalities\" or \"districts\""));
}

template <typename Event>
Event TRowReader::Handler(const char* key, const QHash<QString, Event>& table) const {
    const QJsonValue value = object_.value(QLatin1String(key));
    if (value.isUndefined()) return {};
    const auto it = table.find(value.toString());
    if (!value.isString() || it == table.end())
        Fail(QLatin1String(key), QStringLiteral("unknown handler \"%1\"").arg(value.toString()));
    return it.value();
}

void TRowReader::CheckKeys() const {
    static const QSet<QString> known{
        "fieldName", "tipo",       "acronimo",  "nombre",    "encabezado",        "pctEncabezado",
        "color",     "imageIndex", "grouping",  "miembros",  "opciones",          "treeOpts",
        "width",     "lookupList", "onGetText", "onSetText", "onGetRelativeValue"};
    for (auto it = object_.begin(); it != object_.end(); ++it)
        if (!known.contains(it.key())) Fail(it.key(), QStringLiteral("unknown property"));
}

TStoredColumn TRowReader::Read() const {
    CheckKeys();
    TStoredColumn column;
    column.fieldName = Text("fieldName");
    const QString tipo = Text("tipo");
    int kind = 0;
    while (kind <= tcSumatoriaMiembros && tipo != QLatin1String(kTipoNames[kind]))
        ++kind;
    if (kind > tcSumatoriaMiembros)
        Fail(QStringLiteral("tipo"), QStringLiteral("unknown kind \"%1\"").arg(tipo));
    column.tipo = TTipoCampo(kind);
    column.acronimo = Text("acronimo");
    column.nombre = Text("nombre");
    column.encabezado = Text("encabezado");
    column.pctEncabezado = Text("pctEncabezado");
    column.color = Colour();
    column.imageIndex = Integer("imageIndex", -1, 0xFFFF);
    column.grouping = Text("grouping");
    column.miembros = Text("miembros");
    column.opciones = Flags<TOpciones>("opciones", kOpcionNames, 4);
    column.treeOpts = Flags<TColumnOption>("treeOpts", kColumnOptionNames, 10);
    if (object_.contains(u"width")) column.width = Integer("width", 0, 0xFFFF);
    column.lookupList = LookupList();
    column.onGetText = Handler("onGetText", handlers_.getText);
    column.onSetText = Handler("onSetText", handlers_.setText);
    column.onGetRelativeValue = Handler("onGetRelativeValue", handlers_.relativeValue);
    return column;
}

QString readBack(const TStoredColumn& column) {
    if (!column.fieldName.isEmpty()) return column.fieldName;
    return column.tipo == tcPartido ? column.acronimo : column.nombre;
}

// The list lookups take the first match, so names must not repeat (letter
// case aside); the totals use member names as field names, so members must
// be parties named after their fields.
void checkColumns(const std::vector<TStoredColumn>& columns, const QString& source) {
    QSet<QString> names, fieldNames;
    QHash<QString, const TStoredColumn*> byName;
    for (size_t i = 0; i < columns.size(); ++i) {
        const TStoredColumn& column = columns[i];
        const QString row = QStringLiteral("row %1").arg(i + 1);
        if (column.nombre.isEmpty() || readBack(column).isEmpty())
            failResource(source,
                         row + QStringLiteral(": a definition needs a name and a field name"));
        if (names.contains(column.nombre.toLower()))
            failResource(source, row + QStringLiteral(": name \"%1\" repeated").arg(column.nombre));
        if (fieldNames.contains(readBack(column).toLower()))
            failResource(
                source, row + QStringLiteral(": field name \"%1\" repeated").arg(readBack(column)));
        names.insert(column.nombre.toLower());
        fieldNames.insert(readBack(column).toLower());
        byName.insert(column.nombre, &column);
    }
    for (size_t i = 0; i < columns.size(); ++i)
        for (const QString& member : SplitCommaText(columns[i].miembros)) {
            const TStoredColumn* target = byName.value(member);
            if (!target || target->tipo != tcPartido || readBack(*target) != member)
                failResource(source, QStringLiteral(
                                         "row %1: member \"%2\" is no party named after its field")
                                         .arg(i + 1)
                                         .arg(member));
        }
}

// Properties are written in their declaration order while the list is
// loading, except the kind, which comes before the options: the option rules
// depend on it, and a stored denominator of participation would otherwise be
// dropped for want of a kind.
void addColumn(TRSLVColumnas& columnas, const TStoredColumn& column) {
    TRSLVColumnasItem& item = columnas.Add();
    item.SetAcronimo(column.acronimo);
    item.SetColor(column.color);
    item.SetEncabezado(column.encabezado);
    item.SetPctEncabezado(column.pctEncabezado);
    item.SetFieldName(column.fieldName);
    item.SetGrouping(column.grouping);
    item.SetImageIndex(column.imageIndex);
    if (column.lookupList) item.SetLookupList(*column.lookupList);
    item.SetMiembros(column.miembros);
    item.SetNombre(column.nombre);
    item.SetTipo(column.tipo);
    item.SetOpciones(column.opciones);
    item.SetWidth(column.width);
    item.SetTreeOpts(column.treeOpts);
    item.OnGetText = column.onGetText;
    item.OnSetText = column.onSetText;
    item.OnGetRelativeValue = column.onGetRelativeValue;
}

} // namespace

TColumnHandlers TColumnHandlers::KeyTexts() {
    TColumnHandlers handlers;
    handlers.getText.insert(QStringLiteral("colListGlobalDefsRSLVColumnas2GetText"),
                            colListGlobalDefsRSLVColumnas2GetText);
    handlers.getText.insert(QStringLiteral("colListGlobalDefsRSLVColumnas3GetText"),
                            colListGlobalDefsRSLVColumnas3GetText);
    handlers.getText.insert(QStringLiteral("colListGlobalDefsRSLVColumnas4GetText"),
                            colListGlobalDefsRSLVColumnas4GetText);
    handlers.relativeValue.insert(QStringLiteral("colListGlobalDefsRSLVColumnas46GetRelativeValue"),
                                  colListGlobalDefsRSLVColumnas46GetRelativeValue);
    return handlers;
}

void LoadColumnDefinitions(TRSLVColumnasList& list, const QByteArray& json, const QString& source,
                           const TPlaceNames& places, const TColumnHandlers& handlers) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        failResource(source,
                     error.errorString() + QStringLiteral(" at offset %1").arg(error.offset));
    const QJsonValue rows = document.object().value(u"columns");
    if (!rows.isArray()) failResource(source, QStringLiteral("no list of columns"));
    std::vector<TStoredColumn> columns;
    for (const QJsonValue& row : rows.toArray()) {
        if (!row.isObject())
            failResource(source, QStringLiteral("row %1: not an object").arg(columns.size() + 1));
        const QJsonObject object = row.toObject();
        columns.push_back(
            TRowReader(object, int(columns.size() + 1), source, places, handlers).Read());
    }
    checkColumns(columns, source);
    TRSLVColumnasList::TLoadingScope loading(list);
    for (const TStoredColumn& column : columns)
        addColumn(list.RSLVColumnas(), column);
}

std::unique_ptr<TRSLVColumnasList> CreateGlobalColumnDefinitions() {
    const QString path = TAtlas::Current().ColumnsFile();
    const QByteArray json = ReadAtlasFile(path);
    auto list = std::make_unique<TRSLVColumnasList>();
    LoadColumnDefinitions(*list, json, path, TPlaceNames::Current(), TColumnHandlers::KeyTexts());
    list->CreateCandComSumItems();
    return list;
}

} // namespace vm
