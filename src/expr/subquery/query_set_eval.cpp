// The set test's evaluation: an uncorrelated subquery fills the value cache once and every row's
// tested value is answered from it (= ANY and <> ANY through the hash where byte equality is
// the comparison's equality, the others by walking the values); a correlated subquery is run
// and compared row by row. Both ways give the same three-valued answer.
#include <cmath>
#include <new>

#include "engine/util/nls_collate.h"
#include "engine/util/panic.h"
#include "expr/expr_status.h"
#include "expr/query_hooks.h"
#include "expr/subquery/expr_query.h"
#include "expr/subquery/quantified_truth.h"
#include "expr/values/val_entry.h"
#include "expr/values/val_setup.h"

int EXPR_QUERY_SET::TestedValue(VAL_ENTRY** x) {
    if (!expr->IsResultConst()) {
        if (int rc = expr->Eval())
            return rc;
    }
    VAL_ENTRY* value = expr->Result();
    if (value == nullptr)
        PANIC("tval");
    *x = resolve_param(value);
    return 0;
}

int EXPR_QUERY_SET::CacheValue(VAL_ENTRY* v, VAL_ENTRY* x) {
    if (v->Null()) {
        cache_null_ = true;
        return 0;
    }
    if (cache_type_ == FldType_Invalid) {
        cache_type_ = v->ValType();
        FieldType xt = x != nullptr ? x->ValType() : FldType_Invalid;
        if (cache_type_ == FldType_Int && (xt == FldType_Double || common_type_ == FldType_Double))
            cache_type_ = FldType_Double;
    }
    VAL_ENTRY* stored = v;
    if (v->ValType() != cache_type_) {
        // Only an Int joins Doubles, exactly; a column's values never change type otherwise.
        FieldInfo info;
        if (v->ValType() != FldType_Int || cache_type_ != FldType_Double ||
            !set_standard_info(&info, cache_type_))
            return EXPR_FAIL(Q_INVEXPR, "type clash during compare");
        if (int rc = SetupVAL_Convert(&scratch_, &info, v))
            return rc;
        stored = scratch_.get();
    }
    if (cache_type_ == FldType_Double) {
        double d = static_cast<DOUBLE_VAL_ENTRY*>(stored)->value;
        if (std::isnan(d)) {
            cache_nan_ = true;
        } else if (d == 0.0 && std::signbit(d)) {
            // -0.0 equals 0.0: one byte form for both.
            if (int rc = SetupDOUBLE_VAL(&scratch_, 0.0))
                return rc;
            stored = scratch_.get();
        }
    }
    return cache->put_val(stored);
}

int EXPR_QUERY_SET::FillCache(VAL_ENTRY* x, bool* had_rows) {
    *had_rows = false;
    DropCache();
    cache.reset(new (std::nothrow) ValueCache());
    if (cache == nullptr) {
        valid = false;
        return EXPR_FAIL(Q_NOMEMORY, nullptr);
    }
    int rc = 0;
    if (!all_flag && (cmp_type == 3 || cmp_type == 4))
        rc = cache->use_hash();
    VAL_ENTRY* v = nullptr;
    if (rc == 0)
        rc = RunFirst(&v);
    while (rc == 0) {
        *had_rows = true;
        if ((rc = CacheValue(v, x)) != 0)
            break;
        rc = RunNext(&v);
    }
    if (rc == Q_NOTFOUND)
        rc = cache->shrink();
    if (rc != 0) {
        DropCache();
        valid = false;
    }
    return rc;
}

int EXPR_QUERY_SET::LoadAccessValues() {
    if (cache != nullptr)
        return 0;
    if (Query().IsCorrelated())
        PANIC("!IsCorrelated()");
    bool had_rows = false;
    int rc = FillCache(nullptr, &had_rows);
    // The values are loaded, no answer is: each row's tested value is compared with them.
    valid = false;
    return rc;
}

int EXPR_QUERY_SET::CachedAnswer(VAL_ENTRY* x, int* answer) {
    if (cache->count == 0 && !cache_null_) {
        *answer = all_flag ? TRUTH_TRUE : TRUTH_FALSE;
        return 0;
    }
    // The hash answers when x has the cached values' type and byte equality is equality: not
    // for strings under a collating sequence, nor beside a NaN, which equals everything.
    VAL_ENTRY* key = nullptr;
    if (cache->hash != nullptr && !all_flag && (cmp_type == 3 || cmp_type == 4) && cache->count > 0) {
        FieldType xt = x->ValType();
        if (xt == cache_type_ && (xt != FldType_String || nls_collation_name() == nullptr))
            key = x;
        else if (xt == FldType_Int && cache_type_ == FldType_Double) {
            int rc = x->Null() ? SetupDOUBLE_VAL(&scratch_)
                               : SetupDOUBLE_VAL(&scratch_, static_cast<INT_VAL_ENTRY*>(x)->value);
            if (rc != 0)
                return rc;
            key = scratch_.get();
        }
        if (key != nullptr && key->ValType() == FldType_Double && !key->Null()) {
            double d = static_cast<DOUBLE_VAL_ENTRY*>(key)->value;
            if (cache_nan_ || std::isnan(d))
                key = nullptr;
            else if (d == 0.0 && std::signbit(d)) {
                if (int rc = SetupDOUBLE_VAL(&scratch_, 0.0))
                    return rc;
                key = scratch_.get();
            }
        }
    }
    if (key != nullptr) {
        if (key->Null()) {
            *answer = TRUTH_UNKNOWN;
            return 0;
        }
        bool found = cache->put(key);
        // The cached values are distinct: key differs from some value unless it is the only one.
        bool holds = cmp_type == 3 ? found : (cache->count >= 2 || !found);
        *answer = holds ? TRUTH_TRUE : (cache_null_ ? TRUTH_UNKNOWN : TRUTH_FALSE);
        return 0;
    }
    QuantifiedTruth truth(cmp_type, all_flag);
    VAL_ENTRY* v = nullptr;
    for (uint32_t offset = cache->set_val(&v, 0); v != nullptr && !truth.Decided();
         offset = cache->set_val(&v, offset)) {
        if (int rc = truth.Add(x, v))
            return rc;
    }
    if (cache_null_)
        truth.AddNull();
    *answer = truth.Answer();
    return 0;
}

int EXPR_QUERY_SET::WalkRows(VAL_ENTRY* x, int* answer) {
    QuantifiedTruth truth(cmp_type, all_flag);
    VAL_ENTRY* v = nullptr;
    int rc = RunFirst(&v);
    while (rc == 0) {
        if ((rc = truth.Add(x, v)) != 0)
            return rc;
        // A correlated subquery stops reading once the answer is decided.
        if (truth.Decided())
            break;
        rc = RunNext(&v);
    }
    if (rc != 0 && rc != Q_NOTFOUND)
        return rc;
    *answer = truth.Answer();
    return 0;
}

int EXPR_QUERY_SET::Eval() {
    QueryHooks& query = Query();
    if (expr == nullptr)
        PANIC("expr");
    CheckIntResult();
    if (LinksMissing())
        return NullIntAnswer();
    if (AnswerKept())
        return 0;
    VAL_ENTRY* x = nullptr;
    if (int rc = TestedValue(&x))
        return rc;
    int answer = TRUTH_FALSE;
    int rc = 0;
    if (cache != nullptr) {
        rc = CachedAnswer(x, &answer);
    } else if (!query.IsCorrelated()) {
        valid = true;
        bool had_rows = false;
        if ((rc = FillCache(x, &had_rows)) != 0)
            return rc;
        if (opt_flag) {
            // The IN access delivers only rows whose value is in the set: the answer holds for
            // every row of this execution.
            answer = had_rows ? TRUTH_TRUE : TRUTH_FALSE;
        } else {
            valid = false;
            rc = CachedAnswer(x, &answer);
        }
    } else {
        rc = WalkRows(x, &answer);
    }
    if (rc != 0)
        return rc;
    if (answer == TRUTH_UNKNOWN)
        return NullIntAnswer();
    return IntAnswer(answer == TRUTH_TRUE, not_flag);
}
