// Definitions of the engine's process-wide state, with their values at start.

#include "report/mgmt/engine_state.h"

#include "report/format/outdev.h"
#include "report/odbc/stmt.h"

namespace rpt {

int q_status = 0;
int stmt_kind = STMT_NONE;
int syntax_flags = kSyntaxFlagsAtStart;
int compat_flags = 0;
int echo_level = 0;
int autocommit_mode = -1;
bool force_tty = false;
DbSession* qsession = nullptr;
std::unique_ptr<DbStmt> qstmt;
std::unique_ptr<OutDev> qdev_out;
std::unique_ptr<OutDev> qdev_into;
std::string printer_name;
const char* charset_name = nullptr;
const std::lconv* numeric_conv = nullptr;

} // namespace rpt
