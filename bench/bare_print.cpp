// The smallest C++ program that answers like `corvanta invoke`: it prints one
// line. The shell benchmark starts it beside the real program.
#include <cstdio>

int main() {
  std::puts("{\"hide_self\":true,\"hevc\":true,\"project\":false,\"wayland\":false}");
  return 0;
}
