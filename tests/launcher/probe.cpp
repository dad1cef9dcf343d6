// Stands in for the program in the launcher's tests: loads the driver
// library by name, as the program does, and says which file it got, what it
// was given as arguments and the driver's trace variable.

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    void* library = ::dlopen("libftd2xx.so", RTLD_NOW | RTLD_LOCAL);
    const link_map* map = nullptr;
    if (library != nullptr && ::dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr) {
        std::printf("library: %s\n", map->l_name);
    } else {
        std::printf("library: none\n");
    }
    std::printf("arguments:");
    for (int i = 1; i < argc; ++i) {
        std::printf(" [%s]", argv[i]);
    }
    std::printf("\n");
    const char* trace = std::getenv("VEXMOOR_DRIVER_TRACE");
    std::printf("trace: %s\n", trace != nullptr ? trace : "-");
    return 0;
}
