/* The report language's grammar: the report statements (SET, ECHO, VIEW, OPEN and CLOSE
   DATABASE, CONNECT TO, CALL, RETURN, EXIT, old CREATE VIEW, old FIELD, REPORT) and the SQL
   statements the report engine passes to the driver. Reductions call the installed ReportActions;
   a non-zero status from a routine ends the parse (the routine has recorded it), except where a
   rule says it only sets values. Reducing a Statement accepts at once, without reading further:
   one parse is one statement.

   Default reductions happen in consistent states only, so a state that could still shift reads
   its lookahead first; the text marks therefore ask yychar whether the lookahead was read.

   Conflicts (all shift/reduce, resolved by shifting, which is the reading the language wants):
   - a '+' or '-' before a number: a signed NumericLiteral or a UnaryOperator before a Primary;
     shifting keeps the sign with the number. Four: T_INT and T_DOUBLE after '+' and after '-'
     (Factor and ConstFactor share these states).
   The seven statements under UnsupportedStatement end at their ';' like every other statement:
   without it, a state that could still shift (DROP TABLE t before CASCADE, a grantee list before
   ',') would read the ';' and find nothing to do with it, and the text passed on would lose the
   statement's last token.
   The lists that carry no actions (select lists, ORDER BY and GROUP BY lists, UPDATE's SET list,
   table references, argument lists, OR/XOR and AND chains of search conditions) recurse on the
   left: the same statements, but a long list no longer leaves an entry per item on the
   1600-entry stack, which would refuse a select list of some hundred columns.

   Threads: one parse at a time per process. */

%define api.prefix {rpt_yy}
%define api.pure full
%define api.token.prefix {G_}
%define lr.default-reduction consistent
%define parse.trace
%expect 4
%expect-rr 0

%code requires {
namespace rpt {
struct ScanToken;
}
}

/* Before the generated parser renames yylex, yyerror and yyparse: the engine has its own. */
%code top {
#include <string>
#include <string_view>

#include "report/mgmt/engine_state.h"
#include "report/parser/actions.h"
#include "report/parser/grammar.h"
#include "report/parser/grammar_trace.h"
#include "report/parser/scan_token.h"
#include "report/parser/scanner.h"
}

%{
// The stacks never grow: 1600 entries, and a full stack is reported in the parser's own words.
#define YYINITDEPTH 1600
#define YYMAXDEPTH 1600
#define YY_(msgid) rpt::grammar_message(msgid)
// Every trace event of the generated parser goes to our own trace lines.
#define YYFPRINTF rpt::grammar_trace_event
%}

%union {
    int ival;
    double dval;
    const char* text;
    const rpt::ScanToken* str;
}

%{
namespace {

rpt::ReportActions& act() {
    return *rpt::report_actions();
}

const char* text_of(const rpt::ScanToken* tok) {
    return tok->sval.c_str();
}

// The start of a text span: the next token the grammar will consume, which is the current token
// when the lookahead has been read.
void mark_next(bool lookahead_read) {
    rpt::scan_mark(lookahead_read ? 1 : 0);
}

void set_type_width(int letter, int width) {
    act().oldfield_set_type(letter);
    act().oldfield_set_width(width);
}

} // namespace

int rpt_yylex(RPT_YYSTYPE* value);
void rpt_yyerror(const char* message);

// A routine whose failure ends the statement.
#define ACT(call)                                                                                 \
    do {                                                                                          \
        if ((call) != 0)                                                                          \
            YYABORT;                                                                              \
    } while (0)
// A routine that only sets a value: its failure stays recorded, the statement goes on.
#define KEEP(call) static_cast<void>(call)
#define LOOKAHEAD_READ (yychar != G_RPT_YYEMPTY)
%}

%token <text> T_IDENT 257
%token <str> T_STRING 258
%token <ival> T_INT 259
%token <dval> T_DOUBLE 260
%token <ival> T_PARAM 261
%token T_LT 262 T_GT 263 T_LE 264 T_GE 265 T_EQ 266 T_NE 267 
%token T_IF 268 T_CLOSE 269 T_DATABASE 270 T_OPEN 271 T_EXIT 272 T_ABS 273 
%token T_ACOS 274 T_ADD 275 T_ALL 276 T_ALTER 277 T_AND 278 T_ANY 279 
%token T_AS 280 T_ASC 281 T_ASCII 282 T_ASIN 283 T_ATAN 284 T_ATAN2 285 
%token T_AUTOCOMMIT 286 T_AVG 287 T_BAND 288 T_BEGIN 289 T_BETWEEN 290 T_BIT 291 
%token T_BY 292 T_CASCADE 293 T_CAST 294 T_CEILING 295 T_CHAR_TYPE 296 T_CHARSET 297 
%token T_CHECK 298 T_COLUMNS 299 T_COMMIT 300 T_CONCAT 301 T_CONVERT 302 T_COS 303 
%token T_COT 304 T_COUNT 305 T_CREATE 306 T_OLDCREATE 307 T_CURDATE 308 T_CURRENT 309 
%token T_CURTIME 310 T_DATE_TYPE 311 T_DATETIME_TYPE 312 T_DAYNAME 313 T_DAYOFMONTH 314 T_DAYOFWEEK 315 
%token T_DAYOFYEAR 316 T_DEFAULT 317 T_DEGREES 318 T_DELETE 319 T_DESC 320 T_DESCRIBE 321 
%token T_DISTINCT 322 T_DIV 323 T_DOUBLE_TYPE 324 T_DROP 325 T_ESCAPE 326 T_EXISTS 327 
%token T_EXP 328 T_FIELD 329 T_OLDFIELD 330 T_FLOAT_TYPE 331 T_FLOOR 332 T_FN 333 
%token T_FOR 334 T_FOREIGN 335 T_FROM 336 T_GRANT 337 T_GROUP 338 T_HAVING 339 
%token T_HOUR 340 T_IFNULL 341 T_IN 342 T_INDEX 343 T_INSERT 344 T_INTEGER_TYPE 345 
%token T_INTO 346 T_IS 347 T_JOIN 348 T_KEY 349 T_LCASE 350 T_LEFT 351 
%token T_LENGTH 352 T_LIKE 353 T_LIMIT 354 T_LOCATE 355 T_LOG 356 T_LOG10 357 
%token T_LONGVARCHAR_TYPE 358 T_LTRIM 359 T_MATCHES 360 T_MAX 361 T_MIN 362 T_MINUTE 363 
%token T_MOD 364 T_MONTH 365 T_MONTHBEG 366 T_MONTHNAME 367 T_NOT 368 T_NOW 369 
%token T_NULL 370 T_ODBC 371 T_ODBC_ESC_INITIATOR 372 T_ODBC_ESC_TERMINATOR 373 T_OF 374 T_OJ 375 
%token T_ON 376 T_OPTION 377 T_OR 378 T_ORDER 379 T_OUTER 380 T_PI 381 
%token T_POWER 382 T_PRIMARY 383 T_PRIVILEGES 384 T_PUBLIC 385 T_QUARTER 386 T_QUARTERBEG 387 
%token T_RADIANS 388 T_RAND 389 T_REFERENCES 390 T_REPEAT 391 T_REPLACE 392 T_RESTRICT 393 
%token T_REVOKE 394 T_RIGHT 395 T_ROLLBACK 396 T_ROUND 397 T_ROWLIMIT 398 T_RTRIM 399 
%token T_SECOND 400 T_SELECT 401 T_SET 402 T_SIGN 403 T_SIN 404 T_SMALLINT_TYPE 405 
%token T_SPACE 406 T_SPRINTF 407 T_SQRT 408 T_STATISTICS 409 T_STRFTIME 410 T_SUBSTRING 411 
%token T_SUM 412 T_TABLE 413 T_TABLES 414 T_TAN 415 T_TIME_TYPE 416 T_TIMESTAMPADD 417 
%token T_TIMESTAMPDIFF 418 T_TIMESTAMP_TYPE 419 T_TINYINT_TYPE 420 T_TO 421 T_TRUNCATE 422 T_UCASE 423 
%token T_UNION 424 T_UNIQUE 425 T_UPDATE 426 T_USER 427 T_VALUES 428 T_VARCHAR_TYPE 429 
%token T_VIEW 430 T_WEEK 431 T_WEEKBEG 432 T_WHERE 433 T_WITH 434 T_WORK 435 
%token T_XOR 436 T_YEAR 437 T_YEARBEG 438 T_SQL_CHAR 439 T_SQL_DATE 440 T_SQL_DOUBLE 441 
%token T_SQL_FLOAT 442 T_SQL_INTEGER 443 T_SQL_LONGVARCHAR 444 T_SQL_SMALLINT 445 T_SQL_TIME 446 T_SQL_TIMESTAMP 447 
%token T_SQL_TINYINT 448 T_SQL_VARCHAR 449 T_TSI_SECOND 450 T_TSI_MINUTE 451 T_TSI_HOUR 452 T_TSI_DAY 453 
%token T_TSI_WEEK 454 T_TSI_MONTH 455 T_TSI_QUARTER 456 T_TSI_YEAR 457 T_CALL 458 T_RETURN 459 
%token T_SYNTAX 460 T_PRINTER 461 T_OUTPUT 462 T_WIDTH 463 T_LOCALE 464 T_ECHO 465 
%token T_OFF 466 T_COLSEP 467 T_ROWSEP 468 T_PAGESEP 469 T_OVERFLOW 470 T_TERMINAL 471 
%token T_FILE 472 T_DIF 473 T_EXPORT 474 T_CONNECT 475 T_PATH 476 T_OCCURRENCE 477 
%token T_ARE 478 T_DISPLAY 479 T_CENTER 480 T_MONEY 481 T_FIXED 482 T_SHORT_TYPE 483 
%token T_LONG_TYPE 484 T_SUPPRESS 485 T_REPEATING 486 T_UNTIL 487 T_BREAK 488 T_PAGE 489 
%token T_CURRENCY 490 T_SYSDATE 491 T_REPORT 492 T_CALCULATE 493 T_SKIP 494 T_USING 495 
%token T_LINEAR 496 T_LIST 497 T_TODAY 498 T_TITLE 499 T_PRINT 500 
%type <ival> exit_arg on_off set_file_type echo_file_type cv_occur_spec field_dup_reset
%type <ival> field_option_is field_option_on_off rep_file_type
%type <text> info_opt_Id_or_Str info_Id_or_Str

%start Statement

%%

Statement: Null_Statement { YYACCEPT; }
         | VREX_Statement { YYACCEPT; }
         | SQL_Statement { YYACCEPT; }
         ;

Null_Statement: ';' ;

VREX_Statement: SetStatement | EchoStatement | InfoStatement | OpenStatement | CloseStatement
              | ConnectStatement | BatchStatement | ReturnStatement | ExitStatement
              | OldCreateViewStatement | OldFieldStatement | ReportStatement
              ;

SQL_Statement: { mark_next(LOOKAHEAD_READ); } SQLStatement0 {
                   std::string text = rpt::scan_text();
                   ACT(act().sql_exec(text.c_str()));
               }
             ;

SQLStatement0: FieldStatement | CreateViewStatement | DropViewStatement | SelectStatement
             | DeleteStatement | InsertStatement | UpdateStatement | BeginWorkStatement
             | CommitWorkStatement | RollbackWorkStatement | UnsupportedStatement
             ;

UnsupportedStatement: AlterTableStatement ';' | CreateIndexStatement ';' | CreateTableStatement ';'
                    | DropIndexStatement | DropTableStatement ';' | GrantStatement ';'
                    | RevokeStatement ';'
                    ;

OpenStatement: T_OPEN T_DATABASE open_db_list ';' {
                   ACT(act().open_database_commit());
                   rpt::stmt_kind = rpt::STMT_CONNECT;
               }
             ;

open_db_list: open_db_spec | open_db_list ',' open_db_spec ;

open_db_spec: T_STRING { ACT(act().open_database_add(text_of($1), nullptr, nullptr)); }
            | T_STRING T_AS T_STRING { ACT(act().open_database_add(text_of($1), nullptr, text_of($3))); }
            | T_STRING T_AS T_STRING T_STRING {
                  ACT(act().open_database_add(text_of($1), text_of($3), text_of($4)));
              }
            ;

CloseStatement: T_CLOSE T_DATABASE ';' {
                    ACT(act().close_database());
                    rpt::stmt_kind = rpt::STMT_CLOSE;
                }
              ;

ConnectStatement: T_CONNECT T_TO T_STRING { act().connect_begin(text_of($3)); } connect_opt ';' {
                      ACT(act().connect_exec());
                      rpt::stmt_kind = rpt::STMT_CONNECT;
                  }
                ;

connect_opt: %empty
           | ',' T_STRING connect_opt { act().connect_add_option(text_of($2)); }
           ;

BatchStatement: T_CALL T_IDENT batch_arguments ';' {
                    ACT(act().batch_call($2));
                    rpt::stmt_kind = rpt::STMT_SCRIPT;
                }
              | T_CALL T_STRING batch_arguments ';' {
                    ACT(act().batch_call(text_of($2)));
                    rpt::stmt_kind = rpt::STMT_SCRIPT;
                }
              ;

batch_arguments: { act().batch_args_clear(); } batch_arguments_2 ;

batch_arguments_2: %empty | '(' batch_arg_list ')' ;

batch_arg_list: T_STRING { act().batch_add_arg(text_of($1)); }
              | batch_arg_list ',' T_STRING { act().batch_add_arg(text_of($3)); }
              ;

ReturnStatement: T_RETURN ';' {
                     ACT(act().return_stmt());
                     rpt::stmt_kind = rpt::STMT_SCRIPT;
                 }
               ;

ExitStatement: T_EXIT exit_arg ';' {
                   int rc = act().exit_stmt($2);
                   rpt::stmt_kind = rpt::STMT_EXIT;
                   ACT(rc);
               }
             ;

exit_arg: %empty { $$ = 0; }
        | T_INT { $$ = $1; }
        ;

SetStatement: T_SET T_SYNTAX eq_to T_STRING ';' { ACT(act().set_syntax(text_of($4))); }
            | T_SET T_PRINTER eq_to T_STRING ';' { ACT(act().set_printer(text_of($4), $4->expanded)); }
            | T_SET T_OUTPUT eq_to output_spec ';'
            | T_SET T_LENGTH eq_to T_INT ';' { ACT(act().set_length($4)); }
            | T_SET T_WIDTH eq_to T_INT ';' { ACT(act().set_width($4)); }
            | T_SET T_DATE_TYPE eq_to T_STRING ';' { ACT(act().set_date(text_of($4))); }
            | T_SET T_LOCALE T_STRING ';' { ACT(act().set_locale(text_of($3))); }
            | T_SET T_ECHO eq_to on_off ';' { ACT(act().set_echo($4)); }
            | T_SET T_ECHO eq_to T_INT ';' { ACT(act().set_echo($4)); }
            /* "SET ECHO ON;" is the documented short form; only ECHO takes it. */
            | T_SET T_ECHO on_off ';' { ACT(act().set_echo($3)); }
            | T_SET T_COLSEP eq_to T_STRING ';' { ACT(act().set_colsep(text_of($4))); }
            | T_SET T_ROWSEP eq_to T_STRING ';' { ACT(act().set_rowsep(text_of($4))); }
            | T_SET T_PAGESEP eq_to T_STRING ';' { ACT(act().set_pagesep(text_of($4))); }
            | T_SET T_NULL eq_to T_STRING ';' { ACT(act().set_null(text_of($4))); }
            | T_SET T_OVERFLOW eq_to T_STRING ';' { ACT(act().set_overflow(text_of($4))); }
            | T_SET T_ROWLIMIT eq_to T_INT ';' { ACT(act().set_rowlimit($4)); }
            | T_SET T_AUTOCOMMIT eq_to on_off ';' { ACT(act().set_autocommit($4)); }
            | T_SET T_CHARSET eq_to T_STRING ';' { ACT(act().set_charset_stmt(text_of($4))); }
            ;

eq_to: T_EQ | T_TO ;

on_off: T_ON { $$ = 1; }
      | T_OFF { $$ = 0; }
      ;

output_spec: T_TERMINAL { ACT(act().set_output_terminal()); }
           | T_PRINTER { ACT(act().set_output_printer()); }
           | T_NULL { ACT(act().set_output_null()); }
           | set_file_type T_FILE T_STRING { ACT(act().set_output_file($1, text_of($3), $3->expanded)); }
           ;

set_file_type: %empty { $$ = 0; }
             | T_ASCII { $$ = 'a'; }
             | T_DIF { $$ = 'd'; }
             | T_EXPORT { $$ = 'e'; }
             ;

EchoStatement: T_ECHO T_STRING { ACT(act().echo_begin(text_of($2))); } echo_into ';' {
                   ACT(act().echo_exec());
               }
             ;

echo_into: %empty
         | T_INTO T_TERMINAL { ACT(act().echo_into_terminal()); }
         | T_INTO T_PRINTER { ACT(act().echo_into_printer()); }
         | T_INTO T_NULL { ACT(act().rep_into_null()); }
         | T_INTO echo_file_type T_FILE T_STRING {
               ACT(act().echo_into_file($2, text_of($4), $4->expanded));
           }
         ;

echo_file_type: %empty { $$ = 0; }
              | T_ASCII { $$ = 'a'; }
              | T_DIF { $$ = 'd'; }
              | T_EXPORT { $$ = 'e'; }
              ;

InfoStatement: T_VIEW T_TABLES info_init_stmt info_tables
             | T_VIEW T_COLUMNS info_init_stmt info_columns
             | T_VIEW T_TABLE T_PRIVILEGES info_init_stmt info_table_privileges
             | T_VIEW T_PRIVILEGES info_init_stmt info_table_privileges
             | T_VIEW T_STATISTICS info_init_stmt info_statistics
             ;

info_init_stmt: %empty { ACT(act().info_begin()); } ;

info_report_options: rep_calculate rep_control ;

info_tables: info_report_options ';' { ACT(act().view_tables("", "", "", "")); }
           | info_Id_or_Str info_report_options ';' { ACT(act().view_tables("", "", $1, "")); }
           | info_Id_or_Str '.' info_Id_or_Str info_report_options ';' {
                 ACT(act().view_tables("", $1, $3, ""));
             }
           ;

info_columns: info_opt_Id_or_Str info_report_options ';' { ACT(act().view_columns("", "", "", $1)); }
            | info_opt_Id_or_Str T_FOR info_Id_or_Str info_report_options ';' {
                  ACT(act().view_columns("", "", $3, $1));
              }
            | info_opt_Id_or_Str T_FOR info_Id_or_Str '.' info_Id_or_Str info_report_options ';' {
                  ACT(act().view_columns("", $3, $5, $1));
              }
            ;

info_table_privileges: info_report_options ';' { ACT(act().view_table_privileges("", "", "")); }
                     | info_Id_or_Str info_report_options ';' {
                           ACT(act().view_table_privileges("", "", $1));
                       }
                     | info_Id_or_Str '.' info_Id_or_Str info_report_options ';' {
                           ACT(act().view_table_privileges("", $1, $3));
                       }
                     ;

info_statistics: T_IDENT info_report_options ';' { ACT(act().view_statistics("", "", $1)); }
               | T_IDENT '.' T_IDENT info_report_options ';' { ACT(act().view_statistics("", $1, $3)); }
               ;

info_opt_Id_or_Str: %empty { $$ = ""; }
                  | info_Id_or_Str { $$ = $1; }
                  ;

info_Id_or_Str: '%' { $$ = "%"; }
              | T_IDENT { $$ = $1; }
              | T_STRING { $$ = text_of($1); }
              ;

OldCreateViewStatement: T_OLDCREATE T_VIEW T_IDENT { act().cview_begin($3); } T_PATH cv_path cv_desc ';' {
                            KEEP(act().cview_exec());
                        }
                      ;

cv_path: cv_occur_spec cv_path_leg ;

cv_path_leg: T_TO cv_path_seg cv_path_fork
           | cv_path_leg T_TO cv_path_seg cv_path_fork
           ;

cv_path_fork: %empty | T_AND cv_fork_list ;

cv_fork_list: cv_path_seg | cv_fork_list T_AND cv_path_seg ;

cv_path_seg: '(' cv_path_seg cv_path_leg ')'
           | cv_occur_spec T_WHERE T_IDENT T_EQ { mark_next(LOOKAHEAD_READ); } cv_expr {
                 std::string text = rpt::scan_text();
                 act().cview_set_join($1, $3, text.c_str());
             }
           ;

cv_expr: Expression ;

cv_occur_spec: T_OCCURRENCE T_IDENT T_OF T_IDENT { $$ = act().cview_add_table($4, nullptr, $2); }
             | T_OCCURRENCE T_IDENT T_OF T_IDENT '.' T_IDENT { $$ = act().cview_add_table($6, $4, $2); }
             | T_IDENT T_EQ T_IDENT { $$ = act().cview_add_table($3, nullptr, $1); }
             | T_IDENT T_EQ T_IDENT '.' T_IDENT { $$ = act().cview_add_table($5, $3, $1); }
             | T_IDENT { $$ = act().cview_add_table($1, nullptr, nullptr); }
             | T_IDENT '.' T_IDENT { $$ = act().cview_add_table($3, $1, nullptr); }
             ;

cv_desc: %empty
       | T_DESCRIBE T_AS T_STRING { act().cview_set_desc(text_of($3)); }
       ;

OldFieldStatement: T_OLDFIELD field_spec field_coded_values field_fmt field_description ';' {
                       ACT(act().oldfield_end());
                   }
                 ;

field_spec: T_IDENT T_EQ { mark_next(LOOKAHEAD_READ); } Expression {
                std::string text = rpt::scan_text();
                act().field_set_qual_name(nullptr, $1);
                act().field_set_expr(text.c_str());
            }
          | T_IDENT { act().field_set_qual_name(nullptr, $1); }
          | T_IDENT '.' T_IDENT { act().field_set_qual_name($1, $3); }
          ;

field_coded_values: %empty | field_values_are '(' field_pair_list ')' ;

field_values_are: T_VALUES T_ARE ;

field_pair_list: field_repl_pair | field_pair_list ',' field_repl_pair ;

field_repl_pair: T_STRING { act().oldfield_add_value(text_of($1)); }
               | T_STRING T_EQ T_STRING { act().oldfield_add_string_value(text_of($1), text_of($3)); }
               | T_INT T_EQ T_STRING { act().oldfield_add_int_value($1, text_of($3)); }
               | T_DOUBLE T_EQ T_STRING { act().oldfield_add_double_value($1, text_of($3)); }
               | T_DEFAULT T_EQ T_STRING { act().oldfield_set_default(text_of($3)); }
               ;

field_fmt: %empty | T_DISPLAY field_format_spec field_std_options ;

field_format_spec: %empty
                 | T_AS T_LEFT field_type { act().oldfield_set_align('l'); }
                 | T_AS T_CENTER field_type { act().oldfield_set_align('c'); }
                 | T_AS T_RIGHT field_type { act().oldfield_set_align('r'); }
                 | T_AS field_type
                 ;

field_type: T_MONEY '(' T_INT ')' { set_type_width('M', $3); } field_money_options
          | T_MONEY '(' T_INT ',' T_INT ')' {
                set_type_width('M', $3);
                act().oldfield_set_decimals($5);
            } field_money_options
          | T_FIXED { act().oldfield_set_type('X'); } field_decimal_spec field_numeric_options
          | T_FLOAT_TYPE { act().oldfield_set_type('f'); } field_decimal_spec field_numeric_options
          | T_DOUBLE_TYPE { act().oldfield_set_type('F'); } field_decimal_spec field_numeric_options
          | T_INTEGER_TYPE '(' T_INT ')' { set_type_width('l', $3); } field_numeric_options
          | T_SHORT_TYPE '(' T_INT ')' { set_type_width('s', $3); } field_numeric_options
          | T_LONG_TYPE '(' T_INT ')' { set_type_width('l', $3); } field_numeric_options
          | T_DATE_TYPE { act().oldfield_set_type('D'); } field_base_year field_date_options
          | T_DATE_TYPE '(' T_STRING ')' {
                act().oldfield_set_type('D');
                act().field_set_fmt_str(text_of($3));
            } field_base_year field_date_options
          | T_DATE_TYPE '(' T_STRING ',' T_INT ')' {
                act().oldfield_set_type('D');
                act().field_set_fmt_str(text_of($3));
                act().oldfield_set_width($5);
            } field_base_year field_date_options
          | T_TIME_TYPE { act().oldfield_set_type('T'); } field_time_options
          | T_TIME_TYPE '(' T_INT ')' { set_type_width('T', $3); } field_time_options
          | T_CHAR_TYPE '(' T_INT ')' { set_type_width('c', $3); } field_string_options
          | '(' T_INT ')' { act().oldfield_set_width($2); } field_numeric_options
          | '(' T_INT ',' T_INT ')' {
                act().oldfield_set_width($2);
                act().oldfield_set_decimals($4);
            } field_numeric_options
          ;

field_decimal_spec: '(' T_INT ',' T_INT ')' {
                        act().oldfield_set_width($2);
                        act().oldfield_set_decimals($4);
                    }
                  ;

field_money_options: %empty
                   | field_cs_option field_money_options
                   | field_group_option field_money_options
                   ;

field_numeric_options: %empty | field_group_option field_numeric_options ;

field_date_options: %empty ;

field_time_options: %empty ;

field_string_options: %empty ;

field_std_options: %empty
                 | field_dup_option field_std_options
                 | field_null_option field_std_options
                 | field_ovfl_option field_std_options
                 ;

field_dup_option: T_SUPPRESS T_REPEATING T_VALUES T_UNTIL field_dup_reset T_BREAK {
                      act().oldfield_set_suppress($5);
                  }
                | T_SUPPRESS T_REPEATING T_VALUES { act().oldfield_set_suppress(1); }
                ;

field_dup_reset: T_PAGE { $$ = 2; }
               | T_GROUP { $$ = 3; }
               | T_PAGE T_OR T_GROUP { $$ = 4; }
               ;

field_null_option: T_NULL field_is_equal T_STRING { act().oldfield_set_null_text(text_of($3)); } ;

field_ovfl_option: T_OVERFLOW field_is_equal T_STRING { act().oldfield_set_overflow_text(text_of($3)); } ;

field_group_option: T_GROUP field_option_is { act().oldfield_set_grouping($2); } ;

field_cs_option: T_CURRENCY field_option_is { act().oldfield_set_currency($2); } ;

field_option_is: T_OPTION field_is_equal field_option_on_off { $$ = $3; } ;

field_option_on_off: T_ON { $$ = 1; }
                   | T_OFF { $$ = 0; }
                   ;

field_is_equal: T_IS | T_EQ ;

field_description: %empty
                 | T_DESCRIBE T_AS T_STRING { act().field_set_desc(text_of($3)); }
                 ;

field_base_year: %empty { act().field_set_date_conv("YYMD", 0); }
               | T_FROM T_INT { act().field_set_date_conv("GREG", $2); }
               | T_FROM T_SYSDATE { act().field_set_date_conv("UNIX", 0); }
               | T_FROM T_STRING { act().field_set_date_conv(text_of($2), 0); }
               | T_FROM T_STRING ',' T_INT { act().field_set_date_conv(text_of($2), $4); }
               ;

ReportStatement: T_REPORT rep_sel rep_calculate rep_control ';' {
                     ACT(act().rep_exec());
                     rpt::stmt_kind = rpt::STMT_REPORT;
                 }
               ;

rep_sel: { mark_next(LOOKAHEAD_READ); } T_SELECT SelectModifier SelectList SelectStatementFrom {
             std::string text = rpt::scan_text();
             ACT(act().rep_begin(text.c_str()));
         }
       ;

rep_calculate: %empty | T_CALCULATE rep_calc_list ;

rep_calc_list: rep_calc | rep_calc_list ',' rep_calc ;

rep_calc: rep_calc_fcn_spec T_BREAK T_ON rep_break_spec rep_break_action ;

rep_calc_fcn_spec: %empty { ACT(act().calc_rule_begin(rpt::CALC_FN_NONE)); }
                 | rep_calc_fcn '(' rep_calc_col_list ')' rep_calc_label
                 ;

rep_calc_fcn: T_SUM { ACT(act().calc_rule_begin(rpt::CALC_FN_SUM)); }
            | T_MIN { ACT(act().calc_rule_begin(rpt::CALC_FN_MIN)); }
            | T_MAX { ACT(act().calc_rule_begin(rpt::CALC_FN_MAX)); }
            | T_AVG { ACT(act().calc_rule_begin(rpt::CALC_FN_AVG)); }
            | T_COUNT { ACT(act().calc_rule_begin(rpt::CALC_FN_COUNT)); }
            ;

rep_calc_col_list: rep_calc_col_ref | rep_calc_col_list ',' rep_calc_col_ref ;

rep_calc_col_ref: T_IDENT { ACT(act().calc_col_by_name($1)); }
                | T_INT { ACT(act().calc_col_by_number($1)); }
                ;

rep_calc_label: %empty
              | T_STRING { KEEP(act().calc_label(text_of($1))); }
              ;

rep_break_spec: '(' rep_break_col_list ')'
              | T_REPORT
              ;

rep_break_col_list: rep_break_col_ref | rep_break_col_list ',' rep_break_col_ref ;

rep_break_col_ref: T_IDENT { ACT(act().break_col_by_name($1)); }
                 | T_INT { ACT(act().break_col_by_number($1)); }
                 ;

rep_break_action: %empty
                | T_PAGE { KEEP(act().break_action('p', 1)); }
                | T_SKIP { KEEP(act().break_action('l', 1)); }
                | T_SKIP T_INT { KEEP(act().break_action('l', $2)); }
                ;

rep_control: %empty
           | rep_using
           | rep_into
           | rep_format
           | rep_using rep_into
           | rep_using rep_format
           | rep_into rep_using
           | rep_into rep_format
           | rep_format rep_into
           | rep_format rep_using
           | rep_using rep_into rep_format
           | rep_using rep_format rep_into
           | rep_into rep_using rep_format
           | rep_into rep_format rep_using
           | rep_format rep_into rep_using
           | rep_format rep_using rep_into
           ;

rep_into: T_INTO T_TERMINAL { ACT(act().rep_into_terminal()); }
        | T_INTO T_PRINTER { ACT(act().rep_into_printer()); }
        | T_INTO T_NULL { ACT(act().rep_into_null()); }
        | T_INTO rep_file_type T_FILE T_STRING { ACT(act().rep_into_file($2, text_of($4), $4->expanded)); }
        ;

rep_file_type: %empty { $$ = 0; }
             | T_ASCII { $$ = 'a'; }
             | T_DIF { $$ = 'd'; }
             | T_EXPORT { $$ = 'e'; }
             ;

rep_format: rep_size | rep_hdr | rep_hdr rep_size ;

rep_using: T_USING T_STRING { ACT(act().rep_using_form(text_of($2))); }
         | T_USING T_LINEAR T_LIST { KEEP(act().rep_linear_list()); }
         ;

rep_hdr: rep_title | rep_date | rep_title rep_date ;

rep_date: T_DATE_TYPE T_AS T_STRING { KEEP(act().rep_date(text_of($3))); }
        | T_DATE_TYPE T_AS T_TODAY { KEEP(act().rep_date_today()); }
        ;

rep_size: rep_length_spec | rep_width_spec | rep_length_spec rep_width_spec | rep_width_spec rep_length_spec ;

rep_length_spec: T_LENGTH T_EQ T_INT { KEEP(act().rep_length($3)); } ;

rep_width_spec: T_WIDTH T_EQ T_INT { KEEP(act().rep_width($3)); } ;

rep_title: T_TITLE T_AS T_STRING { ACT(act().rep_title(text_of($3))); } ;

/* SQL statements. */

AlterTableStatement: T_ALTER T_TABLE AlterTableName T_ADD AlterAddColumnList ;
AlterTableName: TableName ;
AlterAddColumnList: AlterAddColumn | '(' AlterAddColumnN1 ')' ;
AlterAddColumnN1: AlterAddColumn AlterAddColumnN0 ;
AlterAddColumnN0: %empty | AlterAddColumnN0 ',' AlterAddColumn ;
AlterAddColumn: ColumnIdentifier DataType ;
DataType: CharacterStringType | ExactNumericType | ApproximateNumericType | DateType | TimeType | TimestampType ;
ApproximateNumericType: T_FLOAT_TYPE | T_DOUBLE_TYPE ;
CharacterStringType: T_CHAR_TYPE | T_CHAR_TYPE '(' Length ')' ;
Length: T_INT ;
DateType: T_DATE_TYPE ;
TimeType: T_TIME_TYPE ;
TimestampType: T_TIMESTAMP_TYPE ;
ExactNumericType: T_SMALLINT_TYPE | T_INTEGER_TYPE ;

CreateIndexStatement: T_CREATE MaybeUnique T_INDEX IndexName T_ON CreateIndexTableName '(' IndexColumnIdentifierN1 ')' ;
MaybeUnique: %empty | T_UNIQUE ;
IndexName: T_IDENT | T_IDENT '.' T_IDENT ;
CreateIndexTableName: TableName ;
IndexColumnIdentifierN1: IndexColumnIdentifier IndexColumnIdentifierN0 ;
IndexColumnIdentifierN0: %empty | IndexColumnIdentifierN0 ',' IndexColumnIdentifier ;
IndexColumnIdentifier: ColumnIdentifier IndexColumnModifier ;
IndexColumnModifier: %empty | T_ASC | T_DESC ;

CreateTableStatement: T_CREATE T_TABLE CreateTableBaseTableName '(' ColumnElementN1 ')' ;
CreateTableBaseTableName: TableName ;
ColumnElementN1: ColumnElement ColumnElementN0 ;
ColumnElementN0: %empty | ColumnElementN0 ',' ColumnElement ;
ColumnElement: ColumnDefinition | TableConstraintDefinition ;
ColumnDefinition: CreateColumnIdentifier DataType DefaultValueClause ColumnConstraintClause ;
CreateColumnIdentifier: ColumnIdentifier ;
DefaultValueClause: %empty | T_DEFAULT DefaultValue ;
DefaultValue: Literal | T_NULL | T_USER ;
ColumnConstraintClause: %empty | ColumnConstraintDefinition ColumnConstraintDefinitionN0 ;
ColumnConstraintDefinitionN0: %empty | ColumnConstraintDefinitionN0 ColumnConstraintDefinition ;
ColumnConstraintDefinition: T_NOT T_NULL | T_UNIQUE | T_PRIMARY T_KEY | T_INDEX
                          | T_REFERENCES ReferencedBaseTableName ReferencedColumns
                          | T_CHECK '(' SearchCondition ')'
                          ;
ReferencedBaseTableName: TableName ;
TableConstraintDefinition: T_FOREIGN T_KEY ReferencingColumns T_REFERENCES ReferencedTableName TableReferencedColumns
                         | T_UNIQUE '(' TableKeyColumnN1 ')'
                         | T_PRIMARY T_KEY '(' TableKeyColumnN1 ')'
                         | T_INDEX '(' TableKeyColumnN1 ')'
                         | T_CHECK '(' SearchCondition ')'
                         ;
ReferencedTableName: TableName ;
TableKeyColumnN1: TableKeyColumn TableKeyColumnN0 ;
TableKeyColumnN0: %empty | TableKeyColumnN0 ',' TableKeyColumn ;
TableKeyColumn: ColumnIdentifier ;
ReferencedColumns: '(' ReferencedColumnIdentifierN1 ')' ;
ReferencedColumnIdentifierN1: ReferencedColumnIdentifier ReferencedColumnIdentifierN0 ;
ReferencedColumnIdentifierN0: %empty | ReferencedColumnIdentifierN0 ',' ReferencedColumnIdentifier ;
ReferencedColumnIdentifier: ColumnIdentifier ;
TableReferencedColumns: '(' TableReferencedColumnIdentifierN1 ')' ;
TableReferencedColumnIdentifierN1: TableReferencedColumnIdentifier TableReferencedColumnIdentifierN0 ;
TableReferencedColumnIdentifierN0: %empty | TableReferencedColumnIdentifierN0 ',' TableReferencedColumnIdentifier ;
TableReferencedColumnIdentifier: ColumnIdentifier ;
ReferencingColumns: '(' ReferencingColumnIdentifierN1 ')' ;
ReferencingColumnIdentifierN1: ReferencingColumnIdentifier ReferencingColumnIdentifierN0 ;
ReferencingColumnIdentifierN0: ReferencingColumnIdentifierN0 ',' ReferencingColumnIdentifier | %empty ;
ReferencingColumnIdentifier: ColumnIdentifier ;

CreateViewStatement: T_CREATE T_VIEW ViewedTableName ViewColumnList T_AS QuerySpecification WithCheckOption ';' ;
ViewedTableName: TableName ;
WithCheckOption: %empty | T_WITH T_CHECK T_OPTION ;
ViewColumnList: %empty | '(' ViewColumnIdentifierList ')' ;
ViewColumnIdentifierList: ViewColumnIdentifier | ViewColumnIdentifierList ',' ViewColumnIdentifier ;
ViewColumnIdentifier: ColumnIdentifier ;

DeleteStatement: T_DELETE T_FROM DeleteTableName DeleteStatementPart2 ;
DeleteTableName: TableName ;
DeleteStatementPart2: DeleteStatementPositioned ';' | DeleteStatementSearched ';' ;
DeleteStatementPositioned: T_WHERE T_CURRENT T_OF CursorName ;
DeleteStatementSearched: MaybeWhereClause ;

DropIndexStatement: T_DROP T_INDEX IndexName ';' ;
DropTableStatement: T_DROP T_TABLE DropTableName DropModifier ;
DropTableName: TableName ;
DropModifier: %empty | T_CASCADE | T_RESTRICT ;
DropViewStatement: T_DROP T_VIEW ViewName DropModifier ';' ;
ViewName: TableName ;

FieldStatement: T_FIELD FieldName FieldExpr FieldFormat FieldDescr ';' ;
FieldName: ColumnId ;
FieldExpr: %empty | T_AS T_IDENT ;
FieldFormat: %empty | T_CONVERT T_TO FieldDataType ;
FieldDataType: FieldCharacterStringType | FieldExactNumericType | FieldApproximateNumericType | FieldDateType
             | FieldTimeType | FieldTimestampType
             ;
FieldCharacterStringType: T_CHAR_TYPE FieldCharArgs ;
FieldCharArgs: %empty | '(' T_INT ')' ;
FieldExactNumericType: T_SMALLINT_TYPE FieldExactNumericArgs | T_INTEGER_TYPE FieldExactNumericArgs ;
FieldExactNumericArgs: %empty | '(' T_INT ')' ;
FieldApproximateNumericType: T_FLOAT_TYPE FieldApproximateNumericArgs | T_DOUBLE_TYPE FieldApproximateNumericArgs ;
FieldApproximateNumericArgs: %empty | '(' T_INT ')' | '(' T_INT ',' T_INT ')' ;
FieldDateType: T_DATE_TYPE FieldDateArgs ;
FieldDateArgs: %empty | '(' T_STRING ')' | '(' T_STRING ',' T_INT ')' ;
FieldTimeType: T_TIME_TYPE FieldTimeArgs ;
FieldTimeArgs: %empty | '(' T_STRING ')' ;
FieldTimestampType: T_TIMESTAMP_TYPE ;
FieldDescr: %empty | T_DESCRIBE T_AS T_STRING ;

GrantStatement: T_GRANT GrantPrivilegeList T_ON TableName T_TO GranteeList ;
GrantTableName: TableName ;
GrantPrivilegeList: T_ALL | GrantPrivilegeN1 ;
GrantPrivilegeN1: GrantPrivilege | GrantPrivilege ',' GrantPrivilegeN1 ;
GrantPrivilege: T_DELETE | T_INSERT | T_SELECT | T_UPDATE UpdateColumnList0 | T_REFERENCES ReferenceColumnList0 ;
GranteeList: T_PUBLIC | GranteeNameN1 ;
GranteeNameN1: GranteeName | GranteeName ',' GranteeNameN1 ;
GranteeName: T_IDENT ;
ReferenceColumnList0: %empty | '(' ReferenceColumnIdentifierN1 ')' ;
ReferenceColumnIdentifierN1: ReferenceColumnIdentifier ReferenceColumnIdentifierN0 ;
ReferenceColumnIdentifierN0: %empty | ReferenceColumnIdentifierN0 ',' ReferenceColumnIdentifier ;
ReferenceColumnIdentifier: ColumnIdentifier ;
UpdateColumnList0: %empty | '(' UpdateColumnIdentifierN1 ')' ;
UpdateColumnIdentifierN1: UpdateColumnIdentifier UpdateColumnIdentifierN0 ;
UpdateColumnIdentifierN0: UpdateColumnIdentifierN0 ',' UpdateColumnIdentifier | %empty ;
UpdateColumnIdentifier: ColumnIdentifier ;
RevokeStatement: T_REVOKE RevokePrivilegeList T_ON GrantTableName T_FROM GranteeList DropModifier ;
RevokePrivilegeList: T_ALL | RevokePrivilegeN1 ;
RevokePrivilegeN1: RevokePrivilege | RevokePrivilege ',' RevokePrivilegeN1 ;
RevokePrivilege: T_DELETE | T_INSERT | T_SELECT | T_UPDATE | T_REFERENCES ;

InsertStatement: T_INSERT T_INTO InsertTableName ColumnIdentifierList0 InsertValueExpression ';' ;
InsertTableName: TableName ;
ColumnIdentifierList0: %empty | '(' InsertColumnIdentifierN1 ')' ;
InsertColumnIdentifierN1: InsertColumnIdentifier InsertColumnIdentifierN0 ;
InsertColumnIdentifierN0: %empty | InsertColumnIdentifierN0 ',' InsertColumnIdentifier ;
InsertColumnIdentifier: ColumnIdentifier ;
InsertValueExpression: T_VALUES '(' InsertValueN1 ')' | QuerySpecification ;
InsertValueN1: InsertValue InsertValueN0 ;
InsertValueN0: %empty | InsertValueN0 ',' InsertValue ;
InsertValue: ConstExpression | T_NULL ;

SelectStatement: T_SELECT SelectModifier SelectList SelectStatementFrom ';' { rpt::stmt_kind = rpt::STMT_REPORT; } ;
SelectStatementFrom: T_FROM TableReferenceList SelectStatementWhere SelectUnion SelectOrderBy
                   | SelectStatementWhere SelectUnion SelectOrderBy
                   | T_FROM '(' SubQuery ')' MaybeCorrelationName SelectStatementWhere SelectUnion SelectOrderBy
                   ;
SelectStatementWhere: MaybeWhereClause MaybeGroupByClause ;
SelectUnion: %empty | T_UNION SelectUnionModifier QuerySpecification SelectUnion ;
SelectUnionModifier: %empty | T_ALL | T_DISTINCT ;
SelectOrderBy: T_ORDER T_BY SortSpecificationList SelectAfterOrder | SelectAfterOrder ;
SelectAfterOrder: %empty | T_LIMIT T_INT SelectAfterOrder ;
SortSpecificationList: SortSpecification | SortSpecificationList ',' SortSpecification ;
SortSpecification: SortSpec SortModifier ;
SortSpec: T_INT | ColumnId ;
SortModifier: %empty | T_ASC | T_DESC ;

UpdateStatement: T_UPDATE UpdateTableName UpdateSetList UpdatePart2 ;
UpdateTableName: TableName ;
UpdatePart2: T_WHERE T_CURRENT T_OF CursorName ';' | MaybeWhereClause ';' ;
UpdateSetList: T_SET UpdateSetN1 ;
UpdateSetN1: UpdateSet | UpdateSetN1 ',' UpdateSet ;
UpdateSet: ColumnIdentifier T_EQ UpdateSetExpression ;
UpdateSetExpression: Expression | T_NULL ;

BeginWorkStatement: T_BEGIN MaybeWork ';' ;
CommitWorkStatement: T_COMMIT MaybeWork ';' ;
RollbackWorkStatement: T_ROLLBACK MaybeWork ';' ;
MaybeWork: %empty | T_WORK ;

TableName: T_IDENT
         | T_IDENT '.' T_IDENT
         | T_IDENT '.' T_IDENT '.' T_IDENT
         | T_IDENT '.' '.' T_IDENT
         | T_IDENT '.' T_IDENT '.' T_IDENT '.' T_IDENT
         | T_IDENT '.' T_IDENT '.' '.' T_IDENT
         | T_IDENT '.' '.' T_IDENT '.' T_IDENT
         | T_IDENT '.' '.' '.' T_IDENT
         ;
ColumnId: T_IDENT
        | T_IDENT '.' T_IDENT
        | T_IDENT '.' T_IDENT '.' T_IDENT
        | T_IDENT '.' T_IDENT '.' T_IDENT '.' T_IDENT
        | T_IDENT '.' '.' T_IDENT '.' T_IDENT
        ;
ColumnIdentifier: T_IDENT ;
CursorName: T_IDENT ;

QuerySpecification: T_SELECT SelectModifier SelectList QuerySpecFrom ;
QuerySpecFrom: T_FROM TableReferenceList QuerySpecWhere | QuerySpecWhere ;
QuerySpecWhere: MaybeWhereClause MaybeGroupByClause ;
SubQuery: QuerySpecification SubQueryMaybeUnion ;
SubQueryMaybeUnion: %empty | T_UNION SelectUnionModifier SubQuery ;
SelectModifier: %empty | T_ALL | T_DISTINCT ;
SelectList: SelectSublistN1 ;
SelectSublistN1: SelectSublist | SelectSublistN1 ',' SelectSublist ;
SelectSublist: '*'
             | T_IDENT '.' '*'
             | '(' SubQuery ')'
             | '(' SubQuery ')' SelectSublistAS T_STRING
             | '(' SubQuery ')' SelectSublistAS T_IDENT
             | Expression
             | Expression SelectSublistAS T_STRING
             | Expression SelectSublistAS T_IDENT
             ;
SelectSublistAS: %empty | T_AS ;
TableReferenceList: TableReferenceN1 ;
TableReferenceN1: TableReference TableReferenceN0 ;
TableReferenceN0: %empty | TableReferenceN0 ',' TableReference ;
TableReference: TableReferenceName MaybeCorrelationName | OuterJoin ;
TableReferenceName: TableName ;
MaybeCorrelationName: %empty | MaybeCorrelationNameAS T_IDENT ;
MaybeCorrelationNameAS: %empty | T_AS ;
OuterJoin: ODBCEscInitiator T_OJ OuterJoinSub ODBCEscTerminator | OuterJoinSub ;
OuterJoinSub: TableReferenceName MaybeCorrelationName OuterJoinSub0 ;
OuterJoinSub0: OuterJoinSub1 | OuterJoinSub1 OuterJoinSub0 ;
OuterJoinSub1: T_LEFT T_OUTER T_JOIN TableReferenceName MaybeCorrelationName MaybeJoinCondition ;
MaybeJoinCondition: %empty | T_ON SearchCondition ;
MaybeWhereClause: %empty | Where ;
Where: T_WHERE SearchCondition ;
MaybeGroupByClause: %empty | T_GROUP T_BY GroupByColumnList MaybeHavingClause ;
GroupByColumnList: GroupByColumnSpec | GroupByColumnList ',' GroupByColumnSpec ;
GroupByColumnSpec: T_INT | ColumnId ;
MaybeHavingClause: %empty | Having ;
Having: T_HAVING SearchCondition ;

SearchCondition: SearchCondition T_OR BooleanTerm | SearchCondition T_XOR BooleanTerm | BooleanTerm ;
BooleanTerm: BooleanTerm T_AND BooleanFactor | BooleanFactor ;
BooleanFactor: T_NOT BooleanPrimary | BooleanPrimary ;
BooleanPrimary: Predicate | '(' SearchCondition ')' ;
Predicate: ComparisonPredicate | BetweenPredicate | InPredicate | ExistsPredicate | LikePredicate | NullPredicate
         | QuantifiedPredicate | FtsPredicate
         ;
ComparisonPredicate: Expression ComparisonOperator ExpressionOrSubQuery ;
ComparisonOperator: T_LT | T_GT | T_LE | T_GE | T_EQ | T_NE ;
ExpressionOrSubQuery: Expression | '(' SubQuery ')' ;
BetweenPredicate: Expression MaybeNot T_BETWEEN Expression T_AND Expression ;
MaybeNot: %empty | T_NOT ;
InPredicate: Expression MaybeNot T_IN '(' InValueExpression ')' ;
InValueExpression: ValueN1 | SubQuery ;
ValueN1: Value | ValueN1 ',' Value ;
Value: Literal | DynamicParameter | User ;
ExistsPredicate: T_EXISTS '(' SubQuery ')' ;
LikePredicate: Expression MaybeNot T_LIKE PatternValue PatternEsc ;
PatternValue: StringLiteral | DynamicParameter | User ;
PatternEsc: %empty | T_ESCAPE T_STRING ;
FtsPredicate: ColumnId T_MATCHES T_STRING | ColumnId T_MATCHES T_PARAM ;
NullPredicate: Expression T_IS MaybeNot T_NULL ;
QuantifiedPredicate: Expression ComparisonOperator AllOrAny '(' SubQuery ')' ;
AllOrAny: T_ALL | T_ANY ;

Expression: Term | Expression '+' Term | Expression '-' Term | Expression '&' Term ;
ConstExpression: ConstTerm | ConstExpression '+' ConstTerm | ConstExpression '-' ConstTerm | ConstExpression '&' ConstTerm ;
Term: Factor | Term '*' Factor | Term '/' Factor ;
ConstTerm: ConstFactor | ConstTerm '*' ConstFactor | ConstTerm '/' ConstFactor ;
Factor: UnaryOperator Primary | Primary ;
ConstFactor: UnaryOperator ConstPrimary | ConstPrimary ;
UnaryOperator: '+' | '-' ;
Primary: ColumnName | DynamicParameter | Literal | SetFunctionReference | User | '(' Expression ')'
       | ScalarFunction | ODBCScalarFunctionExtension
       ;
ConstPrimary: DynamicParameter | Literal | User | '(' ConstExpression ')' | ConstScalarFunction
            | ODBCConstScalarFunctionExtension
            ;
ColumnName: ColumnId ;
DynamicParameter: T_PARAM ;
User: T_USER ;
Literal: StringLiteral | NumericLiteral | ODBCDataType | ODBCDateTimeExtension | ODBCTimestampInterval ;
StringLiteral: T_STRING ;
NumericLiteral: T_INT | '+' T_INT | '-' T_INT | T_DOUBLE | '+' T_DOUBLE | '-' T_DOUBLE ;
ODBCScalarFunctionExtension: ODBCEscInitiator T_FN ScalarFunction ODBCEscTerminator ;
ODBCConstScalarFunctionExtension: ODBCEscInitiator T_FN ConstScalarFunction ODBCEscTerminator ;
ODBCDataType: T_SQL_CHAR | T_SQL_DATE | T_SQL_DOUBLE | T_SQL_FLOAT | T_SQL_INTEGER | T_SQL_LONGVARCHAR
            | T_SQL_SMALLINT | T_SQL_TIME | T_SQL_TIMESTAMP | T_SQL_TINYINT | T_SQL_VARCHAR
            ;
ODBCDateTimeExtension: ODBCEscInitiator T_IDENT T_STRING ODBCEscTerminator ;
ODBCTimestampInterval: T_TSI_SECOND | T_TSI_MINUTE | T_TSI_HOUR | T_TSI_DAY | T_TSI_WEEK | T_TSI_MONTH
                     | T_TSI_QUARTER | T_TSI_YEAR
                     ;
ODBCEscInitiator: '{' | T_ODBC_ESC_INITIATOR ;
ODBCEscTerminator: '}' | T_ODBC_ESC_TERMINATOR ;
SetFunctionReference: CountFunction | MinFunction | MaxFunction | SumFunction | AvgFunction ;
CountFunction: T_COUNT '(' '*' ')' | T_COUNT '(' T_INT ')' | T_COUNT '(' T_DISTINCT ColumnName ')'
             | T_COUNT '(' ColumnName ')'
             ;
MinFunction: T_MIN '(' Expression ')' ;
MaxFunction: T_MAX '(' Expression ')' ;
SumFunction: T_SUM '(' Expression ')' | T_SUM '(' T_DISTINCT ColumnName ')' ;
AvgFunction: T_AVG '(' Expression ')' | T_AVG '(' T_DISTINCT ColumnName ')' ;
ScalarFunction: FunctionName '(' ArgumentList ')'
              | T_IF '(' SearchCondition ',' Expression ',' Expression ')'
              | T_CAST '(' Expression T_AS CastType CastTypeLen ')'
              ;
CastType: T_CHAR_TYPE | T_DATE_TYPE | T_DOUBLE_TYPE | T_FLOAT_TYPE | T_INTEGER_TYPE | T_LONGVARCHAR_TYPE
        | T_SMALLINT_TYPE | T_TIME_TYPE | T_TIMESTAMP_TYPE | T_DATETIME_TYPE | T_TINYINT_TYPE | T_VARCHAR_TYPE
        ;
CastTypeLen: %empty | '(' T_INT ')' | '(' T_INT ',' T_INT ')' ;
ConstScalarFunction: FunctionName '(' ConstArgumentList ')' ;
ArgumentList: %empty | ArgumentN1 ;
ArgumentN1: Expression | ArgumentN1 ',' Expression ;
ConstArgumentList: %empty | ConstArgumentN1 ;
ConstArgumentN1: ConstExpression | ConstArgumentN1 ',' ConstExpression ;
FunctionName: T_ASCII | T_CHAR_TYPE | T_CONCAT | T_INSERT | T_LEFT | T_LTRIM | T_LENGTH | T_LOCATE | T_LCASE
            | T_REPEAT | T_REPLACE | T_RIGHT | T_RTRIM | T_SPACE | T_SPRINTF | T_SUBSTRING | T_UCASE | T_ABS
            | T_ACOS | T_ASIN | T_ATAN | T_ATAN2 | T_BAND | T_BIT | T_CEILING | T_COS | T_COT | T_DEGREES
            | T_DIV | T_EXP | T_FLOOR | T_LOG | T_LOG10 | T_MOD | T_PI | T_POWER | T_RADIANS | T_RAND
            | T_ROUND | T_SIGN | T_SIN | T_SQRT | T_TAN | T_TRUNCATE | T_CURDATE | T_CURTIME | T_DATE_TYPE
            | T_DAYNAME | T_DAYOFMONTH | T_DAYOFWEEK | T_DAYOFYEAR | T_HOUR | T_MINUTE | T_MONTH
            | T_MONTHBEG | T_MONTHNAME | T_NOW | T_QUARTER | T_QUARTERBEG | T_SECOND | T_STRFTIME
            | T_TIME_TYPE | T_TIMESTAMPADD | T_TIMESTAMPDIFF | T_WEEK | T_WEEKBEG | T_YEAR | T_YEARBEG
            | T_DATABASE | T_IFNULL | T_USER | T_CONVERT
            ;

%%

// The generated parser's short names would rename the engine's own functions below.
#undef yyparse
#undef yylex
#undef yyerror

int rpt_yylex(RPT_YYSTYPE* value) {
    rpt::ScanValue scanned;
    int token = rpt::yylex(scanned);
    switch (token) {
    case G_T_STRING:
        value->str = &rpt::scan_tokens()[static_cast<std::size_t>(rpt::scan_current_index())];
        break;
    case G_T_IDENT:
        value->text = scanned.text;
        break;
    case G_T_INT:
    case G_T_PARAM:
        value->ival = scanned.ival;
        break;
    case G_T_DOUBLE:
        value->dval = scanned.dval;
        break;
    default:
        value->ival = 0;
        break;
    }
    rpt::grammar_trace_read(token);
    return token;
}

void rpt_yyerror(const char* message) {
    rpt::yyerror(message);
}

namespace rpt {

const char* grammar_message(const char* msgid) {
    return std::string_view(msgid) == "memory exhausted" ? "yacc stack overflow" : msgid;
}

const char* grammar_token_name(int token) {
    if (token == 0)
        return "end-of-file";
    yysymbol_kind_t kind = YYTRANSLATE(token);
    if (kind == YYSYMBOL_YYUNDEF)
        return nullptr;
    return yysymbol_name(kind);
}

bool grammar_rule(int rule, const char*& lhs, int& rhs_count) {
    int index = rule + 1; // the trace numbers rules from 0, the tables from 1
    if (index < 1 || index >= static_cast<int>(sizeof yyr1 / sizeof yyr1[0]))
        return false;
    lhs = yysymbol_name(static_cast<yysymbol_kind_t>(yyr1[index]));
    rhs_count = yyr2[index];
    return true;
}

int yyparse() {
    rpt_yydebug = grammar_trace_begin() ? 1 : 0;
    int rc = rpt_yyparse();
    grammar_trace_end();
    return rc;
}

} // namespace rpt
