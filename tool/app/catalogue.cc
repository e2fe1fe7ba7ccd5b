#include "app/catalogue.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include "app/codepage.h"
#include "app/program_folder.h"

namespace tmx {
namespace {

// Entries 1-120 in entry order.
constexpr const char* kTexts1To120[120] = {
    // 1-4: navigator buttons
    "Delete", "Save", "Search", "List",
    // 5-14: frames
    "Item details", "Department details", "Clerk details", "Icon", "Header", "Footer",
    "Serial Port Parameters", "Application access parameters", "File parameters (Import/export)",
    "Client Data",
    // 15-20: item edit boxes
    "Item Code", "Description", "Department", "Sales price #1", "Sales price #2", "In Stock",
    // 21-23: department edit boxes
    "Description", "Code", "Vat Code",
    // 24-26: clerk edit boxes
    "Code", "Description", "Access code",
    // 27-34: clerk rights
    "has access to Z reports", "has access to ECR/POS programming", "has access to X reports",
    "can VOID a sale", "can REFUND", "can DISCOUNT/MARKUP", "can issue CASHIN/OUT tickets",
    "has global access (Manager)",
    // 35-37: icon
    "Select Icon", "Download Icon", "Icon Position",
    // 38-44: header
    "Line1", "Line2", "Line3", "Line4", "Line5", "Line6", "Download Header",
    // 45-48: footer
    "Line1", "Line2", "Line3", "Download Footer",
    // 49-53: print sizes, "All"
    "Normal", "Double height", "Double width", "Double height/Width", "All",
    // 54-58: port, baud, administrator
    "COM1", "COM2", "Baud rate", "Administrator Name", "Password",
    // 59-61: file parameters
    "Space delimeted", "Comma delimeted",
    "enables once, configuration window at next ascii or excel  file reading",
    // 62-65: settings buttons
    "Save Client Data", "Load Client Data", "Remove deleted records", "Save settings",
    // 66-70: login dialog
    "&User Name:", "&Password:", "Cancel", "OK", "Login",
    // 71-78: dialog titles and buttons
    "log", "Select Client Folder", "Export", "Import", "ASCII", "EXCEL", "Add setting",
    "Save all and Exit",
    // 79-87: main window
    "Insert new record", "Download only the modified items",
    "Download only the modified departments", "Deleted", "Export", "Import", "Download", "Upload",
    "Exit",
    // 88-101: messages
    "Insert an administrator password before you continue with the programming procedures.",
    "Insert an administrator password before you continue with the programming procedures.",
    "Can not open serial port ",
    "Tallymate detects some errors during this procedure. Do you want the error log file to be "
    "displayed?",
    "Invalid Password, try again!", "Login", "Read Ascii Plus", "Write plus in ascii file.....",
    "Read Ascii Departments", "Write departments in ascii file.....",
    "Writing items records to excel worksheet", "Writing departments records from excel worksheet",
    "Reading items records from excel worksheet",
    "Reading departments records from excel worksheet",
    // 102-104: link texts of the error log
    "->Packet error.", "->Error in received packet", "->Timeout Error.",
    // 105-120: progress captions
    "Downloading Header ....", "Downloading Footer ....", "Downloading Items", "Reading Items ...",
    "Downloading departments ....", "Reading departments .....", "Downloading clerks ....",
    "Reading clerks .....", "Downloading message ....", "Downloading icon ....",
    "Save Items Data....", "Save Departments Data...", "Save Clerks Data...", "Read Items Data....",
    "Read Departments Data...", "Read Clerks Data..."};

struct CodeText {
  int16_t code;
  const char* text;
};

// The register's result texts, in the order of entries 121-176.
constexpr CodeText kResultTexts[56] = {
    {0, "No errors - success"},
    {1, "Wrong number of fields: Check the command's field count"},
    {2, "Field too long: A field is long: check it & retry"},
    {3, "Field too small: A field is small: check it & retry"},
    {4, "Field fixed size mismatc: A field size is wrong: check it & retry"},
    {5, "Field range or type check failed: Check ranges or types in command"},
    {6, "Bad request code: Correct the request code (unknown)"},
    {7, "PLU index range error: Correct command's PLU index number"},
    {8, "DPT index range error: Correct command's DPT index number"},
    {9, "VAT code range error: Correct command's VAT code range"},
    {10, "CLERK index range error: Correct command's CLERK index number"},
    {12, "PAYMENT index range error: Correct command's PAYMENT index number"},
    {15, " Printing type range error: Correct command's printing type"},
    {16, "Cannot execute with day open: Issue a Z report to close the day"},
    {17, "RTC programming requires jumper: Short the 'clock' jumper and retry"},
    {18,
     "RTC date or time invalid: Check the date/time range. Also check if date is prior to a "
     "date of a fiscal record."},
    {20, "Cannot execute with receipt open: Close the receipt and retry"},
    {22, "Cash in / Cash out open: Close the cash in/out and retry"},
    {23,
     "VAT rate mismatch: Department does not contain the given VAT rate. Correct the rate and "
     "retry"},
    {25, "Cannot execute with online active: Close the online and retry"},
    {32, "No trans FM."},
    {33, "Discount - Markup Index error."},
    {34, "No more PLUs."},
    {35, "Error in bitmap packet."},
    {26, "ECR is busy in another task: Wait for the ECR to complete its task"},
    {27, "Invalid sale operation: Correct the sale operation and retry"},
    {28, "Invalid Discount/Markup/.. type: Correct the discount/markup/.... type"},
    {29, "No More Headers."},
    {30, "User report is open."},
    {31, "User report is open."},
    {100,
     "Quantity limit error: Quantity too big for the department or for the ECR's setup. "
     "Correct and retry"},
    {101,
     "Price limit error: Price too big for the department or for the ECR's setup. Correct "
     "and retry"},
    {104,
     "Receipt in PAYMENT state         | Send the command when the transaction is not in "
     "payment state."},
    {105, "Cannot execute: CASH IN is open: Do not send the command when in CASHIN"},
    {106, "Cannot execute: CASH OUT is open : Do not send the command when in CASHOUT"},
    {108, "Transaction not open yet: A transaction must be opened first"},
    {109, "No positive sale records yet: A positive sale must be done first"},
    {110, "Invalid operation in this state: Check the state of the ECR"},
    {111, "Zero amount invalid for payment: Change the payment amount to non zero"},
    {112, "Change will negate payment total: Correct the payment amount and retry"},
    {114, "not allowed (this payment): Correct the payment amount and retry"},
    {115, "A transaction is open: Close the transaction and retry"},
    {116, "A cash in/out receipt is open: Close the cash in/out receipt and retry"},
    {117, "A cash in receipt is not open: Open a cash in receipt and retry"},
    {118, "A cash out receipt is not open: Open a cash out receipt and retry"},
    {119, "Payment code range error: Correct the payment code and retry"},
    {120, "Department index range error: Correct the department index and retry"},
    {121, "Ticket quantity non integer: Make the ticket quantity integer"},
    {122, "Discount/Markup amount is zero: Correct the amount and retry"},
    {123,
     "Discount/Markup amount limit: Make the amount less or equal to the setup's allowed "
     "maximum"},
    {124,
     "Price is zero: Correct the amount to non zero or change the setup to allow zero price "
     "for this (plu or department)"},
    {125,
     "Item not available (not 'set'): Try another item or modify it's 'set' flag by ecr's "
     "setup"},
    {126,
     "Transaction record limit reached: No more sale records allowed for this receipt. Close "
     "the receipt and open a new one."},
    {127, "No negative drawer allowed: Correct the payment amount and retry"},
    {128, "Date/Time in RTC invalid: The RTC must be reprogrammed"},
    {131,
     "Transaction total limit: The transaction reached the programmed limit. Correct the "
     "amount or increase the limit."},
};

const std::string kEmpty;

std::string Where(const std::string& path, int line) {
  return path + ":" + std::to_string(line) + ": ";
}

}  // namespace

const std::array<int16_t, 56> kResultCodeOrder = [] {
  std::array<int16_t, 56> codes{};
  for (size_t k = 0; k < codes.size(); ++k) codes[k] = kResultTexts[k].code;
  return codes;
}();

const char* DefaultText(int entry) {
  if (entry >= 1 && entry <= 120) return kTexts1To120[entry - 1];
  if (entry >= kFirstResultEntry && entry <= kCatalogueSize)
    return kResultTexts[entry - kFirstResultEntry].text;
  return "";
}

void MessageCatalogue::FillDefaultTexts() {
  for (int n = 1; n <= kCatalogueSize; ++n) entries_[n] = DefaultText(n);
}

bool MessageCatalogue::LoadLanguageFile(const std::string& path,
                                        std::vector<std::string>* problems) {
  // Read as a stream, line by line and at most 176 lines of at most kMaxLanguageLine bytes
  // each: memory stays flat whatever the file holds.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    FillDefaultTexts();
    if (problems)
      problems->push_back(path + ": cannot be read (" + std::strerror(errno) +
                          "); the built-in texts are used");
    return false;
  }
  std::vector<char> buffer(kMaxLanguageLine + 1);
  // A translation saved by a UTF-8 editor starts with its byte-order mark: its lines are read
  // as UTF-8, those of any other file as Windows-1250, the catalogue's own code page.
  bool utf8 = false;
  int n = 0;
  while (n < kCatalogueSize) {
    in.getline(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::streamsize got = in.gcount();
    if (got == 0 && in.fail()) break;  // the end of the file
    ++n;
    // gcount counts the line end getline took out; a full buffer without one is a line too
    // long, whose rest is skipped.
    const bool tooLong = in.fail() && !in.eof();
    const bool ended = !in.fail() && !in.eof();
    std::string line(buffer.data(), static_cast<size_t>(got - (ended ? 1 : 0)));
    if (tooLong) {
      in.clear();
      in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    if (n == 1 && line.compare(0, kUtf8Bom.size(), kUtf8Bom) == 0) {
      utf8 = true;
      line.erase(0, kUtf8Bom.size());
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (utf8 && IsValidUtf8(line)) {
      Converted c = Convert(line, Encoding::Utf8, Encoding::Windows1250);
      if (!c.ok() && problems)
        problems->push_back(Where(path, n) + CharacterName(c.missing) +
                            " has no Windows-1250 form; it is shown as \"?\"");
      line = std::move(c.text);
    }
    if (tooLong || line.size() < 2 || line.find('\0') != std::string::npos) {
      entries_[n] = DefaultText(n);
      if (problems)
        problems->push_back(Where(path, n) +
                            (tooLong
                                 ? "line longer than " + std::to_string(kMaxLanguageLine) + " bytes"
                             : line.size() < 2 ? std::string("line shorter than two characters")
                                               : std::string("line holding a NUL byte")) +
                            "; entry " + std::to_string(n) + " keeps its built-in text");
    } else {
      // The quote characters are dropped by position, whatever they are.
      entries_[n] = line.substr(1, line.size() - 2);
    }
    if (in.eof()) break;
  }
  if (n < kCatalogueSize) {
    for (int m = n + 1; m <= kCatalogueSize; ++m) entries_[m] = DefaultText(m);
    if (problems)
      problems->push_back(Where(path, n + 1) + "the file ends after " + std::to_string(n) +
                          " of 176 lines; entries " + std::to_string(n + 1) +
                          "-176 keep their built-in texts");
  }
  return true;
}

Result MessageCatalogue::SaveLanguageFile(const std::string& path) const {
  std::string data;
  for (int n = 1; n <= kCatalogueSize; ++n) {
    data += '"';
    data += entries_[n];
    data += "\"\r\n";
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (out) out.close();
  if (!out)
    return Result::Failure(
        Utf8ToCp1250(path + ": cannot be written (" + std::strerror(errno) + ")"));
  return Result::Ok();
}

const std::string& MessageCatalogue::text(int entry) const {
  if (entry < 1 || entry > kCatalogueSize) return kEmpty;
  return entries_[entry];
}

const std::string& MessageCatalogue::message(int index) const {
  if (index < 1 || index > 33) return kEmpty;
  return entries_[kFirstMessageEntry - 1 + index];
}

const std::string& MessageCatalogue::resultText(int index) const {
  if (index < 0 || index > 55) return kEmpty;
  return entries_[kFirstResultEntry + index];
}

void MessageCatalogue::setText(int entry, const std::string& text) {
  if (entry >= 1 && entry <= kCatalogueSize) entries_[entry] = text;
}

MessageCatalogue& Catalogue() {
  static MessageCatalogue catalogue;
  return catalogue;
}

void LoadOrCreateLanguageFile(MessageCatalogue& catalogue, const std::string& programFolder,
                              std::vector<std::string>* problems) {
  const std::string path = WithSlash(programFolder) + "lang.cf";
  if (FileExists(path)) {
    catalogue.LoadLanguageFile(path, problems);
    return;
  }
  catalogue.FillDefaultTexts();
  if (const Result saved = catalogue.SaveLanguageFile(path); !saved && problems)
    problems->push_back(Cp1250ToUtf8(saved.message()) + "; the built-in texts are used");
}

void ResultMessageTable::Build(const MessageCatalogue& catalogue) {
  texts_.fill(std::string());
  for (size_t k = 0; k < kResultCodeOrder.size(); ++k)
    texts_[kResultCodeOrder[k]] = catalogue.resultText(static_cast<int>(k));
}

const std::string& ResultMessageTable::operator[](int code) const {
  if (code < 0 || code >= kSlots) return kEmpty;
  return texts_[code];
}

ResultMessageTable& ResultMessages() {
  static ResultMessageTable table;
  return table;
}

}  // namespace tmx
