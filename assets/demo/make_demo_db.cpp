// make_demo_db OUTPUT SQL_FILE...
//
// Builds the demo database at build time: runs each SQL file in order into a
// fresh SQLite file, checks the foreign keys, and compacts the result. Any
// SQL error stops the build with the file, line and statement that failed, and
// leaves no output behind, so a broken seed can never be embedded.

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Carries a ready-to-print message; main catches it as std::exception and prints what() after the
// program name.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads in binary so the text keeps its exact bytes and the offsets SQLite reports line up with
// what lineOf counts.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int lineOf(const std::string& text, std::size_t offset) {
    int line = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i)
        if (text[i] == '\n') ++line;
    return line;
}

// Drops leading whitespace and cuts anything over 160 characters to 160 plus "...", so a long
// statement stays a short excerpt; all-whitespace input gives an empty string.
std::string excerpt(const char* begin, const char* end) {
    std::string s(begin, end);
    const auto first = s.find_first_not_of(" \t\r\n");
    s = first == std::string::npos ? std::string() : s.substr(first);
    if (s.size() > 160) s = s.substr(0, 160) + "...";
    return s;
}

// Owns one SQLite connection for its whole life; copying is deleted so the handle is closed
// exactly once, by the destructor.
class Database {
public:
    explicit Database(const std::string& path) {
        // sqlite3_open_v2 can return a handle even when it fails, so the message is read from it
        // before closing; a null handle means SQLite could not allocate one.
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            throw Failure("cannot create " + path + ": " + message);
        }
        sqlite3_extended_result_codes(db_, 1);
    }
    ~Database() { sqlite3_close(db_); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs every statement of `sql`; `origin` names the file in error messages.
    // Statements run one by one (rather than through sqlite3_exec) so that a
    // failure can point at its line.
    void runScript(const std::string& sql, const std::string& origin) {
        const char* cursor = sql.c_str();
        const char* const end = cursor + sql.size();
        while (cursor < end) {
            sqlite3_stmt* statement = nullptr;
            const char* tail = nullptr;
            // The remaining length is passed explicitly so SQLite reads no further than end; tail
            // comes back pointing just past the statement it compiled.
            const int prepared = sqlite3_prepare_v2(db_, cursor, static_cast<int>(end - cursor), &statement, &tail);
            if (prepared != SQLITE_OK) {
                // The error offset counts from cursor, not from the script's start, and is -1 when
                // SQLite has none, so it is added to the chunk's position in the script before
                // lineOf; with no offset the chunk's own start is reported.
                const int offset = sqlite3_error_offset(db_);
                const std::size_t at = static_cast<std::size_t>(cursor - sql.c_str()) + (offset > 0 ? offset : 0);
                throw Failure(origin + ":" + std::to_string(lineOf(sql, at)) + ": " + sqlite3_errmsg(db_) +
                              "\n  in: " + excerpt(cursor, tail && tail > cursor ? tail : end));
            }
            if (statement == nullptr) break;  // only whitespace or comments remained
            int step;
            // Result rows are stepped through and discarded, since a seed statement is run only
            // for its effect.
            while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            }
            if (step != SQLITE_DONE) {
                std::string message = sqlite3_errmsg(db_);
                sqlite3_finalize(statement);
                // cursor usually sits just after the previous semicolon, often on the line before,
                // so the line is taken from the statement's first non-blank character; after
                // "a;\nb" it is the line of b.
                const auto start = sql.find_first_not_of(" \t\r\n", static_cast<std::size_t>(cursor - sql.c_str()));
                throw Failure(origin + ":" + std::to_string(lineOf(sql, start)) + ": " + message +
                              "\n  in: " + excerpt(cursor, tail));
            }
            sqlite3_finalize(statement);
            // Advancing to tail moves on to the next statement; an empty remainder ends the loop.
            cursor = tail;
        }
    }

    void exec(const std::string& sql) { runScript(sql, "(" + sql + ")"); }

    std::vector<std::string> foreignKeyProblems() {
        std::vector<std::string> problems;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, "PRAGMA foreign_key_check", -1, &statement, nullptr) != SQLITE_OK)
            throw Failure(std::string("foreign_key_check: ") + sqlite3_errmsg(db_));
        while (sqlite3_step(statement) == SQLITE_ROW) {
            auto text = [&](int column) {
                const auto* value = sqlite3_column_text(statement, column);
                return value ? std::string(reinterpret_cast<const char*>(value)) : std::string("?");
            };
            problems.push_back(text(0) + " row " + text(1) + " -> " + text(2));
        }
        sqlite3_finalize(statement);
        return problems;
    }

private:
    sqlite3* db_ = nullptr;
};

// Builds into OUTPUT.partial and renames it to OUTPUT only once every step succeeded; both files
// are removed first, so a failed build leaves neither behind.
void build(const std::filesystem::path& output, const std::vector<std::string>& scripts) {
    // A stale database must not outlive a failed build.
    std::filesystem::remove(output);
    const auto partial = std::filesystem::path(output.string() + ".partial");
    std::filesystem::remove(partial);
    try {
        {
            Database db(partial.string());
            // Delete-mode journaling leaves no -wal or -shm files beside the database once it is
            // closed, so the output is one self-contained file.
            db.exec("PRAGMA journal_mode = DELETE");
            db.exec("PRAGMA foreign_keys = ON");
            // All scripts share one transaction, so their inserts are written in a single commit.
            db.exec("BEGIN");
            for (const auto& path : scripts) db.runScript(readFile(path), path);
            db.exec("COMMIT");
            // After the commit, the check lists every reference whose target row does not exist,
            // and any entry fails the build.
            const auto problems = db.foreignKeyProblems();
            if (!problems.empty()) {
                std::string list;
                for (const auto& p : problems) list += "\n  " + p;
                throw Failure("foreign keys point nowhere:" + list);
            }
            // VACUUM cannot run inside a transaction, so it comes after COMMIT; it rewrites the
            // file without free pages.
            db.exec("VACUUM");
        }
        // The inner block has closed the connection by here, so the file is complete before it
        // takes the output name.
        std::filesystem::rename(partial, output);
    } catch (...) {
        // The error_code overload keeps a failed cleanup from throwing in place of the failure
        // rethrown below.
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        throw;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Needs OUTPUT and at least one SQL file; exit code 2 marks a usage error and 1 a failed
    // build.
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT.sqlite SQL_FILE...\n", argv[0]);
        return 2;
    }
    try {
        build(argv[1], std::vector<std::string>(argv + 2, argv + argc));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_demo_db: %s\n", e.what());
        return 1;
    }
    return 0;
}
