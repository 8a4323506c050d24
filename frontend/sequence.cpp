/*
 * Finds out whether a chosen file name belongs to a run of numbered files and, if the user agrees,
 * replaces it with one name that covers the run. Both searches turn the name's digits into a
 * number, then step down and up from it for as long as a callback says that the neighbouring file
 * exists. One search may read several groups of digits together and narrows its pattern
 * afterwards; the other varies the first group only and can flag list entries on the way. The
 * prompting functions supply a callback bound to the browsed folder and change the name only after
 * a Yes.
 */
#include "frontend/sequence.h"

#include <stdint.h>

#include <algorithm>

#include "foundations/compare_nocase.h"
#include "foundations/sequence_digits.h"
#include "frontend/names.h"

namespace {

const u64 kLargestNumber = 0x7FFFFFFF;  // first and last are shown as signed 32-bit numbers
const char kQuestionCaption[] = "Treat as sequence?";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The name with its first `count` digits from the left made '?'; false when those digits do
// not fit 64 bits.
bool MakePattern(const std::string& name, size_t count, std::string* pattern, u64* value) {
  *pattern = name;
  *value = 0;
  size_t taken = 0;
  for (size_t i = 0; i < pattern->size() && taken < count; ++i) {
    char& c = (*pattern)[i];
    if (!IsDigit(c)) continue;
    // Tested before each digit is added, so that the multiplication and addition cannot wrap
    // round.
    if (*value > (UINT64_MAX - 9) / 10) return false;
    *value = *value * 10 + u64(c - '0');
    c = '?';
    ++taken;
  }
  return true;
}

// The numbers around value whose files exist, each filled in by name(number).
template <typename Number, typename NameOf>
void ProbeAround(Number value, Number largest, const NameOf& nameOf, const FileExistsProbe& exists,
                 Number* first, Number* last) {
  *first = value;
  while (*first > 0 && exists(nameOf(*first - 1))) --*first;
  *last = value;
  while (*last < largest && exists(nameOf(*last + 1))) ++*last;
}

// Keeps as '?' only the digits in which first and last differ; the others are the name's
// own again, and the numbers lose the common leading part.
void Narrow(const std::string& name, std::string* pattern, u64* first, u64* last) {
  u64 weight = 10;
  for (size_t i = pattern->size(); i-- > 0;) {
    if ((*pattern)[i] != '?') continue;
    if (*first / weight == *last / weight) {
      // The name's own digits are right here because its number lies between first and last and so
      // shares their leading part.
      for (size_t j = 0; j < i; ++j)
        if ((*pattern)[j] == '?') (*pattern)[j] = name[j];
      *first %= weight;
      *last %= weight;
      return;
    }
    // No larger weight fits 64 bits; the pattern then keeps the '?' it has.
    if (weight > UINT64_MAX / 10) return;
    weight *= 10;
  }
}

std::string SequenceNameOf(const std::string& pattern, u64 first, u64 last) {
  return pattern + "*" + std::to_string(first) + "-" + std::to_string(last);
}

// Width 4 makes 7 into 0007; 12345 is already longer and is not cut.
std::string Padded(s64 number, size_t width) {
  std::string digits = std::to_string(number);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

void MarkMembers(const std::string& member, std::vector<SelectionEntry>* list) {
  // The list is optional; without one the search only looks for files.
  if (!list) return;
  for (SelectionEntry& e : *list)
    if (CompareNoCase(e.Name.c_str(), member.c_str()) == 0) e.InSequence = true;
}

FileExistsProbe ProbeIn(FrontEnd& fe) {
  // Holds the front end by reference and reads its folder at each call, so the probe must not
  // outlive it.
  return [&fe](const std::string& name) {
    return fe.Fx->FileExists(FrontEndJoinFolder(fe.Path, name));
  };
}

bool AskTreatAsSequence(FrontEnd& fe, const std::string& name, const SequenceFound& found) {
  const std::string text = "File, \"" + name + "\", appears to be part of a sequence of files (" +
                           std::to_string(found.First) + " to " + std::to_string(found.Last) +
                           ").\nDo you want to treat the sequence as a single animation?";
  return FrontEndAsk(fe, text, kQuestionCaption, kBoxYesNo) == kAnswerYes;
}

}  // namespace

void SeqDetectPutNumber(const std::string& pattern, std::string* out, u64 number) {
  // The first call has no buffer and only measures; the extra character in the buffer is for the
  // closing null.
  const size_t length = SequenceFillDigits(nullptr, 0, pattern.c_str(), number);
  std::vector<char> buf(length + 1);
  SequenceFillDigits(buf.data(), buf.size(), pattern.c_str(), number);
  out->assign(buf.data(), length);
}

bool SeqDetectFind(const std::string& name, const FileExistsProbe& exists, SequenceFound* found) {
  const size_t digits = size_t(std::count_if(name.begin(), name.end(), IsDigit));
  // Digits are given up from the right. For shot12v3 the neighbours of 123 are tried first
  // (shot12v2, shot12v4), then those of 12 with v3 fixed (shot11v3, shot13v3), then those of the 1
  // alone.
  for (size_t count = digits; count > 0; --count) {
    std::string pattern;
    u64 value;
    // A number too long for 64 bits is no failure yet, as fewer digits may fit.
    if (!MakePattern(name, count, &pattern, &value)) continue;
    auto nameOf = [&pattern](u64 n) {
      std::string probe;
      SeqDetectPutNumber(pattern, &probe, n);
      return probe;
    };
    u64 first, last;
    ProbeAround<u64>(value, UINT64_MAX, nameOf, exists, &first, &last);
    if (first == last) continue;
    Narrow(name, &pattern, &first, &last);
    // Checked only after narrowing, so long numbers with a common beginning pass: 90000000001 to
    // 90000000009 has become 1 to 9.
    if (first > kLargestNumber || last > kLargestNumber) return false;
    *found = SequenceFound{SequenceNameOf(pattern, first, last), s32(first), s32(last)};
    return true;
  }
  return false;
}

std::vector<SelectionEntry> SelectionEntries(const std::string& list) {
  std::vector<SelectionEntry> entries;
  for (const std::string& name : FrontEndSplitNames(list)) entries.push_back({name, false});
  return entries;
}

bool SeqDetectFindInList(const std::string& name, const FileExistsProbe& exists,
                         SequenceFound* found, std::vector<SelectionEntry>* list) {
  const auto start = std::find_if(name.begin(), name.end(), IsDigit);
  if (start == name.end()) return false;
  const auto end = std::find_if_not(start, name.end(), IsDigit);
  const std::string before(name.begin(), start), after(end, name.end());
  const size_t width = size_t(end - start);
  s64 value = 0;
  for (auto p = start; p != end; ++p) {
    value = value * 10 + (*p - '0');
    // Checking after each digit also keeps value far from overflowing, however long the run of
    // digits is.
    if (value > s64(kLargestNumber)) return false;
  }
  auto nameOf = [&](s64 n) { return before + Padded(n, width) + after; };
  // Members are flagged as their files are found, so only real members are flagged.
  auto member = [&](const std::string& probe) {
    // The file test comes first, so the name just past either end of the run, where the walk
    // stops, is never flagged.
    if (!exists(probe)) return false;
    MarkMembers(probe, list);
    return true;
  };
  s64 first, last;
  ProbeAround<s64>(value, s64(kLargestNumber), nameOf, member, &first, &last);
  if (first == last) return false;
  *found = SequenceFound{before + std::string(width, '?') + after + "*" + std::to_string(first) +
                             "-" + std::to_string(last),
                         s32(first), s32(last)};
  return true;
}

bool SeqDetectPrompt(FrontEnd& fe, std::string* name) {
  fe.Fx->ShowWaitCursor();
  SequenceFound found;
  // The question is asked only when a run was found; in both other cases the name stays as it was.
  if (!SeqDetectFind(*name, ProbeIn(fe), &found) || !AskTreatAsSequence(fe, *name, found))
    return false;
  *name = found.Name;
  return true;
}

bool SeqDetectPromptInList(FrontEnd& fe, std::vector<SelectionEntry>* list, std::string* name) {
  fe.Fx->ShowWaitCursor();
  SequenceFound found;
  if (!SeqDetectFindInList(*name, ProbeIn(fe), &found, list) ||
      !AskTreatAsSequence(fe, *name, found))
    return false;
  *name = found.Name;
  // Entries that are not members keep their order.
  list->erase(std::remove_if(list->begin(), list->end(),
                             [](const SelectionEntry& e) { return e.InSequence; }),
              list->end());
  return true;
}
