// MessageCatalogue: the 176 numbered texts behind every caption and operator message of the tool,
// and ResultMessages, the register's result-code texts built from entries 121-176.
//
// Texts are Windows-1250 bytes, as lang.cf holds them. The catalogue is filled once at start-up
// (from lang.cf, or from the built-in English defaults which then become the new lang.cf) and is
// read-only afterwards. A look-up never fails: an entry out of range or left empty is "".
//
// lang.cf: exactly 176 lines, each ended by CR LF; line n holds entry n with one double quote
// before and one after it. Nothing is escaped: reading drops the first and the last character
// of a line, whatever they are. Lines after 176 are ignored.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/result.h"

namespace tmx {

inline constexpr int kCatalogueSize = 176;
// The longest line of lang.cf that is read (its line end not counted).
inline constexpr size_t kMaxLanguageLine = 64 * 1024;

// Titles of message boxes that do not take a catalogue entry.
inline constexpr char kApplicationTitle[] = "TallymateSrv";
inline constexpr char kTallyMaterTitle[] = "Tally-Mater";

// Entry groups, fixed by number.
inline constexpr int kFirstNavigatorEntry = 1;  // 1-4: navigator button captions
inline constexpr int kFirstCaptionEntry = 5;    // 5-87: control captions
inline constexpr int kFirstMessageEntry = 88;   // 88-120: messages, titles, progress captions
inline constexpr int kFirstResultEntry = 121;   // 121-176: register result texts

// Entries the core refers to by name (defaults in brackets).
namespace entry {
inline constexpr int NoAdminPasswordAtStart = 88;  // "Insert an administrator password ..."
inline constexpr int NoAdminPasswordOnTab = 89;
inline constexpr int CannotOpenPort = 90;   // "Can not open serial port " + number
inline constexpr int ShowErrorLog = 91;     // "Tallymate detects some errors ..."
inline constexpr int InvalidPassword = 92;  // "Invalid Password, try again!"
inline constexpr int LoginTitle = 93;       // "Login"
inline constexpr int ReadAsciiPlus = 94;
inline constexpr int WriteAsciiPlus = 95;
inline constexpr int ReadAsciiDepartments = 96;
inline constexpr int WriteAsciiDepartments = 97;
inline constexpr int WriteItemsWorksheet = 98;
inline constexpr int WriteDepartmentsWorksheet = 99;
inline constexpr int LinkPacketError = 102;          // "->Packet error."
inline constexpr int LinkReceivedPacketError = 103;  // "->Error in received packet"
inline constexpr int LinkTimeout = 104;              // "->Timeout Error."
inline constexpr int DownloadingHeader = 105;
inline constexpr int DownloadingFooter = 106;
inline constexpr int DownloadingItems = 107;
inline constexpr int ReadingItems = 108;
inline constexpr int DownloadingDepartments = 109;
inline constexpr int ReadingDepartments = 110;
inline constexpr int DownloadingClerks = 111;
inline constexpr int ReadingClerks = 112;
inline constexpr int DownloadingMessage = 113;
inline constexpr int DownloadingIcon = 114;
inline constexpr int SaveItemsData = 115;
inline constexpr int SaveDepartmentsData = 116;
inline constexpr int SaveClerksData = 117;
inline constexpr int ReadItemsData = 118;
inline constexpr int ReadDepartmentsData = 119;
inline constexpr int ReadClerksData = 120;
}  // namespace entry

// The built-in English text of entry n (1-176); "" outside.
const char* DefaultText(int entry);

class MessageCatalogue {
 public:
  // All entries empty until filled or loaded.
  MessageCatalogue() = default;

  void FillDefaultTexts();

  // Reads entries 1-176 from the file at path, as a stream: at most 176 lines, each of at most
  // kMaxLanguageLine bytes, are kept in memory, whatever the file's size. Entries the file
  // cannot give (a short file, a line shorter than two characters, longer than the limit or
  // holding a NUL byte, an unreadable file) get their default text; each such case adds one
  // line naming the file and line to *problems. Returns false when the file could not be read
  // at all.
  bool LoadLanguageFile(const std::string& path, std::vector<std::string>* problems);

  // Writes all 176 entries to path, replacing any file there. A failure names the file and the
  // system's reason.
  Result SaveLanguageFile(const std::string& path) const;

  // Entry n, 1-176.
  const std::string& text(int entry) const;
  // The message group as the tool indexes it: index i (1-33) is entry 87 + i; 0 and 34 are "".
  const std::string& message(int index) const;
  // The result group as the tool indexes it: index k (0-55) is entry 121 + k; 56-60 are "".
  const std::string& resultText(int index) const;

  void setText(int entry, const std::string& text);

 private:
  std::array<std::string, kCatalogueSize + 1> entries_{};  // [0] unused
};

// The process-wide catalogue, filled by the start-up.
MessageCatalogue& Catalogue();

// Start-up steps for lang.cf in programFolder (with trailing '/'): load it when it exists,
// otherwise fill the defaults and write it. Problems (bad lines, a folder that cannot take the
// new file) are appended to *problems; the catalogue is complete either way.
void LoadOrCreateLanguageFile(MessageCatalogue& catalogue, const std::string& programFolder,
                              std::vector<std::string>* problems);

// The result codes whose texts entries 121-176 hold, in entry order.
extern const std::array<int16_t, 56> kResultCodeOrder;

// ResultMessages: one text per register result code 0-131; codes without an entry are "".
class ResultMessageTable {
 public:
  static constexpr int kSlots = 132;
  void Build(const MessageCatalogue& catalogue);
  const std::string& operator[](int code) const;  // "" outside 0-131

 private:
  std::array<std::string, kSlots> texts_{};
};

// The process-wide table, built by the start-up after the catalogue is loaded.
ResultMessageTable& ResultMessages();

// Where ApplyCaptions puts each caption entry (1-72 and 75-87), as data for the window.
// form: "Form1", "frmLogin", "Dialog1" ... ; control: "" when the entry is the form's own title;
// element: index within a control array, -1 for a single control; member: "Caption" for plain
// controls, "Label" for edit boxes, "DeleteCaption"/"SaveCaption"/"SearchCaption"/"ListCaption"
// for the navigators' own buttons. Listed in the order ApplyCaptions sets them (103 rows).
struct CaptionTarget {
  int entry;
  const char* form;
  const char* control;
  int element;
  const char* member;
};
extern const std::array<CaptionTarget, 103> kCaptionTargets;

}  // namespace tmx
