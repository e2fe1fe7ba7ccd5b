#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/settings_store.h"
#include "app/testing/temp_dir.h"
#include "app/tool_settings.h"

namespace tmx {
namespace {

using testing::ReadAll;
using testing::TempDir;
using testing::WriteAll;

// The tool's start-up up to the defaults, with the login given `typed`.
bool Start(SettingsStore& store, ToolSettings& s, const std::string& typed = "") {
  s = ToolSettings{};
  LoadSettings(store, s);
  if (!TryLogin(s, typed)) return false;
  ApplySettingDefaults(store, s);
  return true;
}

TEST(SettingsFirstStart, StoresEveryDefaultAndAcceptsAnEmptyPassword) {
  TempDir dir;
  SettingsStore store(dir.path());
  ToolSettings s;
  ASSERT_TRUE(Start(store, s));
  EXPECT_TRUE(s.loginAccepted);
  EXPECT_FALSE(HasAdminPassword(s));
  struct Case {
    SettingKey key;
    const char* stored;
  } cases[] = {
      {SettingKey::Port, "1"},      {SettingKey::Delimeter, "1"},
      {SettingKey::Baud, "115200"}, {SettingKey::PLUasc, "12345"},
      {SettingKey::DPTasc, "123"},  {SettingKey::ScrollM, "Scrolling Message"},
  };
  for (const Case& k : cases) {
    EXPECT_TRUE(store.contains(k.key)) << Definition(k.key).name;
    EXPECT_EQ(store.get(k.key), k.stored) << Definition(k.key).name;
  }
  for (SettingKey k :
       {SettingKey::ASCI, SettingKey::NAME, SettingKey::pwd, SettingKey::HEAD1, SettingKey::BIN})
    EXPECT_FALSE(store.contains(k)) << Definition(k).name;
  EXPECT_EQ(s.port, 1);
  EXPECT_EQ(s.delimiter, 1);
  EXPECT_EQ(s.baud, 115200);
  EXPECT_EQ(s.mappingPrompt, 0);
  EXPECT_EQ(s.pluColumns, (std::array<int, 6>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(s.dptColumns, (std::array<int, 3>{1, 2, 3}));

  // The application, section and key names address the values in the owner-only INI files.
  const std::string ini = dir.path() + "ZELTRONA/Tallymate.ini";
  EXPECT_EQ(store.filePath("ZELTRONA", "Tallymate"), ini);
  std::string text = ReadAll(ini);
  EXPECT_NE(text.find("Baud=115200"), std::string::npos) << text;
  EXPECT_NE(text.find("Delimeter=1"), std::string::npos) << text;
  struct stat st;
  ASSERT_EQ(stat(ini.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((dir.path() + "ZELTRONA").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(SettingsNumbers, LeadingNumberRoundedHalfToEven) {
  struct Case {
    const char* text;
    std::optional<int16_t> value;
  } cases[] = {
      {"2", 2},
      {"  12abc", 12},
      {"abc", 0},
      {"", 0},
      {"2.5", 2},
      {"3.5", 4},
      {"-2.5", -2},
      {"0.5", 0},
      {"1e3", 1000},
      {"32767", 32767},
      {"-32768", -32768},
      {"32767.5", std::nullopt},
      {"40000", std::nullopt},
      {"1e999", std::nullopt},
      {"+7", 7},
      {".5", 0},
  };
  for (const Case& k : cases) EXPECT_EQ(ToInt16(k.text), k.value) << '"' << k.text << '"';
  EXPECT_EQ(ToInt32("115200 baud"), 115200);
  EXPECT_EQ(ToInt32("2147483647"), 2147483647);
  EXPECT_EQ(ToInt32("3000000000"), std::nullopt);
}

TEST(SettingsNumbers, BadStoredNumbersAreReplacedByTheirDefaults) {
  TempDir dir;
  SettingsStore store(dir.path());
  (void)store.set(SettingKey::Port, "40000");  // does not fit 16 bits: like a missing key
  (void)store.set(SettingKey::Delimeter, "comma");
  (void)store.set(SettingKey::Baud, "9600.5");
  ToolSettings s;
  ASSERT_TRUE(Start(store, s));
  EXPECT_EQ(s.port, 1);
  EXPECT_EQ(store.get(SettingKey::Port), "1");
  EXPECT_EQ(s.delimiter, 1);
  EXPECT_EQ(s.baud, 9600);  // leading number, half to even
  EXPECT_EQ(store.get(SettingKey::Baud), "9600.5");
}

TEST(ColumnMaps, StoredTextGivesTheMap) {
  struct Case {
    const char* text;
    std::array<int, 6> map;
  } cases[] = {
      {"12345", {1, 2, 3, 4, 5, 6}},  {"21", {2, 1, 3, 4, 5, 6}},
      {"1x3 56", {1, 2, 3, 4, 5, 6}}, {"654321", {6, 5, 4, 3, 2, 1}},
      {"", {1, 2, 3, 4, 5, 6}},       {"1,2,10,4,5,12", {1, 2, 10, 4, 5, 12}},
      {"3,,1", {3, 2, 1, 4, 5, 6}},
  };
  for (const Case& k : cases) EXPECT_EQ(ParseColumnMap<6>(k.text), k.map) << k.text;
  int narrow[3] = {3, 1, 2};
  EXPECT_EQ(FormatColumnMap(narrow, 3), "312");
  int wide[6] = {1, 2, 10, 4, 5, 6};
  EXPECT_EQ(FormatColumnMap(wide, 6), "1,2,10,4,5,6");
  EXPECT_EQ(ParseColumnMap<6>(FormatColumnMap(wide, 6)), (std::array<int, 6>{1, 2, 10, 4, 5, 6}));
}

TEST(StoredPassword, KnownScrambling) {
  // 'A' (65) + '5' (53) = 118 'v', then round(59) = 59 ';'. 250 + '5' wraps to 48 '0', then 24.
  EXPECT_EQ(EncodeStoredPassword("A", kMasterAccessCode), "v;");
  EXPECT_EQ(EncodeStoredPassword("\xFA", kMasterAccessCode), std::string("0\x18"));
  // Halves go to the even neighbour: r = 49 + '5' - ... ; c = 0 gives r = 53, then 26.5 -> 26.
  EXPECT_EQ(EncodeStoredPassword(std::string(1, '\0'), kMasterAccessCode), std::string("5\x1A"));
  // Several characters take the key's characters in turn: "abc" with '5', '2', '2' gives 150,
  // 148, 149 and their halves 75 'K', 74 'J' and 74.5 -> 74 'J'.
  EXPECT_EQ(EncodeStoredPassword("abc", kMasterAccessCode), std::string("\x96K\x94J\x95J"));
  EXPECT_EQ(DecodeStoredPassword(std::string("\x96K\x94J\x95J"), kMasterAccessCode), "abc");
  // Sixteen 'A's run through the whole key "5221YSCGUYF8666" and start it again at '5'.
  const std::string sixteen =
      "v;"
      "s:"
      "s:"
      "r9"
      "\x9aM"
      "\x94J"
      "\x84"
      "B"
      "\x88"
      "D"
      "\x96K"
      "\x9aM"
      "\x87"
      "D"
      "y<"
      "w<"
      "w<"
      "w<"
      "v;";
  EXPECT_EQ(EncodeStoredPassword(std::string(16, 'A'), kMasterAccessCode), sixteen);
  EXPECT_EQ(DecodeStoredPassword(sixteen, kMasterAccessCode), std::string(16, 'A'));
  // Past 255 the sum wraps by 255: 0xFF + '5' = 308 -> 53 '5', half 26.5 -> 26; 0xFF + '2' -> 50.
  EXPECT_EQ(EncodeStoredPassword("\xFF\xFF", kMasterAccessCode), std::string("5\x1A"
                                                                             "2\x19"));
  EXPECT_EQ(EncodeStoredPassword("secret", ""), "secret");
  EXPECT_EQ(DecodeStoredPassword("secret", ""), "secret");
  EXPECT_EQ(DecodeStoredPassword("", kMasterAccessCode), "");
}

TEST(StoredPassword, EveryCodeRoundTripsThroughTheStore) {
  TempDir dir;
  SettingsStore store(dir.path());
  // All 256 codes in one password (the key wraps many times), then one code at a time.
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  std::string encoded = EncodeStoredPassword(all, kMasterAccessCode);
  ASSERT_EQ(encoded.size(), 512u);
  ASSERT_TRUE(store.set(SettingKey::BIN, encoded));
  EXPECT_EQ(store.get(SettingKey::BIN), encoded);
  std::string decoded =
      DecodeStoredPassword(SettingsStore(dir.path()).get(SettingKey::BIN), kMasterAccessCode);
  std::string expected = all.substr(0, 255) + std::string(1, '\0');  // 255 comes back as 0
  EXPECT_EQ(decoded, expected);

  for (int c = 0; c < 256; ++c) {
    std::string typed(1, static_cast<char>(c));
    ToolSettings s;
    s.adminPassword = EncodeStoredPassword(typed, kMasterAccessCode);
    EXPECT_TRUE(TryLogin(s, typed)) << "code " << c;
    EXPECT_EQ(s.adminPassword, typed);
  }
}

TEST(Login, AcceptsOnlyTheStoredPasswordExactly) {
  TempDir dir;
  SettingsStore store(dir.path());
  ToolSettings s;
  ASSERT_TRUE(Start(store, s));
  SettingsForm form;
  ShowSettings(s, form);
  form.adminName = "Admin";
  form.password = "Kl\xEC\x9A\x9D";  // Windows-1250 letters
  ASSERT_TRUE(SaveSettings(store, s, form));
  EXPECT_EQ(s.adminPassword, store.get(SettingKey::BIN));  // scrambled again after saving

  for (const char* wrong : {"", "kl\xEC\x9A\x9D", "Kl\xEC\x9A", "Kl\xEC\x9A\x9D "}) {
    ToolSettings next;
    LoadSettings(store, next);
    EXPECT_FALSE(TryLogin(next, wrong)) << wrong;
    EXPECT_FALSE(next.loginAccepted);
  }
  ToolSettings next;
  LoadSettings(store, next);
  EXPECT_EQ(next.adminName, "Admin");
  EXPECT_TRUE(TryLogin(next, "Kl\xEC\x9A\x9D"));
  EXPECT_TRUE(next.loginAccepted);
  EXPECT_EQ(next.adminPassword, "Kl\xEC\x9A\x9D");
}

TEST(SaveSettings, StoresTheTabAndShowsPortThreeAsCom2) {
  TempDir dir;
  SettingsStore store(dir.path());
  (void)store.set(SettingKey::Port, "3");
  ToolSettings s;
  ASSERT_TRUE(Start(store, s));
  EXPECT_EQ(s.port, 3);  // used as it stands until saved
  SettingsForm form;
  ShowSettings(s, form);
  EXPECT_EQ(form.portOption, 1);
  EXPECT_EQ(form.delimiterOption, 0);
  EXPECT_EQ(form.baudText, "115200");

  form.delimiterOption = 1;
  form.baudText = "9600";
  form.mappingPrompt = true;
  form.masked = false;
  ASSERT_TRUE(SaveSettings(store, s, form));
  EXPECT_EQ(store.get(SettingKey::Port), "2");
  EXPECT_EQ(store.get(SettingKey::Delimeter), "2");
  EXPECT_EQ(store.get(SettingKey::Baud), "9600");
  EXPECT_EQ(store.get(SettingKey::ASCI), "1");
  EXPECT_EQ(store.get(SettingKey::pwd), "");
  EXPECT_TRUE(store.contains(SettingKey::BIN));
  EXPECT_EQ(store.get(SettingKey::BIN), "");  // an empty password stores an empty BIN
  EXPECT_EQ(s.port, 2);
  EXPECT_EQ(s.baud, 9600);
  EXPECT_EQ(s.mappingPrompt, 1);
}

TEST(SettingsStoreText, WindowsTextSurvivesAsUtf8OnDisk) {
  TempDir dir;
  const std::string head = "\x8Elu\x9Dou\xE8k\xFD k\xF9\xF2, a, \"b\" ; c=d";  // Žluťoučký kůň
  {
    SettingsStore store(dir.path());
    ToolSettings s;
    ASSERT_TRUE(Start(store, s));
    s.header[0] = head;
    s.footer[2] = "  trailing  ";
    s.scrollMessage = "V\xEDtejte";
    ASSERT_TRUE(StoreAtShutdown(store, s));
  }
  SettingsStore store(dir.path());
  ToolSettings s;
  LoadSettings(store, s);
  EXPECT_EQ(s.header[0], head);
  EXPECT_EQ(s.footer[2], "  trailing  ");
  EXPECT_NE(ReadAll(dir.path() + "ZELTRONA/Tallymate.ini").find("\xC5\xBDlu"),
            std::string::npos);  // Ž in UTF-8
}

TEST(SettingsStoreText, HandEditedListValueReadsAsText) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() + "ZELTRONA");
  WriteAll(dir.path() + "ZELTRONA/Tallymate.ini", "[General]\nHEAD1=Hello, world\nPort=2\n");
  SettingsStore store(dir.path());
  EXPECT_EQ(store.get(SettingKey::HEAD1), "Hello, world");
  EXPECT_EQ(store.get(SettingKey::Port), "2");
}

}  // namespace
}  // namespace tmx
