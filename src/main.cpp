// Host entry: options, then the terminal.
#include <cstdio>

int main() {
  std::puts("veltanorisk");
  return 0;
}
