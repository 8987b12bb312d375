// The base of the report output formats as the output devices see it: a format device belongs to
// one device, is cloned with it, and remembers whether it finished a page on its stream (so that
// the next report on that stream starts with a page separator). The formats themselves and the
// report loop derive from it.
//
// Threads: single-threaded, like the engine.
#pragma once

#include <memory>

namespace rpt {

// Format types of a device.
constexpr int FMT_RAW = 1;
constexpr int FMT_EXPORT = 2;
constexpr int FMT_DIF = 3;
constexpr int FMT_FIELD = 4; // the columnar report, the default
constexpr int FMT_API = 5;
constexpr int FMT_FORM = 6;

class FormatDev {
  public:
    virtual ~FormatDev() = default;
    FormatDev(const FormatDev&) = delete;
    FormatDev& operator=(const FormatDev&) = delete;

    // A fresh device of the same class for the same session.
    virtual std::unique_ptr<FormatDev> Clone() const = 0;

    bool DeviceUsed() const { return device_used_; }
    void SetDeviceUsed(bool used) { device_used_ = used; }

  protected:
    FormatDev() = default;

  private:
    bool device_used_ = false;
};

} // namespace rpt
