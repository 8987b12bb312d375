// FieldInfo: the type and shape of a column, an expression result or a parameter, passed between
// every layer of the engine and the expression nodes.
//
// A FieldInfo either owns its name and heading texts (owns_texts non-zero: copies are deep) or
// only points at texts someone else keeps (copies share the pointers and never free them). Owned
// texts are stored through SetName/SetHeading; the public pointers never own.
//
// Threads: a plain value; no shared state.
#pragma once

#include <memory>

#include "engine/util/field_type.h"

struct FieldInfo {
    int owns_texts = 0;
    FieldType type = FldType_Invalid;
    const char* name = nullptr;
    int display_width = 0;
    int scale = 0;
    int storage_length = 0; // bytes to store a value; a string's display width + 1
    const char* heading = nullptr;
    int date_format = 0; // how the database stores a date or time (0 none)
    int date_base_year = 0;

    explicit FieldInfo(int owns = 0) : owns_texts(owns) {}
    FieldInfo(const FieldInfo& other);
    FieldInfo& operator=(const FieldInfo& other);
    ~FieldInfo() = default;

    // Frees the texts this FieldInfo owns (their pointers become null) and sets owns_texts to
    // flag; the caller then stores new texts.
    void SetOwner(int flag);
    // Stores a copy of text as the name (null stays null).
    void SetName(const char* text);
    // Stores a copy of text as the heading (null stays null).
    void SetHeading(const char* text);

  private:
    void CopyFrom(const FieldInfo& other);

    std::unique_ptr<char[]> name_buf_;
    std::unique_ptr<char[]> heading_buf_;
};
