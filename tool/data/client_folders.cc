#include "data/client_folders.h"

#include <unistd.h>

#include <vector>

#include "app/catalogue.h"
#include "app/codepage.h"
#include "app/program_folder.h"
#include "app/progress.h"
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

std::vector<FIELD4*> Fields(DATA4* d, const TableLayout& layout) {
  std::vector<FIELD4*> fields;
  for (int j = 0; j < layout.fieldCount; ++j) fields.push_back(d4field(d, layout.fields[j]));
  return fields;
}

void CopyFields(const std::vector<FIELD4*>& from, const std::vector<FIELD4*>& to) {
  for (size_t j = 0; j < from.size(); ++j) {
    if (!from[j] || !to[j]) continue;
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
    return "'" + name + "' is not a client name: it would name a folder outside the client folders.";
  if (name.size() == 3 && (name[0] | 0x20) == 'r' && (name[1] | 0x20) == 'e' &&
      (name[2] | 0x20) == 'f')
    return "'" + name + "' is not a client name: db/ref holds the reference tables.";
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return "A client name may not contain control characters.";
  return "";
}

ClientOutcome SaveClientData(CODE4& c4, UiPort& ui) {
  // The answer is Windows-1250 text; the folder name is the platform's own (UTF-8).
  std::string name = Cp1250ToUtf8(ui.inputText("Client Name:", kSaveTitle));
  return SaveClientAs(c4, ui, name);
}

ClientOutcome SaveClientAs(CODE4& c4, UiPort& ui, const std::string& rawName) {
  const std::string name = TrimSpaces(rawName);
  if (name.empty()) return ClientOutcome::Cancelled;
  if (std::string problem = ClientNameProblem(name); !problem.empty()) {
    ui.message(Shown(problem), kSaveTitle);
    return ClientOutcome::Refused;
  }
  const std::string db = WithSlash(ProgramFolder) + "db/";
  const std::string folder = db + name + "/";
  std::string error;
  if (!MakeDirectories(folder, &error)) {
    ui.message(Shown(error), kSaveTitle);
    return ClientOutcome::Failed;
  }
  // A fresh copy of the empty reference tables; any earlier save under this name is replaced.
  // A client folder that could not be emptied would collect the records twice, so a failed copy
  // stops the save.
  for (const char* file : kWorkingFiles) {
    std::string source = FindNoCase(db + "ref/", file);
    for (std::string old = FindNoCase(folder, file); !old.empty() && old != folder + file;
         old = FindNoCase(folder, file)) {
      if (unlink(old.c_str()) != 0) break;
    }
    if (source.empty()) {
      ui.message(Shown(db + "ref/" + file) + " is missing: the client data cannot be saved.",
                 kSaveTitle);
      return ClientOutcome::Failed;
    }
    if (!CopyFile(source, folder + file, &error)) {
      ui.message(Shown(error), kSaveTitle);
      return ClientOutcome::Failed;
    }
  }
  bool ok = true;
  for (TableKind table : kAllTables) ok &= SaveTableToClient(c4, ui, table, folder);
  return ok ? ClientOutcome::Done : ClientOutcome::Failed;
}

bool SaveTableToClient(CODE4& c4, UiPort& ui, TableKind table, const std::string& clientFolder) {
  const TableLayout& layout = Layout(table);
  OpenPair t;
  t.working = d4open(&c4, WorkingTablePath(table).c_str());
  if (!t.working) return false;
  t.client = d4open(&c4, (WithSlash(clientFolder) + layout.name).c_str());
  if (!t.client) return false;
  std::vector<FIELD4*> from = Fields(t.working, layout);
  std::vector<FIELD4*> to = Fields(t.client, layout);
  d4top(t.working);
  const long n = d4recCount(t.working);
  ProgressBegin(ui, Catalogue().text(layout.saveCaption), static_cast<int32_t>(n));
  for (long i = 1; i <= n; ++i) {
    d4go(t.working, i);
    d4appendStart(t.client, 0);
    CopyFields(from, to);
    d4append(t.client);
    ProgressStep(ui, static_cast<int32_t>(i), "");
  }
  d4close(t.client);
  t.client = nullptr;
  d4close(t.working);
  t.working = nullptr;
  ProgressEnd(ui);
  return true;
}

ClientOutcome LoadClientData(CODE4& c4, UiPort& ui) {
  std::string folder = ui.chooseClientFolder(WithSlash(ProgramFolder) + "db/");
  return LoadClientFrom(c4, ui, folder);
}

ClientOutcome LoadClientFrom(CODE4& c4, UiPort& ui, const std::string& rawFolder) {
  std::string folder = TrimSpaces(rawFolder);
  if (folder.empty()) return ClientOutcome::Cancelled;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!IsDirectory(folder) || FindNoCase(folder, "plus.dbf").empty()) {
    ui.message("'" + Shown(folder) + "\\'  Path Not found", kApplicationTitle);
    return ClientOutcome::Refused;
  }
  bool ok = true;
  for (TableKind table : kAllTables) ok &= ReadTableFromClient(c4, ui, table, folder);
  return ok ? ClientOutcome::Done : ClientOutcome::Failed;
}

bool ReadTableFromClient(CODE4& c4, UiPort& ui, TableKind table, const std::string& clientFolder) {
  const TableLayout& layout = Layout(table);
  OpenPair t;
  t.working = d4open(&c4, WorkingTablePath(table).c_str());
  if (!t.working) return false;
  t.client = d4open(&c4, (WithSlash(TrimSpaces(clientFolder)) + layout.name).c_str());
  if (!t.client) return false;
  std::vector<FIELD4*> from = Fields(t.client, layout);
  std::vector<FIELD4*> to = Fields(t.working, layout);
  d4top(t.client);
  const long n = d4recCount(t.client);
  ProgressBegin(ui, Catalogue().text(layout.readCaption), static_cast<int32_t>(n));
  for (long i = 1; i <= n; ++i) {
    d4go(t.client, i);
    if (d4recCount(t.working) >= i) {
      d4go(t.working, i);
      CopyFields(from, to);
      d4write(t.working, -1);
    } else {
      d4appendStart(t.working, 0);
      CopyFields(from, to);
      d4append(t.working);
    }
    ProgressStep(ui, static_cast<int32_t>(i), "");
  }
  const long total = d4recCount(t.working);
  if (total > n) {
    for (long i = n + 1; i <= total; ++i) {
      d4go(t.working, i);
      d4delete(t.working);
    }
    d4pack(t.working);
  }
  d4close(t.client);
  t.client = nullptr;
  d4close(t.working);
  t.working = nullptr;
  ProgressEnd(ui);
  return true;
}

}  // namespace tmx
