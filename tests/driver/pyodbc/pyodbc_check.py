"""The driver as a Python program meets it through pyodbc and unixODBC.

Run by test_driver (LivePyodbc) against a live stack whose data source VREX_PYODBC_DSN serves the
SHOP database (table ITEMS: ID, NAME, QTY) with write access; the user is fred. The data source's
character set is ISO8859-1, and the driver hands narrow strings over unconverted, so every
connection sets pyodbc's encodings to Latin-1.
"""

import os
import unittest

import pyodbc

DSN = os.environ["VREX_PYODBC_DSN"]
CONNECT_STRING = "DSN=%s;UID=fred;PWD=fredpw" % DSN
# SQLStatistics TYPE values (sqlext.h), which pyodbc does not name.
SQL_TABLE_STAT = 0
SQL_INDEX_HASHED = 2


def connect(**kwargs):
    cnxn = pyodbc.connect(CONNECT_STRING, **kwargs)
    cnxn.setencoding(encoding="latin-1")
    cnxn.setdecoding(pyodbc.SQL_CHAR, encoding="latin-1")
    cnxn.setdecoding(pyodbc.SQL_WCHAR, encoding="latin-1")
    return cnxn


class Queries(unittest.TestCase):
    def setUp(self):
        self.cnxn = connect()

    def tearDown(self):
        self.cnxn.close()

    def test_fetchall_with_parameters(self):
        rows = self.cnxn.cursor().execute(
            "SELECT ID, NAME, QTY FROM ITEMS WHERE QTY >= ? AND ID < ? ORDER BY ID", 75, 5).fetchall()
        self.assertEqual([tuple(r) for r in rows], [(1, "bolt", 100), (2, "nut", 250), (3, "washer <&>", 75)])
        self.assertEqual([d[0] for d in rows[0].cursor_description], ["ID", "NAME", "QTY"])

    def test_text_parameter_and_no_rows(self):
        cur = self.cnxn.cursor()
        self.assertEqual(cur.execute("SELECT QTY FROM ITEMS WHERE NAME = ?", "hinge").fetchall()[0][0], 12)
        self.assertEqual(cur.execute("SELECT QTY FROM ITEMS WHERE NAME = ?", "nothing").fetchall(), [])

    def test_error_carries_its_sqlstate(self):
        cur = self.cnxn.cursor()
        with self.assertRaises(pyodbc.Error) as raised:
            cur.execute("SELECT * FROM NO_SUCH_TABLE")
        self.assertEqual(raised.exception.args[0], "42000")
        self.assertIn("NO_SUCH_TABLE", raised.exception.args[1])
        with self.assertRaises(pyodbc.ProgrammingError) as raised:
            cur.execute("SELEKT 1")
        self.assertEqual(raised.exception.args[0], "42000")
        self.assertIn('syntax error near "SELEKT"', raised.exception.args[1])
        # The connection goes on serving after an error.
        self.assertEqual(cur.execute("SELECT COUNT(*) FROM ITEMS").fetchone()[0], 5)


class WithoutEncodings(unittest.TestCase):
    def test_text_is_refused_until_the_decoding_is_set(self):
        cnxn = pyodbc.connect(CONNECT_STRING)
        try:
            cur = cnxn.cursor()
            with self.assertRaises(pyodbc.Error) as raised:
                cur.execute("SELECT NAME FROM ITEMS WHERE ID = 1").fetchall()
            self.assertEqual(raised.exception.args[0], "HYC00")
            cnxn.setdecoding(pyodbc.SQL_CHAR, encoding="latin-1")
            self.assertEqual(cur.execute("SELECT NAME FROM ITEMS WHERE ID = 1").fetchall()[0][0], "bolt")
        finally:
            cnxn.close()


class Catalog(unittest.TestCase):
    def setUp(self):
        self.cnxn = connect()
        self.cur = self.cnxn.cursor()

    def tearDown(self):
        self.cnxn.close()

    def test_tables(self):
        names = [r.table_name for r in self.cur.tables(tableType="TABLE")]
        self.assertEqual(names, ["ITEMS", "DAYS"])
        self.assertEqual([r.table_name for r in self.cur.tables(table="NONE")], [])

    def test_catalog_and_schema_enumerations(self):
        # ODBC's enumerations: "%" as the catalog with the rest empty lists the catalogs, "%" as
        # the schema the schemas; an empty table type asks for them as no table type does.
        for table_type in ("", None):
            catalogs = self.cur.tables(catalog="%", schema="", table="", tableType=table_type).fetchall()
            self.assertEqual(len(catalogs), 1, table_type)
            self.assertEqual((catalogs[0].table_schem, catalogs[0].table_name), (None, None))
            schemas = self.cur.tables(catalog="", schema="%", table="", tableType=table_type).fetchall()
            self.assertGreaterEqual(len(schemas), 1)
            self.assertEqual({(r.table_cat, r.table_name) for r in schemas}, {(None, None)}, table_type)
            self.assertNotIn(None, [r.table_schem for r in schemas])

    def test_columns(self):
        rows = self.cur.columns(table="ITEMS").fetchall()
        self.assertEqual([r.column_name for r in rows][:3], ["ID", "NAME", "QTY"])
        name = rows[1]
        self.assertEqual(name.data_type, pyodbc.SQL_VARCHAR)
        self.assertEqual(name.column_size, 20)

    def test_statistics_and_primary_keys(self):
        # The table's own row first, then the row identifier's unique index.
        stats = [(r.table_name, r.non_unique, r.index_name, r.type, r.ordinal_position, r.column_name)
                 for r in self.cur.statistics("ITEMS")]
        self.assertEqual(stats, [("ITEMS", None, None, SQL_TABLE_STAT, None, None),
                                 ("ITEMS", 0, "ROWID", SQL_INDEX_HASHED, 1, "ROWID")])
        keys = [(r.table_name, r.column_name, r.key_seq) for r in self.cur.primaryKeys("ITEMS")]
        self.assertEqual(keys, [("ITEMS", "ROWID", 1)])

    def test_getinfo(self):
        self.assertEqual(self.cnxn.getinfo(pyodbc.SQL_DRIVER_NAME), "vrex3o64.dll")
        self.assertEqual(self.cnxn.getinfo(pyodbc.SQL_DATA_SOURCE_NAME), DSN)
        self.assertEqual(self.cnxn.getinfo(pyodbc.SQL_MULT_RESULT_SETS), False)
        self.assertEqual(self.cnxn.getinfo(pyodbc.SQL_DEFAULT_TXN_ISOLATION), 2)
        self.assertIsInstance(self.cnxn.getinfo(pyodbc.SQL_DBMS_NAME), str)


class Transactions(unittest.TestCase):
    def setUp(self):
        self.cnxn = connect(autocommit=False)
        self.other = connect(autocommit=True)

    def tearDown(self):
        self.cnxn.rollback()
        self.cnxn.close()
        self.other.close()

    def committed(self, key):
        # Another session sees only committed rows.
        return self.other.cursor().execute("SELECT NAME FROM ITEMS WHERE ID = ?", key).fetchall()

    def test_rollback_then_commit(self):
        cur = self.cnxn.cursor()
        cur.execute("INSERT INTO ITEMS (ID, NAME, QTY) VALUES (?, ?, ?)", 70, "gone", 1)
        self.assertEqual(cur.rowcount, 1)
        self.cnxn.rollback()
        self.assertEqual(self.committed(70), [])

        # A Latin-1 text goes over as the data source's bytes and comes back the same.
        cur.execute("INSERT INTO ITEMS (ID, NAME, QTY) VALUES (?, ?, ?)", 71, "Grüße", 2)
        self.cnxn.commit()
        self.assertEqual([tuple(r) for r in self.committed(71)], [("Grüße",)])
        self.other.cursor().execute("DELETE FROM ITEMS WHERE ID = ?", 71)


if __name__ == "__main__":
    unittest.main(verbosity=2)
