// Command-line switches, words, quoted names, fractions, numbers and file-name pieces.
// Strings are edited in place; every helper that fills a caller's buffer has a form with a size.
#include "foundations/cmdline.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

namespace {

// Size for exported forms that cannot tell how large the buffer is: nothing gets cut, so the
// caller must provide room for the whole result.
const size_t kUnbounded = SIZE_MAX;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char FoldUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
bool IsWordChar(char c) { return c != 0 && !CmdIsBlank(c); }

// Removes line[start, end) in place.
void RemoveRange(char* line, size_t start, size_t end) {
  // The ranges overlap, hence memmove; the + 1 carries the terminator along. end must not lie past
  // the terminator.
  memmove(line + start, line + end, strlen(line + end) + 1);
}

// Copies line[0, count) into dst as far as it fits.
void CopyPrefix(char* dst, size_t size, const char* src, size_t count) {
  if (size == 0) return;
  size_t n = count < size - 1 ? count : size - 1;
  memmove(dst, src, n);
  dst[n] = 0;
}

void TrimEnd(char* s) {
  size_t n = strlen(s);
  while (n > 0 && CmdIsBlank(s[n - 1])) --n;
  s[n] = 0;
}

// The first slash at or after `from` whose letter matches and whose value (the bytes after
// the letter) has the shape asked for; -1 when there is none.
template <typename Shape>
ptrdiff_t FindSwitch(const char* line, char letter, Shape fits) {
  for (ptrdiff_t i = 0; line[i]; ++i) {
    // A slash ending the line is passed over, so fits gets a pointer inside the string, at worst
    // to its terminator.
    if (line[i] != '/' || line[i + 1] == 0) continue;
    if (CmdLetterMatches(line[i + 1], letter) && fits(line + i + 2)) return i;
  }
  return -1;
}

bool NumberStarts(const char* v) { return IsDigit(v[0]) || (v[0] == '-' && IsDigit(v[1])); }

// Euclid with unsigned remainder steps.
u32 Gcd(u32 a, u32 b) {
  while (b) {
    u32 r = a % b;
    a = b;
    b = r;
  }
  return a;
}

// Digits, then an optional '.' and digits, as n / d (unsigned arithmetic wraps, as it did in
// the files and command lines this reads).
const char* ReadDecimalFraction(const char* p, u32* num, u32* den) {
  u32 n = 0, d = 1;
  while (IsDigit(*p)) n = n * 10u + u32(*p++ - '0');
  if (*p == '.') {
    ++p;
    while (IsDigit(*p)) {
      n = n * 10u + u32(*p++ - '0');
      d *= 10u;
    }
  }
  *num = n;
  *den = d;
  return p;
}

// Appends text at *pos of buf (size bytes), as far as it fits.
void Append(char* buf, size_t size, size_t* pos, const char* text) {
  while (*text && *pos + 1 < size) buf[(*pos)++] = *text++;
  if (size) buf[*pos < size ? *pos : size - 1] = 0;
}

void AppendCount(char* buf, size_t size, size_t* pos, u32 n, const char* unit, bool spaceAfter) {
  char tmp[48];
  snprintf(tmp, sizeof tmp, "%u %s%s%s", n, unit, n == 1 ? "" : "s", spaceAfter ? " " : "");
  Append(buf, size, pos, tmp);
}

}  // namespace

bool CmdLetterMatches(char onLine, char wanted) {
  if (IsAsciiLetter(onLine) && IsAsciiLetter(wanted)) return FoldUpper(onLine) == FoldUpper(wanted);
  return onLine == wanted;
}

void CopyBounded(char* dst, size_t size, const char* src) {
  CopyPrefix(dst, size, src, strlen(src));
}

extern "C" void QORAPI TrimL(char* s) {
  size_t lead = 0;
  while (CmdIsBlank(s[lead])) ++lead;
  if (lead) RemoveRange(s, 0, lead);
}

extern "C" void QORAPI Trim(char* s) {
  TrimL(s);
  TrimEnd(s);
}

extern "C" void QORAPI TrimAscii(char* s) { Trim(s); }

void GetAndRemoveFirstN(char* dst, size_t size, char* line) {
  TrimL(line);
  // A word ends at a blank, not at a comma, so "a,b c" gives "a,b" and leaves "c".
  size_t end = 0;
  while (IsWordChar(line[end])) ++end;
  while (CmdIsBlank(line[end])) ++end;
  if (line[end] == ',') ++end;
  CopyPrefix(dst, size, line, end);
  if (size) Trim(dst);
  RemoveRange(line, 0, end);
  TrimL(line);
}

void GetAndRemoveFirstQuotedN(char* dst, size_t size, char* line) {
  TrimL(line);
  if (line[0] != '"') {
    GetAndRemoveFirstN(dst, size, line);
    return;
  }
  const char* close = strchr(line + 1, '"');
  if (close) {
    size_t end = size_t(close - line);
    CopyPrefix(dst, size, line + 1, end - 1);
    RemoveRange(line, 0, end + 1);
  } else {
    // Without a closing quote the rest of the line is taken, opening quote included, and the line
    // is left empty.
    CopyBounded(dst, size, line);
    line[0] = 0;
  }
  if (size) Trim(dst);
  Trim(line);
}

extern "C" void QORAPI GetAndRemoveFirst(char* dst, char* line) {
  GetAndRemoveFirstN(dst, kUnbounded, line);
}

extern "C" void QORAPI GetAndRemoveFirstQuoted(char* dst, char* line) {
  GetAndRemoveFirstQuotedN(dst, kUnbounded, line);
}

extern "C" void QORAPI RemoveQuotes(char* s) {
  Trim(s);
  size_t n = strlen(s);
  // The length test keeps a lone quote from serving as both ends.
  if (n >= 2 && s[0] == '"' && s[n - 1] == '"') {
    s[n - 1] = 0;
    RemoveRange(s, 0, 1);
  }
}

bool GetSwitchStrN(char* line, char letter, char* dst, size_t size, const char* defaultValue) {
  // The value must follow the letter directly: "/ofile" matches, "/o file" does not. "/o/x"
  // matches too, with an empty value, since an unquoted value stops at a slash.
  ptrdiff_t at = FindSwitch(line, letter, [](const char* v) { return IsWordChar(v[0]); });
  if (at < 0) {
    CopyBounded(dst, size, defaultValue ? defaultValue : "");
    return false;
  }
  size_t start = size_t(at) + 2;
  size_t valueStart, valueEnd, removeEnd;
  if (line[start] == '"') {
    valueStart = start + 1;
    const char* close = strchr(line + valueStart, '"');
    valueEnd = close ? size_t(close - line) : strlen(line);
    removeEnd = close ? valueEnd + 1 : valueEnd;
  } else {
    valueStart = start;
    valueEnd = start;
    while (IsWordChar(line[valueEnd]) && line[valueEnd] != '/') ++valueEnd;
    removeEnd = valueEnd;
  }
  CopyPrefix(dst, size, line + valueStart, valueEnd - valueStart);
  RemoveRange(line, size_t(at), removeEnd);
  return true;
}

extern "C" bool QORAPI GetSwitchStr(char* line, char letter, char* dst, const char* defaultValue) {
  return GetSwitchStrN(line, letter, dst, kUnbounded, defaultValue);
}

void AddBackslashN(char* path, size_t size) {
  Trim(path);
  size_t n = strlen(path);
  // "C:" stays as it is, since a backslash would make it the root instead of the drive's current
  // folder.
  if (n == 0 || path[n - 1] == ':' || path[n - 1] == '\\') return;
  if (n + 2 > size) return;
  path[n] = '\\';
  path[n + 1] = 0;
}

extern "C" void QORAPI AddBackslash(char* path) { AddBackslashN(path, kUnbounded); }

extern "C" void QORAPI RemoveMinusSwitches(char* line) {
  size_t i = 0;
  // A "/-x" cancels only what stands before it: "/a1 /-a /a2" loses "/a1" and "/-a" but keeps
  // "/a2".
  while (line[i]) {
    if (line[i] != '/' || line[i + 1] != '-') {
      ++i;
      continue;
    }
    char letter = line[i + 2];
    if (letter == 0) {
      line[i] = 0;
      return;
    }
    // Every earlier switch of this letter goes, with its value; a value never reaches past
    // the cancelling switch itself.
    size_t j = 0;
    while (j < i) {
      if (line[j] != '/' || !CmdLetterMatches(line[j + 1], letter) || j + 1 >= i) {
        ++j;
        continue;
      }
      size_t end = j + 2;
      if (end < i && line[end] == '"') {
        ++end;
        while (end < i && line[end] != '"') ++end;
        if (end < i) ++end;
      } else {
        while (end < i && line[end] && !CmdIsBlank(line[end]) && line[end] != '/') ++end;
      }
      RemoveRange(line, j, end);
      // The line got shorter in front of i, so i moves back to stay on the cancelling slash; j
      // stays, as the following text has moved there.
      i -= end - j;
    }
    RemoveRange(line, i, i + 3);
  }
}

extern "C" bool QORAPI GetSwitch(char* line, char letter) {
  // The byte after the letter must not be above '/', so "/a /b" and "/a/b" hold a plain switch a,
  // but "/a5" and "/abc" do not. The unsigned cast keeps bytes from 0x80 up from passing as
  // negative values.
  ptrdiff_t at = FindSwitch(line, letter, [](const char* v) {
    return static_cast<unsigned char>(v[0]) <= '/';
  });
  if (at < 0) return false;
  RemoveRange(line, size_t(at), size_t(at) + 2);
  return true;
}

extern "C" s32 QORAPI GetSwitchNum(char* line, char letter, s32 defaultValue) {
  ptrdiff_t at = FindSwitch(line, letter, NumberStarts);
  if (at < 0) return defaultValue;
  size_t p = size_t(at) + 2;
  bool negative = line[p] == '-';
  if (negative) ++p;
  // Saturates instead of wrapping: a huge value means "as much as possible", not a negative.
  s64 value = 0;
  const s64 limit = negative ? -s64(INT32_MIN) : s64(INT32_MAX);
  while (IsDigit(line[p])) {
    value = value * 10 + (line[p++] - '0');
    // Clamping after each digit keeps value * 10 + 9 far within 64 bits however many digits
    // follow.
    if (value > limit) value = limit;
  }
  // Only the sign and digits go with the switch: "/n-12x" gives -12 and leaves "x".
  RemoveRange(line, size_t(at), p);
  return s32(negative ? -value : value);
}

extern "C" void QORAPI GCDNums(u32* a, u32* b) {
  // Leaves a pair with a zero untouched; for two zeros Gcd would return 0 and the loop would
  // divide by it.
  if (*a == 0 || *b == 0) return;
  u32 g = Gcd(*a, *b);
  while (g != 1) {
    *a /= g;
    *b /= g;
    g = Gcd(*a, *b);
  }
}

extern "C" const char* QORAPI atofr(const char* text, s32* num, u32* den) {
  const char* p = text;
  bool negative = *p == '-';
  if (negative) ++p;
  u32 n, d;
  p = ReadDecimalFraction(p, &n, &d);
  GCDNums(&n, &d);
  // Text after ';' is a divisor: "30;1.001" reads 30 / 1, then 1001 / 1000, and multiplies
  // crosswise to 30000 / 1001.
  if (p[0] == ';' && IsDigit(p[1])) {
    u32 n2, d2;
    p = ReadDecimalFraction(p + 1, &n2, &d2);
    GCDNums(&n2, &d2);
    n *= d2;
    // A divisor of 0 makes d 0 here; *den then becomes 1, so callers never get a zero denominator.
    d *= n2;
    GCDNums(&n, &d);
  }
  *num = s32(negative ? 0u - n : n);
  *den = d ? d : 1;
  return p;
}

extern "C" void QORAPI GetSwitchFractional(char* line, char letter, s32* num, u32* den,
                                           s32 defNum, u32 defDen) {
  ptrdiff_t at = FindSwitch(line, letter, NumberStarts);
  if (at < 0) {
    *num = defNum;
    *den = defDen;
    return;
  }
  const char* end = atofr(line + at + 2, num, den);
  RemoveRange(line, size_t(at), size_t(end - line));
}

extern "C" char* QORAPI U32toa(char* buf, u32 v) {
  // Prints the bits as signed, so 4294967295 becomes "-1"; the longest result, "-2147483648",
  // fills the 12 bytes with its terminator.
  int n = snprintf(buf, 12, "%d", int(s32(v)));
  return buf + n;
}

extern "C" u32 QORAPI atoU32(const char* text) {
  const char* p = text;
  while (CmdIsBlank(*p)) ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  u32 v = 0;
  while (IsDigit(*p)) v = v * 10u + u32(*p++ - '0');
  // Negation modulo 2^32: "-1" gives 4294967295, which turns U32toa's text back into the same
  // value.
  return negative ? 0u - v : v;
}

extern "C" char* QORAPI findchar(const char* text, char c) {
  // Stops before comparing the terminator, so looking for the zero byte gives null, unlike strchr.
  for (; *text; ++text) {
    if (*text == c) return const_cast<char*>(text);
  }
  return nullptr;
}

// Shows at most two units and cuts the remainder without rounding: 3725000 ms gives "1 hour 2
// minutes", the last 5 seconds dropped.
char* GetElapsedTimeN(char* buf, size_t size, u32 ms) {
  size_t pos = 0;
  if (size) buf[0] = 0;
  if (ms < 1000) {
    AppendCount(buf, size, &pos, ms, "millisecond", false);
  } else if (ms < 60000) {
    AppendCount(buf, size, &pos, ms / 1000, "second", false);
  } else if (ms >= 3600000) {
    AppendCount(buf, size, &pos, ms / 3600000, "hour", true);
    AppendCount(buf, size, &pos, (ms % 3600000) / 60000, "minute", false);
  } else {
    AppendCount(buf, size, &pos, ms / 60000, "minute", true);
    AppendCount(buf, size, &pos, (ms % 60000) / 1000, "second", false);
  }
  return buf;
}

extern "C" char* QORAPI GetElapsedTime(char* buf, u32 ms) { return GetElapsedTimeN(buf, 32, ms); }

extern "C" const char* QORAPI HasExtension(const char* name) {
  for (size_t i = strlen(name); i > 0; --i) {
    char c = name[i - 1];
    if (c == '.') return name + i - 1;
    if (c == ':' || c == '\\') return nullptr;
  }
  return nullptr;
}

char* GetTempNameN(char* dst, size_t size, const char* dir, const char* prefix, u32 number) {
  // Eight name bytes from the 4-bit pieces of number, the prefix over their start, then ".AAA".
  char work[13];
  // The lowest 4 bits come first: 0x12 gives "CBAAAAAA", and prefix "T" turns that into
  // "TBAAAAAA.AAA". The i < 8 test also keeps the shift below 32.
  for (int i = 0; i < 12; ++i) work[i] = char('A' + (i < 8 ? (number >> (4 * i)) & 15 : 0));
  for (int i = 0; i < 8 && prefix && prefix[i]; ++i) work[i] = prefix[i];
  work[8] = '.';
  work[12] = 0;
  size_t pos = 0;
  if (size) dst[0] = 0;
  Append(dst, size, &pos, dir ? dir : "");
  Append(dst, size, &pos, work);
  return dst;
}

extern "C" char* QORAPI GetTempName(char* dst, const char* dir, const char* prefix, u32 number) {
  return GetTempNameN(dst, kUnbounded, dir, prefix, number);
}

extern "C" s32 QORAPI MakeFrameRate(s32 v) {
  if (v == 0) return 0;
  s64 r;
  // Three input forms meet in one scale: 40, -25 and -2500 all give 2500.
  if (v < -1500) {
    // Widened before negating, since the lowest s32 has no positive counterpart; the result is
    // then capped at INT32_MAX.
    r = -s64(v);
  } else if (v < 0) {
    r = -s64(v) * 100;
  } else {
    r = 100000 / v;
  }
  if (r > INT32_MAX) r = INT32_MAX;
  // A quotient of 1 to 4 is raised to 5, as with 30000 (100000 / 30000 = 3), while the 0 from a v
  // above 100000 stays 0.
  if (r != 0 && r < 5) r = 5;
  return s32(r);
}

char* CommaNumN(char* buf, size_t size, u64 v) {
  char digits[21];
  int n = snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(v));
  // The largest u64 has 20 digits and takes 6 commas, 27 bytes with the terminator.
  char text[28];
  size_t pos = 0;
  for (int i = 0; i < n; ++i) {
    // A comma goes in wherever the count of digits still to come is a multiple of three: 1234567
    // gets them at i = 1 and i = 4.
    if (i > 0 && (n - i) % 3 == 0) text[pos++] = ',';
    text[pos++] = digits[i];
  }
  text[pos] = 0;
  CopyBounded(buf, size, text);
  return buf;
}

extern "C" char* QORAPI CommaNum(char* buf, u64 v) { return CommaNumN(buf, 27, v); }

void SplitFilePieces(const char* path, FilePieces* out) {
  const char* p = path;
  out->drive[0] = 0;
  if (p[0] && p[1] == ':') {
    out->drive[0] = p[0];
    out->drive[1] = ':';
    out->drive[2] = 0;
    p += 2;
  }
  const char* nameStart = p;
  for (const char* q = p; *q; ++q) {
    // Finding the last separator first keeps a dot in a folder name out of the extension:
    // "C:\a.b\c" has none.
    if (*q == '\\' || *q == '/') nameStart = q + 1;
  }
  const char* dot = nullptr;
  for (const char* q = nameStart; *q; ++q) {
    if (*q == '.') dot = q;
  }
  const char* nameEnd = dot ? dot : nameStart + strlen(nameStart);
  // dir keeps its trailing separator, which lets JoinFilePieces string the pieces together without
  // adding one.
  CopyPrefix(out->dir, sizeof out->dir, p, size_t(nameStart - p));
  CopyPrefix(out->name, sizeof out->name, nameStart, size_t(nameEnd - nameStart));
  CopyBounded(out->ext, sizeof out->ext, dot ? dot : "");
}

void JoinFilePieces(char* dst, size_t size, const FilePieces& pieces, bool drive, bool dir,
                    bool name, bool ext) {
  size_t pos = 0;
  // dst must not be the storage of one of the pieces, because its first byte is cleared before
  // they are read.
  if (size) dst[0] = 0;
  if (drive) Append(dst, size, &pos, pieces.drive);
  if (dir) Append(dst, size, &pos, pieces.dir);
  if (name) Append(dst, size, &pos, pieces.name);
  if (ext) Append(dst, size, &pos, pieces.ext);
}
