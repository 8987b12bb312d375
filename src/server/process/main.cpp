// vrexodbcd: the SQL server program. Its role (service, console program or client handler) is
// chosen by the service host.
#include "server/process/service_host.h"

int main(int argc, char** argv) {
    return ServiceEntry(argc, argv);
}
