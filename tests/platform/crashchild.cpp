// Crashes on purpose after installing the dump writer; the test checks what it leaves behind.
#include "platform/minidumper.h"

#include <QCoreApplication>

#include <csignal>
#include <cstring>
#include <sys/mman.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    MiniDumper dumper(true);
    const char *how = argc > 1 ? argv[1] : "segv";
    if (std::strcmp(how, "abort") == 0)
        std::abort();
    // A page with no access rights: a real fault that no sanitizer reports first.
    void *page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int *>(page) = 42;
    return 0;
}
