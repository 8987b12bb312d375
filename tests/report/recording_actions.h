// Statement routines for tests: every call is recorded as "name(args)" in order; a routine named
// in `fail` records that status with the message "fail <name>" and returns it (a negative status
// is returned without a record, as SET CHARSET's unknown name is). FIELD definitions come from
// `fields`, and each lookup is recorded.
// Thread rule: not shared; one parser thread calls the routines.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "report/mgmt/engine_state.h"
#include "report/odbc/session.h"
#include "report/parser/named_actions.h"

namespace rpt_test {

class RecordingActions : public rpt::NamedActions {
  public:
    int Call(const char* routine, const std::string& args) override {
        calls.push_back(std::string(routine) + "(" + args + ")");
        auto it = fail.find(routine);
        if (it == fail.end())
            return 0;
        if (it->second > 0 && rpt::qsession != nullptr) {
            rpt::qsession->Err().SetFailure(it->second, __FILE__, __LINE__);
            rpt::qsession->Err().Add(("fail " + std::string(routine)).c_str());
        }
        return it->second;
    }

    const char* field_expr_lookup(const char* name) override {
        lookups.push_back(name);
        auto it = fields.find(name);
        return it != fields.end() ? it->second.c_str() : nullptr;
    }

    std::vector<std::string> calls;
    std::map<std::string, int> fail;
    std::map<std::string, std::string> fields;
    std::vector<std::string> lookups;
};

} // namespace rpt_test
