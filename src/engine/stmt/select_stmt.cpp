// SelectStmt: execution, row delivery with LIMIT, result description and value conversion.
#include "engine/stmt/select_stmt.h"

#include <cstdio>
#include <string_view>

#include "common/gdebug.h"
#include "engine/mgmt/mgmt.h"
#include "engine/mgmt/settings.h"
#include "engine/mgmt/value_conv.h"
#include "engine/util/qfail.h"
#include "engine/util/value_codes.h"

int stmt_param_value(ParamList* params, int param_no, int missing_status, std::unique_ptr<VAL_ENTRY>* out) {
    if (params == nullptr) {
        gdebug_printf('K', 0, "Vrex: GetParamValue(%d): Wrong time to call", param_no);
        return QFAIL(Q_FAILED, "stmt");
    }
    for (int i = 0; i < params->count && params->params != nullptr; i++)
        if (params->params[i].number == param_no) {
            int rc = conv_param(param_no, params->params[i], out);
            // A refused value fails the execution; a placeholder left unbound would otherwise be
            // stored or compared as NULL and the statement reported as done.
            if (rc != 0 && q_status == 0)
                q_status = rc > 0 ? rc : Q_INVVAL;
            return rc;
        }
    gdebug_printf('K', 1, "Vrex: GetParamValue(%d): Invalid parameter index", param_no);
    q_status = missing_status;
    return -1;
}

SelectStmt::SelectStmt() : select(std::make_unique<QuerySpec>()) {
    mgmt().AddStmt(this);
}

SelectStmt::~SelectStmt() {
    mgmt().DeleteStmt(handle);
    // The query's trees go before the holders that buffer their converted values.
    select.reset();
}

int SelectStmt::close() {
    fetched = 0;
    executed = false;
    grouped.Drop(*select);
    select->Close();
    return 0;
}

int SelectStmt::execute(ParamList* p) {
    // A second execution without a close still gives LIMIT rows.
    fetched = 0;
    params = p;
    int rc = select->Run(this);
    params = nullptr;
    executed = rc >= 0;
    if (executed && values.empty())
        values.resize(static_cast<size_t>(select->col_cnt));
    if (executed) {
        direct.Plan(*select);
        grouped.Plan(*select);
    } else {
        direct.Drop(*select);
        grouped.Drop(*select);
    }
    return rc;
}

int SelectStmt::fetch() {
    // Rows exist only after a successful execution: a fetch before it (or after a close) would
    // read access paths that were never started.
    if (!executed)
        return QFAIL(Q_FAILED, "select");
    if (limit != 0) {
        int taken = fetched++;
        if (taken >= limit) {
            q_status = Q_NOTFOUND;
            return -1;
        }
    }
    int rc = select->Fetch();
    direct.Fetched(rc == 0);
    grouped.Fetched(rc == 0);
    return rc;
}

int SelectStmt::result_column(int i, ResultColumnDesc* desc) {
    if (i < 0 || i >= select->col_cnt)
        return QFAIL(Q_FAILED, "select");
    const QueryColumn& col = *select->columns[static_cast<size_t>(i)];
    bool one_table = select->table_cnt == 1;
    *desc = ResultColumnDesc{};
    if (one_table && (select->flags & QuerySpec::kUnionSel) == 0) {
        const TableRef& t = *select->tables[0];
        desc->owner = t.owner.c_str();
        desc->table = t.table.c_str();
    }
    desc->name = col.title.c_str();
    switch (col.info.type) {
    case FldType_String:
        desc->type = col.info.storage_length < VREX_LONGVARCHAR_MIN_STORAGE ? VREX_VARCHAR : VREX_LONGVARCHAR;
        break;
    case FldType_Int:
        desc->type = VREX_INTEGER;
        break;
    case FldType_Double:
        desc->type = VREX_DOUBLE;
        break;
    case FldType_Date:
        desc->type = VREX_DATE;
        break;
    case FldType_Time:
        desc->type = VREX_TIME;
        break;
    case FldType_Timestamp:
        desc->type = VREX_TIMESTAMP;
        break;
    case FldType_Param:
        // A bare '?' as a select item has no type before a value is bound: a client may ask
        // for it, so it is a refusal and not a stop of the engine.
        std::snprintf(q_info, Q_INFO_SIZE, "Result column %d is a parameter of unknown type", i + 1);
        return QFAIL(Q_INVEXPR, "select");
    default:
        // A column whose type was never derived is the client's question answered, not a reason
        // to stop the process that serves it.
        std::snprintf(q_info, Q_INFO_SIZE, "Result column %d is of unknown type", i + 1);
        return QFAIL(Q_INVEXPR, "select");
    }
    desc->length = col.info.storage_length - (col.info.type == FldType_String ? 1 : 0);
    desc->precision = col.info.display_width;
    desc->scale = col.info.scale;
    desc->reserved = nullptr;
    desc->nullable = 1;
    desc->updatable = 1;
    uint32_t agg = QuerySpec::kCalcDist | QuerySpec::kAggFlag;
    if (!one_table || select->group_cnt != 0 || (select->flags & agg) != 0)
        desc->updatable = 0;
    const char* rowid = settings::rowid_name();
    if (col.info.name != nullptr && rowid != nullptr && std::string_view(col.info.name) == rowid)
        desc->updatable = 0;
    return 0;
}

int SelectStmt::get_result(int i, ResultValue* value) {
    // The holders are made by the first successful execution, one per result column.
    if (!executed || static_cast<size_t>(static_cast<unsigned>(i)) >= values.size())
        return QFAIL(Q_FAILED, "select");
    ValueHolder& h = values[static_cast<size_t>(i)];
    if (direct.Serves(i))
        direct.Write(i, value, &h.buffer, &h.size);
    else if (grouped.Serves(i))
        grouped.Write(i, value, &h.buffer, &h.size);
    else
        return conv_column_described(select->ColumnResult(i),
                                     select->columns[static_cast<size_t>(i)]->info.type, i + 1, value,
                                     &h.buffer, &h.size);
    return 0;
}

int SelectStmt::GetParamValue(int param_no, std::unique_ptr<VAL_ENTRY>* out) {
    return stmt_param_value(params, param_no, Q_INVARG, out);
}
