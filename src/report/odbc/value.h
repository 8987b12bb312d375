// The report engine's values: the abstract DbValue through which every written value is read
// (title, type, display width, the bound value in ODBC binding form, the repeat and shown flags,
// the conversions), and DbColumn, one result column of a statement bound with SQLBindCol, which
// keeps the current and the previous row's value for repeat suppression and break detection.
//
// Threads: single-threaded, like the engine. Pointers returned by GetString and by an AVG
// aggregate's Val point into the object and stay valid until the next such call on it.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

namespace rpt {

class DbSession;
class Format;

// A value buffer in ODBC binding form (text, 32-bit integer, double, date, time or timestamp
// structure); the size lives with the value that owns it.
using ValueBuffer = std::unique_ptr<unsigned char[]>;

// Use flags of a result column: aggregated by a CALCULATE rule, named by a BREAK ON column.
constexpr int COL_USE_CALC = 1;
constexpr int COL_USE_BREAK = 2;

// Seconds since 1970-01-01 00:00:00 without time zone, as engine/util/xtime.h counts them.
using DbSeconds = int64_t;

class DbValue {
  public:
    DbValue() = default;
    DbValue(const DbValue&) = delete;
    DbValue& operator=(const DbValue&) = delete;

    // Back to the empty state: frees the title and forgets the format.
    virtual void Clear();
    virtual ~DbValue();
    virtual const char* Title() const { return has_title_ ? title_.c_str() : nullptr; }
    virtual int SqlType() const = 0;
    virtual int Precision() const = 0;
    virtual int Scale() const = 0;
    virtual int Nullable() const = 0;
    virtual int DispWidth() const = 0;
    virtual void SetDispWidth(int width) = 0;
    // The current value (ValSize bytes of binding type ValType); null when there is none.
    virtual const void* Val() = 0;
    // The writable value buffer, or null for a value that is not stored in this object.
    virtual void* ValPtr() { return nullptr; }
    virtual int ValType() const = 0;
    virtual int ValSize() const = 0;
    // Length or indicator: -1 (SQL_NULL_DATA) is NULL.
    virtual int64_t ValLen() const = 0;
    virtual int IsRepeated() const { return 0; }
    virtual int IsShown() const { return 0; }
    virtual void SetShown(int /*shown*/) {}

    Format* Fmt() const { return fmt_; }
    void SetFmt(Format* fmt) { fmt_ = fmt; }
    int TitleLen() const { return title_len_; }
    bool IsNull() const { return ValLen() == SQL_NULL_DATA; }

    // Conversions of the current value (which must exist); 0, or -1 when it cannot be converted.
    int GetDouble(double* out);
    int GetLong(int* out);
    int GetString(const char** out);
    // All nine fields filled, from the value's seconds (weekday and day of year always set).
    int GetTm(struct tm* out);
    // Dates, times and timestamps only: a date at midnight, a time as seconds since midnight.
    int GetSeconds(DbSeconds* out);
    // Writes seconds into the value buffer of a date, time or timestamp.
    int SetSeconds(DbSeconds seconds);
    int IsDateTime() const;
    int IsNumeric() const;
    int IsText() const;

    // A zero-filled buffer of ValSize bytes, checked against the binding type's size.
    void NewValueBuffer(ValueBuffer* out) const;
    static void FreeValueBuffer(ValueBuffer* buf) { buf->reset(); }

  protected:
    void SetTitleText(const char* title);

  private:
    std::string title_;
    bool has_title_ = false;
    int title_len_ = 0;
    Format* fmt_ = nullptr;
    // GetString's printed value, and the copy of a text that fills its buffer without a NUL.
    char str_buf_[40] = {};
    std::string text_copy_;
};

class DbColumn : public DbValue {
  public:
    DbColumn() = default;
    ~DbColumn() override = default;

    void Clear() override;
    int SqlType() const override { return sql_type_; }
    int Precision() const override { return precision_; }
    int Scale() const override { return scale_; }
    int Nullable() const override { return nullable_; }
    int DispWidth() const override { return disp_width_; }
    void SetDispWidth(int width) override { disp_width_ = width; }
    const void* Val() override { return val_.get(); }
    void* ValPtr() override { return val_.get(); }
    int ValType() const override { return val_type_; }
    int ValSize() const override { return val_size_; }
    int64_t ValLen() const override { return ind_; }
    int IsRepeated() const override { return repeated_; }
    int IsShown() const override { return shown_; }
    void SetShown(int shown) override { shown_ = shown; }

    // Chooses binding type and buffer size by the SQL type (SQL_DECIMAL, SQL_BIGINT and unknown
    // types fail with "invalid data type" on the session's failure record). 0 or -1.
    int Setup(DbSession& session, const char* ident, const char* title, int sql_type, int precision,
              int scale, int nullable);
    // After the Format is set: the zero-filled current and previous buffers.
    void AllocValues();
    // First fetch of a result: keeps a zero-filled previous buffer only when the format
    // suppresses repeats or a BREAK ON names the column.
    void InitPrev();
    // Before every fetch: the current value (zero bytes for NULL) becomes the previous one.
    void SavePrev();
    // After a fetch: 1 when the value differs from the previous one (NULL indicator included).
    int Changed();

    const char* Ident() const { return ident_.c_str(); }
    const void* PrevVal() const { return prev_.get(); }
    // The indicator that SQLBindCol fills.
    SQLLEN* IndPtr() { return &ind_; }
    int UseFlags() const { return use_; }
    void AddUse(int bits) { use_ |= bits; }

  private:
    std::string ident_;
    int sql_type_ = 0;
    int precision_ = 0;
    int scale_ = 0;
    int nullable_ = 0;
    int disp_width_ = 0;
    ValueBuffer val_;
    ValueBuffer prev_;
    // The previous row's NULL indicator, so that NULL and zero bytes stay apart.
    bool prev_null_ = false;
    int val_type_ = 0;
    int val_size_ = 0;
    SQLLEN ind_ = SQL_NULL_DATA;
    int repeated_ = 0;
    int shown_ = 0;
    int use_ = 0;
};

} // namespace rpt
