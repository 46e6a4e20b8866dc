// The reference side of the benchmarks that measure grouping against SQLite:
// a copy of a record store of 32-bit integer columns in an in-memory SQLite
// table "t", with the store's field names as column names and NULLs kept.
// Not timed; the caller closes the database.
#pragma once

#include "dataset/recordstore.h"

#include <sqlite3.h>

#include <QByteArray>

#include <cstring>

namespace vm::bench {

inline sqlite3* SqliteCopyOf(const TRecordStore& store) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    QByteArray create = "CREATE TABLE t(";
    QByteArray insert = "INSERT INTO t VALUES(";
    for (int c = 0; c < store.FieldCount(); ++c) {
        create += (c ? "," : "") + store.Defs()[size_t(c)].name.toLatin1() + " INT";
        insert += c ? ",?" : "?";
    }
    sqlite3_exec(db, (create + ")").constData(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, (insert + ")").constData(), -1, &st, nullptr);
    for (uint32_t row : store.Order()) {
        for (int c = 0; c < store.FieldCount(); ++c) {
            if (store.IsNull(c, row)) {
                sqlite3_bind_null(st, c + 1);
                continue;
            }
            int32_t v;
            std::memcpy(&v, store.FixedPtr(c, row), 4);
            sqlite3_bind_int(st, c + 1, v);
        }
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return db;
}

} // namespace vm::bench
