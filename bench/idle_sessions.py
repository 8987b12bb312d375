#!/usr/bin/env python3
"""Holds idle sessions open for bench/idle_sessions.sh: logs N sessions in through the driver
manager (unixODBC, through ctypes) with the connection string given, runs one query in each, says
"ready" on standard output and then holds them until its standard input closes.

    idle_sessions.py N CONNECTION-STRING QUERY

Threads: one; a script."""
import ctypes
import sys

SQL_HANDLE_ENV, SQL_HANDLE_DBC, SQL_HANDLE_STMT = 1, 2, 3
SQL_ATTR_ODBC_VERSION, SQL_OV_ODBC3 = 200, 3
SQL_NTS, SQL_DRIVER_NOPROMPT = -3, 0


def ok(rc):
    return rc in (0, 1)


def main():
    count, connect, query = int(sys.argv[1]), sys.argv[2].encode(), sys.argv[3].encode()
    odbc = ctypes.CDLL("libodbc.so.2")
    env = ctypes.c_void_p()
    if not ok(odbc.SQLAllocHandle(SQL_HANDLE_ENV, None, ctypes.byref(env))):
        sys.exit("idle_sessions.py: no ODBC environment")
    odbc.SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, ctypes.c_void_p(SQL_OV_ODBC3), 0)
    connections = []
    for n in range(count):
        dbc = ctypes.c_void_p()
        odbc.SQLAllocHandle(SQL_HANDLE_DBC, env, ctypes.byref(dbc))
        if not ok(odbc.SQLDriverConnect(dbc, None, connect, SQL_NTS, None, 0, None, SQL_DRIVER_NOPROMPT)):
            sys.exit(f"idle_sessions.py: connection {n + 1} failed")
        stmt = ctypes.c_void_p()
        odbc.SQLAllocHandle(SQL_HANDLE_STMT, dbc, ctypes.byref(stmt))
        if not ok(odbc.SQLExecDirect(stmt, query, SQL_NTS)):
            sys.exit(f"idle_sessions.py: the query of connection {n + 1} failed")
        odbc.SQLFreeHandle(SQL_HANDLE_STMT, stmt)
        connections.append(dbc)
    print("ready", flush=True)
    sys.stdin.read()
    for dbc in connections:
        odbc.SQLDisconnect(dbc)
        odbc.SQLFreeHandle(SQL_HANDLE_DBC, dbc)


main()
