// Movie files in memory for the box reader and the movie toolbox: a source over a byte vector,
// and a file system of named byte vectors.
#ifndef TESTS_SUPPORT_MOV_MEMORY_H
#define TESTS_SUPPORT_MOV_MEMORY_H

#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "media/movies/mov_boxes.h"
#include "media/movies/mov_toolbox.h"
#include "media/movies/qt_platform.h"

inline int TestMemoryRead(void* context, u64 offset, void* dst, u32 bytes) {
  const std::vector<u8>& data = *static_cast<const std::vector<u8>*>(context);
  if (offset > data.size() || bytes > data.size() - offset) return 0;
  if (bytes) memcpy(dst, data.data() + offset, bytes);
  return 1;
}

inline MovSource TestMemorySource(const std::vector<u8>& data) {
  return MovSource{const_cast<std::vector<u8>*>(&data), TestMemoryRead, data.size()};
}

// Named files for the toolbox; every open is counted and must be closed.
struct TestMemoryFiles {
  static std::map<std::string, std::vector<u8>>& Files() {
    static std::map<std::string, std::vector<u8>> files;
    return files;
  }
  static int& OpenCount() {
    static int open = 0;
    return open;
  }
  static s32 Check(const char* path) {
    return Files().count(path) ? kQtNoError : kQtFileNotFound;
  }
  static s32 Open(const char* path, MovSource* source) {
    auto it = Files().find(path);
    if (it == Files().end()) return kQtFileNotFound;
    *source = TestMemorySource(it->second);
    ++OpenCount();
    return kQtNoError;
  }
  static void Close(MovSource*) { --OpenCount(); }
  static const MovFileSystem* System() {
    static const MovFileSystem system = {Check, Open, Close};
    return &system;
  }
};

#endif
