// Sequence detection: a chosen file that is one of a run of numbered files (img0001.bmp,
// img0002.bmp, ...) can stand for the whole run as one SequenceName, "pattern*first-last",
// where each varying digit of the pattern is a '?'.
#ifndef FRONTEND_SEQUENCE_H
#define FRONTEND_SEQUENCE_H

#include <functional>
#include <string>
#include <vector>

#include "frontend/front_end.h"
#include "qor_types.h"

using FileExistsProbe = std::function<bool(const std::string& name)>;

struct SequenceFound {
  std::string Name;  // the SequenceName
  s32 First, Last;
};

// The pattern with its '?' filled by number (a number longer than the run of '?' grows it).
void SeqDetectPutNumber(const std::string& pattern, std::string* out, u64 number);

// The run of numbered files around name. The numbers are its digits read together from the
// left, with fewer digits tried while no neighbour exists; the pattern is then narrowed to the
// digits that vary. No run when there is no neighbour, or a number does not fit 31 bits.
bool SeqDetectFind(const std::string& name, const FileExistsProbe& exists, SequenceFound* found);

// An entry of a selection list, with the flag that it belongs to the run just found.
struct SelectionEntry {
  std::string Name;
  bool InSequence;
};
std::vector<SelectionEntry> SelectionEntries(const std::string& list);

// The list editor's form: only the first run of digits varies, written with its own width.
// Entries of the list that are members of the run (the whole entry, without regard to case)
// get InSequence.
bool SeqDetectFindInList(const std::string& name, const FileExistsProbe& exists,
                         SequenceFound* found, std::vector<SelectionEntry>* list);

// The tool dialogs' question: on Yes the name becomes the SequenceName. True when it did.
bool SeqDetectPrompt(FrontEnd& fe, std::string* name);
// The list editor's question over the selection: on Yes the name becomes the SequenceName and
// the members are taken out of the list; on No they keep their flag (added without asking).
bool SeqDetectPromptInList(FrontEnd& fe, std::vector<SelectionEntry>* list, std::string* name);

#endif
