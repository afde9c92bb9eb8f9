// The least a program does to read a library's sidecars: it lists the folder
// named by its argument and reads every JSON file there (the sidecars and the
// catalog), writing their bytes to its output. The library benchmark starts
// it beside `corvanta invoke list_library`.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  DIR* dir = ::opendir(argv[1]);
  if (dir == nullptr) return 1;
  std::vector<char> buffer(1 << 16);
  std::string path;
  int read_files = 0;
  while (const dirent* e = ::readdir(dir)) {
    std::size_t n = std::strlen(e->d_name);
    if (n < 5 || std::strcmp(e->d_name + n - 5, ".json") != 0) continue;
    path.assign(argv[1]).append("/").append(e->d_name);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 1;
    ssize_t got = 0;
    while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) {
      for (ssize_t put = 0; put < got;) {
        ssize_t w = ::write(STDOUT_FILENO, buffer.data() + put, static_cast<std::size_t>(got - put));
        if (w <= 0) return 1;
        put += w;
      }
    }
    ::close(fd);
    if (got < 0) return 1;
    ++read_files;
  }
  ::closedir(dir);
  return read_files > 0 ? 0 : 1;
}
