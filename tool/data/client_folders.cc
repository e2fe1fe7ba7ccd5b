#include "data/client_folders.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/catalogue.h"
#include "app/codepage.h"
#include "app/program_folder.h"
#include "app/progress.h"
#include "data/table_rewrite.h"
#include "tables/table_store.h"

namespace tmx {
namespace {

const char kSaveTitle[] = "Save Client Data";

std::string TrimSpaces(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

// Paths go into messages as Windows-1250 text, like every other message text.
std::string Shown(const std::string& path) { return Utf8ToCp1250(path); }

struct OpenPair {
  DATA4* working = nullptr;
  DATA4* client = nullptr;
  ~OpenPair() {
    // The client table closes first, then the working table.
    if (client) d4close(client);
    if (working) d4close(working);
  }
};

// The table's fields in the kind's order; false when one is missing (a table of another shape
// is not copied field by field into ours).
bool Fields(DATA4* d, const TableLayout& layout, std::vector<FIELD4*>* out) {
  out->clear();
  for (const FieldSpec& f : layout.fields) {
    FIELD4* h = d4field(d, f.name);
    if (!h) return false;
    out->push_back(h);
  }
  return true;
}

void CopyFields(const std::vector<FIELD4*>& from, const std::vector<FIELD4*>& to) {
  for (size_t j = 0; j < from.size() && j < to.size(); ++j) {
    std::string text = f4str(from[j]);
    f4assign(to[j], text.c_str());
  }
}

}  // namespace

std::string ClientNameProblem(const std::string& name) {
  if (name.empty()) return "Give a client name.";
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
    return "'" + name + "' is not a client name: it may not contain / or \\.";
  if (name == "." || name == "..")
    return "'" + name +
           "' is not a client name: it would name a folder outside the client folders.";
  if (name.size() == 3 && (name[0] | 0x20) == 'r' && (name[1] | 0x20) == 'e' &&
      (name[2] | 0x20) == 'f')
    return "'" + name + "' is not a client name: db/ref holds the reference tables.";
  if (name.size() == 6 && (name[0] | 0x20) == 'b' && (name[1] | 0x20) == 'a' &&
      (name[2] | 0x20) == 'c' && (name[3] | 0x20) == 'k' && (name[4] | 0x20) == 'u' &&
      (name[5] | 0x20) == 'p')
    return "'" + name + "' is not a client name: db/backup holds the copies of the tables.";
  if (name[0] == '.') return "'" + name + "' is not a client name: it may not start with a dot.";
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return "A client name may not contain control characters.";
  return "";
}

Result SaveClientData(CODE4& c4, UiPort& ui) {
  // The answer is Windows-1250 text; the folder name is the platform's own (UTF-8).
  std::string name = Cp1250ToUtf8(ui.inputText("Client Name:", kSaveTitle));
  return SaveClientAs(c4, ui, name);
}

namespace {

// Every engine report of a client save, collected so the first one stops it and is shown once.
class EngineReports {
 public:
  explicit EngineReports(CODE4& c4) : c4_(c4) {
    c4_.errorCode = 0;
    previous_ = code4errorHandler(&c4_, [this](const std::string&, const std::string& text) {
      if (first_.empty()) {
        for (char c : text)
          first_ += c == '\r' ? std::string() : c == '\n' ? " - " : std::string(1, c);
      }
    });
  }
  ~EngineReports() { code4errorHandler(&c4_, std::move(previous_)); }
  bool failed() const { return !first_.empty() || c4_.errorCode != 0; }
  const std::string& first() const { return first_; }

 private:
  CODE4& c4_;
  TableErrorHandler previous_;
  std::string first_;
};

void RemoveTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

// A client folder must be a real folder directly below db/: a symbolic link there would carry
// the save out of the data folder.
bool IsSymlink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

Result SaveClientAs(CODE4& c4, UiPort& ui, const std::string& rawName) {
  const std::string name = TrimSpaces(rawName);
  if (name.empty()) return Result::Cancelled();
  if (std::string problem = ClientNameProblem(name); !problem.empty()) {
    ui.message(Shown(problem), kSaveTitle);
    return Result::Told(Shown(problem));
  }
  const std::string db = WithSlash(ProgramFolder) + "db/";
  const std::string folder = db + name;
  if (IsSymlink(folder) || (FileExists(folder) && !IsDirectory(folder))) {
    const std::string why =
        Shown(folder + " is not a client folder (a link or a file): nothing was saved.");
    ui.message(why, kSaveTitle);
    return Result::Told(why);
  }
  // The new save is built beside the old one and renamed over it only when it is complete: a
  // failure or a kill leaves the previous save whole, and no empty folder behind.
  const std::string building = db + "." + name + ".saving-" + std::to_string(getpid()) + "/";
  // What a save killed half-way left behind goes first.
  {
    std::error_code ec;
    const std::string prefix = "." + name + ".saving-";
    for (const auto& e : std::filesystem::directory_iterator(db, ec))
      if (e.path().filename().string().rfind(prefix, 0) == 0) RemoveTree(e.path().string());
  }
  auto fail = [&](const std::string& why) {
    RemoveTree(building);
    const std::string text =
        Shown(why + "\nThe client data was not saved" +
              (IsDirectory(folder) ? "; the previous save of '" + name + "' is kept." : "."));
    ui.message(text, kSaveTitle);
    return Result::Told(text);
  };
  if (const Result made = MakeDirectories(building); !made)
    return fail(Cp1250ToUtf8(made.message()));
  for (const char* file : kWorkingFiles) {
    std::string source = FindNoCase(db + "ref/", file);
    if (source.empty())
      return fail(db + "ref/" + file + " is missing: the client data cannot be saved.");
    if (const Result copied = CopyFile(source, building + file); !copied)
      return fail(Cp1250ToUtf8(copied.message()));
  }
  {
    EngineReports reports(c4);
    for (TableKind table : kAllTables) {
      if (!SaveTableToClient(c4, ui, table, building) || reports.failed())
        return fail("The " + std::string(Layout(table).noun) + " could not be saved." +
                    (reports.first().empty() ? "" : "\n" + reports.first()));
    }
  }
  // Swap the new save in: one atomic exchange where the folder exists already.
  if (IsDirectory(folder)) {
    if (renameat2(AT_FDCWD, building.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) == 0) {
      RemoveTree(building);
    } else {
      const std::string old = db + "." + name + ".old-" + std::to_string(getpid());
      RemoveTree(old);
      if (rename(folder.c_str(), old.c_str()) != 0)
        return fail(folder + " cannot be replaced (" + std::strerror(errno) + ")");
      if (rename(building.c_str(), folder.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        rename(old.c_str(), folder.c_str());
        return fail(folder + " cannot be replaced (" + why + ")");
      }
      RemoveTree(old);
    }
  } else if (rename(building.c_str(), folder.c_str()) != 0) {
    return fail(folder + " cannot be made (" + std::strerror(errno) + ")");
  }
  return Result::Ok();
}

bool SaveTableToClient(CODE4& c4, UiPort& ui, TableKind table, const std::string& clientFolder) {
  const TableLayout& layout = Layout(table);
  OpenPair t;
  t.working = d4open(&c4, WorkingTablePath(table).c_str());
  if (!t.working) return false;
  t.client = d4open(&c4, (WithSlash(clientFolder) + layout.name).c_str());
  if (!t.client) return false;
  std::vector<FIELD4*> from, to;
  if (!Fields(t.working, layout, &from) || !Fields(t.client, layout, &to)) return false;
  d4top(t.working);
  const long n = d4recCount(t.working);
  ProgressBegin(ui, Catalogue().text(layout.saveCaption), static_cast<int32_t>(n));
  bool ok = true;
  for (long i = 1; i <= n && ok; ++i) {
    ok = d4go(t.working, i) == 0 && c4.errorCode == 0;
    if (!ok) break;
    d4appendStart(t.client, 0);
    CopyFields(from, to);
    d4append(t.client);
    // The copy keeps the record's deletion mark.
    if (d4deleted(t.working)) d4delete(t.client);
    ok = c4.errorCode == 0;
    ProgressStep(ui, static_cast<int32_t>(i), "");
  }
  d4close(t.client);
  t.client = nullptr;
  d4close(t.working);
  t.working = nullptr;
  ProgressEnd(ui);
  return ok && c4.errorCode == 0;
}

Result LoadClientData(CODE4& c4, UiPort& ui, RecordStates* states) {
  std::string folder = ui.chooseClientFolder(WithSlash(ProgramFolder) + "db/");
  return LoadClientFrom(c4, ui, folder, states);
}

Result LoadClientFrom(CODE4& c4, UiPort& ui, const std::string& rawFolder, RecordStates* states) {
  std::string folder = TrimSpaces(rawFolder);
  if (folder.empty()) return Result::Cancelled();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!IsDirectory(folder) || FindNoCase(folder, "plus.dbf").empty()) {
    const std::string text = "'" + Shown(folder) + "\\'  Path Not found";
    ui.message(text, kApplicationTitle);
    return Result::Told(text);
  }
  // All three tables or none: a table that fails puts back the ones loaded before it, and the
  // change states stay as they were.
  const RecordStates before = states ? *states : RecordStates{};
  std::vector<std::unique_ptr<TableRewrite>> done;
  for (TableKind table : kAllTables) {
    auto rewrite = std::make_unique<TableRewrite>(c4, ui, table, "client-load",
                                                  states ? &states->of(table) : nullptr);
    if (!ReadTableFromClient(c4, ui, *rewrite, folder)) {
      std::string notBack;
      for (auto& d : done)
        if (const Result put = d->Undo(); !put) notBack += "\n" + put.message();
      if (states) *states = before;
      const std::string text = "The " + std::string(Layout(table).noun) +
                               " could not be loaded from " + Shown(folder) + "; ";
      if (notBack.empty()) return Result::Told(text + "the working tables are as they were.");
      const std::string told =
          text + "the tables loaded before it could not be put back:" + notBack;
      ui.message(told, kApplicationTitle);
      return Result::Told(told);
    }
    done.push_back(std::move(rewrite));
  }
  return Result::Ok();
}

bool ReadTableFromClient(CODE4& c4, UiPort& ui, TableRewrite& rewrite,
                         const std::string& clientFolder) {
  const TableLayout& layout = Layout(rewrite.kind());
  const std::string clientTable = WithSlash(TrimSpaces(clientFolder)) + layout.name;
  DATA4* client = d4open(&c4, clientTable.c_str());
  if (!client) {
    ui.message(Shown("The client table " + clientTable + ".dbf cannot be opened.\nThe " +
                     layout.noun + " was not changed."),
               kApplicationTitle);
    return false;
  }
  struct Closer {
    DATA4*& d;
    ~Closer() {
      if (d) d4close(d);
    }
  } closer{client};
  std::vector<FIELD4*> from;
  if (!Fields(client, layout, &from)) {
    ui.message(Shown("The client table " + clientTable + ".dbf lacks fields of the " + layout.noun +
                     ".\nThe " + layout.noun + " was not changed."),
               kApplicationTitle);
    return false;
  }
  if (!rewrite.Begin()) return false;
  const std::vector<FIELD4*>& to = rewrite.fields();
  d4top(client);
  const long n = d4recCount(client);
  ProgressBegin(ui, Catalogue().text(layout.readCaption), static_cast<int32_t>(n));
  bool ok = true;
  for (long i = 1; i <= n && ok; ++i) {
    ok = d4go(client, i) == 0 && rewrite.Start(i);
    if (!ok) break;
    CopyFields(from, to);
    ok = rewrite.Put(d4deleted(client) != 0);
    ProgressStep(ui, static_cast<int32_t>(i), "");
  }
  d4close(client);
  client = nullptr;
  ProgressEnd(ui);
  if (ok && rewrite.Finish(n, true)) return true;
  rewrite.Fail("The " + std::string(layout.noun) + " could not be loaded from " + clientTable +
               ".dbf.");
  return false;
}

}  // namespace tmx
