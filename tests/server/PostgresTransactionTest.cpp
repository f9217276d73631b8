// Transactions on PostgreSQL, whose writes are sent ahead of the reads and the commit that
// follow them: a write that fails still undoes the whole change, however far the change got
// before the failure came back; a lost conflict runs the change again from the start; values
// bound to one statement sent several times stay each run's own; a statement first prepared
// behind a failure is prepared again next time; a change that throws gives its connection back.

#include <gtest/gtest.h>

#include <stdexcept>

#include "server/SqlDatabase.h"
#include "tests/server/BackendTestSupport.h"

using namespace ServerTest;

namespace {

const std::vector<Server::Migration>& NotesSchema() {
  static const std::vector<Server::Migration> steps = {
      {1, "CREATE TABLE IF NOT EXISTS notes(id BIGINT PRIMARY KEY, body TEXT NOT NULL CHECK (body <> 'bad'))"},
  };
  return steps;
}

// A database of its own (a schema in the test cluster) with `connections` pooled connections.
struct Notes {
  explicit Notes(int connections = 1)
      : database(Server::OpenPostgresDatabase(TestStore(dir.Path()).postgresUrl, NotesSchema(), connections)) {}
  ~Notes() { database->Close(); }

  std::vector<std::string> Bodies() {
    std::vector<std::string> bodies;
    database->Read([&](Server::SqlConnection& db) {
      auto rows = db.Query("SELECT body FROM notes ORDER BY id");
      while (rows.Step()) bodies.push_back(rows.Text(0));
    });
    return bodies;
  }

  TempDir dir;
  std::unique_ptr<Server::Database> database;
};

Server::CallResult Done() { return Server::CallResult::Success({}); }

}  // namespace

TEST(PostgresTransactions, AFailedWriteUndoesTheWholeChangeAndNoLaterReadAnswersAsIfItHadNot) {
  Notes notes;
  struct Case {
    const char* name;
    bool readAfterTheFailure;
  };
  for (const Case& c : {Case{"failure found by the commit", false}, Case{"failure found by a read", true}}) {
    SCOPED_TRACE(c.name);
    bool readThrew = false;
    auto result = notes.database->Write([&](Server::SqlConnection& db) {
      db.Execute("INSERT INTO notes(id, body) VALUES (?1, ?2)", 1, "kept only with the rest");
      db.Execute("INSERT INTO notes(id, body) VALUES (?1, ?2)", 2, "bad");  // breaks the CHECK
      db.Execute("INSERT INTO notes(id, body) VALUES (?1, ?2)", 3, "after the failure");
      if (c.readAfterTheFailure) {
        try {
          db.QueryInt("SELECT COUNT(*) FROM notes", -1);
        } catch (const Server::DbError&) {
          readThrew = true;
          throw;
        }
      }
      return Done();
    });
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind, Server::WireErrorKind::InternalServerError);
    EXPECT_EQ(readThrew, c.readAfterTheFailure);
    EXPECT_TRUE(notes.Bodies().empty());
  }
  // The one connection serves the next change as if nothing had happened.
  ASSERT_FALSE(notes.database->Write([](Server::SqlConnection& db) {
    db.Execute("INSERT INTO notes(id, body) VALUES (?1, ?2)", 1, "fine");
    return Done();
  }).error);
  EXPECT_EQ(notes.Bodies(), std::vector<std::string>{"fine"});
}

TEST(PostgresTransactions, ALostConflictRunsTheChangeAgainFromTheStart) {
  Notes notes;
  ASSERT_FALSE(notes.database->Write([](Server::SqlConnection& db) {
    db.Execute("INSERT INTO notes(id, body) VALUES (7, 'taken')");
    return Done();
  }).error);
  int runs = 0;
  auto result = notes.database->Write([&](Server::SqlConnection& db) {
    ++runs;
    db.Execute("INSERT INTO notes(id, body) VALUES (?1, ?2)", 10 + runs, "run " + std::to_string(runs));
    // The first run takes a key someone else holds (a unique violation: a conflict).
    if (runs == 1) db.Execute("INSERT INTO notes(id, body) VALUES (7, 'mine')");
    return Done();
  });
  EXPECT_FALSE(result.error) << result.error->message;
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(notes.Bodies(), (std::vector<std::string>{"taken", "run 2"}));
}

TEST(PostgresTransactions, OneStatementSentAheadSeveralTimesKeepsEachRunsValues) {
  Notes notes;
  std::vector<std::string> seen;
  ASSERT_FALSE(notes.database->Write([&](Server::SqlConnection& db) {
    for (int i = 1; i <= 5; ++i) db.Execute("INSERT INTO notes(id, body) VALUES (?1, ?2)", i, "note " + std::to_string(i));
    db.Execute("UPDATE notes SET body = body || '!' WHERE id = ?1", 3);
    auto rows = db.Query("SELECT body FROM notes ORDER BY id");
    while (rows.Step()) seen.push_back(rows.Text(0));
    return Done();
  }).error);
  const std::vector<std::string> expected = {"note 1", "note 2", "note 3!", "note 4", "note 5"};
  EXPECT_EQ(seen, expected);  // the change's own writes, before its commit
  EXPECT_EQ(notes.Bodies(), expected);
}

TEST(PostgresTransactions, AStatementFirstPreparedBehindAFailureIsPreparedAgainNextTime) {
  Notes notes;
  const char* count = "SELECT COUNT(*) FROM notes WHERE body <> ?1";
  auto failed = notes.database->Write([&](Server::SqlConnection& db) {
    db.Execute("INSERT INTO notes(id, body) VALUES (1, 'bad')");
    db.QueryInt(count, -1, "x");  // prepared behind the failure: PostgreSQL skips it
    return Done();
  });
  ASSERT_TRUE(failed.error);
  int64_t counted = -1;
  ASSERT_FALSE(notes.database->Write([&](Server::SqlConnection& db) {
    db.Execute("INSERT INTO notes(id, body) VALUES (1, 'good')");
    counted = db.QueryInt(count, -1, "x");
    return Done();
  }).error);
  EXPECT_EQ(counted, 1);
}

TEST(PostgresTransactions, AChangeThatThrowsRollsBackAndGivesItsConnectionBack) {
  Notes notes(1);
  EXPECT_THROW(notes.database->Write([](Server::SqlConnection& db) -> Server::CallResult {
    db.Execute("INSERT INTO notes(id, body) VALUES (1, 'thrown away')");
    throw std::runtime_error("not a database failure");
  }),
               std::runtime_error);
  // The pool's only connection is back: this change (and Close() after it) would wait for ever.
  ASSERT_FALSE(notes.database->Write([](Server::SqlConnection& db) {
    db.Execute("INSERT INTO notes(id, body) VALUES (2, 'kept')");
    return Done();
  }).error);
  EXPECT_EQ(notes.Bodies(), std::vector<std::string>{"kept"});
}
