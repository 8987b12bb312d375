// Definitions of the engine's process-wide state, with their values at start.

#include "report/mgmt/engine_state.h"

namespace rpt {

int q_status = 0;
int stmt_kind = STMT_NONE;
int syntax_flags = kSyntaxFlagsAtStart;
int compat_flags = 0;
int echo_level = 0;
int autocommit_mode = -1;
bool force_tty = false;
DbSession* qsession = nullptr;

} // namespace rpt
