// Helpers for the Buffer codec tests: a fixture that owns a Buffer and captures the trace lines
// (letter P, no time stamps) so tests can check the exact failure texts, and byte-string helpers.
#pragma once

#include "common/gdebug.h"
#include "dbproto/buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline Bytes bytes_of(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

class BufferTest : public testing::Test {
  protected:
    void SetUp() override {
        saved_output_ = gdebug_get_output();
        trace_ = std::tmpfile();
        ASSERT_NE(trace_, nullptr);
        gdebug_set_output_ex(trace_, 1);
        gdebug_set_flags_ex("P1", 0);
        b_.reset(Buffer_New());
        ASSERT_NE(b_, nullptr);
    }

    void TearDown() override {
        b_.reset();
        // Back to the levels of process start and the stream that was set before.
        gdebug_set_flags_ex("", 0);
        gdebug_set_output_ex(saved_output_, 0);
        std::fclose(trace_);
    }

    // Everything traced so far; clears the capture.
    std::string trace() {
        std::fflush(trace_);
        std::string text;
        std::rewind(trace_);
        char chunk[512];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, trace_)) > 0)
            text.append(chunk, n);
        std::fclose(trace_);
        trace_ = std::tmpfile();
        gdebug_set_output_ex(trace_, 1);
        return text;
    }

    // The message body built so far (after the 4-byte prefix).
    Bytes body() const {
        const uint8_t* p = Buffer_SendData(b_.get());
        if (!p)
            return {};
        return Bytes(p + 4, p + 4 + b_->send_len);
    }

    // Installs `reply` as the received body (in a heap receive area of its exact rounded size).
    void receive(const Bytes& reply) {
        uint8_t* area = Buffer_AllocRecv(b_.get(), static_cast<uint32_t>(reply.size()));
        ASSERT_NE(area, nullptr);
        if (!reply.empty())
            std::copy(reply.begin(), reply.end(), area);
    }

    Buffer* b() { return b_.get(); }

    BufferPtr b_;
    FILE* trace_ = nullptr;
    FILE* saved_output_ = nullptr;
};
