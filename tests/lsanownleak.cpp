// Leaks on purpose. Run in the sanitizer build with the suppressions of
// third-party leaks in force, LeakSanitizer must still report it: the
// suppressions name libraries, never code of ours.
#include <cstdlib>

namespace {
void* volatile sink = nullptr;
}

int main() {
    sink = std::malloc(64);
    sink = nullptr;  // the only pointer to it is gone
    return 0;
}
