// Another program that uses a store file with plain SQLite, for the store's tests that cross processes.
//   store_read_helper FILE          opens the file read-only, begins a read transaction and reads, as the
//                                   widgets or a backup tool do (or one stopped with Ctrl+Z in the middle of
//                                   its read), prints "held", and keeps the transaction, and so the state of
//                                   the file it first read, until its standard input ends.
//   store_read_helper --run FILE SQL  opens the file for writing, runs SQL (a VACUUM, a checkpoint, a backup
//                                   into another file, as another tool would) and ends; status 1 with
//                                   SQLite's words when it fails.

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

int run(const char* file, const char* sql) {
    sqlite3* db = nullptr;
    char* message = nullptr;
    if (sqlite3_open_v2(file, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_busy_timeout(db, 10000) != SQLITE_OK ||
        sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "store_read_helper: %s\n",
                     message ? message
                     : db    ? sqlite3_errmsg(db)
                             : "cannot open");
        sqlite3_free(message);
        sqlite3_close_v2(db);
        return 1;
    }
    return sqlite3_close_v2(db) == SQLITE_OK ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--run") == 0)
        return run(argv[2], argv[3]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: store_read_helper FILE | store_read_helper --run FILE SQL\n");
        return 2;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "BEGIN; SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr) !=
            SQLITE_OK) {
        std::fprintf(stderr, "store_read_helper: %s\n", db ? sqlite3_errmsg(db) : "cannot open");
        sqlite3_close_v2(db);
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    char ignored = 0;
    while (::read(STDIN_FILENO, &ignored, 1) > 0) {
    }
    sqlite3_close_v2(db);
    return 0;
}
