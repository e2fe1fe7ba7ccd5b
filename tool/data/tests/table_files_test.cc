#include "data/table_files.h"

#include <gtest/gtest.h>

#include "app/program_folder.h"
#include "app/testing/fake_uiport.h"
#include "working_folder.h"

namespace tmx {
namespace {

using testing::FakeUiPort;
using testing::ReadAll;
using testing::WorkingFolder;
using testing::WriteAll;

TEST(CheckTableFiles, RestoresEachMissingFileOnItsOwn) {
  struct Case {
    const char* what;
    std::vector<std::string> removed;
  } cases[] = {
      {"index only", {"plus.cdx"}},
      {"data only", {"dpts.dbf"}},
      {"all six", {"plus.dbf", "plus.cdx", "dpts.dbf", "dpts.cdx", "clerks.dbf", "clerks.cdx"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    WorkingFolder w;
    w.Fill(w.path() + "db/plus", WorkingFolder::Items(3));
    const std::string plusData = ReadAll(w.path() + "db/plus.dbf");
    for (const std::string& f : k.removed) std::filesystem::remove(w.path() + "db/" + f);
    FakeUiPort ui;
    EXPECT_TRUE(CheckTableFiles(ui));
    EXPECT_TRUE(ui.messages.empty());
    for (const char* f : kWorkingFiles) {
      bool restored = std::find(k.removed.begin(), k.removed.end(), f) != k.removed.end();
      if (restored)
        EXPECT_EQ(ReadAll(w.path() + "db/" + f), ReadAll(w.path() + "db/ref/" + f)) << f;
      else
        EXPECT_TRUE(FileExists(w.path() + "db/" + f)) << f;
    }
    bool plusKept = std::find(k.removed.begin(), k.removed.end(), "plus.dbf") == k.removed.end();
    if (plusKept) {
      EXPECT_EQ(ReadAll(w.path() + "db/plus.dbf"), plusData);
    }
  }
}

TEST(CheckTableFiles, FilesCopiedFromElsewhereCountWhateverTheirCase) {
  WorkingFolder w;
  std::filesystem::rename(w.path() + "db/clerks.dbf", w.path() + "db/CLERKS.DBF");
  FakeUiPort ui;
  EXPECT_TRUE(CheckTableFiles(ui));
  EXPECT_FALSE(FileExists(w.path() + "db/clerks.dbf"));
}

TEST(CheckTableFiles, NamesAFileItCannotRestore) {
  WorkingFolder w;
  std::filesystem::remove(w.path() + "db/dpts.cdx");
  std::filesystem::remove(w.path() + "db/ref/dpts.cdx");
  std::filesystem::remove(w.path() + "db/clerks.dbf");
  FakeUiPort ui;
  EXPECT_FALSE(CheckTableFiles(ui));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].text.find("dpts.cdx"), std::string::npos) << ui.messages[0].text;
  EXPECT_TRUE(FileExists(w.path() + "db/clerks.dbf"));  // the others are still handled
}

}  // namespace
}  // namespace tmx
