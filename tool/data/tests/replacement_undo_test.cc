// What the undo of the last table replacement says: the tables it names (only those the
// operation took a copy of, none withdrawn), in the operation's order, and the operation's word.
#include "data/replacement_undo.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "data/backups.h"
#include "working_folder.h"

namespace tmx {
namespace {

struct Case {
  const char* operation;
  std::vector<TableKind> prepared;
  std::vector<TableKind> copied;     // the tables the operation replaced
  std::vector<TableKind> withdrawn;  // sent to the register since
  const char* question;              // "%s" is the time of the copy
  const char* done;
};

TEST(ReplacementUndo, NamesTheTablesItPutsBackAndTheOperation) {
  using enum TableKind;
  const Case cases[] = {
      {"import",
       {Items},
       {Items},
       {},
       "Put back the item table as it was before the import of %s? Changes saved since then are "
       "lost; the table as it is now is kept as a copy.",
       "The item table is back as before the import."},
      {"client-load",
       {Items, Departments, Clerks},
       {Items, Departments, Clerks},
       {},
       "Put back the item table, the department table and the clerk table as they were before "
       "the client load of %s? Changes saved since then are lost; the table as it is now is kept "
       "as a copy.",
       "The item table, the department table and the clerk table are back as before the client "
       "load."},
      // A table the operation did not get to, and one sent since, are not named.
      {"client-load",
       {Items, Departments, Clerks},
       {Items, Clerks},
       {},
       "Put back the item table and the clerk table as they were before the client load of %s? "
       "Changes saved since then are lost; the table as it is now is kept as a copy.",
       "The item table and the clerk table are back as before the client load."},
      {"client-load",
       {Items, Departments, Clerks},
       {Items, Departments, Clerks},
       {Items},
       "Put back the department table and the clerk table as they were before the client load "
       "of %s? Changes saved since then are lost; the table as it is now is kept as a copy.",
       "The department table and the clerk table are back as before the client load."},
      // Replaced nothing: nothing to offer, nothing to say.
      {"upload", {Departments}, {}, {}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question);
    testing::WorkingFolder w;
    ReplacementUndo undo;
    undo.Prepare(c.operation, c.prepared, nullptr);
    std::string time;  // of the first table named
    for (TableKind kind : c.copied) {
      TableBackup taken;
      const Result r = TakeBackup(kind, c.operation, &taken);
      ASSERT_TRUE(r.ok()) << r.message();
      if (time.empty() &&
          std::find(c.withdrawn.begin(), c.withdrawn.end(), kind) == c.withdrawn.end())
        time = taken.time;
    }
    undo.Complete(!c.copied.empty());
    for (TableKind kind : c.withdrawn) undo.Withdraw(kind);
    std::string question = c.question;
    if (const size_t at = question.find("%s"); at != std::string::npos)
      question.replace(at, 2, time);
    EXPECT_EQ(undo.Question(), question);
    EXPECT_EQ(undo.DoneText(), c.done);
  }
}

}  // namespace
}  // namespace tmx
