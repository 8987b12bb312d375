// Environment variables set for one test and put back when the guard goes (also when an assertion
// ends the test early). One test thread owns each guard.
#pragma once

#include <string>
#include <vector>

namespace vrex_test {

class EnvGuard {
  public:
    EnvGuard() = default;
    ~EnvGuard();
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

    // Sets name to value (null: removes it), remembering the value before the first change.
    void set(const char* name, const char* value);

  private:
    struct Saved {
        std::string name;
        bool had;
        std::string value;
    };
    std::vector<Saved> saved_;
};

} // namespace vrex_test
