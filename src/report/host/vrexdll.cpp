// vrexdll: the report engine as a process that the language runtime starts and calls.
#include "report/host/dll_main.h"

int main(int argc, char** argv) {
    return rpt::dll_main(argc, argv);
}
