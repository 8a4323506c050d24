// Makes a stand-alone player for the tests: copies the player program, writes player switches
// and ":" with the byte offset of the appended video into its EmbeddedCommandLine (the string
// resource of 512 '~'), and appends the video.
// usage: embed_player PLAYER.exe OUT.exe VIDEO.vxa [SWITCHES]
// Prints the video's offset.
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const size_t kEmbeddedChars = 512;

bool ReadAll(const char* name, std::vector<unsigned char>* out) {
  std::ifstream f(name, std::ios::binary);
  if (!f) return false;
  out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

// The resource text is UTF-16: 512 units of '~' in a row.
size_t FindPadding(const std::vector<unsigned char>& exe) {
  const size_t bytes = 2 * kEmbeddedChars;
  size_t run = 0;
  for (size_t i = 0; i + 1 < exe.size(); i += 2) {
    run = (exe[i] == '~' && exe[i + 1] == 0) ? run + 2 : 0;
    if (run == bytes) return i + 2 - bytes;
  }
  return std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    fprintf(stderr, "usage: embed_player PLAYER.exe OUT.exe VIDEO.vxa [SWITCHES]\n");
    return 2;
  }
  std::vector<unsigned char> exe, video;
  if (!ReadAll(argv[1], &exe) || !ReadAll(argv[3], &video)) {
    fprintf(stderr, "embed_player: cannot read the player or the video\n");
    return 1;
  }
  const size_t at = FindPadding(exe);
  if (at == std::string::npos) {
    fprintf(stderr, "embed_player: no EmbeddedCommandLine in %s\n", argv[1]);
    return 1;
  }
  const size_t offset = exe.size();
  std::string text = argc == 5 ? std::string(argv[4]) + " " : std::string();
  text += ":" + std::to_string(offset);
  if (text.size() > kEmbeddedChars - 1) {
    fprintf(stderr, "embed_player: the switches are too long\n");
    return 1;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    exe[at + 2 * i] = static_cast<unsigned char>(text[i]);
    exe[at + 2 * i + 1] = 0;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(exe.data()), std::streamsize(exe.size()));
  out.write(reinterpret_cast<const char*>(video.data()), std::streamsize(video.size()));
  if (!out) {
    fprintf(stderr, "embed_player: cannot write %s\n", argv[2]);
    return 1;
  }
  printf("%zu\n", offset);
  return 0;
}
