/*
 * Takes file names and name lists apart and puts them together purely as text; nothing here looks
 * at the disk. Both '\' and ':' end a component, so a dot in a folder name doesn't count as an
 * extension. Lists are read by FrontEndNextName one name at a time, which FrontEndSplitNames
 * repeats to the end, and FrontEndMultiSelectToList writes the quoted form it reads. Output names
 * combine the kind table with the extension and prefix functions.
 */
#include "frontend/names.h"

#include <string.h>

#include "foundations/cmdline.h"

namespace {

const char kAllFilesDescription[] = "All files (*.*)";
const char kAllFilesPattern[] = "*.*";

bool IsSeparator(char c) { return c == '\\' || c == ':'; }

// Where the file part of the name starts: after its last '\' or ':'.
size_t FilePartStart(const std::string& name) {
  const size_t cut = name.find_last_of("\\:");
  return cut == std::string::npos ? 0 : cut + 1;
}

std::string WithoutTrailingBackslash(const std::string& folder) {
  const size_t n = folder.size();
  if (n >= 2 && folder[n - 1] == '\\' && folder[n - 2] != ':') return folder.substr(0, n - 1);
  return folder;
}

}  // namespace

// Indexed by FileKind: the rows must keep the enum's order, kKindNone last.
const FileKindInfo kFileKinds[kFileKindCount] = {
    {"vxa", "Vexa Video files (*.vxa)", "*.vxa"},   {"plm", "Plimmer Video files (*.plm)", "*.plm"},
    {"lst", "List files (*.lst)", "*.lst;*.list"},  {"avi", "AVI files (*.avi)", "*.avi"},
    {"wav", "WAV files (*.wav)", "*.wav"},          {"flc", "FLC files (*.flc)", "*.flc"},
    {"bmp", "BMP files (*.bmp)", "*.bmp"},          {"gif", "GIF files (*.gif)", "*.gif"},
    {"jpg", "JPG files (*.jpg)", "*.jpg"},          {"tga", "TGA files (*.tga)", "*.tga"},
    {"tif", "TIFF files (*.tif*)", "*.tif;*.tiff"}, {"pcx", "PCX files (*.pcx)", "*.pcx"},
    {"png", "PNG files (*.png)", "*.png"},          {"exe", "EXE files (*.exe)", "*.exe"},
    {"scr", "Screen savers (*.scr)", "*.scr"},      {"", nullptr, nullptr},
};

std::vector<std::string> FrontEndKindFilter(FileKind kind) {
  // A kind out of range is treated as kKindNone, which leaves the filter empty.
  const FileKindInfo& k = kFileKinds[kind < kFileKindCount ? kind : kKindNone];
  if (!k.Description) return {};
  return {k.Description, k.Pattern, kAllFilesDescription, kAllFilesPattern};
}

// Texts alternate between description and pattern. The patterns do the selecting, and some take in
// more than their description lists, *.exe and *.scr for example.
std::vector<std::string> FrontEndMainFilter() {
  return {
      "All media files (*.vxa;*.plm;*.wav;*.avi;*.mov;*.qt*;*.lst;*.flc;*.fli;*.bmp;*.gif;*.psd;"
      "*.tga;*.pcx;*.tif*;*.sgi;*.png;*.pic*;*.jpg;*.jpeg;*.mp4;*.dv*;*.mpg;*.mpeg;*.wmv;*.wma;"
      "*.asf;*.mjpg;*.mjpeg;*.aiff;*.au;*.rla;*.swf;*.mp3;*.raw)",
      "*.vxa;*.plm;*.wav;*.mp3;*.avi;*.mov;*.qt*;*.flc;*.fli;*.bmp;*.gif;*.psd;*.tga;*.pcx;*.tif*;"
      "*.lst;*.list;*.sgi;*.png;*.pic*;*.jpg;*.jpeg;*.mp4;*.dv*;*.mpg;*.mpeg;*.wmv;*.wma;*.asf;"
      "*.mjpg;*.mjpeg;*.aiff;*.au;*.rla;*.swf;*.exe;*.scr;*.avs;*.qlst;*.raw;",
      "All graphics files (*.vxa;*.plm;*.avi;*.mov;*.qt*;*.lst;*.flc;*.fli;*.bmp;*.gif;*.psd;*.tga;"
      "*.pcx;*.tif*;*.sgi;*.png;*.pic*;*.jpg;*.jpeg;*.mp4;*.dv*;*.mpg;*.mpeg;*.wmv;*.asf;*.mjpg;"
      "*.mjpeg;*.rla;*.swf)",
      "*.vxa;*.plm;*.avi;*.mov;*.qt*;*.flc;*.fli;*.bmp;*.gif;*.psd;*.tga;*.pcx;*.tif*;*.sgi;*.png;"
      "*.lst;*.list;*.pic*;*.jpg;*.jpeg;*.mp4;*.dv*;*.mpg;*.mpeg;*.wmv;*.asf;*.mjpg;*.mjpeg;*.rla;"
      "*.swf;*.exe;*.scr;",
      "All sound files (*.vxa;*.plm;*.wav;*.mp3;*.avi;*.mov;*.qt*;*.mpg;*.mpeg;*.wma;*.wmv;*.asf;"
      "*.mjpg;*.mjpeg;*.aiff;*.au;*.lst;*.mp4;*.dv*;*.raw)",
      "*.vxa;*.plm;*.wav;*.mp3;*.avi;*.mov;*.qt*;*.mpg;*.mpeg;*.wma;*.wmv;*.asf;*.mjpg;*.mjpeg;"
      "*.aiff;*.au;*.lst;*.list;*.mp4;*.dv*;*.raw;*.exe;*.scr",
      "Vexa files (*.vxa)",
      "*.vxa;*.exe;*.scr",
      "Plimmer files (*.plm)",
      "*.plm;*.exe",
      kAllFilesDescription,
      kAllFilesPattern,
  };
}

std::string FrontEndFilterText(const std::vector<std::string>& pairs) {
  std::string text;
  for (const std::string& part : pairs) text.append(part).push_back('\0');
  text.push_back('\0');
  return text;
}

size_t FrontEndFindExtension(const std::string& name) {
  // Scans from the end and stops at the first separator: in C:\a.b\c the backslash is met before
  // the dot, so the result is the length, 8.
  for (size_t i = name.size(); i-- > 0;) {
    if (name[i] == '.') return i;
    if (IsSeparator(name[i])) break;
  }
  return name.size();
}

void FrontEndSetExtension(std::string* name, const std::string& extension) {
  name->resize(FrontEndFindExtension(*name));
  if (!extension.empty()) *name += "." + extension;
}

bool FrontEndExtensionIs(const std::string& text, const char* ext) {
  std::string name = text;
  // A closing quote would otherwise count as part of the extension and spoil the comparison.
  if (!name.empty() && name.back() == '"') name.pop_back();
  return CompareNoCase(name.c_str() + FrontEndFindExtension(name), ext) == 0;
}

bool FrontEndIsListName(const std::string& text) {
  return FrontEndExtensionIs(text, ".LST") || FrontEndExtensionIs(text, ".LIST");
}

bool FrontEndSameFolder(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  return CompareNoCase(WithoutTrailingBackslash(a).c_str(), WithoutTrailingBackslash(b).c_str()) ==
         0;
}

std::string FrontEndMakeRelative(const std::string& name, const std::string& folder) {
  const size_t file = FilePartStart(name);
  if (file > 0 && FrontEndSameFolder(name.substr(0, file), folder)) return name.substr(file);
  return name;
}

std::string FrontEndJoinFolder(const std::string& folder, const std::string& name) {
  if (name.empty() || folder.empty() || name[0] == '\\' || (name.size() > 1 && name[1] == ':'))
    return name;
  // A colon already separates, so C: with a.vxa gives C:a.vxa, without a backslash that would
  // change its meaning.
  return IsSeparator(folder.back()) ? folder + name : folder + "\\" + name;
}

std::string FrontEndStripOffsets(const std::string& text, char mark) {
  std::string out;
  // For a.exe|4096 and the mark '|' the inner loop stops on the last digit and the outer step
  // moves past it, leaving a.exe. A mark without digits goes as well.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != mark) {
      out += text[i];
      continue;
    }
    while (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') ++i;
  }
  return out;
}

std::string FrontEndQuoteName(const std::string& name) {
  for (char c : name)
    if (CmdIsBlank(c)) return "\"" + name + "\"";
  return name;
}

const char* FrontEndNextName(const char* list, std::string* out) {
  // Cleared before the list is read, so out must not be the string that list points into. A list
  // of "a b" c.wav gives a b and a pointer to c.wav; the next call gives c.wav and a pointer to
  // the final zero byte, and the one after that null. Null therefore means that no name was found,
  // not that this was the last one.
  out->clear();
  if (!list) return nullptr;
  while (CmdIsBlank(*list)) ++list;
  if (!*list) return nullptr;
  const char* next;
  if (*list == '"') {
    const char* start = list + 1;
    const char* close = strchr(start, '"');
    next = close ? close + 1 : start + strlen(start);
    out->assign(start, close ? close : next);
  } else {
    next = list + strlen(list);
    const char* end = next;
    while (end > list && CmdIsBlank(end[-1])) --end;
    out->assign(list, end);
  }
  while (CmdIsBlank(*next)) ++next;
  return next;
}

std::vector<std::string> FrontEndSplitNames(const std::string& list) {
  std::vector<std::string> names;
  std::string name;
  // The pointer is tested after each call, so the last name is still added. An empty pair of
  // quotes yields an empty name with a non-null pointer and is passed over.
  for (const char* p = list.c_str(); (p = FrontEndNextName(p, &name));)
    if (!name.empty()) names.push_back(name);
  return names;
}

std::string FrontEndMultiSelectToList(const std::string& folder,
                                      const std::vector<std::string>& names,
                                      const std::string& path) {
  std::string prefix;
  if (!FrontEndSameFolder(folder, path) && !folder.empty())
    prefix = IsSeparator(folder.back()) ? folder : folder + "\\";
  std::string list;
  // Quoted even without blanks, because FrontEndNextName would read an unquoted name together with
  // the rest of the list.
  for (const std::string& name : names) list += "\"" + prefix + name + "\" ";
  return list;
}

std::string FrontEndNewPrefixed(const std::string& name) {
  std::string out = name;
  out.insert(FilePartStart(out), "New_");
  return out;
}

void FrontEndOutputName(std::string* name, FileKind kind) {
  const std::string original = *name;
  FrontEndSetExtension(name, kFileKinds[kind < kFileKindCount ? kind : kKindNone].Extension);
  std::string plain;
  for (char c : *name)
    if (c != '?') plain += c;
  *name = plain;
  if (CompareNoCase(name->c_str(), original.c_str()) == 0) *name = FrontEndNewPrefixed(original);
}

std::string FrontEndTrimmed(const std::string& text) {
  // Trim edits a zero-terminated text in place, hence the writable copy.
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back(0);
  Trim(buf.data());
  return buf.data();
}
