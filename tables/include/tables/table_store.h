// The table store: dBase data files (.dbf) with FoxPro compound indexes (.cdx).
//
// Conventions, once for the whole interface:
//  - One engine context (CODE4) per process user; its storage belongs to the caller, code4init
//    makes it ready and code4initUndo releases it (closing whatever is still open).
//  - Paths are given without extension; ".dbf" and ".cdx" are appended. Files are created with
//    lower-case names and opened case-insensitively (PLUS.DBF opens for "db/plus").
//  - Handles (DATA4, FIELD4, TAG4) are owned by the engine; a FIELD4 or TAG4 is valid until its
//    table is closed. Every operation accepts a null handle and then fails or does nothing.
//  - Failures are results (null handle, non-zero code) plus one report through the error handler
//    of the context: the "TABLE ENGINE ERROR" text. Nothing throws across this interface.
//  - Field texts are raw bytes (Windows-1250 in the tool's tables); no conversion happens here.
//  - One in-process file object per path is shared by every handle on it, so handles see each
//    other's appends, writes, deletions and packs at once.
//  - Not thread-safe: one thread at a time per context (the library serialises its look-ups).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct DATA4;   // an open table: record buffer, current record number, selected tag
struct FIELD4;  // one named field of an open table
struct TAG4;    // one tag of a table's compound index
namespace tables {
class Engine;
}

// The engine context. Settings are plain members the code4* setters write.
struct CODE4 {
  int accessMode = 0;  // 0 shared
  int safety = 0;      // whether creating may overwrite an existing file
  int autoOpen = 1;    // open the production index with the table
  int codePage = 0;    // kept, recorded in the header of tables this context creates
  int readOnly = 0;    // tables are only read: nothing is written, not even an index repair
  int errorCode = 0;   // last error (0 none)
  tables::Engine* engine = nullptr;
};

// The engine's error report, as the host shows it: title "TABLE ENGINE ERROR", text lines
// "Error #: <code> <operation>", the description, then up to three detail lines, CR LF between.
// The default handler writes the text to standard error.
using TableErrorHandler = std::function<void(const std::string& title, const std::string& text)>;
// Returns the handler it replaces, so an operation can collect the reports of its own run and
// hand the previous handler back afterwards.
TableErrorHandler code4errorHandler(CODE4* c4, TableErrorHandler handler);

int code4init(CODE4* c4);  // 0 on success
void code4accessMode(CODE4* c4, int mode);
void code4safety(CODE4* c4, int flag);
void code4autoOpen(CODE4* c4, int flag);
void code4codePage(CODE4* c4, int codePage);
// Look-ups in other programs' tables: opening never writes (an index that does not match its
// table is reported and not used instead of being rebuilt).
void code4readOnly(CODE4* c4, int flag);
void code4initUndo(CODE4* c4);

DATA4* d4open(CODE4* c4, const char* path);  // null when the file cannot be opened
void d4close(DATA4* d);
FIELD4* d4field(DATA4* d, const char* name);  // null when the table has no such field
void d4top(DATA4* d);
long d4recCount(DATA4* d);
long d4recNo(DATA4* d);          // current record number, 0 when none
int d4go(DATA4* d, long recNo);  // 0 on success
int d4skip(DATA4* d, long n);    // in the selected order; non-zero past either end
int d4eof(DATA4* d);
void d4appendStart(DATA4* d, int useMemo);
void d4append(DATA4* d);
void d4write(DATA4* d, long recNo);  // -1: the current record
void d4delete(DATA4* d);
void d4recall(DATA4* d);
int d4deleted(DATA4* d);
void d4pack(DATA4* d);
// Many changes at once: between d4batchBegin and d4batchCommit the table stays locked against
// other processes (d4batchBegin waits while another process holds it), and appended records are
// counted in the header and indexed once, at the commit. Writes and deletions inside a batch are
// applied one by one. A d4pack inside a batch commits what the batch appended so far, then
// packs; the table stays locked until the commit, so a whole rewrite (records, surplus deleted,
// pack) is seen by other processes at once. d4close commits an open batch. 0 on success.
// A process killed inside a batch leaves its appends uncounted (the table without them) and its
// writes and deletions done: a prefix of the batch, with the index rebuilt at the next opening.
int d4batchBegin(DATA4* d);
int d4batchCommit(DATA4* d);
// Undoes the batch under its lock: its appends are cut off, the records it wrote or flagged get
// their old contents back and the index is rebuilt, so other processes never see any of it.
// 0 when the table is as it was before the batch; non-zero when it cannot be (a pack inside the
// batch, an error while undoing: the table then holds a prefix of the batch), or when the handle
// has no open batch.
int d4batchAbandon(DATA4* d);
// Many reads at once (an export): between d4readBegin and d4readEnd the table is held under a
// shared lock, so every read sees one state of it (other processes' changes wait) and no read
// pays for the lock and the look at the files again. Changes through any handle of this process
// are refused meanwhile. d4close ends it. 0 on success.
int d4readBegin(DATA4* d);
void d4readEnd(DATA4* d);
// Puts a copy of a table (copyPath: its .dbf and, when it has one, its .cdx) in place of the
// table at path, under the table's exclusive lock, waiting while another process holds it. Like
// a pack, each file is written beside and renamed over the table's, the data file first and
// locked before it takes the name, so other processes see the old table or the copy whole and
// open the new files at their next operation; a process killed meanwhile leaves the old data
// file or the copy's (an index left behind is rebuilt at the next opening). Works also where the
// table's files are damaged or missing. No handle of this process may hold a batch or a read on
// the table meanwhile (it would wait for itself). 0 on success; the table is as it was when the
// copy cannot be read or written beside.
int d4replace(CODE4* c4, const char* path, const char* copyPath);
// Rebuilds every tag of the production index from the data; 0 on success.
int d4reindex(DATA4* d);
int d4numFields(DATA4* d);
FIELD4* d4fieldJ(DATA4* d, int j);  // 1-based

std::string f4str(FIELD4* f);  // full width, trailing blanks kept; empty when unreadable
void f4assign(FIELD4* f, const char* text);
int f4int(FIELD4* f);
long f4long(FIELD4* f);
double f4double(FIELD4* f);
void f4ncpy(FIELD4* f, char* buffer, unsigned size);
const char* f4name(FIELD4* f);
char f4type(FIELD4* f);
int f4len(FIELD4* f);
int f4decimals(FIELD4* f);

TAG4* d4tag(DATA4* d, const char* name);  // null when there is no such tag
void d4tagSelect(DATA4* d, TAG4* tag);    // null: physical order
int d4seek(DATA4* d, const char* key);    // 0 when a key starting with `key` was found

// Creating tables: for the reference-table generator and tests only; the tool never creates.
struct FIELD4INFO {
  const char* name;
  char type;  // 'C', 'N', 'D', 'L'
  int len;
  int dec;
};
struct TAG4INFO {
  const char* name;              // e.g. "TAGCODE"
  const char* expression;        // e.g. "CODE", "UPPER(DESCR)", "STR(DPT,3)"
  const char* filter = nullptr;  // FOR condition, e.g. "!DELETED()"; null: none
  int unique = 0;                // one key per distinct value
  int descending = 0;            // walked from the highest key down
};
// Creates path.dbf (and path.cdx when tags are given; fields and tags end with a null name).
DATA4* d4create(CODE4* c4, const char* path, const FIELD4INFO* fields, const TAG4INFO* tags);
