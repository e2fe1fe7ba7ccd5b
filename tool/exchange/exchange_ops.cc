#include "exchange/exchange_ops.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <span>
#include <vector>

#include "app/catalogue.h"
#include "app/codepage.h"
#include "app/program_folder.h"
#include "app/progress.h"
#include "app/tool_settings.h"
#include "data/table_files.h"
#include "data/table_rewrite.h"
#include "exchange/ascii_line.h"
#include "exchange/column_map.h"
#include "exchange/excel_file.h"
#include "exchange/exchange_files.h"
#include "exchange/line_reader.h"
#include "exchange/text_encoding.h"
#include "tables/table_store.h"

namespace tmx {

namespace {

namespace fs = std::filesystem;

// The column map of the kind's exchange, as the settings hold it.
std::span<int> ColumnMap(TableKind kind) {
  return kind == TableKind::Items ? std::span<int>(Settings().pluColumns)
                                  : std::span<int>(Settings().dptColumns);
}

std::string Noun(TableKind kind) { return Layout(kind).noun; }

// Messages are built in UTF-8 (paths are the platform's bytes); the UiPort takes Windows-1250.
void Tell(UiPort& ui, const std::string& text) { ui.message(Utf8ToCp1250(text), kTallyMaterTitle); }
// A failed file step, its message (Windows-1250) and what it means for the export.
bool TellFailure(UiPort& ui, const Result& failure, const std::string& after) {
  ui.message(failure.message() + after, kTallyMaterTitle);
  return false;
}

// The dBase header's code-page byte (offset 29) of the encodings exchanged files use.
constexpr int kDbfCodePageOffset = 29;
constexpr uint8_t kDbfDos852 = 0x64, kDbfWindows1250 = 0xC8;

// The code-page byte of a dBase file; -1 when the file cannot be read that far.
int ReadDbfCodePage(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char header[kDbfCodePageOffset + 1];
  if (!in.read(header, sizeof header)) return -1;
  return static_cast<uint8_t>(header[kDbfCodePageOffset]);
}

bool WriteDbfCodePage(const std::string& path, uint8_t byte, std::string* error) {
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(kDbfCodePageOffset);
  f.put(static_cast<char>(byte));
  f.flush();
  if (!f) {
    *error = "Cannot mark the code page of " + path;
    return false;
  }
  return true;
}

// A character a file or table could not hold, said once after the operation.
void Report(UiPort& ui, const Unstorable& unstorable) {
  if (const std::string m = unstorable.Message(); !m.empty()) Tell(ui, m);
}

int32_t Clamp32(uint64_t v) { return static_cast<int32_t>(std::min<uint64_t>(v, INT32_MAX)); }

// One open table, closed on every path out.
class Table {
 public:
  Table() = default;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  ~Table() { Close(); }

  bool Open(CODE4& c4, UiPort& ui, const std::string& stem, const std::string& what) {
    d_ = d4open(&c4, stem.c_str());
    if (!d_) Tell(ui, "Cannot open the " + what + " (" + stem + ".dbf). Nothing was changed.");
    what_ = what;
    return d_ != nullptr;
  }
  // A table read from start to end: held for reading until closed, so it is read in one state
  // (another process's import waits) and without a lock per record.
  bool OpenForReading(CODE4& c4, UiPort& ui, const std::string& stem, const std::string& what) {
    if (!Open(c4, ui, stem, what)) return false;
    if (d4readBegin(d_) == 0) return true;
    Tell(ui, "Cannot read the " + what + " (" + stem + ".dbf). Nothing was changed.");
    Close();
    return false;
  }
  // Looks up each named field; a missing one is reported and fails the lookup.
  bool Fields(UiPort& ui, std::span<const char* const> names, std::vector<FIELD4*>* out) {
    out->clear();
    for (const char* name : names) {
      FIELD4* f = d4field(d_, name);
      if (!f) {
        Tell(ui, "The " + what_ + " has no field " + name + ". Nothing was changed.");
        return false;
      }
      out->push_back(f);
    }
    return true;
  }
  DATA4* d() const { return d_; }
  void Close() {
    if (d_) d4close(d_);
    d_ = nullptr;
  }

 private:
  DATA4* d_ = nullptr;
  std::string what_;
};

// Automatic index opening off for the lifetime of the guard, on again afterwards.
class AutoOpenOff {
 public:
  explicit AutoOpenOff(CODE4& c4) : c4_(c4) { code4autoOpen(&c4_, 0); }
  ~AutoOpenOff() { code4autoOpen(&c4_, 1); }
  AutoOpenOff(const AutoOpenOff&) = delete;
  AutoOpenOff& operator=(const AutoOpenOff&) = delete;

 private:
  CODE4& c4_;
};

// Progress shown from construction to the end of the scope, on every path.
class Progress {
 public:
  Progress(UiPort& ui, const std::string& caption, int32_t maximum) : ui_(ui) {
    ProgressBegin(ui_, caption, maximum);
  }
  ~Progress() { ProgressEnd(ui_); }
  void Step(int32_t value) { ProgressStep(ui_, value, ""); }

 private:
  UiPort& ui_;
};

// An export must never write a table file of the data folder: the working tables, the
// reference tables, the backups and every client folder below db/. Any .dbf or .cdx path inside
// db/ is refused, whether it exists or not, through links too.
bool RefusesTableFile(UiPort& ui, const std::string& path) {
  std::error_code ec;
  const fs::path db = fs::weakly_canonical(fs::path(ProgramFolder) / "db", ec);
  fs::path target = fs::weakly_canonical(fs::absolute(path, ec), ec);
  std::string ext = target.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  bool inside = false;
  if (!db.empty() && !target.empty()) {
    auto [d, t] = std::mismatch(db.begin(), db.end(), target.begin(), target.end());
    inside = d == db.end();
  }
  bool isTable = false;
  if (inside && (ext == ".dbf" || ext == ".cdx")) isTable = true;
  // The same file under another name (a hard link) counts too.
  for (const char* sub : {"db", "db/ref"}) {
    for (const auto& e : fs::directory_iterator(ProgramFolder + sub, ec)) {
      if (e.is_regular_file(ec) && SameFile(path, e.path().string())) isTable = true;
    }
  }
  if (isTable) {
    Tell(ui, path + " is a table file of the data folder " + db.string() +
                 "; choose a file outside it. Nothing was written.");
    return true;
  }
  return false;
}

// Column k of an export is the field numbered map[k] in the export list; a map entry that names
// no field stops the export before anything is written.
bool ExportFields(UiPort& ui, TableKind kind, Table& t, std::vector<FIELD4*>* out) {
  const auto list = Exchange(kind).exportFields;
  std::vector<const char*> names;
  for (int entry : ColumnMap(kind)) {
    if (entry < 1 || static_cast<size_t>(entry) > list.size()) {
      Tell(ui, "The column order of the " + Noun(kind) + " names field " + std::to_string(entry) +
                   ", but the export knows fields 1 to " + std::to_string(list.size()) +
                   ". Nothing was written.");
      return false;
    }
    names.push_back(list[static_cast<size_t>(entry) - 1]);
  }
  return t.Fields(ui, names, out);
}

std::string Trimmed(FIELD4* f) { return std::string(TrimBlanks(f4str(f))); }

bool EngineFailed(CODE4& c4, UiPort& ui, const std::string& what) {
  if (c4.errorCode == 0) return false;
  Tell(ui, "The table engine reported an error while " + what + ".");
  return true;
}

}  // namespace

// ---- Text files ----------------------------------------------------------------------------

// The import reads the file twice as a stream: once to check every line before anything
// changes, once to write the records. The table is written without its index (one rebuild at
// the end costs far less than updating the tag line by line).
bool ReadAscii(CODE4& c4, UiPort& ui, SettingsStore& store, TableKind kind, const std::string& path,
               int delimiter, RecordState* states) {
  if (delimiter == 0) delimiter = Settings().delimiter;
  const char sep = DelimiterChar(delimiter);
  LineReader reader;
  if (!reader.Open(path)) {
    Tell(ui, reader.error() + ". Nothing was imported.");
    return false;
  }
  TextFileScan scan;
  if (!ScanTextFile(reader, sep, 0, &scan)) {
    Tell(ui, scan.error + ". Nothing was imported.");
    return false;
  }
  const uint64_t lines = static_cast<uint64_t>(scan.lines);
  const Encoding encoding = scan.encoding;
  // From here on the lines are in the tables' code page, whatever the file's encoding.
  Unstorable unstorable("the working table's code page (Windows-1250)");

  // The mapping dialog, when asked for, shows the first non-blank line before any record
  // changes; blank lines before it give blank fields whatever the map says.
  if (Settings().mappingPrompt == 1 && scan.firstNonBlankLine > 0) {
    Unstorable shownOnly("the working table's code page (Windows-1250)");
    ui.mapColumns(kind, SplitAsciiLine(LineText(scan.firstNonBlank, encoding,
                                                scan.firstNonBlankLine, &shownOnly),
                                       delimiter));
    Settings().mappingPrompt = 0;
    (void)store.set(SettingKey::ASCI, "0");  // not asked again in this run either way
  }
  const std::span<const int> map = ColumnMap(kind);

  TableRewrite table(c4, ui, kind, "import", states);
  if (!table.Begin()) return false;
  std::vector<FIELD4*> fields;
  for (const char* name : Exchange(kind).importFields) fields.push_back(table.field(name));
  reader.Rewind();
  long written = 0;
  bool ok = true;
  std::string line;
  {
    // The progress counts lines: the first pass knows how many there are.
    Progress progress(ui, Catalogue().text(Exchange(kind).readAsciiCaption), Clamp32(lines));
    while (ok && reader.Next(&line)) {
      const long record = written + 1;  // line i goes into record i
      const auto columns =
          SplitAsciiLine(LineText(line, encoding, reader.lineNumber(), &unstorable), delimiter);
      ok = table.Start(record);
      for (size_t j = 0; ok && j < fields.size(); ++j)
        f4assign(fields[j], AsciiColumn(columns, map[j]).c_str());
      ok = ok && table.Put();
      if (ok) written = record;
      progress.Step(Clamp32(static_cast<uint64_t>(reader.lineNumber())));
    }
    ok = ok && reader.error().empty();
  }
  if (ok && table.Finish(written, true)) {
    Report(ui, unstorable);
    return true;
  }
  table.Fail("The import of " + path + " into the " + Noun(kind) + " stopped at line " +
             std::to_string(written + 1) + "." +
             (reader.error().empty() ? "" : "\n" + reader.error() + "."));
  return false;
}

// The working table and its export columns, for an export to path. False, the person told,
// when path is one of the data folder's table files or the table cannot be read.
static bool OpenExportSource(CODE4& c4, UiPort& ui, TableKind kind, const std::string& path,
                             Table* t, std::vector<FIELD4*>* fields) {
  return !RefusesTableFile(ui, path) &&
         t->OpenForReading(c4, ui, WorkingTablePath(kind), Noun(kind)) &&
         ExportFields(ui, kind, *t, fields);
}

bool WriteAscii(CODE4& c4, UiPort& ui, TableKind kind, const std::string& path, int delimiter) {
  Table t;
  std::vector<FIELD4*> fields;
  if (!OpenExportSource(c4, ui, kind, path, &t, &fields)) return false;
  PendingFile out(path);
  if (const Result created = out.Create(); !created)
    return TellFailure(ui, created, ". Nothing was written.");
  const std::string separator(1, DelimiterChar(delimiter == 0 ? Settings().delimiter : delimiter));
  c4.errorCode = 0;
  DATA4* d = t.d();
  const long n = d4recCount(d);
  std::string text;
  {
    Progress progress(ui, Catalogue().text(Exchange(kind).writeAsciiCaption),
                      Clamp32(static_cast<uint64_t>(n)));
    for (long r = 1; r <= n; ++r) {
      d4go(d, r);
      if (!d4deleted(d)) {
        for (size_t j = 0; j < fields.size(); ++j) {
          if (j) text += separator;
          text += TrimBlanks(f4str(fields[j]));
        }
        text += "\r\n";
      }
      progress.Step(Clamp32(static_cast<uint64_t>(r)));
    }
    t.Close();
  }
  if (EngineFailed(c4, ui, "reading the " + Noun(kind))) return false;
  Unstorable unstorable(EncodingName(TextFileEncoding.value_or(Encoding::Windows1250)), "Line");
  text = EncodeTextFile(text, TextFileEncoding.value_or(Encoding::Windows1250), &unstorable);
  std::ofstream file(out.path(), std::ios::binary | std::ios::trunc);
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  file.close();
  if (!file) {
    Tell(ui, "Cannot write " + path + ". Nothing was written.");
    return false;
  }
  if (const Result committed = out.Commit(); !committed) return TellFailure(ui, committed, ".");
  Report(ui, unstorable);
  return true;
}

// ---- Worksheets ----------------------------------------------------------------------------

bool WriteExcel(CODE4& c4, UiPort& ui, TableKind kind, const std::string& path) {
  Table t;
  std::vector<FIELD4*> fields;
  if (!OpenExportSource(c4, ui, kind, path, &t, &fields)) return false;
  PendingFile out(path);
  ExcelFile sheet;
  if (const Result created = out.Create(); !created)
    return TellFailure(ui, created, ". Nothing was written.");
  if (!sheet.OpenFile(out.path())) {
    Tell(ui, sheet.error() + ". Nothing was written.");
    return false;
  }
  c4.errorCode = 0;
  DATA4* d = t.d();
  const long n = d4recCount(d);
  {
    Progress progress(ui, Catalogue().text(Exchange(kind).worksheetCaption),
                      Clamp32(static_cast<uint64_t>(n)));
    int row = 1;
    for (long r = 1; r <= n; ++r) {
      d4go(d, r);
      if (!d4deleted(d)) {
        if (row > ExcelFile::kMaxRows) {
          Tell(ui, "The " + Noun(kind) + " holds more live records than a worksheet has rows (" +
                       std::to_string(ExcelFile::kMaxRows) + "). Nothing was written.");
          return false;
        }
        for (size_t j = 0; j < fields.size(); ++j)
          sheet.EWriteString(row, static_cast<int>(j) + 1, Trimmed(fields[j]));
        ++row;
      }
      progress.Step(Clamp32(static_cast<uint64_t>(r)));
    }
    t.Close();
  }
  if (!sheet.CloseFile()) {
    Tell(ui, sheet.error() + ". Nothing was written.");
    return false;
  }
  if (EngineFailed(c4, ui, "reading the " + Noun(kind))) return false;
  if (const Result committed = out.Commit(); !committed) return TellFailure(ui, committed, ".");
  return true;
}

// ---- dBase files ---------------------------------------------------------------------------

bool WriteDbf(CODE4& c4, UiPort& ui, TableKind kind, const std::string& chosen) {
  if (chosen.empty()) return true;
  const std::string path = DbfExportPath(chosen);
  AutoOpenOff autoOpenOff(c4);
  if (RefusesTableFile(ui, path)) return false;
  const std::string refFolder = ProgramFolder + "db/ref";
  const std::string templatePath = FindNoCase(refFolder, Exchange(kind).templateName);
  if (templatePath.empty()) {
    Tell(ui, "The export template " + refFolder + "/" + Exchange(kind).templateName +
                 " is missing. Nothing was written.");
    return false;
  }
  if (kind == TableKind::Items) code4codePage(&c4, 3);

  Table source;
  std::vector<FIELD4*> from;
  if (!source.OpenForReading(c4, ui, WorkingTablePath(kind), Noun(kind)) ||
      !source.Fields(ui, Exchange(kind).importFields, &from))
    return false;
  PendingFile out(path, ".dbf");
  // The descriptions go out in DOS 852, and the file says so, so that readers need not guess.
  if (const Result created = out.CreateCopyOf(templatePath); !created)
    return TellFailure(ui, created, ". Nothing was written.");
  std::string error;
  if (!WriteDbfCodePage(out.path(), kDbfDos852, &error)) {
    Tell(ui, error + ". Nothing was written.");
    return false;
  }
  Unstorable unstorable("DOS code page 852");
  Table target;
  std::vector<FIELD4*> to;
  if (!target.Open(c4, ui, DbfStem(out.path()),
                   std::string("export template ") + Exchange(kind).templateName) ||
      !target.Fields(ui, Exchange(kind).importFields, &to))
    return false;

  c4.errorCode = 0;
  // The new file is written as one batch: its header and count once, at the end.
  d4batchBegin(target.d());
  const long n = d4recCount(source.d());
  {
    Progress progress(ui, Exchange(kind).writeDbfCaption, Clamp32(static_cast<uint64_t>(n)));
    for (long r = 1; r <= n; ++r) {
      d4go(source.d(), r);
      if (!d4deleted(source.d())) {
        d4appendStart(target.d(), 0);
        for (size_t j = 0; j < from.size(); ++j) {
          std::string text = Trimmed(from[j]);
          if (j == 1)  // DESCR
            text = unstorable.Take(Convert(text, Encoding::Windows1250, Encoding::Dos852), r);
          f4assign(to[j], text.c_str());
        }
        d4append(target.d());
      }
      progress.Step(Clamp32(static_cast<uint64_t>(r)));
    }
    d4batchCommit(target.d());
    target.Close();
    source.Close();
  }
  if (EngineFailed(c4, ui, "writing " + path)) return false;
  if (const Result committed = out.Commit(); !committed) return TellFailure(ui, committed, ".");
  Report(ui, unstorable);
  return true;
}

bool ReadDbf(CODE4& c4, UiPort& ui, TableKind kind, const std::string& path, RecordState* states) {
  if (path.empty()) return true;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    Tell(ui, "Cannot open " + path + ": no such file. Nothing was imported.");
    return false;
  }
  if (DbfStem(path) == path) {
    Tell(ui, path + " is not a dBase file (its name does not end in .dbf). Nothing was imported.");
    return false;
  }
  const std::string working = WorkingTablePath(kind);
  const std::string workingFile =
      FindNoCase(ProgramFolder + "db", fs::path(working).filename().string() + ".dbf");
  if (!workingFile.empty() && SameFile(path, workingFile)) {
    Tell(ui, path + " is the " + Noun(kind) + " itself. Nothing was imported.");
    return false;
  }

  // Descriptions are DOS 852 unless the file's code-page byte says Windows-1250.
  const Encoding encoding =
      ReadDbfCodePage(path) == kDbfWindows1250 ? Encoding::Windows1250 : Encoding::Dos852;
  Unstorable unstorable("the working table's code page (Windows-1250)");

  Table source;
  std::vector<FIELD4*> from;
  {
    AutoOpenOff autoOpenOff(c4);
    if (!source.OpenForReading(c4, ui, DbfStem(path), "file " + path) ||
        !source.Fields(ui, Exchange(kind).importFields, &from))
      return false;
  }
  // Every record of the file, in its order; records marked deleted there arrive live. A record
  // that cannot be read stops the import and the table is put back.
  TableRewrite table(c4, ui, kind, "import", states);
  if (!table.Begin()) return false;
  std::vector<FIELD4*> to;
  for (const char* name : Exchange(kind).importFields) to.push_back(table.field(name));
  const long n = d4recCount(source.d());
  long written = 0;
  bool ok = true;
  {
    Progress progress(ui, Exchange(kind).readDbfCaption, Clamp32(static_cast<uint64_t>(n)));
    for (long r = 1; ok && r <= n; ++r) {
      ok = d4go(source.d(), r) == 0 && table.Start(r, /*blank=*/true);
      for (size_t j = 0; ok && j < from.size(); ++j) {
        std::string text = Trimmed(from[j]);
        if (j == 1)  // DESCR
          text = unstorable.Take(Convert(text, encoding, Encoding::Windows1250), r);
        f4assign(to[j], text.c_str());
      }
      ok = ok && table.Put();
      if (ok) written = r;
      progress.Step(Clamp32(static_cast<uint64_t>(r)));
    }
  }
  source.Close();
  if (ok && table.Finish(written, true)) {
    Report(ui, unstorable);
    return true;
  }
  table.Fail("The import of " + path + " into the " + Noun(kind) + " stopped at record " +
             std::to_string(written + 1) + ".");
  return false;
}

ColumnMapModel OpenColumnMapping(TableKind kind, std::vector<std::string> values,
                                 SettingsStore& store) {
  ToolSettings& s = Settings();
  return ColumnMapModel(kind, std::move(values), s.pluColumns, s.dptColumns,
                        [&store, &s](const std::string& key, const std::string& value) {
                          const bool items = key == "PLUasc";
                          (items ? s.pluAsc : s.dptAsc) = value;
                          (void)store.set(items ? SettingKey::PLUasc : SettingKey::DPTasc,
                                          value);  // used in this run either way
                        });
}

}  // namespace tmx
