/* The SQL grammar: every statement of the dialect, its queries, clauses, conditions and
   expressions. Each reduction (and a few points inside rules) calls one action of the installed
   ParseActions; a non-zero status from an action ends the parse with that status in q_status.
   The grammar also keeps the scanner's select-item marks, so the actions never touch the scanner.

   A statement ends at ';' or at the end of the text; its statement action accepts at once, so the
   tokens behind it stay unread for a second run (see parse_entry.cpp). Token codes are fixed:
   clients and traces know them.

   Threads: one parse at a time per process. */

%define api.token.prefix {TOK_}
%define lr.default-reduction consistent
%expect 6
%expect-rr 0

%{
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/parser/parse_actions.h"
#include "engine/parser/scanner.h"
#include "engine/util/qstatus.h"

// The state stack never grows: 1600 entries, and a full stack is reported in the parser's own
// words.
#define YYINITDEPTH 1600
#define YYMAXDEPTH 1600
#define YY_(msgid) grammar_message(msgid)

namespace {

const char* grammar_message(const char* msgid) {
    return std::string_view(msgid) == "memory exhausted" ? "yacc stack overflow" : msgid;
}

ParseActions& act() { return *parser_actions(); }

// A failed action's status becomes the statement's status.
int failed(int rc) {
    q_status = rc;
    return rc;
}

// The select list starts: its first token is the first item's text, whether or not the parser
// has read it already.
void start_select_list(bool lookahead_read) {
    act().StartSelectList();
    scan_mark_expr(lookahead_read ? 1 : 0);
}

// A select item without alias is titled with its source text.
int add_titled_column() {
    char* title = qgetexpr_text();
    int rc = act().AddSelectColumn(title);
    std::free(title);
    return rc;
}

int enter_subquery() {
    if (scan_push_position() != 0) {
        std::snprintf(q_info, Q_INFO_SIZE, "Subqueries nested more than %d deep", SCAN_POSITION_DEPTH);
        return QERR(Q_INVSTMT);
    }
    return act().StartSubquery();
}

int leave_subquery() {
    if (int rc = act().EndSubquery(); rc != 0)
        return rc;
    scan_pop_position();
    return 0;
}

// An outer-join refusal stops the parse at once, its message formatted as a syntax error is.
int outer_join_status() {
    int rc = act().PendingStatus();
    if (rc != 0) {
        std::string message = q_info;
        yyerror(message.c_str());
    }
    return rc;
}

int refuse(const char* message) {
    int rc = act().Sorry(message);
    return rc != 0 ? rc : QERR(Q_SORRY);
}

// A function call is complete: its arguments are counted in arg_count.
int finish_call(int fn) {
    int rc = act().AddScalarFunction(fn);
    act().PopArgCount();
    return rc;
}

// IF and CAST have a fixed number of arguments.
int fixed_call(int fn, int count) {
    act().PushArgCount();
    act().arg_count = count;
    return finish_call(fn);
}

} // namespace

#define ACT(call)                                                                                 \
    do {                                                                                          \
        if (int rc_ = (call); rc_ != 0) {                                                         \
            failed(rc_);                                                                          \
            YYABORT;                                                                              \
        }                                                                                         \
    } while (0)
%}

%union {
    int ival;
    double dval;
    const char* text;
}

%token <text> IDENT 257 STRING 258
%token <ival> INTNUM 259
%token <dval> REALNUM 260
%token <ival> PARAMNUM 261
%token <ival> LT 262 "<"
%token <ival> GT 263 ">"
%token <ival> LE 264 "<="
%token <ival> GE 265 ">="
%token <ival> EQ 266 "="
%token <ival> NE 267 "<>"
%token <ival> IF 268
%token <ival> ABS 269
%token <ival> ACOS 270
%token <ival> ADD 271
%token <ival> ALL 272
%token <ival> ALTER 273
%token <ival> AND 274
%token <ival> ANY 275
%token <ival> AS 276
%token <ival> ASC 277
%token <ival> ASCII 278
%token <ival> ASIN 279
%token <ival> ATAN 280
%token <ival> ATAN2 281
%token <ival> AVG 282
%token <ival> BAND 283
%token <ival> BEGIN 284
%token <ival> BETWEEN 285
%token <ival> BIT 286
%token <ival> BY 287
%token <ival> CASCADE 288
%token <ival> CAST 289
%token <ival> CEILING 290
%token <ival> CHAR 291
%token <ival> CHECK 292
%token <ival> COMMIT 293
%token <ival> CONCAT 294
%token <ival> CONVERT 295
%token <ival> COS 296
%token <ival> COT 297
%token <ival> COUNT 298
%token <ival> CREATE 299
%token <ival> CURDATE 300
%token <ival> CURRENT 301
%token <ival> CURTIME 302
%token <ival> DATABASE 303
%token <ival> DATE 304
%token <ival> DATETIME 305
%token <ival> DAYNAME 306
%token <ival> DAYOFMONTH 307
%token <ival> DAYOFWEEK 308
%token <ival> DAYOFYEAR 309
%token <ival> DEFAULT 310
%token <ival> DEGREES 311
%token <ival> DELETE 312
%token <ival> DESC 313
%token <ival> DESCRIBE 314
%token <ival> DISTINCT 315
%token <ival> DIV 316
%token <ival> DOUBLE 317
%token <ival> DROP 318
%token <ival> ESCAPE 319
%token <ival> EXISTS 320
%token <ival> EXP 321
%token <ival> FIELD 322
%token <ival> FLOAT 323
%token <ival> FLOOR 324
%token <ival> FN 325
%token <ival> FOR 326
%token <ival> FOREIGN 327
%token <ival> FROM 328
%token <ival> GRANT 329
%token <ival> GROUP 330
%token <ival> HAVING 331
%token <ival> HOUR 332
%token <ival> IFNULL 333
%token <ival> IN 334
%token <ival> INDEX 335
%token <ival> INSERT 336
%token <ival> INTEGER 337
%token <ival> INTO 338
%token <ival> IS 339
%token <ival> JOIN 340
%token <ival> KEY 341
%token <ival> LCASE 342
%token <ival> LEFT 343
%token <ival> LENGTH 344
%token <ival> LIKE 345
%token <ival> LIMIT 346
%token <ival> LOCATE 347
%token <ival> LOG 348
%token <ival> LOG10 349
%token <ival> LONGVARCHAR 350
%token <ival> LTRIM 351
%token <ival> MATCHES 352
%token <ival> MAX 353
%token <ival> MIN 354
%token <ival> MINUTE 355
%token <ival> MOD 356
%token <ival> MONTH 357
%token <ival> MONTHBEG 358
%token <ival> MONTHNAME 359
%token <ival> NOT 360
%token <ival> NOW 361
%token <ival> NULL 362
%token <ival> ODBC 363
%token <ival> OF 364
%token <ival> OJ 365
%token <ival> ON 366
%token <ival> OPTION 367
%token <ival> OR 368
%token <ival> ORDER 369
%token <ival> OUTER 370
%token <ival> PI 371
%token <ival> POWER 372
%token <ival> PRIMARY 373
%token <ival> PUBLIC 374
%token <ival> QUARTER 375
%token <ival> QUARTERBEG 376
%token <ival> RADIANS 377
%token <ival> RAND 378
%token <ival> REFERENCES 379
%token <ival> REPEAT 380
%token <ival> REPLACE 381
%token <ival> RESTRICT 382
%token <ival> REVOKE 383
%token <ival> RIGHT 384
%token <ival> ROLLBACK 385
%token <ival> ROUND 386
%token <ival> RTRIM 387
%token <ival> SECOND 388
%token <ival> SELECT 389
%token <ival> SET 390
%token <ival> SIGN 391
%token <ival> SIN 392
%token <ival> SMALLINT 393
%token <ival> SPACE 394
%token <ival> STRINGFMT 395
%token <ival> SQRT 396
%token <ival> DATEFMT 397
%token <ival> SUBSTRING 398
%token <ival> SUM 399
%token <ival> TABLE 400
%token <ival> TAN 401
%token <ival> TIME 402
%token <ival> TIMESTAMPADD 403
%token <ival> TIMESTAMPDIFF 404
%token <ival> TIMESTAMP 405
%token <ival> TINYINT 406
%token <ival> TO 407
%token <ival> TRUNCATE 408
%token <ival> UCASE 409
%token <ival> UNION 410
%token <ival> UNIQUE 411
%token <ival> UPDATE 412
%token <ival> USER 413
%token <ival> VALUES 414
%token <ival> VARCHAR 415
%token <ival> VIEW 416
%token <ival> WEEK 417
%token <ival> WEEKBEG 418
%token <ival> WHERE 419
%token <ival> WITH 420
%token <ival> WORK 421
%token <ival> XOR 422
%token <ival> YEAR 423
%token <ival> YEARBEG 424
%token <ival> SQL_CHAR 425
%token <ival> SQL_DATE 426
%token <ival> SQL_DOUBLE 427
%token <ival> SQL_FLOAT 428
%token <ival> SQL_INTEGER 429
%token <ival> SQL_LONGVARCHAR 430
%token <ival> SQL_SMALLINT 431
%token <ival> SQL_TIME 432
%token <ival> SQL_TIMESTAMP 433
%token <ival> SQL_TINYINT 434
%token <ival> SQL_VARCHAR 435
%token <ival> SQL_TSI_SECOND 436
%token <ival> SQL_TSI_MINUTE 437
%token <ival> SQL_TSI_HOUR 438
%token <ival> SQL_TSI_DAY 439
%token <ival> SQL_TSI_WEEK 440
%token <ival> SQL_TSI_MONTH 441
%token <ival> SQL_TSI_QUARTER 442
%token <ival> SQL_TSI_YEAR 443

%type <ival> union_option comparison_op quantifier function_name cast_type type_code_word interval_word
%type <text> column_name cursor_name

%%

/* ---- Start: one statement, a lone ';', or nothing. The end of the text arrives as ';'. ---- */

top: empty_text { YYACCEPT; }
    | lone_semicolon { YYACCEPT; }
    | stmt_text stmt_follow { YYACCEPT; }
    ;

empty_text: %empty ;
lone_semicolon: ';' ;
stmt_follow: ';' | %empty ;

stmt_text: field_stmt { ACT(act().Field()); YYACCEPT; }
    | create_view_stmt { ACT(act().CreateView()); YYACCEPT; }
    | drop_view_stmt { ACT(act().DropView()); YYACCEPT; }
    | select_stmt { ACT(act().Select()); YYACCEPT; }
    | delete_stmt { ACT(act().Delete()); YYACCEPT; }
    | insert_stmt { ACT(act().Insert()); YYACCEPT; }
    | update_stmt { ACT(act().Update()); YYACCEPT; }
    | begin_work_stmt { ACT(act().BeginWork()); YYACCEPT; }
    | commit_work_stmt { ACT(act().CommitWork()); YYACCEPT; }
    | rollback_work_stmt { ACT(act().RollbackWork()); YYACCEPT; }
    | unsupported_stmt { failed(refuse("Statement not supported")); YYABORT; }
    ;

/* ---- Queries ---- */

select_stmt: SELECT { ACT(act().Reset()); } select_option select_list select_body ';' ;

select_body: FROM from_list where_group opt_union order_limit
    | where_group opt_union order_limit
    | FROM '(' subselect ')' { ACT(act().AddDerivedTable()); } opt_correlation where_group opt_union order_limit
    ;

select_option: %empty
    | ALL
    | DISTINCT { ACT(act().SetDistinct()); }
    ;

select_list: { start_select_list(yychar != TOK_YYEMPTY); } select_item_list ;

select_item_list: select_item
    | select_item ',' select_item_list
    ;

select_item: '*' { ACT(act().AddStar(false)); scan_skip_comma(); }
    | IDENT '.' '*' { ACT(act().SetTableName($1, "", "")); ACT(act().AddStar(true)); scan_skip_comma(); }
    | '(' subselect ')' { ACT(act().AddSubqueryValue()); ACT(act().AddSelectColumn("")); scan_skip_comma(); }
    | '(' subselect ')' opt_as STRING { ACT(act().AddSubqueryValue()); ACT(act().AddSelectColumn($5)); scan_skip_comma(); }
    | '(' subselect ')' opt_as IDENT { ACT(act().AddSubqueryValue()); ACT(act().AddSelectColumn($5)); scan_skip_comma(); }
    | expression { ACT(add_titled_column()); scan_skip_comma(); }
    | expression opt_as STRING { ACT(act().AddSelectColumn($3)); scan_skip_comma(); }
    | expression opt_as IDENT { ACT(act().AddSelectColumn($3)); scan_skip_comma(); }
    ;

opt_as: %empty | AS ;

from_list: from_items ;

from_items: from_item from_item_tail ;

from_item: from_table opt_correlation
    | outer_join_item
    ;

from_item_tail: %empty
    | ',' from_item from_item_tail
    ;

from_table: table_name { ACT(act().AddTable()); } ;

opt_correlation: %empty
    | opt_as_keyword IDENT { ACT(act().SetCorrelationName($2)); }
    ;

opt_as_keyword: %empty | AS ;

outer_join_item: escape_open OJ outer_join_spec escape_close
    | outer_join_spec
    ;

escape_open: '{' ;
escape_close: '}' ;

outer_join_spec: from_table opt_correlation { act().StartOuterJoinContext(); act().StartOuterJoin(); ACT(outer_join_status()); }
      left_join_list { act().EndOuterJoin(); act().EndOuterJoinContext(); ACT(outer_join_status()); }
    ;

left_join_list: left_join
    | left_join left_join_list
    ;

left_join: LEFT OUTER JOIN from_table opt_correlation opt_join_condition ;

opt_join_condition: %empty
    | ON search_condition { ACT(act().AddJoinCondition()); }
    ;

where_group: opt_where opt_group_by ;

opt_where: %empty
    | where_clause
    ;

where_clause: WHERE { act().StartWhere(); } search_condition { ACT(act().SetWhere()); act().EndWhere(); } ;

opt_group_by: %empty
    | GROUP BY group_item_list opt_having
    ;

group_item_list: group_item
    | group_item ',' group_item_list
    ;

group_item: INTNUM { ACT(act().AddGroupByNumber($1)); }
    | column_ref { ACT(act().AddGroupByColumn()); }
    ;

opt_having: %empty
    | having_clause
    ;

having_clause: HAVING { act().StartHaving(); } search_condition { ACT(act().SetHaving()); act().EndHaving(); } ;

opt_union: %empty
    | UNION union_option { ACT(act().SelectUnion($2)); } query_spec opt_union
    ;

union_option: %empty { $$ = 0; }
    | ALL { $$ = 1; }
    | DISTINCT { $$ = 0; }
    ;

query_spec: SELECT select_option select_list query_body ;

query_body: FROM from_list query_where_group
    | query_where_group
    ;

query_where_group: opt_where opt_group_by ;

order_limit: ORDER BY order_item_list opt_limit
    | opt_limit
    ;

order_item_list: order_item
    | order_item ',' order_item_list
    ;

order_item: order_key opt_order_direction ;

order_key: INTNUM { ACT(act().AddOrderByNumber($1)); }
    | column_ref { ACT(act().AddOrderByColumn()); }
    ;

opt_order_direction: %empty
    | ASC
    | DESC { ACT(act().SetDescending()); }
    ;

opt_limit: %empty
    | LIMIT limit_count
    ;

limit_count: INTNUM { ACT(act().SetLimit($1)); } ;

subselect: SELECT { ACT(enter_subquery()); } select_option select_list subquery_body { ACT(leave_subquery()); } ;

subquery_body: FROM from_list subquery_tail
    | FROM '(' subselect ')' { ACT(act().AddDerivedTable()); } opt_correlation subquery_tail
    | subquery_tail
    ;

subquery_tail: opt_where opt_group_by opt_subquery_union ;

opt_subquery_union: %empty
    | UNION union_option { ACT(act().SelectUnion($2)); } SELECT select_option select_list subquery_body opt_subquery_union
    ;

/* ---- Data changes, views, fields, transactions ---- */

delete_stmt: DELETE { ACT(act().Reset()); } FROM deleted_table delete_tail ;

deleted_table: table_name { ACT(act().AddTable()); } ;

delete_tail: positioned_where ';' { failed(refuse("Positioned DELETE not supported")); YYABORT; }
    | searched_where ';' { ACT(act().PendingStatus()); }
    ;

positioned_where: WHERE CURRENT OF cursor_name ;

searched_where: opt_where ;

insert_stmt: INSERT INTO { ACT(act().Reset()); } insert_table opt_insert_columns insert_source ;

insert_table: table_name { ACT(act().SetInsertTable()); } ;

opt_insert_columns: %empty
    | '(' insert_column_list ')'
    ;

insert_column_list: insert_column insert_column_tail ;

insert_column: column_name { ACT(act().AddInsertColumn($1)); } ;

insert_column_tail: %empty
    | insert_column_tail ',' insert_column
    ;

insert_source: VALUES '(' insert_value_list ')'
    | query_spec
    ;

insert_value_list: insert_value { ACT(act().AddInsertValue()); } insert_value_tail ;

insert_value: value_expr
    | NULL { ACT(act().AddNull()); }
    ;

insert_value_tail: %empty
    | insert_value_tail ',' insert_value { ACT(act().AddInsertValue()); }
    ;

update_stmt: UPDATE { ACT(act().Reset()); } updated_table set_clause update_tail ;

updated_table: table_name { ACT(act().AddTable()); } ;

set_clause: SET set_item_list ;

set_item_list: set_item
    | set_item ',' set_item_list
    ;

set_item: column_name { ACT(act().StartSetItem($1)); } EQ set_value { ACT(act().AddSelectColumn("")); } ;

set_value: expression
    | NULL { ACT(act().AddNull()); }
    ;

update_tail: WHERE CURRENT OF cursor_name ';' { failed(refuse("Positioned UPDATE not supported")); YYABORT; }
    | opt_where ';' { ACT(act().PendingStatus()); }
    ;

create_view_stmt: CREATE VIEW { ACT(act().Reset()); } view_name opt_view_columns AS query_spec opt_check_option ';' ;

view_name: table_name { ACT(act().SetViewName()); } ;

opt_view_columns: %empty
    | '(' view_column_list ')'
    ;

view_column_list: view_column
    | view_column_list ',' view_column
    ;

view_column: column_name { ACT(act().AddViewColumn($1)); } ;

opt_check_option: %empty
    | WITH CHECK OPTION
    ;

drop_view_stmt: DROP VIEW { ACT(act().Reset()); } dropped_view opt_drop_behaviour ';' ;

dropped_view: table_name ;

opt_drop_behaviour: %empty
    | CASCADE
    | RESTRICT
    ;

field_stmt: FIELD { ACT(act().Reset()); } field_column opt_field_alias opt_field_conversion opt_field_heading ';' ;

field_column: column_ref { ACT(act().SetFieldColumn()); } ;

opt_field_alias: %empty
    | AS IDENT { ACT(act().SetFieldAlias($2)); }
    ;

opt_field_conversion: %empty
    | CONVERT TO field_type
    ;

field_type: CHAR opt_field_length { ACT(act().SetFieldType($1)); }
    | SMALLINT opt_field_length { ACT(act().SetFieldType($1)); }
    | INTEGER opt_field_length { ACT(act().SetFieldType($1)); }
    | FLOAT opt_field_precision { ACT(act().SetFieldType($1)); }
    | DOUBLE opt_field_precision { ACT(act().SetFieldType($1)); }
    | DATE opt_date_format { ACT(act().SetFieldType($1)); }
    | TIME opt_time_format { ACT(act().SetFieldType($1)); }
    | TIMESTAMP { ACT(act().SetFieldType($1)); }
    ;

opt_field_length: %empty
    | '(' INTNUM ')' { ACT(act().SetFieldLength($2)); }
    ;

opt_field_precision: %empty
    | '(' INTNUM ')' { ACT(act().SetFieldLength($2)); }
    | '(' INTNUM ',' INTNUM ')' { ACT(act().SetFieldPrecision($2, $4)); }
    ;

opt_date_format: %empty
    | '(' STRING ')' { ACT(act().SetDateFormat($2, 0)); }
    | '(' STRING ',' INTNUM ')' { ACT(act().SetDateFormat($2, $4)); }
    ;

opt_time_format: %empty
    | '(' STRING ')' { ACT(act().SetTimeFormat($2)); }
    ;

opt_field_heading: %empty
    | DESCRIBE AS STRING { ACT(act().SetFieldHeading($3)); }
    ;

begin_work_stmt: BEGIN { ACT(act().Reset()); } opt_work ;
commit_work_stmt: COMMIT { ACT(act().Reset()); } opt_work ;
rollback_work_stmt: ROLLBACK { ACT(act().Reset()); } opt_work ;

opt_work: %empty | WORK ;

/* ---- Names: up to four parts, an empty part written as nothing between two dots ---- */

table_name: IDENT { ACT(act().SetTableName($1, "", "")); }
    | IDENT '.' IDENT { ACT(act().SetTableName($3, $1, "")); }
    | IDENT '.' IDENT '.' IDENT { ACT(act().SetTableName($5, $3, $1)); }
    | IDENT '.' '.' IDENT { ACT(act().SetTableName($4, "", $1)); }
    | IDENT '.' IDENT '.' IDENT '.' IDENT { ACT(act().SetTableName($7, $5, $3)); }
    | IDENT '.' IDENT '.' '.' IDENT { ACT(act().SetTableName($6, "", $3)); }
    | IDENT '.' '.' IDENT '.' IDENT { ACT(act().SetTableName($6, $4, "")); }
    | IDENT '.' '.' '.' IDENT { ACT(act().SetTableName($5, "", "")); }
    ;

column_ref: IDENT { ACT(act().SetColumnName($1, "", "", "")); }
    | IDENT '.' IDENT { ACT(act().SetColumnName($3, $1, "", "")); }
    | IDENT '.' IDENT '.' IDENT { ACT(act().SetColumnName($5, $3, $1, "")); }
    | IDENT '.' IDENT '.' IDENT '.' IDENT { ACT(act().SetColumnName($7, $5, $3, $1)); }
    | IDENT '.' '.' IDENT '.' IDENT { ACT(act().SetColumnName($6, $4, "", $1)); }
    ;

column_name: IDENT ;
cursor_name: IDENT ;

/* ---- Statements parsed in full and refused ---- */

unsupported_stmt: alter_table_stmt
    | create_index_stmt
    | create_table_stmt
    | drop_index_stmt
    | drop_table_stmt
    | grant_stmt
    | revoke_stmt
    ;

alter_table_stmt: ALTER TABLE { ACT(act().Reset()); } altered_table ADD added_columns ;
altered_table: table_name ;
added_columns: column_def
    | '(' column_def_list ')'
    ;
column_def_list: column_def column_def_tail ;
column_def_tail: %empty
    | column_def_tail ',' column_def
    ;
column_def: column_name data_type ;

data_type: CHAR
    | CHAR '(' INTNUM ')'
    | SMALLINT
    | INTEGER
    | FLOAT
    | DOUBLE
    | DATE
    | TIME
    | TIMESTAMP
    ;

create_index_stmt: CREATE { ACT(act().Reset()); } opt_unique INDEX index_name ON indexed_table '(' index_column_list ')' ;
opt_unique: %empty | UNIQUE ;
index_name: IDENT
    | IDENT '.' IDENT
    ;
indexed_table: table_name ;
index_column_list: index_column index_column_tail ;
index_column_tail: %empty
    | index_column_tail ',' index_column
    ;
index_column: column_name opt_asc_desc ;
opt_asc_desc: %empty | ASC | DESC ;

create_table_stmt: CREATE TABLE { ACT(act().Reset()); } created_table '(' table_element_list ')' ;
created_table: table_name ;
table_element_list: table_element table_element_tail ;
table_element_tail: %empty
    | table_element_tail ',' table_element
    ;
table_element: column_definition
    | table_constraint
    ;
column_definition: column_name data_type opt_default opt_column_constraints ;
opt_default: %empty
    | DEFAULT default_value
    ;
default_value: literal
    | NULL
    | USER
    ;
opt_column_constraints: %empty
    | column_constraint column_constraint_tail
    ;
column_constraint_tail: %empty
    | column_constraint_tail column_constraint
    ;
column_constraint: NOT NULL
    | UNIQUE
    | PRIMARY KEY
    | INDEX
    | REFERENCES table_name '(' name_list ')'
    | CHECK '(' search_condition ')'
    ;
table_constraint: FOREIGN KEY '(' name_list ')' REFERENCES table_name '(' name_list ')'
    | UNIQUE '(' name_list ')'
    | PRIMARY KEY '(' name_list ')'
    | INDEX '(' name_list ')'
    | CHECK '(' search_condition ')'
    ;
name_list: column_name name_list_tail ;
name_list_tail: %empty
    | name_list_tail ',' column_name
    ;

drop_index_stmt: DROP INDEX { ACT(act().Reset()); } index_name ;
drop_table_stmt: DROP TABLE { ACT(act().Reset()); } table_name opt_drop_behaviour ;

grant_stmt: GRANT { ACT(act().Reset()); } grant_privileges ON table_name TO grantee_list ;
grant_privileges: ALL
    | grant_privilege_list
    ;
grant_privilege_list: grant_privilege
    | grant_privilege ',' grant_privilege_list
    ;
grant_privilege: DELETE
    | INSERT
    | SELECT
    | UPDATE opt_column_names
    | REFERENCES opt_column_names
    ;
opt_column_names: %empty
    | '(' name_list ')'
    ;
grantee_list: PUBLIC
    | user_list
    ;
user_list: IDENT
    | IDENT ',' user_list
    ;

revoke_stmt: REVOKE { ACT(act().Reset()); } revoke_privileges ON table_name FROM grantee_list opt_drop_behaviour ;
revoke_privileges: ALL
    | revoke_privilege_list
    ;
revoke_privilege_list: revoke_privilege
    | revoke_privilege ',' revoke_privilege_list
    ;
revoke_privilege: DELETE
    | INSERT
    | SELECT
    | UPDATE
    | REFERENCES
    ;

/* ---- Conditions ---- */

search_condition: and_condition OR search_condition { ACT(act().AddLogicalOperator($2)); }
    | and_condition XOR search_condition { ACT(act().AddLogicalOperator($2)); }
    | and_condition
    ;

and_condition: not_condition AND and_condition { ACT(act().AddLogicalOperator($2)); }
    | not_condition
    ;

not_condition: NOT condition_primary { ACT(act().AddNot()); }
    | condition_primary
    ;

condition_primary: predicate
    | '(' search_condition ')'
    ;

predicate: comparison_predicate
    | between_predicate
    | in_predicate
    | exists_predicate
    | like_predicate
    | null_predicate
    | quantified_predicate
    | matches_predicate
    ;

comparison_predicate: expression comparison_op comparison_operand { ACT(act().AddComparisonOperator($2)); } ;

comparison_op: LT | GT | LE | GE | EQ | NE ;

comparison_operand: expression
    | '(' subselect ')' { ACT(act().AddSubqueryValue()); }
    ;

between_predicate: expression opt_not BETWEEN expression AND expression { ACT(act().AddBetween()); } ;

opt_not: %empty
    | NOT { ACT(act().SetNotFlag()); }
    ;

in_predicate: expression opt_not IN { act().PushArgCount(); } '(' in_target ')'
      { ACT(act().AddSetComparison(TOK_EQ, TOK_ANY)); act().PopArgCount(); }
    ;

in_target: in_value_list
    | subselect
    ;

in_value_list: in_value { ++act().arg_count; }
    | in_value_list ',' in_value { ++act().arg_count; }
    ;

in_value: literal
    | parameter
    | user_value
    ;

exists_predicate: EXISTS '(' subselect ')' { ACT(act().AddExists()); } ;

like_predicate: expression opt_not LIKE like_pattern opt_escape { ACT(act().AddLike()); } ;

like_pattern: string_literal
    | parameter
    | user_value
    ;

opt_escape: %empty
    | ESCAPE STRING { ACT(act().SetEscape($2)); }
    ;

null_predicate: expression IS opt_not NULL { ACT(act().AddIsNull()); } ;

quantified_predicate: expression comparison_op quantifier '(' subselect ')' { ACT(act().AddSetComparison($2, $3)); } ;

quantifier: ALL | ANY ;

matches_predicate: column_ref MATCHES STRING { ACT(act().AddFtsMatches($3)); }
    | column_ref MATCHES PARAMNUM { ACT(act().AddFtsMatchesParam($3)); }
    ;

/* ---- Expressions ---- */

expression: term
    | expression '+' term { ACT(act().AddBinaryOperator('+')); }
    | expression '-' term { ACT(act().AddBinaryOperator('-')); }
    | expression '&' term { ACT(act().AddBinaryOperator('&')); }
    ;

term: factor
    | term '*' factor { ACT(act().AddBinaryOperator('*')); }
    | term '/' factor { ACT(act().AddBinaryOperator('/')); }
    ;

factor: sign primary { ACT(act().ApplyUnarySign()); }
    | primary
    ;

/* A sign directly before a number is the number's own: the parser shifts the number. */
sign: '+' { ACT(act().SetUnaryMinusFlag(0)); }
    | '-' { ACT(act().SetUnaryMinusFlag(1)); }
    ;

primary: column_value
    | parameter
    | literal
    | aggregate_call
    | user_value
    | '(' expression ')'
    | function_call
    | escaped_function_call
    ;

column_value: column_ref { ACT(act().AddColumnValue()); } ;

aggregate_call: COUNT aggregate_open '*' ')' { ACT(act().AddCountStar()); }
    | COUNT aggregate_open INTNUM ')' { if ($3 != 1) YYABORT; ACT(act().AddCountStar()); }
    | COUNT aggregate_open DISTINCT column_value ')' { ACT(act().AddCount(true)); }
    | COUNT aggregate_open column_value ')' { ACT(act().AddCount(false)); }
    | MIN aggregate_open expression ')' { ACT(act().AddAggregateFunction($1, false)); }
    | MAX aggregate_open expression ')' { ACT(act().AddAggregateFunction($1, false)); }
    | SUM aggregate_open expression ')' { ACT(act().AddAggregateFunction($1, false)); }
    | SUM aggregate_open DISTINCT column_value ')' { ACT(act().AddAggregateFunction($1, true)); }
    | AVG aggregate_open expression ')' { ACT(act().AddAggregateFunction($1, false)); }
    | AVG aggregate_open DISTINCT column_value ')' { ACT(act().AddAggregateFunction($1, true)); }
    ;

aggregate_open: '(' { ACT(act().BeginAggregateExpr()); } ;

function_call: function_name '(' { act().PushArgCount(); } argument_list ')' { ACT(finish_call($1)); }
    | IF '(' search_condition ',' expression ',' expression ')' { ACT(fixed_call($1, 3)); }
    | CAST '(' expression AS cast_type opt_cast_length ')'
      { ACT(act().AddInteger($5)); ACT(fixed_call($1, 2)); }
    ;

argument_list: %empty
    | expression { ++act().arg_count; }
    | expression ',' argument_list { ++act().arg_count; }
    ;

function_name: ASCII | CHAR | CONCAT | INSERT | LEFT | LTRIM | LENGTH | LOCATE | LCASE | REPEAT
    | REPLACE | RIGHT | RTRIM | SPACE | STRINGFMT | SUBSTRING | UCASE | ABS | ACOS | ASIN | ATAN
    | ATAN2 | BAND | BIT | CEILING | COS | COT | DEGREES | DIV | EXP | FLOOR | LOG | LOG10 | MOD
    | PI | POWER | RADIANS | RAND | ROUND | SIGN | SIN | SQRT | TAN | TRUNCATE | CURDATE | CURTIME
    | DATE | DAYNAME | DAYOFMONTH | DAYOFWEEK | DAYOFYEAR | HOUR | MINUTE | MONTH | MONTHBEG
    | MONTHNAME | NOW | QUARTER | QUARTERBEG | SECOND | DATEFMT | TIME | TIMESTAMPADD
    | TIMESTAMPDIFF | WEEK | WEEKBEG | YEAR | YEARBEG | DATABASE | IFNULL | USER | CONVERT
    ;

cast_type: CHAR { $$ = 1; ACT(act().SetCastType($$)); }
    | DATE { $$ = 2; ACT(act().SetCastType($$)); }
    | DOUBLE { $$ = 3; ACT(act().SetCastType($$)); }
    | FLOAT { $$ = 4; ACT(act().SetCastType($$)); }
    | INTEGER { $$ = 5; ACT(act().SetCastType($$)); }
    | LONGVARCHAR { $$ = 6; ACT(act().SetCastType($$)); }
    | SMALLINT { $$ = 7; ACT(act().SetCastType($$)); }
    | TIME { $$ = 8; ACT(act().SetCastType($$)); }
    | TIMESTAMP { $$ = 9; ACT(act().SetCastType($$)); }
    | DATETIME { $$ = 9; ACT(act().SetCastType($$)); }
    | TINYINT { $$ = 10; ACT(act().SetCastType($$)); }
    | VARCHAR { $$ = 11; ACT(act().SetCastType($$)); }
    ;

opt_cast_length: %empty
    | '(' INTNUM ')' { ACT(act().SetCastLength($2)); }
    | '(' INTNUM ',' INTNUM ')' { ACT(act().SetCastPrecision($2, $4)); }
    ;

escaped_function_call: escape_open FN function_call escape_close ;

/* INSERT values: no column references, aggregates, IF or CAST. */
value_expr: value_term
    | value_expr '+' value_term { ACT(act().AddBinaryOperator('+')); }
    | value_expr '-' value_term { ACT(act().AddBinaryOperator('-')); }
    | value_expr '&' value_term { ACT(act().AddBinaryOperator('&')); }
    ;

value_term: value_factor
    | value_term '*' value_factor { ACT(act().AddBinaryOperator('*')); }
    | value_term '/' value_factor { ACT(act().AddBinaryOperator('/')); }
    ;

value_factor: sign value_primary { ACT(act().ApplyUnarySign()); }
    | value_primary
    ;

value_primary: parameter
    | literal
    | user_value
    | '(' value_expr ')'
    | value_function_call
    | escape_open FN value_function_call escape_close
    ;

value_function_call: function_name '(' { act().PushArgCount(); } value_argument_list ')' { ACT(finish_call($1)); } ;

value_argument_list: %empty
    | value_expr { ++act().arg_count; }
    | value_expr ',' value_argument_list { ++act().arg_count; }
    ;

parameter: PARAMNUM { ACT(act().AddParam($1)); } ;

user_value: USER { ACT(act().AddUser()); } ;

literal: string_literal
    | numeric_literal
    | type_code_word { ACT(act().AddInteger($1)); }
    | escape_open IDENT STRING escape_close { ACT(act().AddDateTimeLiteral($2, $3)); }
    | interval_word { ACT(act().AddInteger($1)); }
    ;

string_literal: STRING { ACT(act().AddString($1)); } ;

numeric_literal: INTNUM { ACT(act().AddInteger($1)); }
    | '+' INTNUM { ACT(act().AddInteger($2)); }
    | '-' INTNUM { ACT(act().AddInteger(-$2)); }
    | REALNUM { ACT(act().AddDouble($1)); }
    | '+' REALNUM { ACT(act().AddDouble($2)); }
    | '-' REALNUM { ACT(act().AddDouble(-$2)); }
    ;

type_code_word: SQL_CHAR { $$ = 1; }
    | SQL_DATE { $$ = 2; }
    | SQL_DOUBLE { $$ = 3; }
    | SQL_FLOAT { $$ = 4; }
    | SQL_INTEGER { $$ = 5; }
    | SQL_LONGVARCHAR { $$ = 6; }
    | SQL_SMALLINT { $$ = 7; }
    | SQL_TIME { $$ = 8; }
    | SQL_TIMESTAMP { $$ = 9; }
    | SQL_TINYINT { $$ = 10; }
    | SQL_VARCHAR { $$ = 11; }
    ;

interval_word: SQL_TSI_SECOND { $$ = 1; }
    | SQL_TSI_MINUTE { $$ = 2; }
    | SQL_TSI_HOUR { $$ = 3; }
    | SQL_TSI_DAY { $$ = 4; }
    | SQL_TSI_WEEK { $$ = 5; }
    | SQL_TSI_MONTH { $$ = 6; }
    | SQL_TSI_QUARTER { $$ = 7; }
    | SQL_TSI_YEAR { $$ = 8; }
    ;

%%
