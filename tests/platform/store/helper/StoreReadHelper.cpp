// Another program that reads a store file, for the store's tests that cross processes: it opens the file
// read-only with plain SQLite, begins a read transaction and reads, as the widgets or a backup tool do (or
// one stopped with Ctrl+Z in the middle of its read), prints "held", and keeps the transaction, and so the
// state of the file it first read, until its standard input ends.

#include <sqlite3.h>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: store_read_helper FILE\n");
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
