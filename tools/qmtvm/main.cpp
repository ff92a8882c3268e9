#include <cstdio>
#include "registry.h"
int main() {
  for (const auto& e : qmtvm::Exports()) std::printf("%s\n", e.name);
}
