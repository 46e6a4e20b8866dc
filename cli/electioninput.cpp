/*
 * Turns a command's TABLE argument into an opened election table. WithElectionTable rewrites the
 * words before parsing, so that a left-out or bare TABLE becomes a path in the catalogue's db
 * folder. TElectionInput then opens either the catalogue's data module (with --config or --key) or
 * a fresh set of column definitions. It loads the table through its own cache and binds the
 * results server to it. RequireLevel asks that bound server, so it is only meaningful on a
 * constructed input.
 */
#include "electioninput.h"

#include "catalogueopen.h"

#include "data/catalogue.h"
#include "results/datamodule.h"
#include "results/definitionsloader.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace vm::cli {

// `count` is the number of positional words the command takes including TABLE. For export-geo it
// is 2 (TABLE OUT), so words holding only OUT plus --key 7 count as TABLE left out and get
// election 7's table.
QStringList WithElectionTable(const QStringList& words, const Args& given, int count) {
    const QStringList& positional = given.positional();
    const bool leftOut = positional.size() == count - 1 && given.has(QStringLiteral("key"));
    const bool bare = positional.size() == count && !positional.first().isEmpty() &&
                      !positional.first().contains(u'/') && !QFileInfo::exists(positional.first());
    // A path, an existing file or the wrong number of positionals passes through unchanged, so the
    // command's own argument check reports it.
    if (!leftOut && !bare) return words;
    TElectionCatalogue catalogue;
    openCatalogue(catalogue, given.value(QStringLiteral("config")));
    const QDir tables(QFileInfo(catalogue.FileName()).absoluteDir().filePath(QStringLiteral("db")));
    if (leftOut) {
        bool ok = false;
        const QString text = given.value(QStringLiteral("key"));
        // A key that is not a number leaves ok false, so "abc" is refused with the same message as
        // a number the catalogue lacks.
        const std::optional<TElection> election = catalogue.Election(text.toInt(&ok));
        if (!ok || !election)
            throw Exception(
                QStringLiteral("No election with key \"%1\" in the catalogue").arg(text));
        // The table's path is put first so it becomes the first positional word, ahead of the ones
        // given.
        return QStringList{tables.filePath(election->table)} + words;
    }
    const QString path = tables.filePath(positional.first());
    if (!QFileInfo::exists(path)) return words; // reported as missing where it is opened
    QStringList resolved = words;
    // The bare word is replaced where it stands, so options and the other positional words keep
    // their order.
    resolved[resolved.indexOf(positional.first())] = path;
    return resolved;
}

// The key is checked against the table name before the cache opens anything. The server gets its
// column list before its source table and is activated last.
TElectionInput::TElectionInput(const Args& a) {
    if (a.has(QStringLiteral("config")) || a.has(QStringLiteral("key"))) {
        dataModule_ = openDataModule(a.value(QStringLiteral("config")));
        if (a.has(QStringLiteral("key"))) {
            key_ = electionKey(*dataModule_, a.value(QStringLiteral("key")));
            dataModule_->SetActiveResultsKey(key_);
        }
    } else {
        definitions_ = CreateGlobalColumnDefinitions();
    }
    const QString table = a.positional(0, QStringLiteral("TABLE"));
    if (table.isEmpty()) throw UsageError(QStringLiteral("TABLE is empty: name a table file"));
    const QFileInfo file(table);
    fileName_ = file.fileName();
    // This needs fileName_ and the data module set, hence its place after both.
    if (key_ != -1) requireTableOfKey();
    tables_.SetFolder(file.absolutePath());
    server_.SetColumnasList(&Columns());
    table_ = &tables_.GetClientDataSet(fileName_);
    server_.SetSourceDataSet(table_);
    server_.SetActive(true);
}

// Members go in reverse order: the server before the table cache that owns
// its table, both before the definitions they use.
TElectionInput::~TElectionInput() = default;

// A key's labels, districts and map belong to its own table: a table the
// catalogue gives to another election is refused under that key.  A table
// the catalogue does not list (a copy, a table being prepared) takes the key
// the user gives it.
void TElectionInput::requireTableOfKey() const {
    // Catalogue entries may use backslashes; turning them into slashes lets QFileInfo keep only
    // the file name, so "db\X.cds" compares equal to "X.cds".
    const auto nameOf = [](QString table) {
        table.replace(u'\\', u'/');
        return QFileInfo(table).fileName();
    };
    const QString own = nameOf(dataModule_->GetNombreTabla(key_));
    if (own.compare(fileName_, Qt::CaseInsensitive) == 0) return;
    // This is reached only when the key's own table differs. Any catalogue entry with this file
    // name means the table belongs to another election and is refused; no match lets the key
    // stand.
    for (const TElection& e : dataModule_->Catalogue().Elections(TElectionCatalogue::kForwardIndex))
        if (nameOf(e.table).compare(fileName_, Qt::CaseInsensitive) == 0)
            throw UsageError(
                QStringLiteral("The table %1 is the election with key %2, not %3 (whose table "
                               "is %4)")
                    .arg(fileName_)
                    .arg(e.key)
                    .arg(key_)
                    .arg(own));
}

TRSLVColumnasList& TElectionInput::Columns() const {
    // The constructor fills dataModule_ when --config or --key is given and definitions_
    // otherwise.
    return dataModule_ ? dataModule_->colListGlobalDefs() : *definitions_;
}

int TElectionInput::RequireLevel(TSourceLevel level) const {
    // A negative grouping from the server means the table lacks that level; it becomes an error
    // naming the table and the level in lower case.
    const int grouping = server_.SourceLevelToInteger(level);
    if (grouping < 0)
        throw Exception(QStringLiteral("The table %1 has no %2 level")
                            .arg(fileName_, TRSLVResultadosServer::LevelName(level).toLower()));
    return grouping;
}

} // namespace vm::cli
