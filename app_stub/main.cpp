// Placeholder entry point until the application shell exists: it proves the
// engine libraries link and tells the user what to expect.
#include <cstdio>

int main()
{
    std::puts(
        "KEQ engine libraries are built. The application window comes with the application shell.");
    return 0;
}
