#include "app/program_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/codepage.h"
#include "app/testing/temp_dir.h"

namespace tmx {
namespace {

using testing::ReadAll;
using testing::TempDir;
using testing::WriteAll;

// Sets an environment variable for one scope.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old, had_ = true;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvVar() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST(ProgramFolder, OptionThenTallymateHomeThenXdgDataHome) {
  EnvVar home("HOME", "/home/op");
  {
    EnvVar t("TALLYMATE_HOME", nullptr);
    EnvVar x("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(ResolveProgramFolder(""), "/home/op/.local/share/tallymate/");
    EXPECT_EQ(ResolveProgramFolder("/srv/shop//"), "/srv/shop/");
  }
  {
    EnvVar t("TALLYMATE_HOME", nullptr);
    EnvVar x("XDG_DATA_HOME", "/data");
    EXPECT_EQ(ResolveProgramFolder(""), "/data/tallymate/");
  }
  {
    EnvVar t("TALLYMATE_HOME", "/tm");
    EnvVar x("XDG_DATA_HOME", "/data");
    EXPECT_EQ(ResolveProgramFolder(""), "/tm/");
    EXPECT_EQ(ResolveProgramFolder("rel"), "rel/");
  }
}

TEST(ProgramFolder, SeedsOnlyTheReferenceFilesItLacks) {
  TempDir installed, home;
  WriteAll(installed.path() + "plus.dbf", "new plus");
  WriteAll(installed.path() + "dpts.dbf", "new dpts");
  std::filesystem::create_directories(home.path() + "db/ref");
  WriteAll(home.path() + "db/ref/PLUS.DBF", "operator's own");
  std::vector<std::string> problems;
  ASSERT_TRUE(PrepareProgramFolder(home.path(), installed.path(), &problems));
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(ReadAll(home.path() + "db/ref/PLUS.DBF"), "operator's own");
  EXPECT_FALSE(FileExists(home.path() + "db/ref/plus.dbf"));
  EXPECT_EQ(ReadAll(home.path() + "db/ref/dpts.dbf"), "new dpts");
  EXPECT_EQ(FindNoCase(home.path() + "db/ref", "plus.dbf"), home.path() + "db/ref/PLUS.DBF");
  EXPECT_EQ(FindNoCase(home.path() + "db/ref", "clerks.dbf"), "");
}

TEST(ProgramFolder, AFileInTheWayIsReported) {
  TempDir home;
  WriteAll(home.path() + "db", "not a folder");
  std::vector<std::string> problems;
  EXPECT_FALSE(PrepareProgramFolder(home.path(), "", &problems));
  ASSERT_FALSE(problems.empty());
  EXPECT_NE(problems[0].find("db"), std::string::npos);
}

// A failure names its path in Windows-1250, the encoding of every Result message (each face
// converts once), so an accented folder name is shown as it is.
TEST(FileHelpers, FailuresNameAccentedPathsInWindows1250) {
  TempDir dir;
  const std::string accented = dir.path() +
                               "\xc3\xba\xc4\x8d"
                               "et";  // as the system names it
  const std::string shown = dir.path() +
                            "\xfa\xe8"
                            "et";  // in Windows-1250
  EXPECT_EQ(CopyFile(accented + "/missing", dir.path() + "copy").message(),
            shown + "/missing: cannot be read (No such file or directory)");
  WriteAll(accented, "a file, not a folder");
  EXPECT_EQ(MakeDirectories(accented + "/db").message(), shown + ": exists and is not a folder");
}

}  // namespace
}  // namespace tmx
