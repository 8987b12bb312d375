// The engine road: records run through the engine interface in this process (vrex_prepare,
// vrex_execute, vrex_fetch, vrex_get_result), the databases opened with vrex_open_db.
//
// Threads: one per process, as the engine.
#pragma once

#include "runner/road.h"

namespace sql_runner {

class EngineRoad : public Road {
  public:
    EngineRoad();
    ~EngineRoad() override;
    const char* name() const override { return "engine"; }
    bool set(const std::string& name, const std::string& value, bool started, std::string* error) override;
    bool open(const RoadSetup& setup, std::string* error) override;
    std::string refusal(int status, const std::string& sqlstate, const std::string& info) const override;
    bool prepare(const vrex_test::SqlRecord& r, std::string* failure) override;
    std::string types() override;
    std::vector<std::string> titles() override;
    std::vector<std::string> describe() override;
    bool execute(const vrex_test::SqlRecord& r, const vrex_test::SqlRun& run, std::string* failure) override;
    long row_count() override;
    int fetch(std::string* row, std::string* failure) override;
    void close() override;
    void drop() override;

  private:
    int hdl_ = -1;
};

} // namespace sql_runner
